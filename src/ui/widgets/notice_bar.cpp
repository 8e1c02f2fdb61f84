/*
 * Shows one notice at a time in a frame that floats centred near the bottom edge of its parent,
 * with word-wrapped text, an optional action button and an optional auto-hide timer. show()
 * replaces all notice state and hands out a fresh id; hide(id) acts only while that id is still
 * the one shown, so a caller holding an old id cannot dismiss a newer notice. The parent's resizes
 * reach eventFilter, which places the bar again. Pressing the action hides the bar before the
 * action's callback runs.
 */
#include "ui/widgets/notice_bar.h"

#include "core/theme/theme_tokens.h"
#include "ui/widgets/accessibility.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qm::ui {

namespace tokens = core::theme::tokens;

NoticeBar::NoticeBar(QWidget *parent) : QFrame(parent), m_text(new QLabel(this)), m_action(new QPushButton(this)) {
    setObjectName(QStringLiteral("NoticeBar"));
    m_text->setObjectName(QStringLiteral("NoticeText"));
    m_text->setWordWrap(true);
    m_action->setObjectName(QStringLiteral("NoticeAction"));
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setVisible(false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(tokens::noticePaddingH, tokens::noticePaddingV, tokens::noticePaddingH / 2,
                               tokens::noticePaddingV);
    layout->setSpacing(tokens::noticePaddingH / 2);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_action, 0, Qt::AlignVCenter);

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { hide(); });
    connect(m_action, &QPushButton::clicked, this, [this] { pressAction(); });
    // The parent is dereferenced here, so the bar needs one; from now on its resizes pass through
    // eventFilter.
    parent->installEventFilter(this);
    QFrame::setVisible(false);
    setAccessibleRole(this, QAccessible::AlertMessage);
}

app::NoticeId NoticeBar::show(const app::Notice &notice) {
    // Each call takes a new id, even for the same text, so an id from an earlier show stops
    // matching.
    const app::NoticeId id = app::NoticeId::next();
    m_shown = id;
    m_current = notice.action;
    // Notices name folders and files: never markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(notice.text);
    // A screen reader speaks an alert when it appears: a notice replacing another appears anew.
    if (!isHidden())
        QFrame::setVisible(false);
    announce(this, notice.text);
    m_action->setVisible(notice.action.has_value());
    m_action->setText(notice.action ? notice.action->label : QString());
    // A zero or negative duration also stops the timer left over from the previous notice;
    // otherwise that notice's time would hide this one.
    if (notice.duration.count() > 0)
        m_timer.start(notice.duration);
    else
        m_timer.stop();
    QFrame::setVisible(true);
    // Placed after the text and button are set, because the height depends on how the text wraps
    // at the chosen width.
    place();
    raise();
    return id;
}

void NoticeBar::hide(app::NoticeId id) {
    // An id from a replaced or already hidden notice matches nothing and is ignored.
    if (m_shown == id)
        hide();
}

void NoticeBar::hide() {
    m_timer.stop();
    m_current.reset();
    m_shown.reset();
    QFrame::setVisible(false);
}

QString NoticeBar::text() const {
    // The label keeps its last text after hiding, so a hidden bar reports empty text rather than
    // that stale text.
    return isHidden() ? QString() : m_text->text();
}

void NoticeBar::pressAction() {
    // The action may show a notice of its own: hide first, then run it.
    const auto action = m_current;
    hide();
    if (action && action->onPressed)
        action->onPressed();
}

bool NoticeBar::eventFilter(QObject *watched, QEvent *event) {
    // Resizes while hidden are ignored; show() calls place() itself.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QFrame::eventFilter(watched, event);
}

void NoticeBar::place() {
    const QWidget *host = parentWidget();
    // For example, if the host is 400 wide, the margin 16 and the maximum 560, then available is
    // 368, the width is 368 and the bar starts at x = 16.
    const int available = host->width() - 2 * tokens::noticeMargin;
    // Clamped to zero when the host is narrower than the two margins, so the width is never
    // negative.
    const int width = std::max(0, std::min(tokens::noticeMaxWidth, available));
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - tokens::noticeMargin - height, width, height);
}

}  // namespace qm::ui
