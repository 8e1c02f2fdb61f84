/*
 * Draws conversation rows and the pinned header with QPainter from a RowPaintContext, keeping no
 * state between calls. paintThreadRow clips to the row, paints the swipe background, shifts the
 * row by the swipe offset and lays out the avatar and two or three text lines. paintFirstLine and
 * paintSecondLine place their end marks from the right edge inward and give the text what remains.
 * Boxes are computed left to right, and RowGeometry mirrors each one for right-to-left interfaces.
 * endMarks feeds both the line painters and rowEndMarksWidth, so the toolbar room and the painted
 * marks agree.
 */
#include "ui/inbox/thread_row_painter.h"

#include "core/theme/component_styles.h"
#include "l10n/mail_date_format.h"
#include "l10n/text_direction.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/alignment.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QTextOption>

namespace qm::ui::inbox {

namespace tokens = core::theme::tokens;

// Brace order follows RowColors' fields: surface from Base, text from Text, muted from
// PlaceholderText, primary from Highlight, separator from Mid.
RowColors RowColors::of(const QPalette &palette) {
    return {palette.color(QPalette::Base), palette.color(QPalette::Text), palette.color(QPalette::PlaceholderText),
            palette.color(QPalette::Highlight), palette.color(QPalette::Mid)};
}

const core::theme::RowStyle &threadRowStyle(bool showAccount) {
    return showAccount ? core::theme::styles::unifiedThreadRow : core::theme::styles::threadRow;
}

namespace {

// The label is trimmed first and split only at the first space, so "  Ana Lima " gives "Ana", and
// a one-word label comes back whole.
QString firstWord(const QString &label) {
    const QString trimmed = label.trimmed();
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
    return space < 0 ? trimmed : trimmed.left(space);
}

// A person with an empty email counts as unknown, whatever its label says.
QString nameOf(const domain::MailPerson &person, const l10n::AppLocalizations &texts, bool firstOnly) {
    if (person.email.isEmpty())
        return texts.unknownSender();
    return firstOnly ? firstWord(person.label()) : person.label();
}

// Places boxes laid out from the left in a row that may be mirrored.
class RowGeometry {
public:
    RowGeometry(const QRect &row, Qt::LayoutDirection direction) : m_row(row), m_rtl(direction == Qt::RightToLeft) {}
    QRect place(const QRect &ltr) const {
        if (!m_rtl)
            return ltr;
        // Reflects the box about the row's centre. Example: in a row from x 0 to 99, a box from 10
        // to 29 gives 0 + 99 - 29 = 70, so it spans 70 to 89; top and size stay.
        return QRect(m_row.left() + m_row.right() - ltr.right(), ltr.top(), ltr.width(), ltr.height());
    }
    // toAlignedRect rounds outward to whole pixels before mirroring, so fractional boxes such as
    // the nudged icons lose their fractions in both directions.
    QRectF place(const QRectF &ltr) const { return QRectF(place(ltr.toAlignedRect())); }
    // Text aligned to the interface's leading side (or its trailing side), whatever the text's own direction.
    Qt::Alignment leading() const { return leadingEdge(m_rtl ? Qt::RightToLeft : Qt::LeftToRight); }
    Qt::Alignment trailing() const { return trailingEdge(m_rtl ? Qt::RightToLeft : Qt::LeftToRight); }

private:
    QRect m_row;
    bool m_rtl;
};

QFont sized(const QFont &base, int pixels, int weight) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// A text in its own reading direction, cut to the width, aligned as asked.
void drawContentText(QPainter &painter, const QRect &box, const QString &text, Qt::Alignment alignment,
                     Qt::LayoutDirection fallback) {
    // The reading direction comes from the text's own content, with the interface direction as
    // fallback, while the alignment stays tied to the interface.
    drawDirectedText(painter, box, text, alignment, l10n::textDirection(text, fallback));
}

void paintSwipeBackground(QPainter &painter, const RowPaintContext &c) {
    // Nothing is revealed when no action is set or the row is at rest.
    if (!c.behind || c.swipeOffset == 0)
        return;
    const QColor fill = QColor::fromRgb(c.behind->color);
    painter.fillRect(c.rect, fill);
    // The visual sits on the side the row uncovered.
    const bool onLeft = c.swipeOffset > 0;
    const QFont label = sized(c.font, tokens::fontBody, tokens::weightSemiBold);
    const QFontMetrics metrics(label);
    const int textWidth = metrics.horizontalAdvance(c.behind->label);
    const int width = tokens::iconLg + tokens::spaceSm + textWidth;
    // A positive offset puts the group paddingH + spaceSm from the left edge; otherwise its right
    // end sits that same distance from the right edge.
    const int left = onLeft ? c.rect.left() + c.style->paddingH + tokens::spaceSm
                            : c.rect.right() - c.style->paddingH - tokens::spaceSm - width;
    const int midY = c.rect.center().y();
    const bool rtl = c.direction == Qt::RightToLeft;
    // Icon first in reading order.
    const QRect iconBox(rtl ? left + width - tokens::iconLg : left, midY - tokens::iconLg / 2, tokens::iconLg,
                        tokens::iconLg);
    const QRect textBox(rtl ? left : left + tokens::iconLg + tokens::spaceSm, c.rect.top(), textWidth, c.rect.height());
    // Light content on the action's colour, in both looks.
    const QColor onAction = toQColor(tokens::onPrimary);
    paintIcon(painter, iconOf(c.behind->icon), QRectF(iconBox), onAction);
    painter.setFont(label);
    painter.setPen(onAction);
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, c.behind->label);
}

}  // namespace

void drawDirectedText(QPainter &painter, const QRectF &box, const QString &text, Qt::Alignment alignment,
                      Qt::LayoutDirection direction) {
    // The text is elided with the painter's current font, so callers set the font first. The cut
    // uses the box's whole-pixel width.
    const QString shown = QFontMetrics(painter.font()).elidedText(text, Qt::ElideRight, int(box.width()));
    QTextOption option(alignment | Qt::AlignVCenter);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(box, shown, option);
}

// States come first, then senders, subject and date. This date is formatted without the painter's
// "now", unlike the one drawn in the row.
QString accessibleRowText(const domain::MailThread &thread, const l10n::AppLocalizations &texts) {
    QStringList parts;
    if (thread.hasUnread())
        parts.append(texts.unreadState());
    if (thread.isPinned())
        parts.append(texts.pinned());
    if (thread.hasAttachments())
        parts.append(texts.hasAttachmentsState());
    parts.append(sendersText(thread, texts).names);
    parts.append(thread.latest().subject.isEmpty() ? texts.noSubject() : thread.latest().subject);
    parts.append(l10n::MailDateFormat::shortDate(thread.latest().date, texts.language()));
    // The Arabic comma in Arabic, so that a reader pauses where a sighted reader sees a new part.
    return parts.join(l10n::isRightToLeft(texts.language()) ? QStringLiteral("، ") : QStringLiteral(", "));
}

// A one-message conversation gives its sender's full name and count 0. Otherwise names are first
// names from senders(), capped at three. Example: four messages from five people give three names
// and count 4.
SendersText sendersText(const domain::MailThread &thread, const l10n::AppLocalizations &texts) {
    const auto &messages = thread.messages();
    if (messages.size() == 1)
        return {nameOf(messages.first().from, texts, false), 0};
    QStringList names;
    for (const auto &person : thread.senders()) {
        names.append(nameOf(person, texts, true));
        if (names.size() == 3)
            break;
    }
    return {names.join(QStringLiteral(", ")), int(messages.size())};
}

namespace {

// The date drawn and the width reserved for it must agree, so both go through these two helpers.
QString dateText(const RowPaintContext &c, const domain::MailThread &thread) {
    return l10n::MailDateFormat::shortDate(thread.latest().date, c.texts->language(), c.now);
}

QFont dateFont(const RowPaintContext &c, const domain::MailThread &thread) {
    return sized(c.font, c.style->metaFont, thread.hasUnread() ? tokens::weightSemiBold : tokens::weightRegular);
}

// Widths of the marks at the end of line 1 (date, pin) and line 2 (unread dot, attachment), spacing included.
std::pair<int, int> endMarks(const RowPaintContext &c, const domain::MailThread &thread) {
    // The spaceSm added to the first width stands for the gap before the text; the second already
    // carries one gap per mark.
    int first = QFontMetrics(dateFont(c, thread)).horizontalAdvance(dateText(c, thread));
    if (thread.isPinned())
        first += tokens::spaceXs + c.style->pinIcon;
    int second = 0;
    if (thread.hasUnread())
        second += c.style->unreadDot + tokens::spaceSm;
    if (thread.hasAttachments())
        second += c.style->attachmentIcon + tokens::spaceSm;
    return {first + tokens::spaceSm, second};
}

// Line 1: senders, count; at the end the pin marker and the date.
void paintFirstLine(QPainter &painter, const RowPaintContext &c, const RowGeometry &geo, const QRect &line1,
                    const domain::MailThread &thread) {
    const bool unread = thread.hasUnread();
    const QFont font = dateFont(c, thread);
    const QString date = dateText(c, thread);
    const int dateWidth = QFontMetrics(font).horizontalAdvance(date);
    // end walks inward from one past the right edge; each mark takes its width off, and what is
    // left bounds the text.
    int end = line1.right() + 1;
    painter.setFont(font);
    painter.setPen(unread ? c.colors.primary : c.colors.muted);
    painter.drawText(geo.place(QRect(end - dateWidth, line1.top(), dateWidth, line1.height())),
                     int(Qt::AlignCenter) | Qt::TextSingleLine, date);
    end -= dateWidth;
    if (thread.isPinned()) {
        end -= tokens::spaceXs + c.style->pinIcon;
        // The pin is centred on the line and moved down one pixel, before mirroring.
        const QRectF pin(end, line1.center().y() - c.style->pinIcon / 2.0 + 1, c.style->pinIcon, c.style->pinIcon);
        paintIcon(painter, Icon::pushPinFilled, geo.place(pin), toQColor(tokens::pinMarker));
    }
    end -= tokens::spaceSm;
    // With the toolbar shown, the text stops before the wider of the two end-mark widths plus the
    // toolbar's room, so both lines end at the same place under it.
    if (c.toolbarRoom > 0)
        end = std::min(
            end, line1.right() + 1 - std::max(endMarks(c, thread).first, endMarks(c, thread).second) - c.toolbarRoom);

    const SendersText senders = sendersText(thread, *c.texts);
    const QFont nameFont = sized(c.font, c.style->textFont, unread ? tokens::weightBold : tokens::weightRegular);
    const QFont countFont = sized(c.font, c.style->metaFont, tokens::weightRegular);
    const QString count = senders.count > 0 ? QString::number(senders.count) : QString();
    const int countWidth = count.isEmpty() ? 0 : QFontMetrics(countFont).horizontalAdvance(count) + tokens::spaceXs;
    // Names get what the count leaves. namesWidth then shrinks to the names' own width plus one
    // pixel, so the count follows the names instead of sitting at the line's end.
    const int namesRoom = std::max(0, end - line1.left() - countWidth);
    const int namesWidth = std::min(namesRoom, QFontMetrics(nameFont).horizontalAdvance(senders.names) + 1);
    painter.setFont(nameFont);
    painter.setPen(c.colors.text);
    drawContentText(painter, geo.place(QRect(line1.left(), line1.top(), namesWidth, line1.height())), senders.names,
                    geo.leading(), c.direction);
    if (!count.isEmpty()) {
        painter.setFont(countFont);
        painter.setPen(c.colors.muted);
        painter.drawText(
            geo.place(QRect(line1.left() + namesWidth + tokens::spaceXs, line1.top(), countWidth, line1.height())),
            int(geo.leading() | Qt::AlignVCenter) | Qt::TextSingleLine, count);
    }
}

// Line 2: subject; at the end the attachment icon and the unread dot.
void paintSecondLine(QPainter &painter, const RowPaintContext &c, const RowGeometry &geo, const QRect &line2,
                     const domain::MailThread &thread) {
    const auto &latest = thread.latest();
    const bool unread = thread.hasUnread();
    int end = line2.right() + 1;
    if (unread) {
        end -= c.style->unreadDot;
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.colors.primary);
        // Antialiasing stays set after the dot, but paintThreadRow's save and restore keep it
        // within this row.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawEllipse(geo.place(
            QRectF(end, line2.center().y() - c.style->unreadDot / 2.0 + 1, c.style->unreadDot, c.style->unreadDot)));
        painter.setBrush(Qt::NoBrush);
        end -= tokens::spaceSm;
    }
    if (thread.hasAttachments()) {
        end -= c.style->attachmentIcon;
        paintIcon(painter, Icon::attachment,
                  geo.place(QRectF(end, line2.center().y() - c.style->attachmentIcon / 2.0 + 1, c.style->attachmentIcon,
                                   c.style->attachmentIcon)),
                  c.colors.muted);
        end -= tokens::spaceSm;
    }
    if (c.toolbarRoom > 0) {
        const auto [first, second] = endMarks(c, thread);
        end = std::min(end, line2.right() + 1 - std::max(first, second) - c.toolbarRoom);
    }
    const QString subject = latest.subject.isEmpty() ? c.texts->noSubject() : latest.subject;
    painter.setFont(sized(c.font, c.style->textFont, unread ? tokens::weightBold : tokens::weightRegular));
    painter.setPen(unread ? c.colors.text : c.colors.muted);
    drawContentText(painter,
                    geo.place(QRect(line2.left(), line2.top(), std::max(0, end - line2.left()), line2.height())),
                    subject, geo.leading(), c.direction);
}

}  // namespace

int rowEndMarksWidth(const RowPaintContext &c, const domain::MailThread &thread) {
    const auto [first, second] = endMarks(c, thread);
    // Padding is added so the width counts from the row's edge, not from the text area.
    return c.style->paddingH + std::max(first, second);
}

void paintThreadRow(QPainter &painter, const RowPaintContext &c, const domain::MailThread &thread) {
    painter.save();
    // The clip keeps the shifted content and the swipe fill from drawing over neighbouring rows.
    painter.setClipRect(c.rect);
    paintSwipeBackground(painter, c);

    // Content moves by the rounded offset; the strip it leaves shows the swipe background painted
    // just before.
    const QRect row = c.rect.translated(int(std::lround(c.swipeOffset)), 0);
    const RowGeometry geo(row, c.direction);
    // A moved row gets an opaque fill so the swipe colour does not show through its content.
    if (c.swipeOffset != 0)
        painter.fillRect(row, c.colors.surface);
    if (c.selected) {
        QColor tint = c.colors.primary;
        tint.setAlphaF(float(c.style->selectedOpacity));
        painter.fillRect(row, tint);
    } else if (c.hovered) {
        QColor tint = c.colors.text;
        tint.setAlphaF(float(c.style->hoverOpacity));
        painter.fillRect(row, tint);
    }
    // A separator lineWidth pixels high along the bottom edge of the shifted row.
    painter.fillRect(QRect(row.left(), row.bottom() + 1 - tokens::lineWidth, row.width(), tokens::lineWidth),
                     c.colors.separator);

    const int x0 = row.left() + c.style->paddingH;
    const int x1 = row.right() + 1 - c.style->paddingH;
    const int top = row.top() + c.style->paddingV;

    paintAvatar(painter, geo.place(QRectF(x0, top, c.style->avatar, c.style->avatar)), thread.latest().from);
    const int textLeft = x0 + c.style->avatar + tokens::spaceMd;

    const QRect line1(textLeft, top, x1 - textLeft, c.style->line);
    paintFirstLine(painter, c, geo, line1, thread);
    const QRect line2(textLeft, line1.bottom() + 1 + c.style->lineGap, line1.width(), c.style->line);
    paintSecondLine(painter, c, geo, line2, thread);
    // Line 3 of the unified view: the account, always left to right.
    if (c.style->smallLine > 0) {
        const QRect line3(textLeft, line2.bottom() + 1 + c.style->lineGap, line1.width(), c.style->smallLine);
        painter.setFont(sized(c.font, c.style->metaFont, tokens::weightRegular));
        painter.setPen(c.colors.muted);
        // Addresses read left to right, but the box still aligns to the interface's leading side.
        drawDirectedText(painter, geo.place(line3), thread.latest().accountEmail, geo.leading(), Qt::LeftToRight);
    }
    painter.restore();
}

void paintSectionHeader(QPainter &painter, const RowPaintContext &c, const QString &label) {
    painter.save();
    const RowGeometry geo(c.rect, c.direction);
    const int x0 = c.rect.left() + c.style->paddingH;
    const int mid = c.rect.center().y();
    paintIcon(painter, Icon::pushPin, geo.place(QRectF(x0, mid - tokens::iconSm / 2.0, tokens::iconSm, tokens::iconSm)),
              c.colors.muted);
    painter.setFont(sized(c.font, tokens::fontCaption, tokens::weightSemiBold));
    painter.setPen(c.colors.muted);
    const int textLeft = x0 + tokens::iconSm + tokens::spaceSm;
    // The label spans from after the pin icon to the row's right edge, then is mirrored with the
    // icon for right-to-left interfaces.
    painter.drawText(geo.place(QRect(textLeft, c.rect.top(), c.rect.right() - textLeft, c.rect.height())),
                     int(geo.leading() | Qt::AlignVCenter) | Qt::TextSingleLine, label);
    painter.restore();
}

}  // namespace qm::ui::inbox
