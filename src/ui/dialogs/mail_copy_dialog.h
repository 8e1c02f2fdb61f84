#pragma once

#include "core/graph/graph.h"
#include "core/graph/subscription.h"
#include "ui/dialogs/settings_popup.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace qm::ui {

// "Mail on this computer": whether a copy of the mail is kept here, and "Free up space", which removes the
// downloaded messages and keeps the lists. The choice takes effect at once; turning it off deletes the copy.
class MailCopyDialog : public SettingsPopup {
    Q_OBJECT
public:
    MailCopyDialog(graph::Graph &graph, QWidget *parent);

    QCheckBox *keepBox() const { return m_keep; }
    QPushButton *freeUpSpaceButton() const { return m_freeUp; }

private:
    void render();
    void freeUpSpace();

    graph::Graph &m_graph;
    graph::Subscription m_setting;
    QCheckBox *m_keep;
    QLabel *m_explained;
    QPushButton *m_freeUp;
    QPushButton *m_close;
};

// The folder pane's "Mail on this computer" entry.
void openMailCopyDialog(graph::Graph &graph, QWidget *parent);

}  // namespace qm::ui
