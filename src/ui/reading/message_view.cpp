/*
 * Builds the widget for one opened message and keeps its texts and body in step with the language
 * and the image setting. The constructor stacks the header, the action row, the attachment chips
 * when there are any, the hidden-images banner, a divider and the body, in that order. It then
 * calls retranslate to fill every text, so the builders only create widgets. showImages rebuilds
 * the body with remote content allowed. printed packages what the view shows for the print and PDF
 * paths.
 */
#include "ui/reading/message_view.h"

#include "app/compose/message_actions.h"
#include "app/display/email_html.h"
#include "app/display/mail_direction.h"
#include "app/shell/ui_language.h"
#include "core/async/spawn.h"
#include "core/theme/component_styles.h"
#include "core/theme/reading_tokens.h"
#include "l10n/language.h"
#include "l10n/mail_date_format.h"
#include "ui/inbox/shortcut_table.h"
#include "ui/reading/attachment_chip.h"
#include "ui/reading/html_body_view.h"
#include "ui/reading/plain_body_view.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/alignment.h"
#include "ui/widgets/content_text.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/sender_avatar_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace qm::ui::reading {

namespace tokens = core::theme::reading;

namespace {

QFont pixelFont(const QFont &base, int px, int weight = QFont::Normal) {
    QFont font = base;
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Plain text format keeps names and dates taken from the mail from being read as markup; mouse
// selection lets them be copied.
void makeSelectable(QLabel *label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);
}

// The palette's placeholder colour serves as the muted tone for the recipient lines.
QColor mutedColor(const QWidget *widget) {
    return widget->palette().color(QPalette::PlaceholderText);
}

// Icon-and-text buttons of the message's actions.
QPushButton *actionButton(QWidget *parent) {
    auto *button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// For caption "To" and persons labelled Ann and Bob this gives "To: Ann, Bob"; an empty list gives
// "To: ".
QString peopleLine(const QString &caption, const QList<domain::MailPerson> &people) {
    QStringList labels;
    for (const auto &person : people) {
        labels.append(person.label());
    }
    return caption + QStringLiteral(": ") + labels.join(QStringLiteral(", "));
}

MessageView::MessageView(graph::Graph &graph, app::OpenedMessage opened, QWidget *parent)
    : QFrame(parent), m_graph(graph), m_detail(std::move(opened.detail)), m_page(std::move(opened.page)) {
    setObjectName(QStringLiteral("messageView"));
    // Computed before any builder runs, since the body views take it.
    m_direction = app::display::mailDirection(m_detail, QApplication::layoutDirection());
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(tokens::innerSpacing);
    m_layout->addWidget(buildHeader());
    m_layout->addWidget(buildActions());
    if (!m_detail.attachments.isEmpty()) {
        m_layout->addWidget(buildAttachments());
    }
    m_layout->addWidget(buildBanner());
    m_layout->addWidget(new Divider(1, this));
    // The body must stay the layout's last widget, because buildBody removes it and appends its
    // replacement at the end.
    buildBody();
    // Focus given to the message lands on its first action.
    setFocusProxy(m_reply);
    // Runs last, once every label and button it fills exists; the builders leave their texts
    // empty.
    retranslate();
}

QWidget *MessageView::buildHeader() {
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("messageHeader"));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->installEventFilter(this);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(tokens::innerSpacing);
    const domain::MailPerson &from = m_detail.summary.from;
    row->addWidget(new SenderAvatarWidget(from, tokens::openAvatar, m_header), 0, Qt::AlignTop);

    auto *lines = new QVBoxLayout();
    lines->setSpacing(core::theme::tokens::space2xs);
    auto *name = new QLabel(m_header);
    name->setObjectName(QStringLiteral("senderName"));
    name->setFont(pixelFont(font(), tokens::senderFontPx, tokens::senderFontWeight));
    makeSelectable(name);
    setContentText(name, from.label());
    lines->addWidget(name);

    auto *address = new ElidedLabel(1, m_header);
    address->setObjectName(QStringLiteral("senderAddress"));
    address->setFont(pixelFont(font(), tokens::metaFontPx));
    // Addresses read left to right in every language.
    address->setLayoutDirection(Qt::LeftToRight);
    // The text itself runs left to right, while its alignment is taken from the interface's
    // direction so it lines up with the name above.
    address->setAlignment(leadingEdge(QApplication::layoutDirection()));
    address->setFullText(from.email);
    lines->addWidget(address);

    // Recipient lines wrap up to peopleLineMaxLines before eliding and use the muted colour; their
    // text arrives in retranslate.
    const auto peopleLabel = [this, lines](const char *objectName) {
        auto *label = new ElidedLabel(tokens::peopleLineMaxLines, m_header);
        label->setObjectName(QString::fromLatin1(objectName));
        label->setFont(pixelFont(font(), tokens::metaFontPx));
        QPalette muted = label->palette();
        muted.setColor(QPalette::WindowText, mutedColor(this));
        label->setPalette(muted);
        lines->addWidget(label);
        return label;
    };
    if (!m_detail.to.isEmpty()) {
        // m_to and m_cc stay null when their list is empty, and retranslate checks for that.
        m_to = peopleLabel("toLine");
    }
    if (!m_detail.cc.isEmpty()) {
        m_cc = peopleLabel("ccLine");
    }
    row->addLayout(lines, 1);

    m_date = new QLabel(m_header);
    m_date->setObjectName(QStringLiteral("longDate"));
    m_date->setFont(pixelFont(font(), tokens::metaFontPx));
    makeSelectable(m_date);
    row->addWidget(m_date, 0, Qt::AlignTop);

    // Selectable labels take mouse presses themselves, so each one gets the same filter. The loop
    // must follow the last label's creation, or that label would not collapse the entry.
    for (QLabel *label : m_header->findChildren<QLabel *>()) {
        label->installEventFilter(this);
    }
    return m_header;
}

QWidget *MessageView::buildActions() {
    auto *actions = new QWidget(this);
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(tokens::smallSpacing);
    m_reply = actionButton(actions);
    m_reply->setObjectName(QStringLiteral("replyButton"));
    row->addWidget(m_reply);
    // Reply all only makes a difference with two or more recipients.
    if (m_detail.to.size() + m_detail.cc.size() >= 2) {
        m_replyAll = actionButton(actions);
        m_replyAll->setObjectName(QStringLiteral("replyAllButton"));
        row->addWidget(m_replyAll);
        connect(m_replyAll, &QPushButton::clicked, this, [this] { reply(true); });
    }
    m_forward = actionButton(actions);
    m_forward->setObjectName(QStringLiteral("forwardButton"));
    row->addWidget(m_forward);
    // The stretch pushes Print and Save as PDF to the row's trailing end.
    row->addStretch(1);
    m_print = actionButton(actions);
    m_print->setObjectName(QStringLiteral("printButton"));
    row->addWidget(m_print);
    m_pdf = actionButton(actions);
    m_pdf->setObjectName(QStringLiteral("saveAsPdfButton"));
    row->addWidget(m_pdf);
    connect(m_reply, &QPushButton::clicked, this, [this] { reply(false); });
    connect(m_forward, &QPushButton::clicked, this, &MessageView::forward);
    connect(m_print, &QPushButton::clicked, this, &MessageView::print);
    connect(m_pdf, &QPushButton::clicked, this, &MessageView::saveAsPdf);
    return actions;
}

QWidget *MessageView::buildAttachments() {
    auto *chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("attachments"));
    auto *flow = new QHBoxLayout(chips);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(tokens::smallSpacing);
    for (const auto &attachment : m_detail.attachments) {
        flow->addWidget(new AttachmentChip(m_graph, m_detail, attachment, chips));
    }
    flow->addStretch(1);
    return chips;
}

QWidget *MessageView::buildBanner() {
    auto *banner = new QFrame(this);
    m_banner = banner;
    banner->setObjectName(QStringLiteral("imagesBanner"));
    auto *row = new QHBoxLayout(banner);
    constexpr auto &st = core::theme::styles::imagesBanner;
    row->setContentsMargins(st.paddingH, st.paddingV, st.paddingV, st.paddingV);
    row->setSpacing(st.spacing);
    row->addWidget(new IconLabel(makeIcon(Icon::hiddenImage, QPalette::Text, st.icon), st.icon, banner));
    m_bannerText = new QLabel(banner);
    m_bannerText->setWordWrap(true);
    makeSelectable(m_bannerText);
    row->addWidget(m_bannerText, 1);
    m_bannerButton = new QPushButton(banner);
    m_bannerButton->setObjectName(QStringLiteral("showImagesButton"));
    m_bannerButton->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_bannerButton);
    connect(m_bannerButton, &QPushButton::clicked, this, &MessageView::showImages);
    // From the parse; the page itself reports anything refused that the parse did not foresee.
    banner->setVisible(m_page && m_page->remoteContent);
    return banner;
}

void MessageView::buildBody() {
    // Deleted at once, with m_html cleared too, so htmlBody() never returns the old view.
    if (m_body) {
        m_layout->removeWidget(m_body);
        delete m_body;
        m_body = nullptr;
        m_html = nullptr;
    }
    if (m_detail.html) {
        // Dereferences m_page, so an HTML detail is expected to come with a page; m_showImages
        // decides whether the new page may load remote content.
        m_html = new HtmlBodyView(*m_page, m_detail.inlineParts, m_showImages, m_direction, this);
        m_html->webView()->setAccessibleName(app::uiTexts(m_graph).messageBody());
        m_body = m_html;
        // A refusal shows the banner only while images are off; after showImages it is ignored.
        connect(m_html, &HtmlBodyView::remoteRefused, this, [this] {
            if (!m_showImages) {
                m_banner->show();
            }
        });
    } else {
        // A message with no plain text shows an empty body.
        m_body = new PlainBodyView(m_detail.plainText.value_or(QString()), m_direction, this);
    }
    m_layout->addWidget(m_body);
}

void MessageView::reply(bool all) {
    core::spawn(app::MessageActions::reply(m_graph, m_detail, all), QStringLiteral("ReadingPane"),
                all ? QStringLiteral("Reply all") : QStringLiteral("Reply"));
}

void MessageView::forward() {
    core::spawn(app::MessageActions::forward(this, m_graph, m_detail), QStringLiteral("ReadingPane"),
                QStringLiteral("Forward"));
}

PrintedMessage MessageView::printed() const {
    const auto &texts = app::uiTexts(m_graph);
    const auto people = [](const QList<domain::MailPerson> &list) {
        QStringList out;
        for (const auto &person : list) {
            // A label that already equals the email, or a person with no email, prints alone;
            // otherwise the email follows the label in angle brackets.
            const QString label = person.label();
            out.append(label == person.email || person.email.isEmpty()
                           ? label
                           : label + QStringLiteral(" <") + person.email + u'>');
        }
        return out.join(QStringLiteral(", "));
    };
    PrintedMessage message;
    // A blank or whitespace-only subject prints as the localized no-subject text; any other
    // subject is kept untrimmed.
    message.subject = m_detail.summary.subject.trimmed().isEmpty() ? texts.noSubject() : m_detail.summary.subject;
    message.header.append({texts.composeFrom(), people({m_detail.summary.from})});
    if (!m_detail.to.isEmpty()) {
        message.header.append({texts.recipientsTo(), people(m_detail.to)});
    }
    if (!m_detail.cc.isEmpty()) {
        message.header.append({texts.recipientsCc(), people(m_detail.cc)});
    }
    // Taken from the header label, so paper shows the date exactly as the view does, in the
    // interface's language.
    message.header.append({texts.printDate(), m_date->text()});
    message.direction = m_direction;
    // HTML prints only when there is both an HTML detail and a page; otherwise the plain text
    // prints, empty if there is none. remoteAllowed copies m_showImages so paper matches the
    // screen.
    if (m_detail.html && m_page) {
        message.html = *m_page;
        message.inlineParts = m_detail.inlineParts;
        message.remoteAllowed = m_showImages;
    } else {
        message.plainText = m_detail.plainText.value_or(QString());
    }
    return message;
}

void MessageView::print() {
    printMessage(m_graph, printed(), this);
}

void MessageView::saveAsPdf() {
    saveMessageAsPdf(m_graph, printed(), this);
}

void MessageView::showImages() {
    // A second call does nothing, so the body is never rebuilt twice.
    if (m_showImages) {
        return;
    }
    m_showImages = true;
    // The button that had the focus goes away: the focus stays in this message, not on the window's first stop.
    if (m_bannerButton->hasFocus()) {
        m_reply->setFocus(Qt::OtherFocusReason);
    }
    m_banner->hide();
    // A new page: the old one's verdicts on remote requests were made without images.
    buildBody();
}

void MessageView::retranslate() {
    const auto &texts = app::uiTexts(m_graph);
    const l10n::Language language = m_graph.read(app::uiLanguageProvider);
    // The date and recipient lines are rebuilt from the detail in the current language, so a
    // language change only needs another call.
    m_date->setText(l10n::MailDateFormat::longDate(m_detail.summary.date, language));
    if (m_to) {
        m_to->setFullText(peopleLine(texts.recipientsTo(), m_detail.to));
    }
    if (m_cc) {
        m_cc->setFullText(peopleLine(texts.recipientsCc(), m_detail.cc));
    }
    // Reply and forward arrows point along the line of reading: the icons mirror with the interface when drawn.
    m_reply->setText(texts.reply());
    m_reply->setIcon(makeIcon(Icon::reply, QPalette::ButtonText, core::theme::styles::attachmentChip.icon));
    if (m_replyAll) {
        m_replyAll->setText(texts.replyAll());
        m_replyAll->setIcon(makeIcon(Icon::replyAll, QPalette::ButtonText, core::theme::styles::attachmentChip.icon));
    }
    m_forward->setText(texts.forward());
    m_forward->setIcon(makeIcon(Icon::forward, QPalette::ButtonText, core::theme::styles::attachmentChip.icon));
    m_print->setText(texts.print());
    m_pdf->setText(texts.saveAsPdf());
    using inbox::ShortcutAction;
    m_reply->setToolTip(inbox::withKeys(texts.reply(), ShortcutAction::reply));
    if (m_replyAll) {
        m_replyAll->setToolTip(inbox::withKeys(texts.replyAll(), ShortcutAction::replyAll));
    }
    m_forward->setToolTip(inbox::withKeys(texts.forward(), ShortcutAction::forward));
    m_print->setToolTip(inbox::withKeys(texts.print(), ShortcutAction::print));
    m_bannerText->setText(texts.imagesHidden());
    m_bannerButton->setText(texts.showImages());
    // Attachment chips translate their own texts.
    for (auto *chip : findChildren<AttachmentChip *>()) {
        chip->retranslate();
    }
}

bool MessageView::eventFilter(QObject *watched, QEvent *event) {
    // The header collapses the entry on a plain click; a drag that selects text does not.
    if (event->type() == QEvent::MouseButtonPress) {
        // Recorded for any watched widget; the release is measured against it.
        m_pressAt = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto *release = static_cast<QMouseEvent *>(event);
        // Movement is a Manhattan distance: a press at (100, 100) released at (102, 101) moved 3,
        // which is a click if the platform's drag distance is larger.
        const bool moved =
            (release->globalPosition().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance();
        const auto *label = qobject_cast<QLabel *>(watched);
        // Returning true consumes the release, so the label does not also handle it; a release
        // that leaves text selected in a label falls through and keeps the selection.
        if (release->button() == Qt::LeftButton && !moved && !(label && label->hasSelectedText())) {
            Q_EMIT collapseRequested();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace qm::ui::reading
