#pragma once

#include "core/graph/graph.h"
#include "ui/dialogs/settings_popup.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qm::ui {

// Edits the signature of one account: 3 to 8 lines tall (it scrolls beyond), "Cancel" or a click outside keeps
// what is stored, "Save" stores the text trimmed. An emptied text is stored as such: no signature from then on.
class SignatureDialog : public SettingsPopup {
    Q_OBJECT
public:
    SignatureDialog(graph::Graph &graph, QString email, const QString &text, QWidget *parent);

    QPlainTextEdit *field() const { return m_field; }

private:
    void fitField();
    void save();

    graph::Graph &m_graph;
    const QString m_email;
    QPlainTextEdit *m_field;
    QLabel *m_hint;
    QPushButton *m_cancel;
    QPushButton *m_save;
};

// The folder pane's "Signature" entry: edits the session account's signature, starting from the default text
// when none is stored. Does nothing without a signed-in account.
void openSignatureDialog(graph::Graph &graph, QWidget *parent);

}  // namespace qm::ui
