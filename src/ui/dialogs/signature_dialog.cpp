/*
 * Edits the sender name and signature stored for the signed-in account's address.
 * openSignatureDialog reads both for the session's email, and on a read failure shows a notice
 * instead of opening. The dialog holds a name field, a signature editor whose height follows its
 * text between a least and a most, a hint, and a hidden error line. save writes the name and then
 * the signature, keyed by email, and closes only when both writes succeed. Otherwise the error
 * line shows and the dialog stays open.
 */
#include "ui/dialogs/signature_dialog.h"

#include "app/compose/sender_identity.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "app/state/service_cells.h"
#include "core/logging/app_logger.h"
#include "core/theme/compose_tokens.h"
#include "core/theme/theme_tokens.h"
#include "ui/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::ui {

namespace tokens = core::theme::compose;

SignatureDialog::SignatureDialog(graph::Graph &graph, QString email, const QString &name, const QString &text,
                                 QWidget *parent)
    : SettingsPopup(parent),
      m_graph(graph),
      m_email(std::move(email)),
      m_name(new QLineEdit(this)),
      m_field(new QPlainTextEdit(this)),
      m_hint(new QLabel(this)),
      m_error(new QLabel(this)),
      m_cancel(new QPushButton(this)),
      m_save(new QPushButton(this)) {
    const auto &texts = app::uiTexts(graph);
    setLayoutDirection(l10n::isRightToLeft(texts.language()) ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(texts.signature());
    titleLabel()->setText(texts.signature());

    auto *nameLabel = new QLabel(texts.senderName(), this);
    // As buddy, the label's mnemonic moves the focus to the name field.
    nameLabel->setBuddy(m_name);
    content()->addWidget(nameLabel);
    m_name->setObjectName(QStringLiteral("senderNameField"));
    m_name->setFixedWidth(tokens::signatureFieldWidth);
    m_name->setText(name);
    m_name->setPlaceholderText(texts.senderNameHint());
    m_name->setAccessibleName(texts.senderName());
    m_name->setAccessibleDescription(texts.senderNameHint());
    content()->addWidget(m_name);

    m_field->setObjectName(QStringLiteral("signatureField"));
    m_field->setAccessibleName(texts.signature());
    m_field->setFixedWidth(tokens::signatureFieldWidth);
    m_field->setPlainText(text);
    // Tab moves the focus on instead of inserting a tab character.
    m_field->setTabChangesFocus(true);
    content()->addWidget(m_field);
    m_hint->setObjectName(QStringLiteral("signatureHint"));
    m_hint->setText(texts.signatureHint());
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    m_hint->setWordWrap(true);
    content()->setSpacing(tokens::rowSpacing);
    content()->addWidget(m_hint);
    m_error->setObjectName(QStringLiteral("signatureError"));
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, toQColor(core::theme::tokens::error));
    m_error->setPalette(errorPalette);
    // Hidden until a save fails.
    m_error->hide();
    content()->addWidget(m_error);

    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setText(texts.cancel());
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setText(texts.save());
    m_save->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    addButtonRow({m_cancel, m_save}, m_save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SignatureDialog::save);
    // Refits on every edit, so the field grows and shrinks while the user types.
    connect(m_field->document(), &QTextDocument::contentsChanged, this, &SignatureDialog::fitField);
    // The first fit sizes the field for the signature already stored.
    fitField();
}

void SignatureDialog::fitField() {
    // Visual lines, wrapped ones included, between the least and the most the field shows.
    int lines = 0;
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next()) {
        // lineCount counts a block's wrapped lines, and a block without laid-out lines counts as
        // one. Three paragraphs, the second wrapping onto two lines, give 1 + 2 + 1 = 4.
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    // Past the most, the field stops growing and its text scrolls instead.
    lines = std::clamp(lines, tokens::signatureMinLines, tokens::signatureMaxLines);
    const QMargins margins = m_field->contentsMargins();
    // For example, a line spacing of 18, 4 lines, a document margin of 4 and contents margins of 1
    // and 1 give 72 + 8 + 2 = 82 pixels.
    const int height = m_field->fontMetrics().lineSpacing() * lines + int(2 * m_field->document()->documentMargin()) +
                       margins.top() + margins.bottom();
    m_field->setFixedHeight(height);
}

void SignatureDialog::save() {
    try {
        // The name is written first, so if the signature write then throws, the name stays stored
        // while the error shows. simplified collapses runs of spaces in the name, while trimmed
        // keeps the signature's inner line breaks.
        m_graph.read(app::senderNameRepositoryProvider)->save(m_email, m_name->text().simplified());
        m_graph.read(app::signatureRepositoryProvider)->save(m_email, m_field->toPlainText().trimmed());
    } catch (const std::exception &error) {
        // What was typed stays, so that a second try needs no retyping.
        core::AppLogger(QStringLiteral("Settings")).error(QStringLiteral("Could not store the signature"), error);
        m_error->setText(app::uiTexts(m_graph).signatureNotSaved());
        m_error->show();
        return;
    }
    // Reached only when both writes returned without throwing.
    accept();
}

void openSignatureDialog(graph::Graph &graph, QWidget *parent) {
    const auto account = graph.read(app::sessionProvider);
    // With no signed-in account there is no address to key the signature by, so no dialog opens.
    if (!account) {
        return;
    }
    QString name;
    QString text;
    try {
        name = app::senderNameFor(graph, account->email);
        text = app::signatureFor(graph, account->email);
    } catch (const std::exception &error) {
        // Called from a click: the failure ends here, in words the user sees.
        core::AppLogger(QStringLiteral("Settings")).error(QStringLiteral("Could not read the signature"), error);
        app::Notice notice;
        notice.text = app::uiTexts(graph).signatureUnreadable();
        app::showNotice(notice);
        return;
    }
    // The dialog deletes itself when closed, so the pointer is not kept.
    auto *dialog = new SignatureDialog(graph, account->email, name, text, parent);
    dialog->present();
}

}  // namespace qm::ui
