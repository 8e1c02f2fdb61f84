// The mail window by keyboard alone: every key of the shortcut table through real key events, letters left to
// the text fields, the help that lists the table, and Tab walking the panes in reading order in both languages.

#include "inbox_fixture.h"

#include "app/compose/composer_launcher.h"
#include "ui/inbox/folder_pane.h"
#include "ui/inbox/message_list_pane.h"
#include "ui/inbox/shortcut_table.h"
#include "ui/inbox/shortcuts_help.h"
#include "ui/inbox/thread_list_model.h"
#include "ui/inbox/thread_list_view.h"
#include "ui/reading/conversation_entry.h"
#include "ui/reading/message_view.h"
#include "ui/reading/reading_pane.h"
#include "ui/theme/app_theme.h"

#include <QLineEdit>
#include <QPrintDialog>
#include <QTableWidget>

namespace qm::test {
namespace {

using ui::inbox::ShortcutAction;

// Takes every draft the reply, forward and new-mail keys hand to the composer.
class CapturingComposer : public app::ComposerLauncher {
public:
    // Stores the draft in place of opening a composer and completes without suspending, so the
    // keys' checks only need to wait for the coroutine to run, not for a window.
    QCoro::Task<> open(graph::Graph &, domain::ComposeDraft draft) override {
        drafts.append(std::move(draft));
        co_return;
    }
    // Cleared in TearDown, so draftIs sees only the drafts of its own case and can require exactly
    // one.
    QList<domain::ComposeDraft> drafts;
};

// Returns the first visible top-level widget of type T, or null when none is shown; a dialog that
// was closed but not deleted does not count as open.
template <typename T>
T *openTopLevel() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(w); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// Shows the inbox with a real ReadingPane and counts what leaves the window: drafts handed to the
// composer and quit requests.
class KeyboardTest : public InboxFixture {
public:
    // The table's checks read the window through the fixture.
    using InboxFixture::screen;
    using InboxFixture::settle;

    // Any message opens at once as plain text, with two recipients so that reply all differs.
    void addOverrides(graph::GraphOptions &options) override {
        // The detail is built straight from the summary it is asked for, so whichever row is
        // clicked opens with no server call; the two `to` addresses are why the reply-all case
        // expects 2 recipients where reply expects 1.
        options.overrides.push_back(app::messageDetailProvider.overrideWith(
            [](graph::Ref, domain::MailSummary summary) -> QCoro::Task<domain::MailDetail> {
                domain::MailDetail detail;
                detail.summary = summary;
                detail.folderPath = summary.folderPath;
                detail.to = {domain::MailPerson{QStringLiteral("ann@example.org"), QStringLiteral("Ann")},
                             domain::MailPerson{QStringLiteral("dee@example.org"), QStringLiteral("Dee")}};
                detail.plainText = QStringLiteral("See you then.");
                co_return detail;
            }));
    }

    // The fourth value of each entry sets the order, smaller first: Plans (5), Lunch (60), Tickets
    // (120), which is the order the Down presses in the key table rely on.
    void SetUp() override {
        InboxFixture::SetUp();
        signIn({QStringLiteral("ann@example.org")});
        useList(listOf({{1, QStringLiteral("Bo <bo@example.org>"), QStringLiteral("Plans"), 5, false},
                        {2, QStringLiteral("Cy <cy@example.org>"), QStringLiteral("Lunch"), 60},
                        {3, QStringLiteral("Di <di@example.org>"), QStringLiteral("Tickets"), 120}}));
        // Installed here and removed in TearDown, so reply, forward and new-mail keys reach
        // m_composer rather than a real composer.
        app::composerKey().install(&m_composer);
    }

    // Dialogs a case leaves open, such as the print dialog or the key help, would otherwise still
    // be top-level in the next case, where openTopLevel would find them.
    void TearDown() override {
        // Guarded: deleting one dialog may delete another that it owns.
        QList<QPointer<QDialog>> dialogs;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialogs.append(dialog);
        }
        for (const QPointer<QDialog> &dialog : dialogs)
            delete dialog.data();
        // Uninstalled before the fixture's TearDown, while m_composer is still the object the key
        // was given.
        app::composerKey().uninstall(&m_composer);
        m_composer.drafts.clear();
        InboxFixture::TearDown();
    }

    // Takes the width because under 1200 the reading pane opens as a page over the list (the 700
    // cases) rather than beside it.
    ui::InboxScreen &showWindow(int width) {
        ui::InboxScreen::Options options;
        options.readingPane = [this](QWidget *parent, std::function<void()> close) -> QWidget * {
            return new ui::ReadingPane(*m_graph, std::move(close), parent);
        };
        options.quit = [this] { ++m_quits; };
        // Window-context shortcuts only fire in the active window, so the window is activated
        // explicitly after showing.
        auto &s = show(width, 700, options);
        QApplication::setActiveWindow(s.window());
        return s;
    }

    ui::inbox::ThreadListView *list() { return screen().listPane()->list(); }
    // An empty string stands for no selection; archive and delete checks compare against it.
    QString selected() { return m_graph->read(app::selectedThreadKeyProvider).value_or(QString()); }
    std::optional<domain::MailThread> selectedThread() { return m_graph->read(app::selectedThreadProvider); }
    QString selectedSubject() {
        const auto thread = selectedThread();
        // Subject of the newest message in the selected conversation, or an empty string when
        // nothing is selected.
        return thread ? thread->latest().subject : QString();
    }
    // Null until the pane is a ReadingPane with a message shown; waitUntil polls this after a row
    // is clicked.
    ui::reading::MessageView *openMessage() {
        auto *pane = qobject_cast<ui::ReadingPane *>(screen().readingPane());
        return pane ? pane->currentMessage() : nullptr;
    }

    CapturingComposer m_composer;
    int m_quits = 0;
    // Kept because after archive or delete the selection is gone, and only this key can show the
    // row left the model.
    QString m_before;  // the conversation selected before the key
};

// Each case gets a new fixture and window, a starting place, one key event through QTest and then
// its check.
TEST_F(KeyboardTest, EveryKeyOfTheTableActs) {
    // Where the key is pressed. The list starts on its first row, so Down once selects "Lunch", twice "Tickets";
    // `newMail`: a fourth conversation waits on the server, not listed yet.
    enum class Start { list, downOnce, downTwice, messageOpen, searchTyped, readingFocused, newMail };
    struct Case {
        const char *name;
        int width;
        Start start;
        // Split into key and modifiers when pressed, so combinations like Ctrl+Shift+R go out as a
        // single event.
        QKeyCombination key;
        std::function<void(KeyboardTest &)> check;
    };
    // Waits because the composer is reached through the graph after the key; reply, reply all and
    // forward all start from the opened message, new mail from the list.
    const auto draftIs = [](domain::DraftKind kind, int recipients) {
        return [kind, recipients](KeyboardTest &t) {
            ASSERT_TRUE(waitUntil([&t] { return !t.m_composer.drafts.isEmpty(); }));
            ASSERT_EQ(t.m_composer.drafts.size(), 1);
            EXPECT_EQ(t.m_composer.drafts[0].kind, kind);
            EXPECT_EQ(t.m_composer.drafts[0].allRecipients().size(), recipients);
        };
    };
    const auto focusIsSearch = [](KeyboardTest &t) {
        EXPECT_EQ(QApplication::focusWidget(), t.screen().listPane()->searchField());
    };
    const Case cases[] = {
        {"J moves to the next conversation", 1200, Start::downOnce, Qt::Key_J,
         [](KeyboardTest &t) { EXPECT_EQ(t.selectedSubject(), QStringLiteral("Tickets")); }},
        {"K moves to the previous one", 1200, Start::downTwice, Qt::Key_K,
         [](KeyboardTest &t) { EXPECT_EQ(t.selectedSubject(), QStringLiteral("Lunch")); }},
        {"U marks unread", 1200, Start::downOnce, Qt::Key_U,
         [](KeyboardTest &t) {
             // Asserted first because the next line dereferences the optional.
             ASSERT_TRUE(t.selectedThread());
             EXPECT_TRUE(t.selectedThread()->hasUnread());
         }},
        {"S pins", 1200, Start::downOnce, Qt::Key_S,
         [](KeyboardTest &t) {
             ASSERT_TRUE(t.selectedThread());
             EXPECT_TRUE(t.selectedThread()->isPinned());
         }},
        {"Ctrl+E archives", 1200, Start::downOnce, Qt::CTRL | Qt::Key_E,
         [](KeyboardTest &t) {
             // The conversation selected before the key is no longer a row, and nothing is
             // selected in its place.
             EXPECT_EQ(t.list()->threadModel()->rowOf(t.m_before), -1);
             EXPECT_TRUE(t.selected().isEmpty());
         }},
        {"Delete deletes", 1200, Start::downOnce, Qt::Key_Delete,
         [](KeyboardTest &t) { EXPECT_EQ(t.list()->threadModel()->rowOf(t.m_before), -1); }},
        {"Ctrl+E on the narrow reading page archives and goes back", 700, Start::messageOpen, Qt::CTRL | Qt::Key_E,
         [](KeyboardTest &t) {
             // At width 700 the message fills the window, so archiving there must also close that
             // page.
             EXPECT_TRUE(t.selected().isEmpty());
             EXPECT_FALSE(t.screen().isReadingPageOpen());
         }},
        {"Escape on the narrow reading page goes back", 700, Start::messageOpen, Qt::Key_Escape,
         [](KeyboardTest &t) { EXPECT_FALSE(t.screen().isReadingPageOpen()); }},
        {"Ctrl+R replies", 1200, Start::messageOpen, Qt::CTRL | Qt::Key_R, draftIs(domain::DraftKind::reply, 1)},
        {"Ctrl+Shift+R replies to all", 1200, Start::messageOpen, Qt::CTRL | Qt::SHIFT | Qt::Key_R,
         draftIs(domain::DraftKind::reply, 2)},
        {"Ctrl+Shift+F forwards", 1200, Start::messageOpen, Qt::CTRL | Qt::SHIFT | Qt::Key_F,
         draftIs(domain::DraftKind::forward, 0)},
        {"Ctrl+N writes a new email", 1200, Start::list, Qt::CTRL | Qt::Key_N,
         draftIs(domain::DraftKind::newMessage, 0)},
        {"Ctrl+P opens the print dialog", 1200, Start::messageOpen, Qt::CTRL | Qt::Key_P,
         [](KeyboardTest &) { EXPECT_NE(openTopLevel<QPrintDialog>(), nullptr); }},
        {"Ctrl+F goes to the search", 1200, Start::list, Qt::CTRL | Qt::Key_F, focusIsSearch},
        {"/ goes to the search, also from the narrow reading page", 700, Start::messageOpen, Qt::Key_Slash,
         focusIsSearch},
        {"Escape clears the search first", 1200, Start::searchTyped, Qt::Key_Escape,
         [focusIsSearch](KeyboardTest &t) {
             // The first Escape only empties the field; focus stays in it, checked by the next
             // line.
             EXPECT_TRUE(t.screen().listPane()->searchField()->text().isEmpty());
             focusIsSearch(t);
             // Lets the cleared search settle before the second Escape, which must then move focus
             // to the list.
             t.settle();
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
             EXPECT_EQ(QApplication::focusWidget(), t.list());
         }},
        {"Escape in the wide reading pane goes back to the list", 1200, Start::readingFocused, Qt::Key_Escape,
         [](KeyboardTest &t) { EXPECT_EQ(QApplication::focusWidget(), t.list()); }},
        {"Enter opens into the wide reading pane", 1200, Start::downOnce, Qt::Key_Return,
         [](KeyboardTest &t) {
             // Focus anywhere inside the reading pane passes, since the widget that takes it
             // belongs to the pane.
             QWidget *focus = QApplication::focusWidget();
             EXPECT_TRUE(focus && t.screen().readingPane()->isAncestorOf(focus));
         }},
        {"? shows the keys", 1200, Start::list, Qt::Key_Question,
         [](KeyboardTest &) { EXPECT_NE(openTopLevel<ui::inbox::ShortcutsHelp>(), nullptr); }},
        {"F1 shows the keys", 1200, Start::list, Qt::Key_F1,
         [](KeyboardTest &) { EXPECT_NE(openTopLevel<ui::inbox::ShortcutsHelp>(), nullptr); }},
        {"F5 refreshes", 1200, Start::newMail, Qt::Key_F5,
         [](KeyboardTest &t) {
             // The newMail start replaced the server list after the window loaded three rows; only
             // a reload brings the count to 4.
             t.settle();
             EXPECT_EQ(t.list()->threadModel()->rowCount(), 4);
         }},
        {"Ctrl+R no longer refreshes", 1200, Start::newMail, Qt::CTRL | Qt::Key_R,
         [](KeyboardTest &t) {
             // Same start as the F5 case, but the count stays at 3 because Ctrl+R does not reload.
             t.settle();
             EXPECT_EQ(t.list()->threadModel()->rowCount(), 3);
         }},
        {"Ctrl+Q quits", 1200, Start::list, Qt::CTRL | Qt::Key_Q, [](KeyboardTest &t) { EXPECT_EQ(t.m_quits, 1); }},
    };
    // SetUp and TearDown run per case, so a key that archived, quit or opened a dialog leaves
    // nothing for the next case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto &s = showWindow(c.width);
        // Every start assumes the three rows from SetUp are already listed.
        ASSERT_EQ(list()->threadModel()->rowCount(), 3);
        // Letter keys go to the focused widget; the list must hold focus so they are not typed
        // into the search field.
        list()->setFocus();
        switch (c.start) {
            case Start::list:
                break;
            // Falls through, so downTwice presses Down twice and lands on Tickets, downOnce once
            // and lands on Lunch.
            case Start::downTwice:
                QTest::keyClick(list(), Qt::Key_Down);
                [[fallthrough]];
            case Start::downOnce:
                QTest::keyClick(list(), Qt::Key_Down);
                break;
            case Start::messageOpen:
            case Start::readingFocused:
                // Clicking the first row opens Plans; at width 700 that covers the list with the
                // reading page.
                QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                                  list()->visualRect(list()->model()->index(0, 0)).center());
                ASSERT_TRUE(waitUntil([this] { return openMessage() != nullptr; }));
                // Only readingFocused moves focus into the message; messageOpen leaves it where
                // the click put it.
                if (c.start == Start::readingFocused)
                    openMessage()->setFocus();
                break;
            case Start::newMail:
                // Changes only what the server would answer: the list keeps its three rows until
                // something reloads it.
                useList(listOf({{1, QStringLiteral("Bo <bo@example.org>"), QStringLiteral("Plans"), 5, false},
                                {2, QStringLiteral("Cy <cy@example.org>"), QStringLiteral("Lunch"), 60},
                                {3, QStringLiteral("Di <di@example.org>"), QStringLiteral("Tickets"), 120},
                                {4, QStringLiteral("Ed <ed@example.org>"), QStringLiteral("Boxes"), 1}}));
                break;
            case Start::searchTyped:
                // Text typed but not submitted, so Escape has something to clear.
                s.listPane()->searchField()->setFocus();
                QTest::keyClicks(s.listPane()->searchField(), QStringLiteral("lunch"));
                break;
        }
        m_before = selected();
        // Falls back to the window when nothing has focus, so the key still reaches the window's
        // shortcuts.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : s.window();
        QTest::keyClick(target, c.key.key(), c.key.keyboardModifiers());
        // At once: a mail action shows before its (failing) server step reloads the list.
        c.check(*this);
        // Closes the case's window and dialogs before the next SetUp builds new ones.
        TearDown();
    }
}

TEST_F(KeyboardTest, LettersTypedIntoTheSearchStayText) {
    auto &s = showWindow(1200);
    // One Down selects the second row, which is read and unpinned, so a U or S handled by the list
    // would change it visibly.
    QTest::keyClick(list(), Qt::Key_Down);
    const QString before = selected();
    QLineEdit *search = s.listPane()->searchField();
    search->setFocus();
    int moves = 0;
    // V sends no key action of its own; its only trace is this signal, counted here.
    QObject::connect(&s, &ui::InboxScreen::moveRequested, [&moves] { ++moves; });
    // Every character is a list shortcut, including / and ?, which would otherwise move focus or
    // open the help.
    QTest::keyClicks(search, QStringLiteral("jkusv/?"));
    EXPECT_EQ(search->text(), QStringLiteral("jkusv/?"));
    EXPECT_EQ(selected(), before);
    ASSERT_TRUE(selectedThread());
    EXPECT_FALSE(selectedThread()->hasUnread());
    EXPECT_FALSE(selectedThread()->isPinned());
    EXPECT_EQ(moves, 0);
    // Null means ? opened no key help while typed into the field.
    EXPECT_EQ(openTopLevel<ui::inbox::ShortcutsHelp>(), nullptr);
    // The same V in the list asks for the move.
    list()->setFocus();
    // Sent to the list directly, so the same letter is checked both as text and as a shortcut.
    QTest::keyClick(list(), Qt::Key_V);
    EXPECT_EQ(moves, 1);
}

// Without a tray, closing the window is the end; with one it only hides it. Either way the pane has an entry that
// ends the program, reached by the keyboard too.
TEST_F(KeyboardTest, TheFolderPaneHasAQuitEntry) {
    showWindow(1200);
    // Looked up by object name, the same name used to find the other tiles of the pane.
    ui::inbox::NavTile *quit = screen().folderPane()->tile(QStringLiteral("quit"));
    ASSERT_NE(quit, nullptr);
    // The entry is expected after every other tile, so it is the last stop of the pane.
    EXPECT_EQ(screen().folderPane()->tiles().last(), quit);
    EXPECT_EQ(quit->title(), QStringLiteral("Quit"));
    // Only the TabFocus bit is tested, so policies such as StrongFocus also pass.
    EXPECT_EQ(quit->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    quit->setFocus();
    // Space on the focused tile and a mouse click below must each call the quit callback once: 1,
    // then 2.
    QTest::keyClick(quit, Qt::Key_Space);
    EXPECT_EQ(m_quits, 1);
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_EQ(m_quits, 2);
}

TEST_F(KeyboardTest, HelpListsEveryEntryInBothLanguages) {
    // Both languages are checked in one graph: the second pass reads texts after switching the
    // language.
    for (const auto language : {l10n::Language::en, l10n::Language::ar}) {
        SCOPED_TRACE(int(language));
        // Set before opening, so the help takes its texts and direction from this language.
        m_graph->controller(app::uiLanguageProvider).set(language);
        const auto &texts = app::uiTexts(*m_graph);
        // Opened with no parent and held through a QPointer, since closing with Escape may delete
        // it.
        QPointer<ui::inbox::ShortcutsHelp> help = ui::inbox::openShortcutsHelp(*m_graph, nullptr);
        QTableWidget *table = help->table();
        for (const auto &entry : ui::inbox::shortcutTable()) {
            // Each table entry names a member function of the texts; calling it gives the action
            // label in the current language.
            const QString action = (texts.*entry.text)();
            // An exact and unique match, so two entries with the same label would fail here.
            const auto rows = table->findItems(action, Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1) << action.toStdString();
            // Column 1 holds the keys; an entry with several keys must show each in the platform's
            // text form.
            const QString keys = table->item(rows[0]->row(), 1)->text();
            for (const QKeySequence &key : entry.keys)
                EXPECT_TRUE(keys.contains(key.toString(QKeySequence::NativeText))) << keys.toStdString();
        }
        EXPECT_EQ(help->layoutDirection(), language == l10n::Language::ar ? Qt::RightToLeft : Qt::LeftToRight);
        QTest::keyClick(table, Qt::Key_Escape);
        EXPECT_TRUE(!help || !help->isVisible());
        // Deletes the help when Escape only hid it; if it was already deleted, the pointer is null
        // and delete does nothing.
        delete help.data();
    }
}

// Run once left to right and once right to left, each time with a new fixture.
TEST_F(KeyboardTest, TabWalksThePanesInReadingOrder) {
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        // A new fixture per pass; the right-to-left pass also sets the application direction,
        // which the panes' placement follows.
        SetUp();
        if (arabic) {
            m_graph->controller(app::uiLanguageProvider).set(l10n::Language::ar);
            QApplication::setLayoutDirection(Qt::RightToLeft);
        }
        // The look the client runs with: its sheet draws the focus.
        ui::AppTheme::light().apply(*qApp);
        auto &s = showWindow(1200);
        // Opens the first message so the reading pane has focusable widgets to visit.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualRect(list()->model()->index(0, 0)).center());
        ASSERT_TRUE(waitUntil([this] { return openMessage() != nullptr; }));
        // The indices here are the values compared in `order` below: 0 folders, 1 list, 2 reading.
        const QList<QWidget *> panes{s.folderPane(), s.listPane(), s.readingPane()};
        // The panes sit in reading order: the folders at the start side.
        EXPECT_EQ(s.folderPane()->x() > s.listPane()->x(), arabic);
        // Returns -1 for a widget outside all three panes, which the ASSERT below reports with its
        // class name.
        const auto paneOf = [&panes](QWidget *w) -> int {
            for (int i = 0; i < panes.size(); ++i) {
                if (w && panes[i]->isAncestorOf(w))
                    return i;
            }
            return -1;
        };

        // Presses the key until focus comes back to where it started or is lost; the 200 cap ends
        // a chain that never returns.
        const auto walk = [&](Qt::Key key) {
            QList<QWidget *> visited;
            QWidget *start = QApplication::focusWidget();
            for (int i = 0; i < 200; ++i) {
                QTest::keyClick(QApplication::focusWidget(), key);
                QWidget *now = QApplication::focusWidget();
                if (!now || now == start)
                    break;
                visited.append(now);
            }
            return visited;
        };
        // The start is left out of the result, because the walk stops as soon as focus returns to
        // it.
        s.listPane()->searchField()->setFocus();
        const QList<QWidget *> forward = walk(Qt::Key_Tab);
        ASSERT_FALSE(forward.isEmpty());
        // From the search field: the rest of the list pane, the reading pane, then the folders and back.
        QList<int> order;
        // Runs of stops in one pane collapse to one entry, so the result lists panes in the order
        // they are visited.
        for (QWidget *w : forward) {
            EXPECT_TRUE(w->isVisible());
            const int pane = paneOf(w);
            ASSERT_GE(pane, 0) << w->metaObject()->className();
            if (order.isEmpty() || order.last() != pane)
                order.append(pane);
        }
        EXPECT_EQ(order, (QList<int>{1, 2, 0, 1}));
        // Shift+Tab walks the same stops back.
        QList<QWidget *> backward = walk(Qt::Key_Backtab);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, forward);

        // Every stop looks different with the focus than without it.
        for (qsizetype i = 0; i < forward.size(); ++i) {
            QWidget *w = forward[i];
            w->setFocus(Qt::TabFocusReason);
            const QImage focused = w->grab().toImage();
            forward[(i + 1) % forward.size()]->setFocus(Qt::TabFocusReason);
            EXPECT_NE(w->grab().toImage(), focused)
                << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
        // Clears the theme so the next pass, and the tests after it, start without its style
        // sheet.
        qApp->setStyleSheet(QString());
        TearDown();
    }
}

}  // namespace
}  // namespace qm::test
