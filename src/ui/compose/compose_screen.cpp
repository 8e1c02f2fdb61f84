#include "ui/compose/compose_screen.h"

#include "app/shell/ui_language.h"
#include "core/async/spawn.h"
#include "core/theme/compose_tokens.h"
#include "core/theme/theme_tokens.h"
#include "l10n/app_localizations.h"
#include "l10n/text_direction.h"
#include "ui/compose/compose_body.h"
#include "ui/compose/recipient_field.h"
#include "ui/dialogs/settings_popup.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/alignment.h"
#include "ui/widgets/attachment_chip.h"
#include "ui/widgets/content_text.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/select_field.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qm::ui {

namespace tokens = core::theme::compose;
using compose_rules::Problem;

namespace {

// Title, text and the two answers; "Discard" accepts, anything else rejects.
QDialog *discardDialog(QWidget *parent, const l10n::AppLocalizations &texts) {
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("discardDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(texts.discardTitle());
    dialog->setModal(true);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(tokens::dialogPadding, tokens::dialogPadding, tokens::dialogPadding,
                               tokens::dialogPadding);
    column->setSpacing(tokens::dialogSpacing);
    QLabel *title = makeDialogTitle(dialog);
    title->setText(texts.discardTitle());
    column->addWidget(title);
    auto *text = new QLabel(texts.discardText(), dialog);
    text->setWordWrap(true);
    text->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *keep = new QPushButton(texts.keepEditing(), dialog);
    keep->setObjectName(QStringLiteral("keepEditingButton"));
    keep->setFlat(true);
    auto *discard = new QPushButton(texts.discard(), dialog);
    discard->setObjectName(QStringLiteral("discardButton"));
    makeFilled(discard);
    discard->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    buttons->addWidget(keep);
    buttons->addWidget(discard);
    column->addLayout(buttons);
    QObject::connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(discard, &QPushButton::clicked, dialog, &QDialog::accept);
    keep->setFocus();
    return dialog;
}

}  // namespace

ComposeScreen::ComposeScreen(graph::Graph &graph, domain::ComposeDraft draft, QStringList senders, QWidget *parent)
    : QWidget(parent),
      m_graph(graph),
      m_start(std::move(draft)),
      m_senders(std::move(senders)),
      m_language(graph.read(app::uiLanguageProvider)),
      m_attachments(m_start.attachments),
      m_ccBccShown(!m_start.cc.isEmpty() || !m_start.bcc.isEmpty()) {
    setObjectName(QStringLiteral("composeScreen"));
    if (m_start.from) {
        m_sender = m_start.from;
    } else if (!m_senders.isEmpty()) {
        m_sender = m_senders.first();
    }
    build();
    retranslate();
    paintIcons();
    renderAttachments();
    renderQuoted();
    renderError();
    updateTitle();
    updateSubjectDirection();
    updateBodyDirection();
}

ComposeScreen::~ComposeScreen() = default;

Qt::LayoutDirection ComposeScreen::uiDirection() const {
    return l10n::isRightToLeft(m_language) ? Qt::RightToLeft : Qt::LeftToRight;
}

QWidget *ComposeScreen::buildBar() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("composeBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(tokens::barPaddingH, tokens::barPaddingV, tokens::barPaddingH + tokens::barSpacing,
                            tokens::barPaddingV);
    row->setSpacing(tokens::barSpacing);

    m_close = new QToolButton(bar);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAutoRaise(true);
    m_close->setIconSize(QSize(tokens::barIconSize, tokens::barIconSize));
    connect(m_close, &QToolButton::clicked, this, &ComposeScreen::requestClose);
    row->addWidget(m_close);

    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("composeTitle"));
    // The title is the subject, which comes from the mail replied to.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(tokens::titleFontPx);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);

    m_attach = new QToolButton(bar);
    m_attach->setObjectName(QStringLiteral("attachButton"));
    m_attach->setAutoRaise(true);
    m_attach->setIconSize(QSize(tokens::barIconSize, tokens::barIconSize));
    connect(m_attach, &QToolButton::clicked, this, &ComposeScreen::pickFiles);
    row->addWidget(m_attach);

    m_send = new QPushButton(bar);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setAutoDefault(false);
    makeFilled(m_send);
    m_send->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_send->setMinimumHeight(tokens::sendButtonHeight);
    m_send->setIconSize(QSize(tokens::barIconSize - 2, tokens::barIconSize - 2));
    connect(m_send, &QPushButton::clicked, this, &ComposeScreen::send);
    row->addWidget(m_send);
    return bar;
}

void ComposeScreen::build() {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setAcceptDrops(true);
    // The composer's fields are bare lines on the surface, and its Send button sits in a bar.
    setStyleSheet(QStringLiteral("QLineEdit[qmRole=\"bare\"], QTextEdit#composeBody {"
                                 " border: none; padding: 0px; background: transparent; }\n"
                                 "QPushButton#sendButton { min-height: %1px; max-height: %1px; padding: 0px %2px;"
                                 " font-size: %3px; }\n")
                      .arg(tokens::sendButtonHeight)
                      .arg(tokens::sendButtonPaddingH)
                      .arg(core::theme::tokens::buttonFontPx - 1));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_bar = buildBar();
    root->addWidget(m_bar);
    root->addWidget(new Divider(1, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("composeScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setBackgroundRole(QPalette::Base);
    root->addWidget(m_scroll, 1);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("composeContent"));
    content->setBackgroundRole(QPalette::Base);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, tokens::bodyPaddingV);
    column->setSpacing(0);

    // From, only when there is a choice.
    if (m_senders.size() >= 2) {
        m_fromRow = new QWidget(content);
        m_fromRow->setObjectName(QStringLiteral("fromRow"));
        auto *fromColumn = new QVBoxLayout(m_fromRow);
        fromColumn->setContentsMargins(0, 0, 0, 0);
        fromColumn->setSpacing(0);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(tokens::contentPaddingH, tokens::rowPaddingV, tokens::contentPaddingH,
                                tokens::rowPaddingV);
        row->setSpacing(tokens::rowSpacing);
        m_fromLabel = new QLabel(m_fromRow);
        m_fromLabel->setFixedWidth(tokens::rowLabelWidth);
        m_fromLabel->setForegroundRole(QPalette::PlaceholderText);
        m_from = new SelectField(m_fromRow);
        m_from->setObjectName(QStringLiteral("fromCombo"));
        m_from->setLayoutDirection(Qt::LeftToRight);
        m_from->addItems(m_senders);
        if (m_sender && !m_senders.contains(*m_sender)) {
            m_from->insertItem(0, *m_sender);
        }
        if (m_sender) {
            m_from->setCurrentText(*m_sender);
        }
        m_fromLabel->setBuddy(m_from);
        connect(m_from, &QComboBox::currentTextChanged, this, [this](const QString &text) { m_sender = text; });
        row->addWidget(m_fromLabel);
        row->addWidget(m_from, 0);
        row->addStretch(1);
        fromColumn->addLayout(row);
        fromColumn->addWidget(new Divider(1, m_fromRow));
        column->addWidget(m_fromRow);
    }

    m_to = new RecipientField(QStringLiteral("toRow"), content);
    m_to->edit()->setText(m_start.to.join(QStringLiteral(", ")));
    m_ccBccButton = new QPushButton(m_to);
    m_ccBccButton->setObjectName(QStringLiteral("ccBccButton"));
    m_ccBccButton->setFlat(true);
    m_ccBccButton->setAutoDefault(false);
    m_ccBccButton->setCursor(Qt::PointingHandCursor);
    connect(m_ccBccButton, &QPushButton::clicked, this, &ComposeScreen::showCcBcc);
    m_to->setTrailing(m_ccBccButton);
    column->addWidget(m_to);

    m_cc = new RecipientField(QStringLiteral("ccRow"), content);
    m_cc->edit()->setText(m_start.cc.join(QStringLiteral(", ")));
    column->addWidget(m_cc);
    m_bcc = new RecipientField(QStringLiteral("bccRow"), content);
    m_bcc->edit()->setText(m_start.bcc.join(QStringLiteral(", ")));
    column->addWidget(m_bcc);
    m_cc->setVisible(m_ccBccShown);
    m_bcc->setVisible(m_ccBccShown);
    m_ccBccButton->setVisible(!m_ccBccShown);

    auto *subjectRow = new QHBoxLayout;
    subjectRow->setContentsMargins(tokens::contentPaddingH, tokens::rowPaddingV, tokens::contentPaddingH,
                                   tokens::rowPaddingV);
    subjectRow->setSpacing(tokens::rowSpacing);
    m_subjectLabel = new QLabel(content);
    m_subjectLabel->setFixedWidth(tokens::rowLabelWidth);
    m_subjectLabel->setForegroundRole(QPalette::PlaceholderText);
    m_subject = new QLineEdit(content);
    m_subject->setObjectName(QStringLiteral("subjectEdit"));
    m_subject->setProperty("qmRole", QStringLiteral("bare"));
    m_subject->setText(m_start.subject);
    m_subjectLabel->setBuddy(m_subject);
    subjectRow->addWidget(m_subjectLabel);
    subjectRow->addWidget(m_subject, 1);
    column->addLayout(subjectRow);
    column->addWidget(new Divider(1, content));

    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("errorLine"));
    // The error names the address that is wrong, which may come from the mail replied to.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(tokens::contentPaddingH, tokens::rowPaddingV, tokens::contentPaddingH, 0);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, toQColor(core::theme::tokens::error));
    m_error->setPalette(errorPalette);
    column->addWidget(m_error);

    m_chips = new QWidget(content);
    m_chips->setObjectName(QStringLiteral("attachments"));
    m_chipsLayout = new QVBoxLayout(m_chips);
    m_chipsLayout->setContentsMargins(tokens::contentPaddingH, tokens::rowPaddingV * 2, tokens::contentPaddingH, 0);
    m_chipsLayout->setSpacing(tokens::chipSpacing);
    column->addWidget(m_chips);

    m_body = new ComposeBody(content);
    m_body->setPlainText(m_start.body);
    m_body->setPadding(tokens::contentPaddingH, tokens::bodyPaddingV);
    m_body->setFileHandler([this](const QStringList &files) { addFiles(files); });
    column->addWidget(m_body);

    m_quotedToggle = new QPushButton(content);
    m_quotedToggle->setObjectName(QStringLiteral("quotedToggle"));
    m_quotedToggle->setFlat(true);
    m_quotedToggle->setAutoDefault(false);
    m_quotedToggle->setCursor(Qt::PointingHandCursor);
    connect(m_quotedToggle, &QPushButton::clicked, this, [this] {
        m_quotedShown = !m_quotedShown;
        renderQuoted();
    });
    auto *toggleRow = new QHBoxLayout;
    toggleRow->setContentsMargins(tokens::contentPaddingH - tokens::rowSpacing, 0, tokens::contentPaddingH, 0);
    toggleRow->addWidget(m_quotedToggle);
    toggleRow->addStretch(1);
    column->addLayout(toggleRow);

    m_quoted = new QWidget(content);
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
    m_quotedText = new QLabel(m_quoted);
    m_quotedText->setObjectName(QStringLiteral("quotedText"));
    m_quotedText->setWordWrap(true);
    m_quotedText->setTextFormat(Qt::PlainText);
    m_quotedText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_quotedText->setForegroundRole(QPalette::PlaceholderText);
    m_quotedText->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    quotedRow->addWidget(m_quotedText, 1);
    column->addWidget(m_quoted);
    if (m_start.quoted) {
        m_quotedText->setText(m_start.quoted->header + QStringLiteral("\n\n") + m_start.quoted->text);
        m_quotedText->setLayoutDirection(l10n::textDirection(m_start.quoted->text, uiDirection()));
    }
    column->addStretch(1);
    m_scroll->setWidget(content);

    // Enter moves on; the last address row leads to the subject, the subject to the body.
    connect(m_to, &RecipientField::advance, this,
            [this] { (m_ccBccShown ? m_cc->edit() : m_subject)->setFocus(Qt::TabFocusReason); });
    connect(m_cc, &RecipientField::advance, this, [this] { m_bcc->edit()->setFocus(Qt::TabFocusReason); });
    connect(m_bcc, &RecipientField::advance, this, [this] { m_subject->setFocus(Qt::TabFocusReason); });
    connect(m_subject, &QLineEdit::returnPressed, this, [this] { m_body->setFocus(Qt::TabFocusReason); });
    connect(m_subject, &QLineEdit::textChanged, this, [this] {
        updateTitle();
        updateSubjectDirection();
    });
    connect(m_body, &QTextEdit::textChanged, this, &ComposeScreen::updateBodyDirection);
    connect(m_body->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposeScreen::updateBodyHeight);
    // The growing body lives in the scroll area, so the caret must be kept in view by it.
    connect(m_body, &QTextEdit::cursorPositionChanged, this, [this] {
        const QRect caret = m_body->cursorRect();
        const QPoint centre = m_body->viewport()->mapTo(m_scroll->widget(), caret.center());
        m_scroll->ensureVisible(centre.x(), centre.y(), 0, caret.height());
    });

    setTabOrder(m_to->edit(), m_ccBccShown ? m_cc->edit() : m_subject);
    setTabOrder(m_cc->edit(), m_bcc->edit());
    setTabOrder(m_bcc->edit(), m_subject);
    setTabOrder(m_subject, m_body);

    for (const auto &keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &ComposeScreen::send);
    }
    // Escape and the system's "back" close as the close button does, asking first when needed.
    for (const auto &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &ComposeScreen::requestClose);
    }

    // Files dropped on a field are attached, not typed into it.
    for (QWidget *field : {static_cast<QWidget *>(m_to->edit()), static_cast<QWidget *>(m_cc->edit()),
                           static_cast<QWidget *>(m_bcc->edit()), static_cast<QWidget *>(m_subject)}) {
        field->installEventFilter(this);
    }
    installEventFilter(this);
    m_title->installEventFilter(this);
    updateBodyHeight();
}

void ComposeScreen::retranslate() {
    const auto &texts = l10n::AppLocalizations::of(m_language);
    setLayoutDirection(uiDirection());
    m_close->setToolTip(texts.close());
    m_close->setAccessibleName(texts.close());
    m_attach->setToolTip(texts.attachFiles());
    m_attach->setAccessibleName(texts.attachFiles());
    m_send->setText(texts.send());
    if (m_fromLabel) {
        m_fromLabel->setText(texts.composeFrom());
    }
    m_to->label()->setText(texts.recipientsTo());
    m_ccBccButton->setText(texts.showCcBcc());
    m_cc->label()->setText(texts.recipientsCc());
    // Addresses run left to right but sit on the UI's leading side, next to their labels.
    const Qt::Alignment leading = leadingEdge(uiDirection()) | Qt::AlignVCenter;
    for (RecipientField *row : {m_to, m_cc, m_bcc}) {
        row->edit()->setAlignment(leading);
    }
    m_bcc->label()->setText(texts.composeBcc());
    m_subjectLabel->setText(texts.composeSubject());
    m_body->setPlaceholderText(texts.composeBodyHint());
    renderQuoted();
    renderError();
    renderAttachments();
    updateTitle();
    updateSubjectDirection();
    // The body keeps its own direction; only a body without strong letters follows the new UI direction.
    m_bodyDirection.reset();
    updateBodyDirection();
    paintIcons();
}

void ComposeScreen::paintIcons() {
    const QColor ink = palette().color(QPalette::WindowText);
    m_close->setIcon(makeIcon(Icon::close, ink, tokens::barIconSize));
    m_attach->setIcon(makeIcon(Icon::attachment, ink, tokens::barIconSize));
    const QColor onPrimary = toQColor(core::theme::tokens::onPrimary);
    m_send->setIcon(makeIcon(Icon::sendFilled, onPrimary, tokens::barIconSize,
                             l10n::isRightToLeft(m_language) ? Qt::RightToLeft : Qt::LeftToRight));
}

void ComposeScreen::updateTitle() {
    const QString subject = m_subject->text().trimmed();
    const QString title = subject.isEmpty() ? l10n::AppLocalizations::of(m_language).newEmail() : subject;
    const Qt::LayoutDirection own = l10n::textDirection(title, uiDirection());
    m_title->setLayoutDirection(own);
    // Aligned to the UI's leading side whatever the title's own direction.
    m_title->setAlignment(leadingEdge(uiDirection()) | Qt::AlignVCenter);
    const int room = std::max(0, m_title->width());
    m_title->setText(room > 0 ? m_title->fontMetrics().elidedText(title, Qt::ElideRight, room) : title);
    m_title->setToolTip(plainToolTip(title));
    m_title->setAccessibleName(title);
}

void ComposeScreen::updateSubjectDirection() {
    m_subject->setLayoutDirection(l10n::textDirection(m_subject->text(), uiDirection()));
}

void ComposeScreen::updateBodyDirection() {
    const Qt::LayoutDirection next = l10n::textDirection(m_body->toPlainText(), uiDirection());
    if (m_bodyDirection == next) {
        return;
    }
    m_bodyDirection = next;
    m_body->setLayoutDirection(next);
    QTextOption option = m_body->document()->defaultTextOption();
    option.setTextDirection(next);
    option.setAlignment(leadingEdge(next));
    m_body->document()->setDefaultTextOption(option);
}

void ComposeScreen::updateBodyHeight() {
    const QMargins margins = m_body->padding();
    const int chrome = margins.top() + margins.bottom() + 2 * m_body->frameWidth();
    const int minimum = m_body->fontMetrics().lineSpacing() * tokens::bodyMinLines +
                        int(2 * m_body->document()->documentMargin()) + chrome;
    const int content = int(std::ceil(m_body->document()->size().height())) + chrome;
    m_body->setFixedHeight(std::max(minimum, content));
}

void ComposeScreen::renderError() {
    const QString text = m_problem ? m_problem->message(l10n::AppLocalizations::of(m_language)) : QString();
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

QString ComposeScreen::errorText() const {
    return m_problem ? m_error->text() : QString();
}

void ComposeScreen::renderAttachments() {
    while (QLayoutItem *item = m_chipsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto &texts = l10n::AppLocalizations::of(m_language);
    for (qsizetype i = 0; i < m_attachments.size(); ++i) {
        const auto &attachment = m_attachments[i];
        auto *chip = new AttachmentChip(attachment.name, compose_rules::sizeText(attachment.size()), true, m_chips);
        chip->setRemoveToolTip(texts.removeAttachment());
        connect(chip, &AttachmentChip::removeRequested, this, [this, i] {
            if (i < m_attachments.size()) {
                m_attachments.removeAt(i);
                // Rebuilt later: the chip that asked is still in its click handler.
                QTimer::singleShot(0, this, &ComposeScreen::renderAttachments);
                Q_EMIT attachmentsChanged();
            }
        });
        m_chipsLayout->addWidget(chip, 0, Qt::AlignLeading);
    }
    m_chips->setVisible(!m_attachments.isEmpty());
}

void ComposeScreen::renderQuoted() {
    const bool hasQuoted = m_start.quoted.has_value();
    m_quotedToggle->setVisible(hasQuoted);
    m_quoted->setVisible(hasQuoted && m_quotedShown);
    const auto &texts = l10n::AppLocalizations::of(m_language);
    m_quotedToggle->setText(m_quotedShown ? texts.hideQuoted() : texts.showQuoted());
}

void ComposeScreen::showCcBcc() {
    if (m_ccBccShown) {
        return;
    }
    m_ccBccShown = true;
    m_cc->setVisible(true);
    m_bcc->setVisible(true);
    m_ccBccButton->setVisible(false);
    setTabOrder(m_to->edit(), m_cc->edit());
    m_cc->edit()->setFocus(Qt::OtherFocusReason);
}

void ComposeScreen::setKnownAddresses(const QStringList &addresses) {
    for (RecipientField *field : {m_to, m_cc, m_bcc}) {
        field->setAddresses(addresses);
    }
}

domain::ComposeDraft ComposeScreen::draft() const {
    domain::ComposeDraft::Changes changes;
    changes.from = m_sender;
    changes.to = parseRecipients(m_to->edit()->text());
    changes.cc = parseRecipients(m_cc->edit()->text());
    changes.bcc = parseRecipients(m_bcc->edit()->text());
    changes.subject = m_subject->text().trimmed();
    changes.body = m_body->toPlainText();
    changes.attachments = m_attachments;
    return m_start.copyWith(changes);
}

void ComposeScreen::send() {
    if (m_finished) {
        return;
    }
    domain::ComposeDraft current = draft();
    m_problem = compose_rules::validate(current);
    renderError();
    if (!m_problem) {
        finish(std::move(current));
    }
}

void ComposeScreen::requestClose() {
    if (m_finished) {
        return;
    }
    if (!compose_rules::isChanged(m_start, draft())) {
        finish(std::nullopt);
        return;
    }
    if (m_confirm) {
        m_confirm->raise();
        m_confirm->activateWindow();
        return;
    }
    m_confirm = discardDialog(this, l10n::AppLocalizations::of(m_language));
    connect(m_confirm, &QDialog::finished, this, [this](int answer) {
        if (answer == QDialog::Accepted) {
            finish(std::nullopt);
        }
    });
    m_confirm->open();
}

void ComposeScreen::finish(std::optional<domain::ComposeDraft> result) {
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_result = std::move(result);
    if (m_confirm) {
        m_confirm->close();
    }
    Q_EMIT finished();
}

void ComposeScreen::pickFiles() {
    auto *dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("attachDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setWindowTitle(l10n::AppLocalizations::of(m_language).attachFiles());
    connect(dialog, &QFileDialog::filesSelected, this, &ComposeScreen::addFiles);
    dialog->open();
}

void ComposeScreen::addFiles(const QStringList &paths) {
    if (paths.isEmpty() || m_finished) {
        return;
    }
    ++m_loads;
    qint64 attached = 0;
    for (const auto &attachment : m_attachments) {
        attached += attachment.size();
    }
    // A composer closed meanwhile takes nothing; one whose files could not be read stops waiting for them.
    core::spawnFor(
        this, loadAttachments(paths, attached),
        [this](LoadedAttachments loaded) {
            if (!m_finished) {
                attachLoaded(std::move(loaded));
            }
        },
        [this] { --m_loads; }, QStringLiteral("Compose"), QStringLiteral("Adding files"));
}

void ComposeScreen::attachLoaded(LoadedAttachments loaded) {
    --m_loads;
    if (loaded.overLimit) {
        m_problem = Problem{Problem::Kind::attachmentsTooLarge, {}};
    } else if (!loaded.attachments.isEmpty()) {
        m_problem.reset();
    }
    m_attachments.append(loaded.attachments);
    renderError();
    renderAttachments();
    Q_EMIT attachmentsChanged();
}

bool ComposeScreen::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
        case QEvent::Resize:
            // The title is elided to the room the bar gives it.
            if (watched == m_title) {
                updateTitle();
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (!ComposeBody::localFiles(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList files = ComposeBody::localFiles(drop->mimeData());
            if (!files.isEmpty()) {
                drop->acceptProposedAction();
                addFiles(files);
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void ComposeScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
        case QEvent::LanguageChange:
            if (m_title) {
                m_language = m_graph.read(app::uiLanguageProvider);
                retranslate();
            }
            break;
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
            if (m_close) {
                paintIcons();
            }
            break;
        default:
            break;
    }
}

void ComposeScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_focusedOnce) {
        return;
    }
    m_focusedOnce = true;
    // A draft that already has its recipients is ready for the text; a new one starts at To.
    QWidget *first = m_start.to.isEmpty() ? static_cast<QWidget *>(m_to->edit()) : m_body;
    QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
}

}  // namespace qm::ui
