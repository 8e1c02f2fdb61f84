// The row painter drawn into an image: where the avatar, the unread dot and a swipe's background land, in both
// directions.

#include "inbox_fixture.h"

#include "app/display/sender_avatar.h"
#include "app/inbox/action_visual.h"
#include "core/theme/component_styles.h"
#include "ui/inbox/thread_row_painter.h"

#include <QImage>
#include <QPainter>

namespace qm::test {
namespace {

// Pixel positions below are computed from these row style constants, so the expectations follow
// any change to the style.
constexpr auto &row = core::theme::styles::threadRow;

constexpr int kWidth = 400;

// Paints one thread row into a white image kWidth wide and one row high; `offset` shifts the row
// sideways and `behind` supplies the action visual painted in the space it uncovers.
QImage paintRow(const domain::MailThread &thread, Qt::LayoutDirection direction, qreal offset = 0,
                std::optional<app::ActionVisual> behind = std::nullopt) {
    QImage image(kWidth, ui::inbox::threadRowStyle(false).height(), QImage::Format_ARGB32);
    // Unpainted pixels stay white, which the read-row check relies on.
    image.fill(Qt::white);
    QPainter painter(&image);
    ui::inbox::RowPaintContext c;
    c.rect = image.rect();
    // The fourth colour is the one the unread-dot check expects.
    c.colors = {Qt::white, Qt::black, Qt::gray, QColor(0x4F46E5), QColor(0xE4E8F0)};
    c.direction = direction;
    c.texts = &l10n::AppLocalizations::of(l10n::Language::en);
    c.now = QDateTime::currentDateTime();
    c.swipeOffset = offset;
    c.behind = std::move(behind);
    ui::inbox::paintThreadRow(painter, c, thread);
    return image;
}

// Maps a column to the same distance from the opposite edge: 0 becomes 399 and 6 becomes 393.
int mirrored(int x) {
    return kWidth - 1 - x;
}

TEST(RowPainter, AvatarAndUnreadDotMirrorInRightToLeft) {
    const auto summary = summaryOf({1, "Dana <dana@example.org>", "Hello", 5, false});
    const domain::MailThread thread({summary});
    const QColor avatar = QColor::fromRgba(app::display::avatarColor(summary.from));
    const int avatarX = row.paddingH + 6;  // inside the circle, clear of the initials
    const int avatarY = row.paddingV + row.avatar / 2;
    // Dot centre, half a dot in from the trailing padding in left-to-right.
    const int dotX = kWidth - row.paddingH - row.unreadDot / 2;
    // Vertical middle of the second text line, one pixel down.
    const int dotY = row.paddingV + row.line + row.lineGap + row.line / 2 + 1;
    struct Case {
        const char *name;
        Qt::LayoutDirection direction;
        int avatarAt, dotAt;
    };
    // Right-to-left expects exactly the left-to-right columns, mirrored.
    const Case cases[] = {{"left to right", Qt::LeftToRight, avatarX, dotX},
                          {"right to left", Qt::RightToLeft, mirrored(avatarX), mirrored(dotX)}};
    for (const auto &c : cases) {
        // Tags any failing expectation with the case's name.
        SCOPED_TRACE(c.name);
        const QImage image = paintRow(thread, c.direction);
        EXPECT_EQ(image.pixelColor(c.avatarAt, avatarY).rgb(), avatar.rgb());
        EXPECT_EQ(image.pixelColor(c.dotAt, dotY).rgb(), QColor(0x4F46E5).rgb());
    }
    // A read conversation has no dot.
    const domain::MailThread read({summaryOf({1, "Dana <dana@example.org>", "Hello", 5, true})});
    // Where an unread dot would be, the background must show.
    EXPECT_EQ(paintRow(read, Qt::LeftToRight).pixelColor(dotX, dotY).rgb(), QColor(Qt::white).rgb());
}

TEST(RowPainter, SwipeRevealsTheActionColourBehindTheMovedRow) {
    const domain::MailThread thread({summaryOf({1, "Dana <dana@example.org>", "Hello", 5})});
    const auto visual =
        app::ActionVisual::of(domain::MailAction::archive, thread, l10n::AppLocalizations::of(l10n::Language::en));
    // An offset of 200 moves the row half the width, uncovering columns 0 to 199.
    const QImage image = paintRow(thread, Qt::LeftToRight, 200, visual);
    EXPECT_EQ(image.pixelColor(2, 2).rgb(), QColor::fromRgb(visual.color).rgb());
    // The avatar moved with the row.
    const QColor avatar = QColor::fromRgba(app::display::avatarColor(thread.latest().from));
    // Same avatar point as unswiped, shifted by the 200-pixel offset.
    EXPECT_EQ(image.pixelColor(200 + row.paddingH + 6, row.paddingV + row.avatar / 2).rgb(), avatar.rgb());
}

}  // namespace
}  // namespace qm::test
