#include "ui/dialogs/signature_dialog.h"

#include "app/shell/ui_language.h"
#include "app/state/service_cells.h"
#include "core/logging/app_logger.h"
#include "core/theme/compose_tokens.h"
#include "ui/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::ui {

namespace tokens = core::theme::compose;

SignatureDialog::SignatureDialog(graph::Graph &graph, QString email, const QString &text, QWidget *parent)
    : SettingsPopup(parent),
      m_graph(graph),
      m_email(std::move(email)),
      m_field(new QPlainTextEdit(this)),
      m_hint(new QLabel(this)),
      m_cancel(new QPushButton(this)),
      m_save(new QPushButton(this)) {
    const auto &texts = app::uiTexts(graph);
    setLayoutDirection(l10n::isRightToLeft(texts.language()) ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(texts.signature());
    titleLabel()->setText(texts.signature());

    m_field->setObjectName(QStringLiteral("signatureField"));
    m_field->setFixedWidth(tokens::signatureFieldWidth);
    m_field->setPlainText(text);
    m_field->setTabChangesFocus(true);
    content()->addWidget(m_field);
    m_hint->setObjectName(QStringLiteral("signatureHint"));
    m_hint->setText(texts.signatureHint());
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    m_hint->setWordWrap(true);
    content()->setSpacing(tokens::rowSpacing);
    content()->addWidget(m_hint);

    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setText(texts.cancel());
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setText(texts.save());
    m_save->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    addButtonRow({m_cancel, m_save}, m_save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SignatureDialog::save);
    connect(m_field->document(), &QTextDocument::contentsChanged, this, &SignatureDialog::fitField);
    fitField();
}

void SignatureDialog::fitField() {
    // Visual lines, wrapped ones included, between the least and the most the field shows.
    int lines = 0;
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next()) {
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    lines = std::clamp(lines, tokens::signatureMinLines, tokens::signatureMaxLines);
    const QMargins margins = m_field->contentsMargins();
    const int height = m_field->fontMetrics().lineSpacing() * lines + int(2 * m_field->document()->documentMargin()) +
                       margins.top() + margins.bottom();
    m_field->setFixedHeight(height);
}

void SignatureDialog::save() {
    try {
        m_graph.read(app::signatureRepositoryProvider)->save(m_email, m_field->toPlainText().trimmed());
    } catch (const std::exception &error) {
        core::AppLogger(QStringLiteral("Settings")).error(QStringLiteral("Could not store the signature"), error);
    }
    accept();
}

void openSignatureDialog(graph::Graph &graph, QWidget *parent) {
    const auto account = graph.read(app::sessionProvider);
    if (!account) {
        return;
    }
    const auto stored = graph.read(app::signatureRepositoryProvider)->read(account->email);
    const QString text = stored.value_or(app::uiTexts(graph).defaultSignature());
    auto *dialog = new SignatureDialog(graph, account->email, text, parent);
    dialog->present();
}

}  // namespace qm::ui
