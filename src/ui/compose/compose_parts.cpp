/*
 * Two parts of the composer. AttachmentStrip rebuilds its column of chips from the whole
 * attachment list on each showAttachments call and reports removals by index into that list.
 * QuotedPreview holds a toggle and the read-only quoted message. Its visibility and toggle text
 * are set only in retranslate, which also remembers the texts so a toggle click can refresh them.
 */
#include "ui/compose/compose_parts.h"

#include "core/theme/component_styles.h"
#include "core/theme/compose_tokens.h"
#include "l10n/text_direction.h"
#include "ui/compose/compose_rules.h"
#include "ui/widgets/attachment_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::ui {

namespace tokens = core::theme::compose;

AttachmentStrip::AttachmentStrip(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("attachments"));
    m_layout->setContentsMargins(tokens::contentPaddingH, tokens::rowPaddingV * 2, tokens::contentPaddingH, 0);
    m_layout->setSpacing(core::theme::styles::attachmentChip.spacing);
}

void AttachmentStrip::showAttachments(const QList<domain::DraftAttachment> &attachments,
                                      const l10n::AppLocalizations &texts) {
    // Every old chip is deleted before the new ones are made, so the indexes captured below match
    // the list just shown.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        const auto &attachment = attachments[i];
        auto *chip = new AttachmentChip(attachment.name, compose_rules::sizeText(attachment.size()), true, this);
        chip->setRemoveToolTip(texts.removeAttachment());
        // Each chip captures its position i in this call's list. Once the list changes, only a new
        // showAttachments call brings the indexes up to date.
        connect(chip, &AttachmentChip::removeRequested, this, [this, i] { Q_EMIT removeRequested(int(i)); });
        m_layout->addWidget(chip, 0, Qt::AlignLeading);
    }
    // An empty list hides the whole strip, padding included.
    setVisible(!attachments.isEmpty());
}

QuotedPreview::QuotedPreview(const std::optional<domain::QuotedMessage> &quoted, Qt::LayoutDirection uiDirection,
                             QWidget *parent)
    : QWidget(parent), m_hasQuoted(quoted.has_value()) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toggle = new QPushButton(this);
    m_toggle->setObjectName(QStringLiteral("quotedToggle"));
    m_toggle->setFlat(true);
    m_toggle->setAutoDefault(false);
    m_toggle->setCursor(Qt::PointingHandCursor);
    // Before the first retranslate there are no texts, so a click only flips m_shown, which shows
    // at the next retranslate.
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        m_shown = !m_shown;
        if (m_texts)
            retranslate(*m_texts);
    });
    auto *toggleRow = new QHBoxLayout;
    toggleRow->setContentsMargins(tokens::contentPaddingH - tokens::rowSpacing, 0, tokens::contentPaddingH, 0);
    toggleRow->addWidget(m_toggle);
    toggleRow->addStretch(1);
    column->addLayout(toggleRow);

    m_quoted = new QWidget(this);
    m_quoted->setObjectName(QStringLiteral("quotedPreview"));
    auto *quotedRow = new QHBoxLayout(m_quoted);
    quotedRow->setContentsMargins(tokens::contentPaddingH, tokens::rowPaddingV, tokens::contentPaddingH,
                                  tokens::rowPaddingV);
    quotedRow->setSpacing(tokens::quoteSpacing);
    auto *quoteBar = new QWidget(m_quoted);
    quoteBar->setFixedWidth(tokens::quoteBarWidth);
    quoteBar->setAutoFillBackground(true);
    quoteBar->setBackgroundRole(QPalette::Mid);
    quotedRow->addWidget(quoteBar);
    m_text = new QLabel(m_quoted);
    m_text->setObjectName(QStringLiteral("quotedText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setForegroundRole(QPalette::PlaceholderText);
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    quotedRow->addWidget(m_text, 1);
    column->addWidget(m_quoted);
    if (quoted) {
        // Header and text are joined by a blank line. The direction follows the quoted text alone,
        // not the header.
        m_text->setText(quoted->header + QStringLiteral("\n\n") + quoted->text);
        m_text->setLayoutDirection(l10n::textDirection(quoted->text, uiDirection));
    }
}

void QuotedPreview::retranslate(const l10n::AppLocalizations &texts) {
    // The texts are kept by pointer, so they must outlive this widget or be replaced by a later
    // call.
    m_texts = &texts;
    m_toggle->setVisible(m_hasQuoted);
    // Until the first call, the toggle and the quote keep the default visibility, whatever
    // m_hasQuoted and m_shown say.
    m_quoted->setVisible(m_hasQuoted && m_shown);
    m_toggle->setText(m_shown ? texts.hideQuoted() : texts.showQuoted());
}

}  // namespace qm::ui
