/*
 * Builds the composer's address and subject rows from a starting draft and the offered sending
 * addresses. It keeps the chosen sender, the Cc/Bcc visibility and the Enter and Tab chains in
 * step. The constructor stacks the optional From row, the To, Cc and Bcc recipient fields and the
 * subject row in one vertical layout, in that order. Cc and Bcc start shown only when the draft
 * has either, and showCcBcc reveals them once. The From and subject labels and the Cc/Bcc button
 * get their text only in retranslate, so it must run after construction.
 */
#include "ui/compose/compose_header.h"

#include "core/theme/compose_tokens.h"
#include "l10n/text_direction.h"
#include "ui/compose/recipient_field.h"
#include "ui/widgets/alignment.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/select_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::ui {

namespace tokens = core::theme::compose;

// Cc and Bcc start shown when the draft already carries either, so those addresses are never
// hidden.
ComposeHeader::ComposeHeader(const domain::ComposeDraft &start, const QStringList &senders, QWidget *parent)
    : QWidget(parent), m_ccBccShown(!start.cc.isEmpty() || !start.bcc.isEmpty()) {
    setObjectName(QStringLiteral("composeHeader"));
    // The draft's own sender wins, then the first of `senders`. With neither, m_sender stays
    // empty.
    if (start.from) {
        m_sender = start.from;
    } else if (!senders.isEmpty()) {
        m_sender = senders.first();
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // From, only when there is a choice.
    if (senders.size() >= 2)
        column->addWidget(buildFromRow(senders));

    m_to = new RecipientField(QStringLiteral("toRow"), this);
    m_to->edit()->setText(start.to.join(QStringLiteral(", ")));
    // The button is parented to the To field and set as its trailing widget, so it sits inside the
    // To row.
    m_ccBccButton = new QPushButton(m_to);
    m_ccBccButton->setObjectName(QStringLiteral("ccBccButton"));
    m_ccBccButton->setFlat(true);
    m_ccBccButton->setAutoDefault(false);
    m_ccBccButton->setCursor(Qt::PointingHandCursor);
    connect(m_ccBccButton, &QPushButton::clicked, this, &ComposeHeader::showCcBcc);
    m_to->setTrailing(m_ccBccButton);
    column->addWidget(m_to);

    m_cc = new RecipientField(QStringLiteral("ccRow"), this);
    m_cc->edit()->setText(start.cc.join(QStringLiteral(", ")));
    column->addWidget(m_cc);
    m_bcc = new RecipientField(QStringLiteral("bccRow"), this);
    m_bcc->edit()->setText(start.bcc.join(QStringLiteral(", ")));
    column->addWidget(m_bcc);
    // Only one of the pair is ever visible: the Cc/Bcc rows or the button that reveals them.
    m_cc->setVisible(m_ccBccShown);
    m_bcc->setVisible(m_ccBccShown);
    m_ccBccButton->setVisible(!m_ccBccShown);

    // This must run after the address rows. It appends to this widget's layout, so the subject
    // lands below Bcc.
    buildSubjectRow(start.subject);

    // Enter moves on; the last address row leads to the subject, the subject to the body.
    connect(m_to, &RecipientField::advance, this,
            [this] { (m_ccBccShown ? m_cc->edit() : m_subject)->setFocus(Qt::TabFocusReason); });
    // Cc is reached only while shown, so Enter there always goes to Bcc, then to the subject.
    connect(m_cc, &RecipientField::advance, this, [this] { m_bcc->edit()->setFocus(Qt::TabFocusReason); });
    connect(m_bcc, &RecipientField::advance, this, [this] { m_subject->setFocus(Qt::TabFocusReason); });
    connect(m_subject, &QLineEdit::returnPressed, this, &ComposeHeader::subjectDone);
    connect(m_subject, &QLineEdit::textChanged, this, &ComposeHeader::subjectChanged);
    // Tab from To mirrors Enter from To: it goes to Cc when shown, else to the subject. showCcBcc
    // later repoints it to Cc.
    setTabOrder(m_to->edit(), m_ccBccShown ? m_cc->edit() : m_subject);
    setTabOrder(m_cc->edit(), m_bcc->edit());
    setTabOrder(m_bcc->edit(), m_subject);
}

QWidget *ComposeHeader::buildFromRow(const QStringList &senders) {
    auto *fromRow = new QWidget(this);
    fromRow->setObjectName(QStringLiteral("fromRow"));
    auto *fromColumn = new QVBoxLayout(fromRow);
    fromColumn->setContentsMargins(0, 0, 0, 0);
    fromColumn->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(tokens::contentPaddingH, tokens::rowPaddingV, tokens::contentPaddingH, tokens::rowPaddingV);
    row->setSpacing(tokens::rowSpacing);
    m_fromLabel = new QLabel(fromRow);
    m_fromLabel->setFixedWidth(tokens::rowLabelWidth);
    m_fromLabel->setForegroundRole(QPalette::PlaceholderText);
    m_from = new SelectField(fromRow);
    m_from->setObjectName(QStringLiteral("fromCombo"));
    // Addresses read left to right whatever the UI direction.
    m_from->setLayoutDirection(Qt::LeftToRight);
    m_from->addItems(senders);
    // A draft sender that is not among the offered addresses is put at the top, so the combo can
    // still show it.
    if (m_sender && !senders.contains(*m_sender)) {
        m_from->insertItem(0, *m_sender);
    }
    if (m_sender) {
        // The insert above ensures this text is one of the items.
        m_from->setCurrentText(*m_sender);
    }
    m_fromLabel->setBuddy(m_from);
    // The connection is made after the items are filled and selected, so those initial changes
    // neither overwrite m_sender nor emit senderChanged.
    connect(m_from, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        m_sender = text;
        Q_EMIT senderChanged(text);
    });
    row->addWidget(m_fromLabel);
    row->addWidget(m_from, 0);
    // The stretch keeps the combo at its own width on the leading side instead of filling the row.
    row->addStretch(1);
    fromColumn->addLayout(row);
    fromColumn->addWidget(new Divider(1, fromRow));
    return fromRow;
}

void ComposeHeader::buildSubjectRow(const QString &subject) {
    // The cast holds because the constructor installed a QVBoxLayout on this widget before calling
    // here.
    auto *column = static_cast<QVBoxLayout *>(layout());
    auto *subjectRow = new QHBoxLayout;
    subjectRow->setContentsMargins(tokens::contentPaddingH, tokens::rowPaddingV, tokens::contentPaddingH,
                                   tokens::rowPaddingV);
    subjectRow->setSpacing(tokens::rowSpacing);
    m_subjectLabel = new QLabel(this);
    m_subjectLabel->setFixedWidth(tokens::rowLabelWidth);
    m_subjectLabel->setForegroundRole(QPalette::PlaceholderText);
    m_subject = new QLineEdit(this);
    m_subject->setObjectName(QStringLiteral("subjectEdit"));
    m_subject->setProperty("qmRole", QStringLiteral("bare"));
    m_subject->setText(subject);
    m_subjectLabel->setBuddy(m_subject);
    subjectRow->addWidget(m_subjectLabel);
    subjectRow->addWidget(m_subject, 1);
    column->addLayout(subjectRow);
    column->addWidget(new Divider(1, this));
}

QList<QWidget *> ComposeHeader::fields() const {
    // The Cc and Bcc edits are listed even while their rows are hidden.
    return {m_to->edit(), m_cc->edit(), m_bcc->edit(), m_subject};
}

void ComposeHeader::showCcBcc() {
    // Repeated calls do nothing, so focus is not pulled back to Cc a second time.
    if (m_ccBccShown) {
        return;
    }
    m_ccBccShown = true;
    m_cc->setVisible(true);
    m_bcc->setVisible(true);
    m_ccBccButton->setVisible(false);
    // Without this, Tab from To would keep skipping to the subject, as set in the constructor.
    setTabOrder(m_to->edit(), m_cc->edit());
    m_cc->edit()->setFocus(Qt::OtherFocusReason);
}

void ComposeHeader::setKnownAddresses(const QStringList &addresses) {
    for (RecipientField *field : {m_to, m_cc, m_bcc}) {
        field->setAddresses(addresses);
    }
}

void ComposeHeader::retranslate(const l10n::AppLocalizations &texts, Qt::LayoutDirection uiDirection) {
    // The From label exists only when the From row was built, that is, with two or more senders.
    if (m_fromLabel) {
        m_fromLabel->setText(texts.composeFrom());
    }
    m_to->label()->setText(texts.recipientsTo());
    m_ccBccButton->setText(texts.showCcBcc());
    m_cc->label()->setText(texts.recipientsCc());
    // Addresses run left to right but sit on the UI's leading side, next to their labels.
    const Qt::Alignment leading = leadingEdge(uiDirection) | Qt::AlignVCenter;
    for (RecipientField *row : {m_to, m_cc, m_bcc}) {
        row->edit()->setAlignment(leading);
    }
    m_bcc->label()->setText(texts.composeBcc());
    m_subjectLabel->setText(texts.composeSubject());
    // The subject's direction follows its text as it stands now. It is checked only here, not as
    // the user types.
    m_subject->setLayoutDirection(l10n::textDirection(m_subject->text(), uiDirection));
}

}  // namespace qm::ui
