// Several conversations selected, the row menu and the "Move to…" dialog drawn on a real X server (Xvfb) in
// English and Arabic, light and dark. The pictures stay in screenshots/ beside the program; the checks are that
// each shows something and that the menu and the dialog open where they belong.

#include "inbox_fixture.h"

#include "support/screenshots.h"
#include "ui/inbox/message_list_pane.h"
#include "ui/inbox/move_dialog.h"
#include "ui/inbox/thread_list_view.h"
#include "ui/reading/reading_pane.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>

namespace qm::test {
namespace {

// QtTest's QTRY_ macros report nothing to gtest (a failure returns silently): wait, then compare.
#define WAIT_EQ(actual, expected, limit)                          \
    do {                                                          \
        waitUntil([&] { return (actual) == (expected); }, limit); \
        EXPECT_EQ(actual, expected);                              \
    } while (false)

using core::theme::Brightness;
using l10n::Language;

// Seven messages with a mix of English and Arabic senders and subjects. They make up the list that
// every look draws.
QList<Msg> someMail() {
    const QString ann = QStringLiteral("ann@example.org");
    return {
        {1, "Lena Fischer <lena@example.org>", "Quarterly planning: agenda and notes", 12, false, true, ann},
        {2, "Omar Haddad <omar@example.org>", "Re: Quarterly planning: agenda and notes", 8, false, false, ann, 1},
        {3, "سلمى العتيبي <salma@example.org>", "موعد الاجتماع يوم الأحد", 35, false, false, ann},
        {4, "GitForge <noreply@gitforge.example>", "[quillmar] 3 new pull requests", 90, true, false, ann},
        {5, "Weekly Digest <digest@news.example>", "This week in design: colour and type", 300, true, false, ann},
        {6, "Priya Nair <priya@example.org>", "Photos from the trip", 1500, true, false, ann, std::nullopt, true},
        {7, "<billing@power.example>", "فاتورة الكهرباء لشهر مايو", 3000, false, false, ann},
    };
}

// Uses InboxFixture as it is. The mail is served from the lists set up in the test, not from a
// server.
class SelectionScreenshots : public InboxFixture {};

// Each of the four looks is applied and a new window is shown, then three pictures are taken in
// turn: the selection, the row menu and the dialog.
TEST_F(SelectionScreenshots, SelectionMenuAndMoveDialogInBothLanguagesAndLooks) {
    struct Look {
        const char *name;
        Language language;
        Brightness brightness;
    };
    const Look looks[] = {{"en-light", Language::en, Brightness::light},
                          {"en-dark", Language::en, Brightness::dark},
                          {"ar-light", Language::ar, Brightness::light},
                          {"ar-dark", Language::ar, Brightness::dark}};
    signIn({QStringLiteral("ann@example.org")});
    m_graph->controller(app::activeAccountProvider).set(QStringLiteral("ann@example.org"));
    (*m_folders)[QStringLiteral("ann@example.org")] = QList<domain::MailFolder>{
        standardFolders() << folder(QStringLiteral("Projects"), domain::FolderRole::other)
                          << folder(QStringLiteral("Projects/2026"), domain::FolderRole::other)};
    useList(listOf(someMail()));
    ui::InboxScreen::Options options;
    options.readingPane = [this](QWidget *parent, std::function<void()> close) {
        return new ui::ReadingPane(*m_graph, std::move(close), parent);
    };

    for (const auto &look : looks) {
        SCOPED_TRACE(look.name);
        const QString name = QString::fromLatin1(look.name);
        applyLook(*m_graph, look.language, look.brightness);
        // A new screen is shown for each look, so the language and brightness just applied are
        // used when it is built.
        auto &s = show(1280, 800, options);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_router.get()));
        auto *list = s.listPane()->list();
        const auto centre = [&](int row) { return list->visualRect(list->threadModel()->index(row)).center(); };
        // Three conversations picked with the mouse.
        const int first = list->threadModel()->rowOf(list->threadModel()->rows().at(3).id);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(first));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(first + 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(first + 3));
        // Waits until the graph holds all three selected conversations, so the selection page is
        // what gets drawn.
        WAIT_EQ(m_graph->read(app::selectedThreadsProvider).size(), 3, std::chrono::seconds(5));
        // The 50 ms pause gives the window time to repaint before it is grabbed.
        QTest::qWait(50);
        const QImage selection = m_router->grab().toImage();
        EXPECT_TRUE(selection.save(shotPath(QStringLiteral("multi-select-") + name)));
        expectNotBlank(selection);

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Menu);
        QMenu *menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return bool((menu = list->findChild<QMenu *>(QStringLiteral("threadMenu"))) && menu->isVisible());
        }));
        QTest::qWait(50);
        // The popup menu is a window of its own, which grabbing the router would leave out. So the
        // whole screen is grabbed and cropped to the main window.
        const QImage menuShot = QGuiApplication::primaryScreen()->grabWindow(0).copy(m_router->geometry()).toImage();
        EXPECT_TRUE(menuShot.save(shotPath(QStringLiteral("row-menu-") + name)));
        expectNotBlank(menuShot);
        // The menu's top-left corner must fall inside the list's viewport, so the menu opens over
        // the list.
        EXPECT_TRUE(list->viewport()->rect().contains(list->viewport()->mapFromGlobal(menu->pos())));
        menu->close();

        // Shortcuts go to the active window, which the closed popup may not have handed back yet.
        QApplication::setActiveWindow(m_router.get());
        list->setFocus();
        QTest::keyClick(list, Qt::Key_V);
        ui::inbox::MoveDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The dialog is found as a child of the screen, and only once its folder list has
            // entries.
            return bool((dialog = s.findChild<ui::inbox::MoveDialog *>()) && dialog->folderList()->count() > 0);
        }));
        QTest::keyClicks(dialog->filterField(), QStringLiteral("pro"));
        QTest::qWait(50);
        const QImage dialogShot = QGuiApplication::primaryScreen()->grabWindow(0).copy(m_router->geometry()).toImage();
        EXPECT_TRUE(dialogShot.save(shotPath(QStringLiteral("move-dialog-") + name)));
        expectNotBlank(dialogShot);
        // The dialog must lie wholly inside the main window.
        EXPECT_TRUE(m_router->geometry().contains(dialog->geometry()));
        QTest::keyClick(dialog->filterField(), Qt::Key_Escape);
        // The dialog must be gone, not only hidden, before the next look shows a new screen.
        ASSERT_TRUE(waitUntil([&] { return bool(!s.findChild<ui::inbox::MoveDialog *>()); }));
    }
}

}  // namespace
}  // namespace qm::test

int main(int argc, char **argv) {
    // All command-line arguments are passed on to runOnXvfb, whose result is the program's exit
    // code.
    return qm::test::runOnXvfb(argc, argv);
}
