#pragma once

#include "app/shell/default_mail_program.h"
#include "core/graph/graph.h"
#include "ui/dialogs/settings_popup.h"

#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;

namespace qm::ui {

// Whether the client opens mailto links from other programs: says whether it does, makes it the default
// ("Make Quillmar Mail your default mail program") and undoes that. Where the system keeps the choice to the
// user, it says so: the system's page opens for the user to pick the client there.
class DefaultMailProgramDialog : public SettingsPopup {
    Q_OBJECT
public:
    DefaultMailProgramDialog(graph::Graph &graph, std::shared_ptr<app::DefaultMailProgram> program, QWidget *parent);

    QLabel *status() const { return m_status; }
    QPushButton *makeDefaultButton() const { return m_make; }
    QPushButton *undoButton() const { return m_undo; }
    // Whether a check or a change is under way.
    bool isBusy() const { return m_busy; }

private:
    enum class Action { check, make, undo };
    void run(Action action);
    void showState(bool isDefault);
    void showFailure();

    graph::Graph &m_graph;
    std::shared_ptr<app::DefaultMailProgram> m_program;
    QLabel *m_status;
    QLabel *m_hint;
    QPushButton *m_make;
    QPushButton *m_undo;
    QPushButton *m_close;
    bool m_busy = false;
};

// The folder pane's "Default mail program" entry; does nothing when the system offers no such choice.
void openDefaultMailProgramDialog(graph::Graph &graph, QWidget *parent);

}  // namespace qm::ui
