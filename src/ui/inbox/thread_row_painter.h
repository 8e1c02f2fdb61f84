#pragma once

#include "app/inbox/action_visual.h"
#include "core/theme/component_styles.h"
#include "domain/models/mail_thread.h"
#include "l10n/app_localizations.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;
class QPalette;

namespace qm::ui::inbox {

// The colour roles a row paints with, taken from the palette so that rows follow the look.
struct RowColors {
    QColor surface;
    QColor text;
    QColor muted;
    QColor primary;
    QColor separator;

    static RowColors of(const QPalette &palette);
};

// Everything one row needs to paint itself; the painter keeps nothing.
struct RowPaintContext {
    QRect rect;
    RowColors colors;
    QFont font;                                       // the base font; sizes and weights are set from it
    Qt::LayoutDirection direction = Qt::LeftToRight;  // of the interface
    const l10n::AppLocalizations *texts = nullptr;
    QDateTime now;
    bool selected = false;
    bool hovered = false;
    const core::theme::RowStyle *style = &core::theme::styles::threadRow;  // unified view: a variant
    qreal swipeOffset = 0;                    // pixels the row is moved to the right (negative: left)
    std::optional<app::ActionVisual> behind;  // what a swipe reveals, when the row is moved
    int toolbarRoom = 0;  // pixels the row's toolbar covers just before the end marks; text stops short of them
};

// What line 1 says about the senders: the names, and the number of messages when there are several.
struct SendersText {
    QString names;
    int count = 0;  // 0 for a one-message conversation
};
SendersText sendersText(const domain::MailThread &thread, const l10n::AppLocalizations &texts);
// What a screen reader says of a row: its states (unread, pinned, attachments), senders, subject and date.
QString accessibleRowText(const domain::MailThread &thread, const l10n::AppLocalizations &texts);

// Pixels from the row's end edge to where its end marks (date, pin, attachment, unread dot) begin, padding
// included: the row toolbar floats just before them, so that they stay in sight.
int rowEndMarksWidth(const RowPaintContext &context, const domain::MailThread &thread);

// One conversation row: avatar, senders, pin marker and date; subject, attachment and unread marks; the account
// in the unified view. Mirrored for right-to-left interfaces; each text in its own direction.
void paintThreadRow(QPainter &painter, const RowPaintContext &context, const domain::MailThread &thread);

// The "Pinned" header above pinned conversations.
void paintSectionHeader(QPainter &painter, const RowPaintContext &context, const QString &label);

// Draws a text cut with an ellipsis to the box, in the given reading direction (its own, or left to right for
// addresses), aligned as asked whatever that direction.
void drawDirectedText(QPainter &painter, const QRectF &box, const QString &text, Qt::Alignment alignment,
                      Qt::LayoutDirection direction);

// The row variant of a list: with the account line in the unified view.
const core::theme::RowStyle &threadRowStyle(bool showAccount);

}  // namespace qm::ui::inbox
