#pragma once

#include "core/graph/graph.h"

#include <QWidget>

class QLabel;

namespace qm::ui {
class Router;
}

namespace qm::main {

// Stands in for the mail window until it exists: the signed-in accounts.
class HomePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit HomePlaceholder(graph::Graph &graph, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    graph::Graph &m_graph;
    graph::Subscription m_accounts;
    QLabel *m_title;
    QLabel *m_list;
};

// Stands in for the sign-in screen until it exists; in add-account mode it offers the way back.
class LoginPlaceholder : public QWidget {
    Q_OBJECT
public:
    LoginPlaceholder(ui::Router &router, bool addAccount, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    QLabel *m_title;
    QWidget *m_bar = nullptr;
    QLabel *m_barTitle = nullptr;
};

}  // namespace qm::main
