// The list's selection, actions on several conversations, "Move to…" (dialog and drag onto a folder tile) and the
// row menu, driven by real mouse and key input in a mail window on the real mail stack. Where an action reaches
// the server, the folder each message sits in is read back after the undo window.

#include "app/inbox/inbox_cells.h"
#include "app/inbox/pending_actions.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "data/mail/imap_test_support.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/mail_stack.h"
#include "support/mail_stack_graph.h"
#include "ui/inbox/folder_pane.h"
#include "ui/inbox/inbox_screen.h"
#include "ui/inbox/message_list_pane.h"
#include "ui/inbox/move_dialog.h"
#include "ui/inbox/thread_list_view.h"
#include "ui/reading/reading_pane.h"
#include "ui/widgets/router.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::test {
namespace {

// QtTest's QTRY_ macros report nothing to gtest (a failure returns silently): wait, then compare.
#define WAIT_EQ(actual, expected, limit)                          \
    do {                                                          \
        waitUntil([&] { return (actual) == (expected); }, limit); \
        EXPECT_EQ(actual, expected);                              \
    } while (false)

using domain::MailAction;
using domain::MailThread;

// Milliseconds, used as a plain int for QTest::qWaitFor and wrapped in std::chrono::milliseconds
// for waitUntil and WAIT_EQ.
constexpr int kSlow = 30'000;  // ms: first connections and folder listings on a busy machine
// SetUp hands this to the PendingActionsController, and each move case waits at least this long
// after the pending count drains before it reads the server's folders.
constexpr std::chrono::milliseconds kUndoWindow{600};

// SetUp installs this as the messenger. It keeps every notice it is shown, so tests can count
// notices and read their text and undo action. hide does nothing, so a notice stays recorded until
// a test clears the list.
class RecordingHost : public app::MessageHost {
public:
    // Each call gets a new id from NoticeId::next; the id is not used to find the notice again.
    app::NoticeId show(const app::Notice &notice) override {
        notices.append(notice);
        return app::NoticeId::next();
    }
    void hide(app::NoticeId) override {}

    QList<app::Notice> notices;
};

// One message that is a conversation of its own; `minutesAgo` orders the list.
QByteArray lone(const QString &subject, int minutesAgo, const QString &to) {
    // The date is minutesAgo before now, in RFC 2822 form. seed passes i + 1, so "tag-0" is 1
    // minute old and "tag-4" is 5 minutes old, and the list shows them newest first.
    const QString date = QDateTime::currentDateTimeUtc().addSecs(-60LL * minutesAgo).toString(Qt::RFC2822Date);
    // The Message-ID is built from the subject, so folderOf and the seen lambda find the message
    // on the server by that header alone. If a subject were seeded twice, folderOf would list two
    // folders.
    return "From: Noor Haddad <noor@example.org>\r\nTo: " + to.toUtf8() + "\r\nSubject: " + subject.toUtf8() +
           "\r\nDate: " + date.toUtf8() + "\r\nMessage-ID: <" + subject.toUtf8() +
           "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nA line.\r\n";
}

// Each test gets its own temporary preference file, graph and window. The mail server is shared by
// the whole suite, which is why each batch is seeded under its own tag.
class SelectionAndMove : public ::testing::Test {
protected:
    // Runs once for the suite. It creates carol's "Projects" mailbox on the server, which the
    // dialog cases and the "folder:Projects" tile depend on.
    static void SetUpTestSuite() {
        auto &stack = MailStack::shared();
        stack.doveadm({"mailbox", "create", "-u", stack.user("carol").email, "Projects"});
    }

    // Puts a fresh prefs.json in the per-test temporary directory, shortens the undo window to
    // kUndoWindow and sets English, so the notice and menu texts compared below match.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QApplication::setLayoutDirection(Qt::LeftToRight);
        auto store = std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.json")));
        m_credentials = std::make_shared<data::storage::CredentialStore>(credentialService());
        auto options = mailStackGraphOptions(store, m_credentials);
        // The override swaps the provider's controller for one built with kUndoWindow, so undo and
        // the server commit happen within a test's time limits.
        options.overrides.push_back(app::pendingActionsProvider.overrideWith(
            [] { return std::make_shared<app::PendingActionsController>(kUndoWindow); }));
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        m_graph->controller(app::uiLanguageProvider).set(l10n::Language::en);
        // From here on, every notice the app shows goes to m_host.
        app::messengerKey().install(&m_host);
    }

    // The router goes before the graph because the screens were built with a reference to
    // *m_graph. The passwords deleted are those open saved, one per user in m_users.
    void TearDown() override {
        app::messengerKey().uninstall(&m_host);
        m_router.reset();
        for (const auto &user : m_users)
            await(m_credentials->deletePassword(stack().user(user).email));
        m_graph.reset();
    }

    static MailStack &stack() { return MailStack::shared(); }
    static QString email(const QString &user) { return stack().user(user).email; }

    // Signs the users in and shows the window, on the first one's inbox or on all inboxes.
    void open(const QStringList &users, bool unified = false) {
        // Remembered so that TearDown can delete the passwords saved below.
        m_users = users;
        for (const auto &user : users) {
            const auto account = fixtureAccount(user);
            // The password is stored before signedIn, so the account has its credential as soon as
            // it is signed in.
            await(m_credentials->savePassword(account.email, stack().password(user)));
            m_graph->controller(app::accountsProvider).signedIn(account);
        }
        // nullopt means no single account is active, which gives the unified view of all inboxes.
        // Otherwise the first user's inbox is shown.
        m_graph->controller(app::activeAccountProvider)
            .set(unified ? std::nullopt : std::optional<QString>(email(users.first())));
        m_router = std::make_unique<ui::Router>();
        // The factory runs when go("/home") is called. It gives the InboxScreen a reading pane
        // built on the same graph, which page() and reading() inspect.
        m_router->addRoute(QStringLiteral("/home"), [this](ui::Router &router) {
            ui::InboxScreen::Options options;
            options.readingPane = [this](QWidget *parent, std::function<void()> close) {
                return new ui::ReadingPane(*m_graph, std::move(close), parent);
            };
            return new ui::InboxScreen(*m_graph, router, options);
        });
        m_router->resize(1280, 800);
        m_router->go(QStringLiteral("/home"));
        m_router->show();
        // Keyboard shortcuts need an active window, and the offscreen platform does not always set
        // one.
        QApplication::setActiveWindow(m_router.get());
    }

    // Seeds conversations "<tag>-0" (newest) … for the user and waits until the list shows them.
    QStringList seed(const QString &tag, int count, const QString &user = QStringLiteral("carol")) {
        // Subjects are returned in seeding order, so index 0 is the newest. Callers rely on this
        // order to predict the list.
        QStringList subjects;
        for (int i = 0; i < count; ++i) {
            subjects.append(tag + QLatin1Char('-') + QString::number(i));
            stack().seed(user, QStringLiteral("INBOX"), lone(subjects.last(), i + 1, email(user)));
        }
        // Asks the list to reload instead of waiting for the app to notice the new mail.
        await(m_graph->controller(app::messageListProvider).refresh());
        for (const auto &subject : subjects)
            EXPECT_TRUE(QTest::qWaitFor([&] { return rowOf(subject) >= 0; }, kSlow)) << subject.toStdString();
        return subjects;
    }

    ui::InboxScreen &screen() { return *qobject_cast<ui::InboxScreen *>(m_router->currentScreen()); }
    ui::inbox::ThreadListView &list() { return *screen().listPane()->list(); }
    ui::ReadingPane &reading() { return *qobject_cast<ui::ReadingPane *>(screen().readingPane()); }

    // A linear search over the model's rows. Rows without a thread, such as a header or a gap, are
    // skipped. It returns -1 when the subject is absent, which the move cases read as "gone from
    // the list".
    int rowOf(const QString &subject) {
        const auto &rows = list().threadModel()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].thread && rows[i].thread->latest().subject == subject)
                return i;
        }
        return -1;
    }
    QPoint centreOf(const QString &subject) {
        // The lookup uses rowOf; when the subject is missing it yields an invalid index.
        const QModelIndex index = list().threadModel()->index(rowOf(subject));
        // Scrolls first, so the rect below lies inside the viewport and a click actually lands on
        // the row.
        list().scrollTo(index);
        const QRect row = list().visualRect(index);
        // On the row's text near its start: the row toolbar floats over the text's end while hovered.
        const int x =
            list().layoutDirection() == Qt::RightToLeft ? row.right() - row.width() / 3 : row.left() + row.width() / 3;
        return QPoint(x, row.center().y());
    }
    void click(const QString &subject, Qt::KeyboardModifiers modifiers = {}) {
        // The coordinates are in the viewport's space, which is where centreOf's rect lives.
        QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, centreOf(subject));
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) {
        // A closed popup leaves no active window on the offscreen platform; shortcuts need one.
        QApplication::setActiveWindow(m_router.get());
        // Focus is given to the list, so list-level keys such as Delete, V and Menu reach it.
        list().setFocus();
        QTest::keyClick(&list(), Qt::Key(key), modifiers);
    }
    // The selection as the view holds it, in list order. published() reads the same thing through
    // the graph, so a test can see whether the view has passed on its selection.
    QStringList selected() {
        QStringList subjects;
        for (const auto &thread : list().selectedThreads())
            subjects.append(thread.latest().subject);
        return subjects;
    }
    QStringList published() {
        QStringList subjects;
        for (const auto &thread : m_graph->read(app::selectedThreadsProvider))
            subjects.append(thread.latest().subject);
        return subjects;
    }
    // Which page the reading pane shows: "thread", "selection" or "placeholder".
    QString page() {
        // Takes the first QStackedWidget found under the reading pane and names its current page
        // by comparing it to the pane's own widgets.
        auto *stack = reading().findChild<QStackedWidget *>();
        QWidget *current = stack->currentWidget();
        if (current == reading().selectionPage())
            return QStringLiteral("selection");
        return current == static_cast<QWidget *>(reading().scrollArea()) ? QStringLiteral("thread")
                                                                         : QStringLiteral("placeholder");
    }
    // The folders the server holds the message in.
    QStringList folderOf(const QString &subject, const QString &user = QStringLiteral("carol")) {
        // In tab format doveadm prints a header line and then one mailbox per matching message. A
        // message in one folder gives one entry, and a message not found gives an empty list.
        const auto out = stack().doveadm({"-f", "tab", "fetch", "-u", email(user), "mailbox", "header", "message-id",
                                          QLatin1Char('<') + subject + QStringLiteral("@example.org>")});
        QStringList folders = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!folders.isEmpty())
            folders.removeFirst();  // the column header
        return folders;
    }
    // Only a visible dialog counts, so nullptr also means a dialog that is closed but not yet
    // destroyed. The move cases use nullptr to check that no dialog was left open.
    ui::inbox::MoveDialog *moveDialog() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<ui::inbox::MoveDialog *>(w); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    // The row menu is told apart from other popups by its object name "threadMenu".
    QMenu *rowMenu() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *menu = qobject_cast<QMenu *>(w);
                menu && menu->isVisible() && menu->objectName() == QStringLiteral("threadMenu"))
                return menu;
        }
        return nullptr;
    }
    // In the dialog once its folders are listed: type a filter, then Enter (or Escape).
    void pickInDialog(const QString &filter, int finalKey = Qt::Key_Return) {
        // An ASSERT here only returns from this helper. The calling lambda goes on, and later
        // checks then fail instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return moveDialog() && moveDialog()->folderList()->count() > 0; }, kSlow));
        auto *dialog = moveDialog();
        QTest::keyClicks(dialog->filterField(), filter);
        QTest::keyClick(dialog->filterField(), Qt::Key(finalKey));
    }
    // Entries are matched by object name, not by text, so the lookup works in any UI language.
    void clickMenuEntry(const QString &name) {
        ASSERT_TRUE(waitUntil([&] { return bool(rowMenu()); }));
        QMenu *menu = rowMenu();
        for (QAction *action : menu->actions()) {
            if (action->objectName() == name) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        ADD_FAILURE() << "no menu entry " << name.toStdString();
    }
    // Presses, moves and releases through the window, as the window system delivers them (the pressed widget
    // keeps the pointer, and a right press asks for the context menu).
    QPoint inWindow(QWidget *w, const QPoint &p) { return w->mapTo(m_router.get(), p); }
    void rightClick(const QString &subject) {
        QTest::mouseClick(m_router->windowHandle(), Qt::RightButton, {},
                          inWindow(list().viewport(), centreOf(subject)));
    }
    // Drags the row onto the middle of a widget: up out of the row first, as a sideways start is a swipe.
    void drag(const QString &subject, QWidget *onto) {
        // The whole sequence goes to the window, so the widget under the press keeps the pointer
        // during the moves, as it would with a real mouse.
        QWindow *window = m_router->windowHandle();
        const QPoint from = inWindow(list().viewport(), centreOf(subject));
        const QPoint to = inWindow(onto, onto->rect().center());
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        // The pointer first moves 20 px straight up, which the list reads as the start of a drag.
        QTest::mouseMove(window, from - QPoint(0, 20));
        QTest::mouseMove(window, (from + to) / 2);
        QTest::mouseMove(window, to);
        // A folder tile under the pointer shows it takes the drop.
        if (auto *tile = qobject_cast<ui::inbox::NavTile *>(onto)) {
            // This is checked while the button is still held, since the tile only shows this state
            // during a drag.
            EXPECT_TRUE(tile->isDropTarget());
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    }

    // Holds prefs.json for one test; the directory is removed when the fixture is destroyed.
    QTemporaryDir m_dir;
    std::shared_ptr<data::storage::CredentialStore> m_credentials;
    std::unique_ptr<graph::Graph> m_graph;
    std::unique_ptr<ui::Router> m_router;
    RecordingHost m_host;
    QStringList m_users;
};

// The steps run in order on one list, and each step's expected selection follows from the state
// the step before left behind.
TEST_F(SelectionAndMove, SelectionFollowsClicksAndKeys) {
    open({QStringLiteral("carol")});
    const QStringList s = seed(QStringLiteral("select"), 5);
    // The oldest is pinned: the list reads header, s4, gap, s0 … s3.
    stack().doveadm({"flags", "add", "-u", email(QStringLiteral("carol")), "\\Flagged", "header", "message-id",
                     QStringLiteral("<select-4@example.org>")});
    // The flag is set on the server behind the app's back, so a refresh is needed before the
    // pinned row can move to the top.
    await(m_graph->controller(app::messageListProvider).refresh());
    // Row 0 is the header, so s4 at row 1 means it has been pinned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(s[4]) == 1; }, kSlow));

    struct Step {
        const char *name;
        std::function<void()> input;
        QStringList selected;
        const char *page;
    };
    // The range step runs from s1 to s3. After it, Shift+Up moves the current row to s2 and drops
    // s3. Home lands on s4 at row 1 because row 0 is the header.
    const Step steps[] = {
        {"a click selects one and opens it", [&] { click(s[0]); }, {s[0]}, "thread"},
        {"ctrl+click adds a second", [&] { click(s[2], Qt::ControlModifier); }, {s[0], s[2]}, "selection"},
        {"ctrl+click on a selected row takes it out", [&] { click(s[0], Qt::ControlModifier); }, {s[2]}, "thread"},
        {"a plain click starts again", [&] { click(s[1]); }, {s[1]}, "thread"},
        {"shift+click selects the range", [&] { click(s[3], Qt::ShiftModifier); }, {s[1], s[2], s[3]}, "selection"},
        {"shift+up gives one back", [&] { key(Qt::Key_Up, Qt::ShiftModifier); }, {s[1], s[2]}, "selection"},
        {"ctrl+a selects every conversation but no header",
         [&] { key(Qt::Key_A, Qt::ControlModifier); },
         {s[4], s[0], s[1], s[2], s[3]},
         "selection"},
        {"a plain arrow narrows to one", [&] { key(Qt::Key_Down); }, {s[3]}, "thread"},
        {"home passes over the header", [&] { key(Qt::Key_Home); }, {s[4]}, "thread"},
        {"shift+down crosses the gap", [&] { key(Qt::Key_Down, Qt::ShiftModifier); }, {s[4], s[0]}, "selection"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.input();
        // The view is checked at once. The graph and the reading pane may update later, so they
        // are polled for up to 5 s.
        EXPECT_EQ(selected(), step.selected);
        WAIT_EQ(published(), step.selected, std::chrono::seconds(5));
        WAIT_EQ(page(), QString::fromLatin1(step.page), std::chrono::seconds(5));
        // Several selected rows show the count page. A single selected row is published as the
        // selected thread.
        if (step.selected.size() > 1) {
            EXPECT_EQ(reading().selectionPage()->findChild<QLabel *>(QStringLiteral("selectionCount"))->text(),
                      QStringLiteral("%1 conversations selected").arg(step.selected.size()));
        } else {
            EXPECT_EQ(m_graph->read(app::selectedThreadProvider)->latest().subject, step.selected.first());
        }
    }
}

TEST_F(SelectionAndMove, ActionsOnSeveralTakeOneUndoAndReachTheServerAfterIt) {
    open({QStringLiteral("carol")});
    // The tile only exists once the folders have been listed from the server, which can take up to
    // kSlow.
    ui::inbox::FolderPane *folders = screen().folderPane();
    ASSERT_TRUE(waitUntil([&] { return bool(folders->tile(QStringLiteral("folder:Projects"))); },
                          std::chrono::milliseconds(kSlow)));

    struct Case {
        const char *name;
        int count;
        std::function<void(const QStringList &)> act;
        bool undo;
        // An empty notice is how the loop below tells "nothing happens" cases from acting ones.
        const char *notice;  // empty: nothing is done, no notice
        const char *folder;  // where the messages are afterwards
    };
    // Ctrl+click: earlier conversations of the shared mailbox sit between these in the list.
    const auto selectAll = [&](const QStringList &s) {
        click(s.first());
        for (qsizetype i = 1; i < s.size(); ++i)
            click(s[i], Qt::ControlModifier);
    };
    const Case cases[] = {
        {"ctrl+e archives two, undone", 2,
         [&](const QStringList &s) {
             selectAll(s);
             key(Qt::Key_E, Qt::ControlModifier);
         },
         true, "2 conversations archived.", "INBOX"},
        {"the delete key deletes three", 3,
         [&](const QStringList &s) {
             selectAll(s);
             key(Qt::Key_Delete);
         },
         false, "3 conversations deleted.", "Trash"},
        {"the selection's toolbar archives two", 2,
         [&](const QStringList &s) {
             selectAll(s);
             // The archive button is on the selection page, which only appears once the reading
             // pane has taken in the multiple selection.
             ASSERT_TRUE(waitUntil([&] { return bool(reading().selectionPage()->isVisible()); }));
             QTest::mouseClick(reading().selectionButton(MailAction::archive), Qt::LeftButton);
         },
         false, "2 conversations archived.", "Archive"},
        {"v and the dialog move two", 2,
         [&](const QStringList &s) {
             selectAll(s);
             key(Qt::Key_V);
             pickInDialog(QStringLiteral("proj"));
         },
         false, "2 conversations moved to Projects.", "Projects"},
        {"escape in the dialog moves nothing", 2,
         [&](const QStringList &s) {
             selectAll(s);
             key(Qt::Key_V);
             pickInDialog(QStringLiteral("proj"), Qt::Key_Escape);
         },
         false, "", "INBOX"},
        {"a filter that matches nothing picks nothing", 1,
         [&](const QStringList &s) {
             // A plain click selects just this one conversation before V opens the dialog.
             click(s.first());
             key(Qt::Key_V);
             pickInDialog(QStringLiteral("zzz"));
             auto *dialog = moveDialog();
             ASSERT_TRUE(dialog);
             // "zzz" matches no folder name, so the dialog shows its no-match label and Enter
             // picks nothing.
             EXPECT_TRUE(dialog->findChild<QLabel *>(QStringLiteral("moveNoMatch"))->isVisible());
             QTest::keyClick(dialog->filterField(), Qt::Key_Escape);
         },
         false, "", "INBOX"},
        {"the row menu moves one", 1,
         [&](const QStringList &s) {
             // The right-clicked row is not selected, so the menu acts on that row alone.
             rightClick(s.first());
             clickMenuEntry(QStringLiteral("moveTo"));
             pickInDialog(QStringLiteral("Proj"));
         },
         false, "Conversation moved to Projects.", "Projects"},
        {"two dragged onto a folder tile, undone", 2,
         [&](const QStringList &s) {
             selectAll(s);
             drag(s.first(), folders->tile(QStringLiteral("folder:Projects")));
         },
         true, "2 conversations moved to Projects.", "INBOX"},
        {"two dragged onto a folder tile", 2,
         [&](const QStringList &s) {
             selectAll(s);
             drag(s.last(), folders->tile(QStringLiteral("folder:Trash")));
         },
         false, "2 conversations moved to Trash.", "Trash"},
        {"an unselected row dragged alone", 1,
         [&](const QStringList &s) { drag(s.first(), folders->tile(QStringLiteral("folder:Archive"))); }, false,
         "Conversation moved to Archive.", "Archive"},
        {"a row swiped out of the list onto a folder is dragged there", 1,
         [&](const QStringList &s) {
             // The drag starts sideways by 30 px, then leaves the list level with the press, then
             // drops onto the tile. It must still end as a move to Archive.
             QWindow *window = m_router->windowHandle();
             const QPoint from = inWindow(list().viewport(), centreOf(s.first()));
             auto *tile = folders->tile(QStringLiteral("folder:Archive"));
             const QPoint to = inWindow(tile, tile->rect().center());
             QTest::mousePress(window, Qt::LeftButton, {}, from);
             QTest::mouseMove(window, from - QPoint(30, 0));
             QTest::mouseMove(window, QPoint(to.x(), from.y()));
             QTest::mouseMove(window, to);
             QTest::mouseRelease(window, Qt::LeftButton, {}, to);
         },
         false, "Conversation moved to Archive.", "Archive"},
        {"escape during a drag gives it up", 1,
         [&](const QStringList &s) {
             QWindow *window = m_router->windowHandle();
             const QPoint from = inWindow(list().viewport(), centreOf(s.first()));
             auto *tile = folders->tile(QStringLiteral("folder:Archive"));
             const QPoint to = inWindow(tile, tile->rect().center());
             // Escape is sent while the button is still held, so the release that follows drops
             // nothing.
             QTest::mousePress(window, Qt::LeftButton, {}, from);
             QTest::mouseMove(window, from - QPoint(0, 20));
             QTest::mouseMove(window, to);
             EXPECT_TRUE(tile->isDropTarget());
             QTest::keyClick(&list(), Qt::Key_Escape);
             EXPECT_FALSE(tile->isDropTarget());
             QTest::mouseRelease(window, Qt::LeftButton, {}, to);
         },
         false, "", "INBOX"},
        {"a drag let go over the list moves nothing", 1,
         [&](const QStringList &s) { drag(s.first(), screen().listPane()->searchField()); }, false, "", "INBOX"},
    };
    // Gives each case its own tag (act0, act1, …), so messages left behind by earlier cases never
    // share a subject or Message-ID with new ones.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList s = seed(QStringLiteral("act%1").arg(n++), c.count);
        // Notices from seeding and from the previous case are dropped, so the count below covers
        // only this case's action.
        m_host.notices.clear();
        c.act(s);
        const bool acts = QByteArray(c.notice).size() > 0;
        if (acts) {
            // Gone from the list at once, one notice for all of them.
            for (const auto &subject : s)
                WAIT_EQ(rowOf(subject), -1, std::chrono::seconds(5));
            // A whole batch produces one notice, not one per conversation.
            ASSERT_EQ(m_host.notices.size(), 1);
            EXPECT_EQ(m_host.notices.first().text, QString::fromUtf8(c.notice));
            ASSERT_TRUE(m_host.notices.first().action);
            if (c.undo) {
                // Pressing the notice's action is the undo. It must bring every row back before
                // the server is checked.
                m_host.notices.first().action->onPressed();
                for (const auto &subject : s)
                    ASSERT_TRUE(waitUntil([&] { return bool(rowOf(subject) >= 0); }));
            }
        } else {
            EXPECT_TRUE(m_host.notices.isEmpty());
            for (const auto &subject : s)
                EXPECT_GE(rowOf(subject), 0);
        }
        // First the pending actions drain. Then one more undo window passes, so an action that was
        // undone or never started has had time to reach the server if it wrongly did.
        WAIT_EQ(m_graph->read(app::pendingActionsProvider), 0, std::chrono::milliseconds(kSlow));
        QTest::qWait(int(kUndoWindow.count()));
        for (const auto &subject : s)
            WAIT_EQ(folderOf(subject), QStringList{QString::fromLatin1(c.folder)}, std::chrono::milliseconds(kSlow));
        // After each case, no tile is still highlighted and no dialog is left open to affect the
        // next case.
        EXPECT_FALSE(folders->tile(QStringLiteral("folder:Projects"))->isDropTarget());
        EXPECT_EQ(moveDialog(), nullptr);
    }
}

TEST_F(SelectionAndMove, TheRowMenuActsOnTheRowOrTheSelection) {
    open({QStringLiteral("carol")});
    const QStringList s = seed(QStringLiteral("menu"), 3);
    // The entries are compared as ordered lists of object names with separators left out. A single
    // row also gets reply, reply-all and forward; several rows do not.
    const QStringList single{"reply", "replyAll", "forward", "archive", "delete", "moveTo", "toggleRead", "togglePin"};
    const QStringList several{"archive", "delete", "moveTo", "toggleRead", "togglePin"};

    struct Case {
        const char *name;
        std::function<void()> open;
        QStringList entries;
        QStringList selectedAfter;
    };
    // In the first case the right-clicked row gets the single-row menu, while the selection stays
    // on s0.
    const Case cases[] = {
        {"right-click on a row outside the selection: that row, the selection stays",
         [&] {
             click(s[0]);
             rightClick(s[1]);
         },
         single,
         {s[0]}},
        {"the menu key on a selection of two",
         [&] {
             click(s[0]);
             click(s[1], Qt::ControlModifier);
             key(Qt::Key_Menu);
         },
         several,
         {s[0], s[1]}},
        {"shift+f10 on a selection of two",
         [&] {
             click(s[1]);
             click(s[2], Qt::ControlModifier);
             key(Qt::Key_F10, Qt::ShiftModifier);
         },
         several,
         {s[1], s[2]}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(waitUntil([&] { return bool(rowMenu()); }));
        QStringList entries;
        // Separators have no object name, so they are skipped.
        for (QAction *action : rowMenu()->actions()) {
            if (!action->isSeparator())
                entries.append(action->objectName());
        }
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(selected(), c.selectedAfter);
        // The menu is closed, and the test waits until it is gone, so the next case's rowMenu
        // finds the new menu.
        rowMenu()->close();
        ASSERT_TRUE(waitUntil([&] { return bool(!rowMenu()); }));
    }

    // s0 was read when opened; with s2 (never opened) unread in the selection the menu marks both read.
    click(s[0]);
    // Waits until the model shows s0 as read, so the selection below really mixes a read and an
    // unread conversation.
    ASSERT_TRUE(waitUntil([&] { return bool(!list().threadModel()->row(rowOf(s[0])).thread->hasUnread()); },
                          std::chrono::milliseconds(kSlow)));
    click(s[2], Qt::ControlModifier);
    key(Qt::Key_Menu);
    ASSERT_TRUE(waitUntil([&] { return bool(rowMenu()); }));
    // A selection with an unread conversation offers "Mark as read", not the opposite.
    const auto read = std::find_if(rowMenu()->actions().cbegin(), rowMenu()->actions().cend(),
                                   [](QAction *a) { return a->objectName() == QStringLiteral("toggleRead"); });
    ASSERT_NE(read, rowMenu()->actions().cend());
    EXPECT_EQ((*read)->text(), QStringLiteral("Mark as read"));
    clickMenuEntry(QStringLiteral("toggleRead"));
    // Reads the flags from the server itself, so this checks that the menu action reached the
    // server, not only the list.
    const auto seen = [&](const QString &subject) {
        return stack()
            .doveadm({"-f", "tab", "fetch", "-u", email(QStringLiteral("carol")), "flags", "header", "message-id",
                      QLatin1Char('<') + subject + QStringLiteral("@example.org>")})
            .contains("\\Seen");
    };
    ASSERT_TRUE(waitUntil([&] { return bool(seen(s[0]) && seen(s[2])); }, std::chrono::milliseconds(kSlow)));
}

TEST_F(SelectionAndMove, AMoveAcrossAccountsIsRefusedWithANotice) {
    // Two accounts in the unified view, so one selection can hold mail from both.
    open({QStringLiteral("carol"), QStringLiteral("bob")}, true);
    const QString carolMail = seed(QStringLiteral("across-c"), 1).first();
    const QString bobMail = seed(QStringLiteral("across-b"), 1, QStringLiteral("bob")).first();
    click(carolMail);
    click(bobMail, Qt::ControlModifier);
    ASSERT_EQ(selected().size(), 2);
    key(Qt::Key_V);
    // Checked right after the key with no wait, so the refusal notice is shown while V is handled.
    ASSERT_EQ(m_host.notices.size(), 1);
    EXPECT_EQ(m_host.notices.first().text,
              QStringLiteral("These conversations are in different accounts. Move them one account at a time."));
    EXPECT_EQ(moveDialog(), nullptr);
    // Nothing was moved, so both rows are still listed.
    EXPECT_GE(rowOf(carolMail), 0);
    EXPECT_GE(rowOf(bobMail), 0);
}

}  // namespace
}  // namespace qm::test
