/*
 * Builds a modal question dialog: a title, a plain-text explanation in the placeholder colour, and
 * a button row with a flat keep button and a filled confirm button. Keep rejects and confirm
 * accepts, so callers read the answer from the dialog's result. The function only builds the
 * dialog; the caller opens it.
 */
#include "ui/dialogs/confirm_dialog.h"

#include "core/theme/component_styles.h"
#include "ui/dialogs/settings_popup.h"
#include "ui/theme/app_theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::ui {

QDialog *confirmDialog(QWidget *parent, const QString &name, const ConfirmTexts &texts) {
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(name + QStringLiteral("Dialog"));
    // Deletes itself once closed, so a caller must not use the returned pointer after the dialog
    // has finished.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(texts.title);
    dialog->setModal(true);
    auto *column = new QVBoxLayout(dialog);
    constexpr auto &style = core::theme::styles::settingsDialog;
    column->setContentsMargins(style.padding, style.padding, style.padding, style.padding);
    column->setSpacing(style.spacing);
    QLabel *title = makeDialogTitle(dialog);
    title->setText(texts.title);
    column->addWidget(title);
    auto *text = new QLabel(texts.text, dialog);
    // Plain text, so any markup in the given text is shown as typed rather than rendered.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the trailing edge, keep before confirm.
    buttons->addStretch(1);
    auto *keep = new QPushButton(texts.keep, dialog);
    keep->setObjectName(name + QStringLiteral("KeepButton"));
    keep->setFlat(true);
    auto *confirm = new QPushButton(texts.confirm, dialog);
    confirm->setObjectName(name + QStringLiteral("ConfirmButton"));
    makeFilled(confirm);
    confirm->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    buttons->addWidget(keep);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QObject::connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    keep->setDefault(true);
    keep->setFocus();
    return dialog;
}

}  // namespace qm::ui
