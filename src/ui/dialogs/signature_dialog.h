#pragma once

#include "core/graph/graph.h"
#include "ui/dialogs/settings_popup.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qm::ui {

// Edits how one account signs its mail: the name shown beside its address and the signature, 3 to 8 lines tall
// (it scrolls beyond). "Cancel" or a click outside keeps what is stored, "Save" stores both trimmed. An emptied
// text is stored as such: the address alone, no signature from then on. A failed save stays open and says so.
class SignatureDialog : public SettingsPopup {
    Q_OBJECT
public:
    SignatureDialog(graph::Graph &graph, QString email, const QString &name, const QString &text, QWidget *parent);

    QPlainTextEdit *field() const { return m_field; }
    QLineEdit *nameField() const { return m_name; }

private:
    void fitField();
    void save();

    graph::Graph &m_graph;
    const QString m_email;
    QLineEdit *m_name;
    QPlainTextEdit *m_field;
    QLabel *m_hint;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_save;
};

// The folder pane's "Signature" entry: edits the session account's name and signature, starting from the
// defaults when none is stored. Does nothing without a signed-in account; when they cannot be read, a notice
// says so.
void openSignatureDialog(graph::Graph &graph, QWidget *parent);

}  // namespace qm::ui
