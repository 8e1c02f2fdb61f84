#pragma once

#include "core/graph/graph.h"

#include <QLabel>
#include <QWidget>

namespace qm::main {

// Stands in for the screens until they exist: shows the product name and the signed-in accounts.
class PlaceholderWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderWindow(graph::Graph &graph, QWidget *parent = nullptr);

private:
    graph::Subscription m_accounts;
    QLabel *m_status;
};

}  // namespace qm::main
