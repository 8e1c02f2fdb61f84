// The folder pane and the message list pane on the offscreen platform: entries by account count, sign-out, the
// senders line, the chips, search, swipes and the row toolbar, and list updates that keep the view's place.

#include "inbox_fixture.h"

#include "app/inbox/swipe_settings_controller.h"
#include "app/shell/ui_language.h"
#include "ui/inbox/folder_pane.h"
#include "ui/inbox/message_list_pane.h"
#include "ui/inbox/thread_list_model.h"
#include "ui/inbox/thread_list_view.h"
#include "ui/inbox/thread_row_delegate.h"
#include "ui/inbox/thread_row_painter.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icons.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QToolButton>

namespace qm::test {
namespace {

using domain::MailAction;
using ui::inbox::FolderPane;
using ui::inbox::MessageListPane;
using ui::inbox::ThreadListView;

// Names the tiles in the order shown, adding * to selected ones, so one list compare checks both
// order and selection.
QStringList tileNames(FolderPane *pane) {
    QStringList names;
    for (auto *tile : pane->tiles())
        names.append(tile->objectName() + (tile->isSelected() ? QStringLiteral("*") : QString()));
    return names;
}

using FolderPaneTest = InboxFixture;

// One account shows its folders; two accounts show the merged entry instead, both ending with the
// same bottom entries.
TEST_F(FolderPaneTest, EntriesForOneAndTwoAccounts) {
    struct Case {
        const char *name;
        QStringList accounts;
        // Object names of the tiles expected in the pane, in order.
        QStringList tiles;  // selected ones marked with *
    };
    const QStringList bottom{QStringLiteral("swipeActions"), QStringLiteral("signature"),
                             QStringLiteral("mailOnThisComputer"), QStringLiteral("signOut")};
    const Case cases[] = {
        {"one account: its folders, no unified view",
         {QStringLiteral("ann@example.org")},
         QStringList{"account:ann@example.org*", "addAccount", "folder:INBOX*", "folder:Sent", "folder:Archive",
                     "folder:Trash", "folder:Receipts"} +
             bottom},
        {"two accounts after start: the unified view, no folders",
         {QStringLiteral("ann@example.org"), QStringLiteral("bo@example.org")},
         QStringList{"allInboxes*", "account:ann@example.org", "account:bo@example.org", "addAccount"} + bottom},
    };
    // A new fixture per case, so the accounts of one case are not signed in during the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        signIn(c.accounts);
        // As restored at start: one account is active by itself, several start in the unified view.
        if (c.accounts.size() > 1)
            m_graph->controller(app::activeAccountProvider).set(std::nullopt);
        auto &s = show(1200);
        EXPECT_EQ(tileNames(s.folderPane()), c.tiles);
        // The sign-out entry names the session's account (the first one in the unified view).
        EXPECT_EQ(s.folderPane()->tile(QStringLiteral("signOut"))->subtitle(), c.accounts.first());
        TearDown();
    }
}

TEST_F(FolderPaneTest, FailedFolderListingOffersTryAgain) {
    // With nullopt stored for the account, listing its folders fails, and the pane offers the
    // retry button found below.
    m_folders->insert(QStringLiteral("ann@example.org"), std::nullopt);
    signIn({QStringLiteral("ann@example.org")});
    auto &s = show(1200);
    // A short wait so the failure is drawn before the button is looked up.
    QTest::qWait(20);
    auto *retry = s.folderPane()->findChild<QPushButton *>(QStringLiteral("foldersTryAgain"));
    ASSERT_NE(retry, nullptr);
    // Removed so the next listing succeeds with the fixture's folders.
    m_folders->remove(QStringLiteral("ann@example.org"));
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return s.folderPane()->tile(QStringLiteral("folder:Sent")) != nullptr; }));
    // The folders that arrive late choose the current folder while the pane draws them: each shows once.
    QTest::qWait(20);
    QStringList shown;
    // Only tiles visible in the pane are counted, so a hidden leftover tile does not count, but a
    // shown duplicate would appear twice.
    for (auto *tile : s.folderPane()->findChildren<ui::inbox::NavTile *>())
        if (tile->isVisibleTo(s.folderPane()))
            shown.append(tile->objectName());
    EXPECT_EQ(shown.filter(QStringLiteral("folder:")),
              (QStringList{"folder:INBOX", "folder:Sent", "folder:Archive", "folder:Trash", "folder:Receipts"}));
}

TEST_F(FolderPaneTest, ChangesUpdateTilesInPlaceAndKeepFocus) {
    signIn({QStringLiteral("ann@example.org")});
    auto &s = show(1200);
    ASSERT_TRUE(waitUntil([&] { return s.folderPane()->tile(QStringLiteral("folder:Sent")) != nullptr; }));
    // A QPointer, so if the pane rebuilt its tiles the old one would turn null and the identity
    // check below would fail.
    QPointer<ui::inbox::NavTile> sent = s.folderPane()->tile(QStringLiteral("folder:Sent"));
    auto *archive = s.folderPane()->tile(QStringLiteral("folder:Archive"));
    sent->setFocus();
    ASSERT_TRUE(waitUntil([&] { return sent->hasFocus(); }));

    // Another folder chosen by mouse, then another interface language: the pane follows both around the focus.
    archive->click();
    ASSERT_TRUE(waitUntil([&] { return archive->isSelected(); }));
    // The language is set in the graph and a LanguageChange event sent to the pane, as the
    // application would do.
    m_graph->controller(app::uiLanguageProvider).set(l10n::Language::ar);
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(s.folderPane(), &change);
    QTest::qWait(10);
    // The same tile object, still focused, with its selection moved to Archive by the earlier
    // click.
    ASSERT_EQ(s.folderPane()->tile(QStringLiteral("folder:Sent")), sent.data());
    EXPECT_TRUE(sent->hasFocus());
    EXPECT_FALSE(sent->isSelected());
    // Compared against the texts the graph now serves, so the tile was retitled in Arabic without
    // being replaced.
    EXPECT_EQ(s.folderPane()->tile(QStringLiteral("addAccount"))->title(), app::uiTexts(*m_graph).addAccount());

    // Tab walks the tiles in the order shown.
    QStringList walked;
    // Follows the focus chain from the first tile, skipping widgets that are not tiles, and
    // collects at most four tile names.
    QWidget *w = s.folderPane()->tile(QStringLiteral("account:ann@example.org"));
    for (int i = 0; i < 4 && w; ++i, w = w->nextInFocusChain()) {
        while (w && !qobject_cast<ui::inbox::NavTile *>(w))
            w = w->nextInFocusChain();
        if (w)
            walked.append(w->objectName());
    }
    EXPECT_EQ(walked, (QStringList{"account:ann@example.org", "addAccount", "folder:INBOX", "folder:Sent"}));
}

TEST_F(FolderPaneTest, SigningOutAsksFirstAndTheLastAccountLeadsToSignIn) {
    struct Case {
        const char *name;
        QStringList accounts;
        const char *answer;  // the button clicked, or the key pressed, in the question
        qsizetype remaining;
        QString location;
    };
    const QStringList two{QStringLiteral("ann@example.org"), QStringLiteral("bo@example.org")};
    const QStringList one{QStringLiteral("ann@example.org")};
    const Case cases[] = {
        {"one of two", two, "signOutConfirmButton", 1, "/home"}, {"the last", one, "signOutConfirmButton", 0, "/login"},
        {"cancelled", one, "signOutKeepButton", 1, "/home"},     {"Enter keeps the account", one, "Enter", 1, "/home"},
        {"Escape keeps the account", one, "Escape", 1, "/home"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        signIn(c.accounts);
        auto &s = show(1200);
        s.folderPane()->tile(QStringLiteral("signOut"))->click();
        QDialog *question = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (question = s.window()->findChild<QDialog *>(QStringLiteral("signOutDialog"))) != nullptr; }));
        // A QPointer that turns null when the dialog is deleted, as every answer must do.
        QPointer<QDialog> alive(question);
        if (QByteArray(c.answer) == "Enter" || QByteArray(c.answer) == "Escape") {
            // To the dialog's own focus: the offscreen platform activates windows late.
            ASSERT_EQ(question->focusWidget(), question->findChild<QPushButton *>(QStringLiteral("signOutKeepButton")));
            QTest::keyClick(question->focusWidget(), QByteArray(c.answer) == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
        } else {
            QTest::mouseClick(question->findChild<QPushButton *>(QString::fromLatin1(c.answer)), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return alive.isNull(); }));
        ASSERT_TRUE(waitUntil([&] { return m_graph->read(app::accountsProvider).size() == c.remaining; }));
        // A further short wait and a second check, so a removal arriving late would still fail the
        // case.
        QTest::qWait(10);
        EXPECT_EQ(m_graph->read(app::accountsProvider).size(), c.remaining);
        EXPECT_EQ(m_router->location(), c.location);
        TearDown();
    }
}

TEST(SendersText, NamesCountAndUnknownSenders) {
    // English texts, so unknown senders read as "Unknown sender".
    const auto &texts = l10n::AppLocalizations::of(l10n::Language::en);
    struct Case {
        const char *name;
        QList<Msg> messages;
        QString names;
        int count;
    };
    // A one-message thread gives count 0 and the full name; with several messages names are first
    // names, newest first (smallest fourth value), at most three; a sender with no name shows its
    // address, and the sender with value 40 is left out.
    const Case cases[] = {
        {"one message: the whole label", {{1, "Dana Reyes <dana@example.org>", "x"}}, "Dana Reyes", 0},
        {"one message without sender", {{1, "", "x"}}, "Unknown sender", 0},
        {"three from one sender (any case)",
         {{1, "Dana Reyes <dana@example.org>", "x", 30},
          {2, "Dana Reyes <DANA@example.org>", "x", 20, true, false, "ann@example.org", 1},
          {3, "Dana Reyes <dana@example.org>", "x", 10, true, false, "ann@example.org", 2}},
         "Dana",
         3},
        {"four senders: three first names, newest first",
         {{1, "Ali Hasan <ali@example.org>", "x", 40},
          {2, "Bea Lind <bea@example.org>", "x", 30, true, false, "ann@example.org", 1},
          {3, "<cy@example.org>", "x", 20, true, false, "ann@example.org", 2},
          {4, "Dan Moe <dan@example.org>", "x", 10, true, false, "ann@example.org", 3}},
         "Dan, cy@example.org, Bea",
         4},
        {"an unknown sender among others",
         {{1, "", "x", 20}, {2, "Eve Ng <eve@example.org>", "x", 10, true, false, "ann@example.org", 1}},
         "Eve, Unknown sender",
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<domain::MailSummary> summaries;
        for (const auto &m : c.messages)
            summaries.append(summaryOf(m));
        // Takes the whole thread and the texts, and returns the names line and the count, both
        // compared below.
        const auto text = ui::inbox::sendersText(domain::MailThread(summaries), texts);
        EXPECT_EQ(text.names, c.names);
        EXPECT_EQ(text.count, c.count);
    }
}

class ListPaneTest : public InboxFixture {
protected:
    void SetUp() override {
        InboxFixture::SetUp();
        signIn({QStringLiteral("ann@example.org")});
    }

    MessageListPane &pane() { return *screen().listPane(); }
    ThreadListView &list() { return *pane().list(); }
    // Conversation rows give their subject, the other rows their id, such as "#pinned", "#gap" or
    // "#more".
    QStringList rowIds() {
        QStringList ids;
        for (const auto &row : list().threadModel()->rows())
            ids.append(row.thread ? row.thread->latest().subject : row.id);
        return ids;
    }
};

// The first message is pinned, so it sits under the "#pinned" header ahead of newer ones, and a
// gap row divides it from the rest; true as the last argument adds the "#more" row.
TEST_F(ListPaneTest, PinnedSectionGapAndLoadMoreRow) {
    useList(listOf({{1, "a@example.org", "Old pinned", 90, true, true},
                    {2, "b@example.org", "Newest", 5},
                    {3, "c@example.org", "Middle", 30}},
                   true));
    show(1200);
    EXPECT_EQ(rowIds(), (QStringList{"#pinned", "Old pinned", "#gap", "Newest", "Middle", "#more"}));
}

TEST_F(ListPaneTest, SearchHidesChipsAndLoadMoreAndSaysWhenNothingMatches) {
    useList(listOf({{1, "a@example.org", "One", 5}}, true));
    show(1200);
    EXPECT_FALSE(pane().chips()->isHidden());
    EXPECT_TRUE(list().threadModel()->offersMore());

    // Surrounding spaces are trimmed: "  invoice " becomes the query "invoice".
    pane().searchField()->setText(QStringLiteral("  invoice "));
    // Typing alone searches nothing.
    EXPECT_EQ(m_graph->read(app::searchQueryProvider), QString());
    QTest::keyClick(pane().searchField(), Qt::Key_Return);
    EXPECT_EQ(m_graph->read(app::searchQueryProvider), QStringLiteral("invoice"));
    settle();
    // While searching, the chips are hidden and no further page is offered.
    EXPECT_TRUE(pane().chips()->isHidden());
    EXPECT_FALSE(list().threadModel()->offersMore());

    // An empty result for the search shows the no-match message rather than the empty-folder one.
    useList(app::MessageListState{});
    await(m_graph->controller(app::messageListProvider).refresh());
    EXPECT_EQ(pane().bodyMessage(), QStringLiteral("No emails match your search"));

    // A search ended elsewhere (another folder) empties the field.
    m_graph->controller(app::selectedFolderProvider).set(folder(QStringLiteral("Sent"), domain::FolderRole::sent));
    settle();
    EXPECT_EQ(pane().searchField()->text(), QString());
    EXPECT_EQ(pane().bodyMessage(), QStringLiteral("No emails here yet"));
}

TEST_F(ListPaneTest, FilterWithoutMatchesAndFailedLoad) {
    useList(listOf({{1, "a@example.org", "One", 5}}));
    show(1200);
    // A category with no match in the one-message list shows the same message as an empty folder.
    m_graph->controller(app::categoryFilterProvider).set(domain::MailCategory::newsletters);
    QTest::qWait(10);
    EXPECT_EQ(pane().bodyMessage(), QStringLiteral("No emails here yet"));

    m_graph->controller(app::categoryFilterProvider).set(std::nullopt);
    // With no list at all the refresh fails with a ProtocolError, which puts the error message and
    // its try-again button on the pane.
    useList(std::nullopt);
    EXPECT_THROW(await(m_graph->controller(app::messageListProvider).refresh()), core::ProtocolError);
    QTest::qWait(10);
    EXPECT_EQ(pane().bodyMessage(), QStringLiteral("Couldn't load your emails."));
    useList(listOf({{1, "a@example.org", "One", 5}}));
    pane().findChild<QPushButton *>(QStringLiteral("tryAgain"))->click();
    settle();
    // After the retry, the list itself is the pane's body again.
    EXPECT_EQ(pane().currentBody(), &list());
}

TEST_F(ListPaneTest, ChipIconsFrom480Pixels) {
    show(1200);
    // 480 is the smallest width with icons: at 480 each chip has one, at 479 none has.
    for (const int width : {480, 479}) {
        SCOPED_TRACE(width);
        pane().setFixedWidth(width);
        QTest::qWait(10);
        for (auto *chip : pane().chipButtons())
            EXPECT_EQ(chip->icon().isNull(), width < 480) << chip->text().toStdString();
    }
}

TEST_F(ListPaneTest, SwipesRunTheSettingsActions) {
    struct Case {
        const char *name;
        std::optional<domain::SwipeSettings> settings;
        bool rtl;
        // Used as the sign of the swipe distance.
        int direction;  // +1 rightwards, -1 leftwards
        bool readAfter;
        bool rowGone;
    };
    const Case cases[] = {
        {"default, start to end: marks read, row returns", std::nullopt, false, +1, true, false},
        {"default, end to start: archives", std::nullopt, false, -1, false, true},
        {"Arabic, start to end is leftwards", std::nullopt, true, -1, true, false},
        {"none: nothing happens, row returns", domain::SwipeSettings{MailAction::none, MailAction::none}, false, +1,
         false, false},
        {"below the threshold: nothing", std::nullopt, false, 0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.rtl)
            QApplication::setLayoutDirection(Qt::RightToLeft);
        useList(listOf({{1, "a@example.org", "Unread one", 5, false}, {2, "b@example.org", "Other", 30}}));
        show(1200);
        if (c.settings)
            m_graph->controller(app::swipeSettingsProvider).change(*c.settings);
        // Rows are keyed like summaries; only the uid is given, as the key needs nothing more.
        const QString key = summaryOf({1, {}, {}}).key();
        const qreal width = list().viewport()->width();
        // 0.6 of the viewport is past the threshold and 0.2 short of it; with a 600-pixel
        // viewport, 360 and 120 pixels.
        list().releaseSwipe(key, c.direction == 0 ? width * 0.2 : c.direction * width * 0.6);
        const auto row = [&] { return list().threadModel()->rowOf(key); };
        if (c.rowGone) {
            ASSERT_TRUE(waitUntil([&] { return row() == -1; }));
        } else {
            ASSERT_GE(row(), 0);
            // The action's change shows before any server answers.
            EXPECT_EQ(!list().threadModel()->row(row()).thread->hasUnread(), c.readAfter);
            // A row whose action keeps it in the list slides back to offset 0.
            ASSERT_TRUE(waitUntil([&] { return list().swipeOffset(key) == 0.0; }));
        }
        TearDown();
    }
}

TEST_F(ListPaneTest, AFailedSwipeActionBringsTheRowBack) {
    struct Case {
        const char *name;
        int direction;
    };
    const Case cases[] = {
        {"mark read: the row springs back", +1},
        {"archive: the collapsed row opens again", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before SetUp, since the fixture reads it when it builds the service; reset after
        // TearDown for the next case.
        m_serviceFails = true;
        SetUp();
        useList(listOf({{1, "a@example.org", "Unread one", 5, false}, {2, "b@example.org", "Other", 30}}));
        show(1200);
        const QString key = summaryOf({1, {}, {}}).key();
        list().releaseSwipe(key, c.direction * list().viewport()->width() * 0.6);
        ASSERT_TRUE(waitUntil([&] { return list().swipeOffset(key) == 0.0; }));
        EXPECT_GE(list().threadModel()->rowOf(key), 0);
        // Collapse 1.0 means the row's full height; an archive that fails must undo the collapse
        // as well as the slide.
        EXPECT_EQ(list().collapse(key), 1.0) << "at full height";
        TearDown();
        m_serviceFails = false;
    }
}

TEST_F(ListPaneTest, HoverToolbarFollowsTheRowAndActsOnIt) {
    useList(listOf({{1, "a@example.org", "First", 5, false}, {2, "b@example.org", "Second", 30}}));
    auto &s = show(1200);
    auto &view = list();
    // Rect of the second row, so the toolbar must move away from the first row to pass.
    const QRect second = view.visualRect(view.threadModel()->index(1));
    QTest::mouseMove(view.viewport(), second.center());
    QWidget *toolbar = view.hoverToolbar();
    ASSERT_TRUE(waitUntil([&] { return toolbar->isVisible(); }));
    // Centred on the row within one pixel.
    EXPECT_NEAR(toolbar->geometry().center().y(), second.center().y(), 1);
    // Just before the date and the unread dot, which stay in sight.
    const int marks =
        static_cast<ui::inbox::ThreadRowDelegate *>(view.itemDelegate())->endMarksWidth(view.threadModel()->index(1));
    EXPECT_GT(marks, 40);
    // The toolbar's right edge stops exactly where the end marks begin; the check above keeps
    // those marks at more than 40 pixels.
    EXPECT_EQ(toolbar->geometry().right() + 1, second.right() + 1 - marks);

    // The order is fixed: index 2 is mark unread, index 3 the pin.
    auto buttons = toolbar->findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 4);
    // Each says its key too.
    EXPECT_TRUE(buttons[2]->toolTip().startsWith(QStringLiteral("Mark as unread (")))
        << buttons[2]->toolTip().toStdString();
    EXPECT_TRUE(buttons[2]->toolTip().contains(u'U'));
    EXPECT_TRUE(buttons[3]->toolTip().startsWith(QStringLiteral("Pin ("))) << buttons[3]->toolTip().toStdString();
    EXPECT_TRUE(buttons[3]->toolTip().contains(u'S'));
    // The pin shows the row's state: an outline on unpinned mail, filled on pinned mail.
    const auto looksLike = [&](QToolButton *button, app::ActionIcon icon) {
        const QSize size = button->iconSize();
        return button->icon().pixmap(size).toImage() ==
               ui::makeIcon(ui::iconOf(icon), QPalette::PlaceholderText, size.width()).pixmap(size).toImage();
    };
    EXPECT_TRUE(looksLike(buttons[3], app::ActionIcon::pushPinOutlined));
    buttons[3]->click();
    // Pinned now: it moves under the header, and the pin button offers to unpin.
    const QString key = summaryOf({2, {}, {}}).key();
    // Pinning moves the row to 1, right under the pinned header at 0.
    EXPECT_EQ(view.threadModel()->rowOf(key), 1);
    // Moving to another row and back makes the toolbar show the moved row, so the pin button reads
    // its new state.
    QTest::mouseMove(view.viewport(), view.visualRect(view.threadModel()->index(0)).center());
    QTest::mouseMove(view.viewport(), view.visualRect(view.threadModel()->index(1)).center());
    ASSERT_TRUE(waitUntil([&] { return buttons[3]->toolTip().startsWith(QStringLiteral("Unpin")); }));
    EXPECT_TRUE(looksLike(buttons[3], app::ActionIcon::pushPinFilled));
    Q_UNUSED(s);
}

// A swipe may start anywhere on the row, also on its date at the end, where the toolbar used to float.
TEST_F(ListPaneTest, ASwipeStartedOnTheDateMovesTheRow) {
    const struct {
        const char *name;
        l10n::Language language;
    } cases[] = {{"English", l10n::Language::en}, {"Arabic", l10n::Language::ar}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m_graph->controller(app::uiLanguageProvider).set(c.language);
        useList(listOf({{1, "a@example.org", "First", 5, false}}));
        show(1200);
        auto &view = list();
        const QRect row = view.visualRect(view.threadModel()->index(0));
        const bool rtl = view.layoutDirection() == Qt::RightToLeft;
        // 24 pixels in from the end edge, on the left in right to left, and 20 pixels down from
        // the row's top.
        const QPoint onDate(rtl ? row.left() + 24 : row.right() - 24, row.top() + 20);
        // Two moves, so the last lands on a new point and the list sees the pointer arrive on the
        // date.
        QTest::mouseMove(view.viewport(), onDate + QPoint(0, 1));
        QTest::mouseMove(view.viewport(), onDate);
        ASSERT_TRUE(waitUntil([&] { return view.hoverToolbar()->isVisible(); })) << rtl;
        // The toolbar must leave the date uncovered, or the press below would go to a button.
        EXPECT_FALSE(view.hoverToolbar()->geometry().contains(onDate));
        const QString key = view.threadModel()->index(0).data(ui::inbox::ThreadListModel::KeyRole).toString();
        // Towards the row's start, short of any threshold: the row follows the pointer.
        const int step = rtl ? 30 : -30;
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, onDate);
        for (int i = 1; i <= 3; ++i) {
            // Built by hand, so that each move carries the held left button.
            QMouseEvent move(QEvent::MouseMove, QPointF(onDate + QPoint(step * i, 0)),
                             view.viewport()->mapToGlobal(QPointF(onDate + QPoint(step * i, 0))), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.viewport(), &move);
        }
        // Three steps of 30 give an offset of -90 or +90, short of any action.
        EXPECT_NEAR(view.swipeOffset(key), step * 3, 1);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, onDate + QPoint(step * 3, 0));
        // Released below the threshold: the row slides back to 0 and nothing is done.
        ASSERT_TRUE(waitUntil([&] { return view.swipeOffset(key) == 0.0; }));
        TearDown();
    }
}

// The toolbar is drawn on the surface of the look in force, whichever look the list was made under.
TEST_F(ListPaneTest, HoverToolbarTakesTheSurfaceOfEitherLook) {
    useList(listOf({{1, "a@example.org", "First", 5, false}}));
    auto &s = show(1200);
    auto &view = list();
    QTest::mouseMove(view.viewport(), view.visualRect(view.threadModel()->index(0)).center());
    QWidget *toolbar = view.hoverToolbar();
    ASSERT_TRUE(waitUntil([&] { return toolbar->isVisible(); }));
    // The list was made under the fixture's look; both looks are applied to the running
    // application after that.
    for (const auto brightness : {core::theme::Brightness::dark, core::theme::Brightness::light}) {
        const auto theme = ui::AppTheme::of(brightness);
        theme.apply(*qApp);
        const QImage drawn = toolbar->grab().toImage();
        // Inside the border, between the edge and the first button.
        EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 2).rgb(), ui::toQColor(theme.scheme().surface).rgb());
    }
    Q_UNUSED(s);
}

// The load-more row's spinner costs repaints and wake-ups: it turns only while someone can see it.
TEST_F(ListPaneTest, LoadMoreSpinnerTurnsOnlyWhileInView) {
    QList<Msg> many;
    for (int i = 1; i <= 60; ++i)
        many.append({i, QStringLiteral("s%1@example.org").arg(i), QStringLiteral("Message %1").arg(i), i});
    // 60 messages and more offered, so the list is taller than the window and the load-more row
    // starts out of view.
    useList(listOf(many, true));
    // 600 pixels tall, so the load-more row is out of view until scrolled to.
    show(1200, 600);
    auto &view = list();
    ASSERT_TRUE(view.threadModel()->offersMore());
    settle();
    EXPECT_FALSE(view.isSpinnerTurning()) << "the row is below the fold";

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    // Checked at once after the scroll, with no wait.
    EXPECT_TRUE(view.isSpinnerTurning());

    // Hiding the window counts as out of sight, even with the row scrolled into the viewport.
    screen().window()->hide();
    EXPECT_FALSE(view.isSpinnerTurning()) << "hidden in the tray";
    screen().window()->show();
    ASSERT_TRUE(waitUntil([&] { return view.isSpinnerTurning(); }));

    view.verticalScrollBar()->setValue(0);
    EXPECT_FALSE(view.isSpinnerTurning());
}

TEST_F(ListPaneTest, UpdatesKeepTheScrollPositionAndAreNeverResets) {
    QList<Msg> many;
    for (int i = 1; i <= 60; ++i)
        many.append({i, QStringLiteral("s%1@example.org").arg(i), QStringLiteral("Message %1").arg(i), i});
    useList(listOf(many));
    show(1200, 600);
    auto &view = list();
    // The tester stops the test at the first model signal that breaks the item model rules.
    QAbstractItemModelTester tester(view.threadModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(view.threadModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(view.threadModel(), &QAbstractItemModel::rowsRemoved);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    const int position = view.verticalScrollBar()->value();
    // The row at the top of the viewport; a model reset or a shifted view would put another row
    // here.
    const QModelIndex top = view.indexAt(QPoint(10, 10));
    ASSERT_TRUE(top.isValid());
    const QString topId = top.data(ui::inbox::ThreadListModel::KeyRole).toString();

    // Archiving a conversation below the visible ones removes one row; the view stays where it was.
    const QString below = summaryOf({60, {}, {}}).key();
    m_graph->controller(app::messageListProvider).remove({below});
    // Exactly one rowsRemoved, not a reset and not a rebuild of the rows.
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(view.verticalScrollBar()->value(), position);
    EXPECT_EQ(view.indexAt(QPoint(10, 10)).data(ui::inbox::ThreadListModel::KeyRole).toString(), topId);

    // Marking read changes a row in place.
    const QString first = summaryOf({1, {}, {}}).key();
    QSignalSpy changed(view.threadModel(), &QAbstractItemModel::dataChanged);
    // The patch only clears the unread flag, so the row keeps its place and one dataChanged is
    // sent.
    m_graph->controller(app::messageListProvider).patch({first}, [](const auto &s) { return s.copyWith(false); });
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(resets.size(), 0);
}

TEST(ThreadListModel, ReorderedAndNewRowsArriveWithoutReset) {
    ui::inbox::ThreadListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A view reads rows through the roles, also across a proxy that turns the order around.
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(0, Qt::DescendingOrder);
    proxy.setSortRole(ui::inbox::ThreadListModel::KeyRole);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const auto threads = [](const QList<int> &uids) {
        QList<domain::MailThread> list;
        for (const int uid : uids)
            list.append(domain::MailThread({summaryOf({uid, "x@example.org", QString::number(uid), uid})}));
        return list;
    };
    struct Step {
        QList<int> uids;
        bool more;
    };
    // Insertions at the front, removals, a reordering, new rows mixed with moved ones, and finally
    // an empty list; more is offered in the first two steps only.
    const Step steps[] = {
        {{1, 2, 3}, true}, {{0, 1, 3, 4}, true}, {{4, 3, 1}, false}, {{5, 3, 6, 1, 7}, false}, {{}, false}};
    for (const auto &step : steps) {
        model.setThreads(threads(step.uids), step.more);
        QStringList got;
        for (const auto &row : model.rows())
            got.append(row.id);
        QStringList want;
        for (const int uid : step.uids)
            want.append(summaryOf({uid, {}, {}}).key());
        // With more offered, the load-more row comes after the conversations.
        if (step.more)
            want.append(QStringLiteral("#more"));
        EXPECT_EQ(got, want);
        for (int i = 0; i < got.size(); ++i)
            EXPECT_EQ(model.rowOf(got[i]), i) << got[i].toStdString();
        // An unknown key gives -1, the value the other tests use for a row that is gone.
        EXPECT_EQ(model.rowOf(QStringLiteral("gone")), -1);
        // Through the proxy every index has either a thread whose key matches KeyRole, or no
        // thread and the "#more" key.
        for (int i = 0; i < proxy.rowCount(); ++i) {
            const QModelIndex index = proxy.index(i, 0);
            const auto *thread = ui::inbox::threadOf(index);
            const QString key = index.data(ui::inbox::ThreadListModel::KeyRole).toString();
            EXPECT_EQ(thread ? thread->key() : QStringLiteral("#more"), key);
        }
    }
    // Across all five steps the model sent no reset: every change came as moves, inserts, removes
    // or data changes.
    EXPECT_EQ(resets.size(), 0);
}

}  // namespace
}  // namespace qm::test
