/*
 * Drives one NoticeBar inside a shown 900×600 window with Notice values made of text, a duration
 * and an optional NoticeAction, and checks what the bar shows, hides and runs. show() returns a
 * handle that hide() takes to remove only that notice, while a later show() replaces the text and
 * the action in place. Expiry is checked by polling with waitUntil, and placement by comparing the
 * bar's rectangle with the window before and after a resize.
 */
#include "ui/widgets/notice_bar.h"
#include "support/await.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using qm::app::Notice;
using qm::app::NoticeAction;
using qm::ui::NoticeBar;

namespace {

// The bar is parented to the window so its placement is relative to it, and the window is shown
// because a child of a hidden window never reports isVisible() as true.
struct NoticeBarFixture : ::testing::Test {
    NoticeBarFixture() : bar(&window) {
        window.resize(900, 600);
        window.show();
    }

    // Declared before bar, so it is constructed first and destroyed last; bar takes its address as
    // parent in the constructor.
    QWidget window;
    NoticeBar bar;
};

TEST_F(NoticeBarFixture, NewerNoticeReplacesTheShownOneAndItsAction) {
    int undone = 0;
    bar.show(Notice{QStringLiteral("Sending…"), 10s, NoticeAction{QStringLiteral("Undo"), [&] { ++undone; }}});
    EXPECT_EQ(bar.text(), QStringLiteral("Sending…"));
    EXPECT_TRUE(bar.actionButton()->isVisible());
    EXPECT_EQ(bar.actionButton()->text(), QStringLiteral("Undo"));

    bar.show(Notice{QStringLiteral("Email sent"), 10s, std::nullopt});
    EXPECT_EQ(bar.text(), QStringLiteral("Email sent"));
    EXPECT_FALSE(bar.actionButton()->isVisible());
    // Only one notice is ever on the window.
    EXPECT_EQ(window.findChildren<NoticeBar *>().size(), 1);
    // The displaced notice's action must not run just because a newer notice replaced it.
    EXPECT_EQ(undone, 0);
}

TEST_F(NoticeBarFixture, HidingByIdentityLeavesANewerNoticeAlone) {
    const auto preparing = bar.show(Notice{QStringLiteral("Preparing attachments…"), 4s, std::nullopt});
    const auto sending = bar.show(Notice{QStringLiteral("Sending…"), 10s, NoticeAction{QStringLiteral("Undo"), [] {}}});
    // Each show() returns its own handle, so an older notice can be told apart from the one now
    // shown.
    EXPECT_FALSE(preparing == sending);

    // Hiding a notice that was already replaced must not touch the newer one, including its action
    // button.
    bar.hide(preparing);
    EXPECT_EQ(bar.text(), QStringLiteral("Sending…"));
    EXPECT_TRUE(bar.actionButton()->isVisible());

    bar.hide(sending);
    EXPECT_TRUE(bar.isHidden());
    bar.hide(sending);  // once gone, hiding it again is harmless
    EXPECT_TRUE(bar.isHidden());
}

TEST_F(NoticeBarFixture, ActionRunsOnceAndHidesTheNotice) {
    int opened = 0;
    bar.show(Notice{QStringLiteral("Email sent"), 10s, NoticeAction{QStringLiteral("Open"), [&] { ++opened; }}});
    // click() emits clicked synchronously, so the counter and the hidden state can be checked
    // straight after.
    bar.actionButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_TRUE(bar.text().isEmpty());
}

TEST_F(NoticeBarFixture, ActionMayShowTheNextNotice) {
    bar.show(Notice{QStringLiteral("Sending…"), 10s,
                    NoticeAction{QStringLiteral("Undo"), [&] {
                                     // This show() runs from inside the click handling; the bar
                                     // must not hide itself after the action returns, or the new
                                     // notice would vanish.
                                     bar.show(Notice{QStringLiteral("Undone"), 10s, std::nullopt});
                                 }}});
    bar.actionButton()->click();
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.text(), QStringLiteral("Undone"));
}

TEST_F(NoticeBarFixture, DurationEndsTheNoticeAndANewerOneRestartsIt) {
    bar.show(Notice{QStringLiteral("first"), 50ms, std::nullopt});
    // 50 ms is far below waitUntil's default limit, so the expiry timer must have hidden the bar
    // well before the wait gives up.
    ASSERT_TRUE(qm::test::waitUntil([&] { return bar.isHidden(); }));

    // A notice of no duration stays until hide().
    bar.show(Notice{QStringLiteral("first"), 50ms, std::nullopt});
    // Shown while the 50 ms notice's timer is still pending, so the newer notice must cancel that
    // expiry; the 300 ms wait is six times that duration.
    bar.show(Notice{QStringLiteral("stays"), 0ms, std::nullopt});
    EXPECT_FALSE(qm::test::waitUntil([&] { return bar.isHidden(); }, 300ms));
    bar.hide();
    EXPECT_TRUE(bar.isHidden());
}

TEST_F(NoticeBarFixture, FloatsCentredAtTheBottomAndFollowsTheWindow) {
    bar.show(Notice{QStringLiteral("A fairly long notice that still fits on one line"), 10s, std::nullopt});
    const QRect first = bar.geometry();
    // Centred horizontally: left edge plus half the width equals the window's midpoint, 900 / 2 =
    // 450.
    EXPECT_EQ(first.left() + first.width() / 2, window.width() / 2);
    // bottom() is inclusive, so adding 1 gives the edge just below the bar; it must sit 16 px
    // above the window's bottom, 600 − 16 = 584.
    EXPECT_EQ(first.bottom() + 1, window.height() - 16);
    // The text fits on one line, so the bar's width stays within its 560 px cap.
    EXPECT_LE(first.width(), 560);

    window.resize(400, 500);
    const QRect narrow = bar.geometry();
    // When the window is narrower than the cap plus the margins, the bar fills the width less 16
    // px on each side, 400 − 32 = 368.
    EXPECT_EQ(narrow.width(), 400 - 32);
    EXPECT_EQ(narrow.bottom() + 1, 500 - 16);
}

}  // namespace
