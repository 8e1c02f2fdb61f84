#pragma once

#include "core/graph/graph.h"
#include "core/graph/subscription.h"
#include "ui/dialogs/settings_popup.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qm::ui {

// Chooses the action of each swipe direction of a conversation row. Every choice takes effect at once and is
// stored; "Close" (or a click outside) only closes.
class SwipeSettingsDialog : public SettingsPopup {
    Q_OBJECT
public:
    SwipeSettingsDialog(graph::Graph &graph, QWidget *parent);

    QComboBox *startToEndPicker() const { return m_startToEnd; }
    QComboBox *endToStartPicker() const { return m_endToStart; }

private:
    void render();
    void choose(bool startToEnd, int index);

    graph::Graph &m_graph;
    graph::Subscription m_settings;
    QLabel *m_startToEndLabel;
    QComboBox *m_startToEnd;
    QLabel *m_endToStartLabel;
    QComboBox *m_endToStart;
    QPushButton *m_close;
};

// The folder pane's "Swipe actions" entry.
void openSwipeSettingsDialog(graph::Graph &graph, QWidget *parent);

}  // namespace qm::ui
