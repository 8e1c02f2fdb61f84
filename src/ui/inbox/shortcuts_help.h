#pragma once

#include "core/graph/graph.h"
#include "ui/dialogs/settings_popup.h"

class QTableWidget;

namespace qm::ui::inbox {

// The list of the mail window's keys (what `?` and F1 open): one row per action, its keys beside it, from the
// shortcut table. Escape or a click outside closes it.
class ShortcutsHelp : public SettingsPopup {
    Q_OBJECT
public:
    ShortcutsHelp(graph::Graph &graph, QWidget *parent);
    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table;
};

ShortcutsHelp *openShortcutsHelp(graph::Graph &graph, QWidget *parent);

}  // namespace qm::ui::inbox
