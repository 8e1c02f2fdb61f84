#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace qm::ui {

// What a question asks and its two answers.
struct ConfirmTexts {
    QString title;
    QString text;
    QString keep;     // rejects; has the focus, so that Enter or Escape never does the irreversible thing
    QString confirm;  // accepts
};

// A modal question with a title, an explanation and two answers, deleted when closed. The buttons are named
// `<name>KeepButton` and `<name>ConfirmButton`, the dialog `<name>Dialog`.
QDialog *confirmDialog(QWidget *parent, const QString &name, const ConfirmTexts &texts);

}  // namespace qm::ui
