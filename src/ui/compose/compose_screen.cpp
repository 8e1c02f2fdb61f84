/*
 * Builds the composer: a bar with Close, Attach and Send, and a scrolling column holding the
 * header fields, an error line, a wait line, the attachment chips, a body that grows with its text
 * and the quoted preview. The draft as opened (m_start) gets its signature before any widget is
 * built from it, and draft() reads the fields back on top of it. Send validates the draft, and
 * while files are still loading (the m_loads counter) it only sets m_sendWhenLoaded, so loadEnded
 * sends later. Close compares the draft with m_start and may ask through a discard dialog first.
 * finish runs once, stores the result and emits finished; after it, Send, Close and addFiles do
 * nothing.
 */
#include "ui/compose/compose_screen.h"

#include "app/compose/sender_identity.h"
#include "app/shell/ui_language.h"
#include "core/async/spawn.h"
#include "core/logging/app_logger.h"
#include "core/theme/component_styles.h"
#include "core/theme/compose_tokens.h"
#include "core/theme/theme_tokens.h"
#include "data/mime/mime_composer.h"
#include "l10n/app_localizations.h"
#include "l10n/text_direction.h"
#include "ui/compose/compose_body.h"
#include "ui/compose/compose_header.h"
#include "ui/compose/compose_parts.h"
#include "ui/compose/recipient_field.h"
#include "ui/dialogs/confirm_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/alignment.h"
#include "ui/widgets/content_text.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/icons.h"

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTextCursor>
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

// The dash-dash-space line that mail readers take as the start of a signature; the leading newline
// puts it on a line of its own.
const QString kSignatureDelimiter = QStringLiteral("\n-- \n");

// Strips trailing white space only and keeps leading white space: "Hi\n\n " gives "Hi", and empty
// or all-blank text gives an empty string.
QString trimmedEnd(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) {
        --end;
    }
    return text.first(end);
}

// "Discard" accepts, anything else rejects.
QDialog *discardDialog(QWidget *parent, const l10n::AppLocalizations &texts, bool loadingFiles) {
    // loadingFiles picks the text that mentions files still being read.
    return confirmDialog(parent, QStringLiteral("discard"),
                         {texts.discardTitle(), loadingFiles ? texts.discardLoadingText() : texts.discardText(),
                          texts.keepEditing(), texts.discard()});
}

}  // namespace

// m_attachments is copied from m_start, which is declared before it and so is already moved in
// when this initialiser runs.
ComposeScreen::ComposeScreen(graph::Graph &graph, domain::ComposeDraft draft, QStringList senders, QWidget *parent)
    : QWidget(parent),
      m_graph(graph),
      m_start(std::move(draft)),
      m_senders(std::move(senders)),
      m_language(graph.read(app::uiLanguageProvider)),
      m_attachments(m_start.attachments) {
    setObjectName(QStringLiteral("composeScreen"));
    // Must run before build(): buildContent fills the body from m_start.body, and isChanged
    // compares against m_start, so a body that holds only the signature does not count as a
    // change.
    insertSignature();
    build();
    retranslate();
    paintIcons();
    renderAttachments();
    renderError();
    updateTitle();
    updateSubjectDirection();
    updateBodyDirection();
}

ComposeScreen::~ComposeScreen() = default;

// The signature is part of the body from the start, so that what is sent is what the user saw and edited. A
// draft that comes back (undo, a failed send) already has it.
void ComposeScreen::insertSignature() {
    if (m_start.signatureInBody) {
        return;
    }
    // The flag is set before the sender and read checks, so a draft with no sender or an
    // unreadable signature is not given a second try when it comes back.
    m_start.signatureInBody = true;
    // Without a chosen sender, the first offered address is used; an empty senders list gives an
    // empty string and no signature.
    const QString sender = m_start.from.value_or(m_senders.value(0));
    if (sender.isEmpty()) {
        return;
    }
    try {
        m_signature = app::signatureFor(m_graph, sender);
    } catch (const std::exception &error) {
        core::AppLogger(QStringLiteral("Compose")).error(QStringLiteral("Could not read the signature"), error);
        // Only recorded here; the constructor's later renderError shows it once the error line
        // exists.
        m_problem = Problem{Problem::Kind::signatureUnreadable, {}};
        return;
    }
    if (!m_signature.isEmpty()) {
        // Example: body "Hello\n\n" and signature "Sam" give "Hello" + "\n" + "\n-- \n" + "Sam",
        // that is "Hello\n\n-- \nSam", with one blank line before the delimiter.
        m_start.body = trimmedEnd(m_start.body) + QStringLiteral("\n") + kSignatureDelimiter + m_signature;
    }
}

// The new sender's signature is read first, so a failed read changes neither the body nor
// m_signature; it only shows the error.
void ComposeScreen::switchSignature(const QString &sender) {
    QString next;
    try {
        next = app::signatureFor(m_graph, sender);
    } catch (const std::exception &error) {
        core::AppLogger(QStringLiteral("Compose")).error(QStringLiteral("Could not read the signature"), error);
        m_problem = Problem{Problem::Kind::signatureUnreadable, {}};
        renderError();
        return;
    }
    const QString text = m_body->toPlainText();
    const auto [own, current] = data::mime::MimeComposer::splitSignature(text);
    // A signature block was found when the user's part is shorter than the whole text.
    const bool hasBlock = own.size() < text.size();
    // Only a signature the user left as it was follows the sender; an edited one is theirs.
    if (current.trimmed() != m_signature || (!hasBlock && !m_signature.isEmpty())) {
        return;
    }
    // Updated even when the new sender has no signature, so a later switch still matches an empty
    // block.
    m_signature = next;
    // Nothing to remove and nothing to add.
    if (!hasBlock && next.isEmpty()) {
        return;
    }
    // The block replaces everything after the user's last words, the blank line before it included.
    QTextCursor cursor(m_body->document());
    // Example: own "Hi\n\n" puts the cursor at 2, so the blank lines and the old block are both
    // replaced. An empty next removes them without adding anything.
    cursor.setPosition(int(trimmedEnd(own).size()));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.insertText(next.isEmpty() ? QString() : QStringLiteral("\n") + kSignatureDelimiter + next);
}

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
    // Ignored horizontally, so a long subject never widens the bar; updateTitle elides it to the
    // width it gets.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Stretch 1 pushes Attach and Send to the trailing end.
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
    m_send->setMinimumHeight(core::theme::tokens::controlHeight);
    m_send->setIconSize(QSize(tokens::sendIconSize, tokens::sendIconSize));
    connect(m_send, &QPushButton::clicked, this, &ComposeScreen::send);
    row->addWidget(m_send);
    return bar;
}

void ComposeScreen::build() {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Drops on the screen itself reach eventFilter, because the screen filters its own events (see
    // below).
    setAcceptDrops(true);
    // The composer's fields are bare lines on the surface, and its Send button sits in a bar (the theme's sheet).

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_bar = buildBar();
    root->addWidget(m_bar);
    root->addWidget(new Divider(1, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("composeScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus);  // its fields are the Tab stops
    // The body gets a fixed height that follows its text, so this area scrolls, not the body.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setBackgroundRole(QPalette::Base);
    root->addWidget(m_scroll, 1);

    // Must come before the connections below, which use the m_header and m_body that buildContent
    // creates.
    m_scroll->setWidget(buildContent());

    // Enter in the subject leads to the body.
    connect(m_header, &ComposeHeader::subjectDone, this, [this] { m_body->setFocus(Qt::TabFocusReason); });
    connect(m_header, &ComposeHeader::subjectChanged, this, [this] {
        updateTitle();
        updateSubjectDirection();
    });
    connect(m_body, &QTextEdit::textChanged, this, &ComposeScreen::updateBodyDirection);
    connect(m_header, &ComposeHeader::senderChanged, this, &ComposeScreen::switchSignature);
    // Each change in the document's size sets the body's height again, so the body grows rather
    // than scrolling itself.
    connect(m_body->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposeScreen::updateBodyHeight);
    // The growing body lives in the scroll area, so the caret must be kept in view by it.
    connect(m_body, &QTextEdit::cursorPositionChanged, this, [this] {
        const QRect caret = m_body->cursorRect();
        // The caret centre is mapped from the body's viewport into the scroll content; a vertical
        // margin of the caret's height keeps the whole line in view.
        const QPoint centre = m_body->viewport()->mapTo(m_scroll->widget(), caret.center());
        m_scroll->ensureVisible(centre.x(), centre.y(), 0, caret.height());
    });

    setTabOrder(m_header->subject(), m_body);
    bindKeys();

    // Files dropped on a field are attached, not typed into it.
    for (QWidget *field : m_header->fields()) {
        field->installEventFilter(this);
    }
    // The screen filters its own events too, so drops that land on the screen outside any field
    // are attached as well.
    installEventFilter(this);
    // Title resizes re-run the elision.
    m_title->installEventFilter(this);
    // Sets the first height before any size change has been signalled.
    updateBodyHeight();
}

// The fields, the attachments, the body and the quoted message, top to bottom in the scrolling area.
QWidget *ComposeScreen::buildContent() {
    // Created without a parent; setWidget in build() hands it to the scroll area.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("composeContent"));
    content->setBackgroundRole(QPalette::Base);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, tokens::bodyPaddingV);
    column->setSpacing(0);

    // Built from m_start, so it sees the sender and addresses of the draft as opened.
    m_header = new ComposeHeader(m_start, m_senders, content);
    column->addWidget(m_header);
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

    // Send pressed while files are still being read: a progress line until they are in.
    m_waiting = new QWidget(content);
    m_waiting->setObjectName(QStringLiteral("sendWaitLine"));
    auto *waitRow = new QHBoxLayout(m_waiting);
    waitRow->setContentsMargins(tokens::contentPaddingH, tokens::rowPaddingV, tokens::contentPaddingH, 0);
    waitRow->setSpacing(tokens::barSpacing);
    m_waitingText = new QLabel(m_waiting);
    m_waitingText->setWordWrap(true);
    auto *busy = new QProgressBar(m_waiting);
    busy->setObjectName(QStringLiteral("sendWaitProgress"));
    // A range of 0 to 0 makes the bar a busy indicator with no progress value.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(tokens::waitProgressWidth);
    m_stopWaiting = new QPushButton(m_waiting);
    m_stopWaiting->setObjectName(QStringLiteral("stopWaitingButton"));
    m_stopWaiting->setFlat(true);
    m_stopWaiting->setAutoDefault(false);
    // Only the wait is cancelled: files keep loading and m_loads still counts them, but loadEnded
    // no longer sends.
    connect(m_stopWaiting, &QPushButton::clicked, this, [this] {
        m_sendWhenLoaded = false;
        renderWaiting();
    });
    waitRow->addWidget(m_waitingText, 1);
    waitRow->addWidget(busy);
    waitRow->addWidget(m_stopWaiting);
    m_waiting->hide();
    column->addWidget(m_waiting);

    m_chips = new AttachmentStrip(content);
    connect(m_chips, &AttachmentStrip::removeRequested, this, [this](int index) {
        // An index at or past the end of the list is ignored.
        if (index < m_attachments.size()) {
            m_attachments.removeAt(index);
            // Shown again later: the chip that asked is still in its click handler.
            QTimer::singleShot(0, this, &ComposeScreen::renderAttachments);
            Q_EMIT attachmentsChanged();
        }
    });
    column->addWidget(m_chips);

    m_body = new ComposeBody(content);
    // The text includes the signature that insertSignature added.
    m_body->setPlainText(m_start.body);
    m_body->setPadding(tokens::contentPaddingH, tokens::bodyPaddingV);
    // Files dropped or pasted into the body go through addFiles, like files from the dialog.
    m_body->setFileHandler([this](const QStringList &files) { addFiles(files); });
    column->addWidget(m_body);

    m_quoted = new QuotedPreview(m_start.quoted, uiDirection(), content);
    column->addWidget(m_quoted);
    column->addStretch(1);
    return content;
}

void ComposeScreen::bindKeys() {
    // Ctrl+Enter sends.
    for (const auto &keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        // Active only while focus is inside this screen.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &ComposeScreen::send);
    }
    // Escape and the system's "back" close as the close button does, asking first when needed.
    for (const auto &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &ComposeScreen::requestClose);
    }
}

// Runs at construction and on each language change; everything that shows translated text or
// depends on direction is redrawn from m_language.
void ComposeScreen::retranslate() {
    const auto &texts = l10n::AppLocalizations::of(m_language);
    setLayoutDirection(uiDirection());
    m_close->setToolTip(texts.close());
    m_close->setAccessibleName(texts.close());
    m_attach->setToolTip(texts.attachFiles());
    m_attach->setAccessibleName(texts.attachFiles());
    m_send->setText(texts.send());
    m_header->retranslate(texts, uiDirection());
    m_body->setPlaceholderText(texts.composeBodyHint());
    m_body->setAccessibleName(texts.messageBody());
    m_quoted->retranslate(texts);
    m_waitingText->setText(texts.waitingForFiles());
    m_stopWaiting->setText(texts.cancel());
    renderError();
    renderAttachments();
    updateTitle();
    updateSubjectDirection();
    // The body keeps its own direction; only a body without strong letters follows the new UI direction.
    m_bodyDirection.reset();
    updateBodyDirection();
}

void ComposeScreen::paintIcons() {
    m_close->setIcon(makeIcon(Icon::close, QPalette::WindowText, tokens::barIconSize));
    m_attach->setIcon(makeIcon(Icon::attachment, QPalette::WindowText, tokens::barIconSize));
    // The filled button's content colour.
    m_send->setIcon(makeIcon(Icon::sendFilled, QPalette::HighlightedText, tokens::barIconSize));
}

void ComposeScreen::updateTitle() {
    // An empty or blank subject shows the localised "new email" title.
    const QString subject = m_header->subject()->text().trimmed();
    const QString title = subject.isEmpty() ? l10n::AppLocalizations::of(m_language).newEmail() : subject;
    const Qt::LayoutDirection own = l10n::textDirection(title, uiDirection());
    m_title->setLayoutDirection(own);
    // Aligned to the UI's leading side whatever the title's own direction.
    m_title->setAlignment(leadingEdge(uiDirection()) | Qt::AlignVCenter);
    // Before the first layout the width is 0, so the full title is set; the Resize filter elides
    // it once the bar gives it room.
    const int room = std::max(0, m_title->width());
    m_title->setText(room > 0 ? m_title->fontMetrics().elidedText(title, Qt::ElideRight, room) : title);
    // The tooltip and accessible name keep the full title when the label is elided.
    m_title->setToolTip(plainToolTip(title));
    m_title->setAccessibleName(title);
}

void ComposeScreen::updateSubjectDirection() {
    QLineEdit *subject = m_header->subject();
    // Text without strong letters falls back to the UI's direction.
    subject->setLayoutDirection(l10n::textDirection(subject->text(), uiDirection()));
}

void ComposeScreen::updateBodyDirection() {
    // The user's own words decide; the signature under them does not.
    const QString own = data::mime::MimeComposer::splitSignature(m_body->toPlainText()).first;
    const Qt::LayoutDirection next = l10n::textDirection(own, uiDirection());
    // m_bodyDirection starts empty, so the first call always applies. Afterwards, a keystroke that
    // keeps the direction does not reset the document's text option.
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
    // Padding plus the frame on both sides; the document's own size covers its margins.
    const int chrome = margins.top() + margins.bottom() + 2 * m_body->frameWidth();
    // Example with assumed values (line spacing 20, bodyMinLines 8, document margin 4, padding 12
    // above and below, no frame): the minimum is 160 + 8 + 24 = 192, and a document 300.4 high
    // gives 301 + 24 = 325, so the body is 325 high.
    const int minimum = m_body->fontMetrics().lineSpacing() * tokens::bodyMinLines +
                        int(2 * m_body->document()->documentMargin()) + chrome;
    // Rounded up so a fractional last pixel row is not cut off.
    const int content = int(std::ceil(m_body->document()->size().height())) + chrome;
    m_body->setFixedHeight(std::max(minimum, content));
}

void ComposeScreen::renderError() {
    // The text is built from the stored kind each time, so after a language change the same
    // problem shows in the new language.
    const QString text = m_problem ? m_problem->message(l10n::AppLocalizations::of(m_language)) : QString();
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

QString ComposeScreen::errorText() const {
    // Empty when there is no problem, whatever the label still holds.
    return m_problem ? m_error->text() : QString();
}

void ComposeScreen::renderAttachments() {
    m_chips->showAttachments(m_attachments, l10n::AppLocalizations::of(m_language));
}

void ComposeScreen::setKnownAddresses(const QStringList &addresses) {
    m_header->setKnownAddresses(addresses);
}

domain::ComposeDraft ComposeScreen::draft() const {
    domain::ComposeDraft::Changes changes;
    changes.from = m_header->sender();
    changes.to = parseRecipients(m_header->to()->edit()->text());
    changes.cc = parseRecipients(m_header->cc()->edit()->text());
    changes.bcc = parseRecipients(m_header->bcc()->edit()->text());
    // The subject is trimmed; the body is kept exactly as typed, signature included.
    changes.subject = m_header->subject()->text().trimmed();
    changes.body = m_body->toPlainText();
    changes.attachments = m_attachments;
    return m_start.copyWith(changes);
}

void ComposeScreen::send() {
    // After finish, Send does nothing, including the call from loadEnded.
    if (m_finished) {
        return;
    }
    domain::ComposeDraft current = draft();
    // Replaces any earlier problem, including a file or signature error: pressing Send again on a
    // valid draft clears it and goes on.
    m_problem = compose_rules::validate(current);
    renderError();
    if (m_problem) {
        return;
    }
    // A valid draft with files still loading waits for them; loadEnded calls send again, which
    // validates once more with the new attachments.
    if (m_loads > 0) {
        m_sendWhenLoaded = true;
        renderWaiting();
        return;
    }
    finish(std::move(current));
}

void ComposeScreen::renderWaiting() {
    m_waiting->setVisible(m_sendWhenLoaded && !m_finished);
}

// Called once for each addFiles, on success and on failure. Example: two loads give m_loads 2; the
// first end leaves 1 and returns, the second reaches 0 and sends if Send was pressed.
void ComposeScreen::loadEnded() {
    --m_loads;
    if (m_loads > 0 || !m_sendWhenLoaded) {
        return;
    }
    m_sendWhenLoaded = false;
    renderWaiting();
    // A file that could not be added stops the send: the user decides whether to go on without it.
    if (!m_problem || m_problem->kind == Problem::Kind::signatureUnreadable) {
        send();
    }
}

void ComposeScreen::requestClose() {
    if (m_finished) {
        return;
    }
    // Closes at once only with no files loading and no change from the draft as opened.
    if (m_loads == 0 && !compose_rules::isChanged(m_start, draft())) {
        finish(std::nullopt);
        return;
    }
    // A second request brings the open dialog forward instead of opening another; m_confirm is a
    // QPointer, so it is null once that dialog object is destroyed.
    if (m_confirm) {
        m_confirm->raise();
        m_confirm->activateWindow();
        return;
    }
    m_confirm = discardDialog(this, l10n::AppLocalizations::of(m_language), m_loads > 0);
    // Only Discard finishes; any other answer leaves the composer open as it was.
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
    // Set before the confirm dialog is closed, so any finished signal from that dialog cannot
    // finish a second time.
    m_finished = true;
    // Clears a pending wait, so a load that ends later cannot send.
    m_sendWhenLoaded = false;
    renderWaiting();
    // Holds the draft when sent and stays empty when closed.
    m_result = std::move(result);
    if (m_confirm) {
        m_confirm->close();
    }
    Q_EMIT finished();
}

void ComposeScreen::pickFiles() {
    // Opened without blocking and deleted when it closes; a cancelled dialog selects nothing and
    // adds nothing.
    auto *dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("attachDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setWindowTitle(l10n::AppLocalizations::of(m_language).attachFiles());
    connect(dialog, &QFileDialog::filesSelected, this, &ComposeScreen::addFiles);
    dialog->open();
}

void ComposeScreen::addFiles(const QStringList &paths) {
    // An empty list or a finished composer starts no load and leaves m_loads unchanged.
    if (paths.isEmpty() || m_finished) {
        return;
    }
    // Counted before the load starts, so isLoadingFiles is true at once and Send waits for it.
    ++m_loads;
    // The size already attached goes to the loader, which weighs new files against the limit on
    // top of it. Example: 15 MB attached plus a 6 MB file would exceed the 20 MB limit.
    qint64 attached = 0;
    for (const auto &attachment : m_attachments) {
        attached += attachment.size();
    }
    // A composer closed meanwhile takes nothing; one whose files could not be read stops waiting for them.
    core::spawnFor(
        this, loadAttachments(paths, attached),
        [this](LoadedAttachments loaded) {
            // Results that arrive after finish are dropped, but loadEnded still counts the load
            // down.
            if (!m_finished) {
                attachLoaded(std::move(loaded));
            }
            loadEnded();
        },
        [this] {
            // The whole load failed: the error is shown and the count still goes down, so a
            // waiting send stops waiting.
            m_problem = Problem{Problem::Kind::filesUnreadable, {}};
            renderError();
            loadEnded();
        },
        QStringLiteral("Compose"), QStringLiteral("Adding files"));
}

void ComposeScreen::attachLoaded(LoadedAttachments loaded) {
    // Over the limit takes precedence over a read failure. Whatever files were loaded are appended
    // either way.
    if (loaded.overLimit) {
        m_problem = Problem{Problem::Kind::attachmentsTooLarge, {}};
    } else if (loaded.failed) {
        m_problem = Problem{Problem::Kind::filesUnreadable, {}};
    } else if (!loaded.attachments.isEmpty()) {
        // A clean load that added files clears any earlier problem, an invalid address included;
        // an empty clean result leaves it.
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
            // QDragEnterEvent derives from QDragMoveEvent, so this cast holds for both event
            // types.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            // Only local files are taken over; other drags, such as text, go on to the field's own
            // handling.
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
            // m_title is set only once build() has run, so a language change before that is
            // skipped; retranslate needs the widgets.
            if (m_title) {
                // The language is read again from the graph, not taken from the event.
                m_language = m_graph.read(app::uiLanguageProvider);
                retranslate();
            }
            break;
        default:
            break;
    }
}

void ComposeScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Focus is placed only on the first show; later shows keep wherever the user left it.
    if (m_focusedOnce) {
        return;
    }
    m_focusedOnce = true;
    // A draft that already has its recipients is ready for the text; a new one starts at To.
    QWidget *first = m_start.to.isEmpty() ? static_cast<QWidget *>(m_header->to()->edit()) : m_body;
    // Deferred until the show has been processed; with `first` as the context object, the call is
    // dropped if that widget is destroyed first.
    QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
}

}  // namespace qm::ui
