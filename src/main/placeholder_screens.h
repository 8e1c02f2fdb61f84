#pragma once

#include "core/graph/graph.h"

#include <QWidget>

class QLabel;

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

}  // namespace qm::main
