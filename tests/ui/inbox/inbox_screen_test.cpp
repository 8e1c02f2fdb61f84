// The mail window's layouts on the offscreen platform: the width rules, the resizers, the switch at 840 pixels,
// mirroring in Arabic, the keyboard shortcuts and the mail opener's requests.

#include "inbox_fixture.h"

#include "app/opener/mail_opener.h"
#include "core/theme/inbox_tokens.h"
#include "ui/inbox/folder_pane.h"
#include "ui/inbox/inbox_layout.h"
#include "ui/inbox/message_list_pane.h"
#include "ui/inbox/pane_resizer.h"
#include "ui/inbox/thread_list_view.h"

#include <QApplication>
#include <QLineEdit>

namespace qm::test {
namespace {

using ui::InboxScreen;
using ui::inbox::PaneResizer;

QRect inScreen(QWidget *w, QWidget *screen) {
    return QRect(w->mapTo(screen, QPoint(0, 0)), w->size());
}

void storeWidths(graph::Graph &graph, double folders, double list) {
    graph.read(ui::inbox::layoutRepositoryProvider)->save({folders, list});
}

domain::PaneWidths storedWidths(graph::Graph &graph) {
    return graph.read(ui::inbox::layoutRepositoryProvider)->read();
}

// Drags the handle by `dx` pixels with the mouse, in steps, then lets go.
void drag(PaneResizer *handle, int dx) {
    const QPoint start(handle->width() / 2, handle->height() / 2);
    // The pointer moves on the screen; the handle moves under it as the panes resize.
    const QPoint globalStart = handle->mapToGlobal(start);
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        const QPoint global = globalStart + QPoint(dx * i / steps, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(handle->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(globalStart + QPoint(dx, 0)));
}

class InboxScreenTest : public InboxFixture {
protected:
    void SetUp() override {
        InboxFixture::SetUp();
        signIn({QStringLiteral("ann@example.org")});
        useList(listOf({{1, QStringLiteral("Bo <bo@example.org>"), QStringLiteral("Plans"), 5, false},
                        {2, QStringLiteral("Cy <cy@example.org>"), QStringLiteral("Lunch"), 60}}));
    }

    // Folder pane, list pane and reading pane as laid out now.
    struct Panes {
        QRect folders, list, reading;
    };
    Panes panes() {
        auto &s = screen();
        return {inScreen(s.folderPane(), &s), inScreen(s.listPane(), &s), inScreen(s.readingPane(), &s)};
    }
};

TEST_F(InboxScreenTest, WidthRulesOfTheWideLayout) {
    struct Case {
        const char *name;
        int width;
        std::optional<domain::PaneWidths> stored;
        int folders, list, reading;
    };
    const Case cases[] = {
        // 840 - 260 - 376 = 204 is raised to the list's minimum.
        {"narrowest wide window, defaults", 840, std::nullopt, 260, 300, 264},
        // M = 1400 - 200 - 376 = 824: the reading pane keeps exactly its reserve.
        {"stored widths out of bounds", 1400, domain::PaneWidths{150, 900}, 200, 824, 360},
        {"stored widths within bounds", 1200, domain::PaneWidths{300, 450}, 300, 450, 434},
        {"folder pane above its maximum", 1200, domain::PaneWidths{500, 320}, 380, 320, 484},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            storeWidths(*m_graph, c.stored->foldersWidth, c.stored->listWidth);
        auto &s = show(c.width);
        ASSERT_FALSE(s.isNarrow());
        const Panes p = panes();
        EXPECT_EQ(p.folders.width(), c.folders);
        EXPECT_EQ(p.list.width(), c.list);
        EXPECT_EQ(p.reading.width(), c.reading);
        // A smaller window narrows the list without changing what is stored.
        EXPECT_EQ(storedWidths(*m_graph), c.stored.value_or(domain::PaneWidths{}));
    }
}

TEST_F(InboxScreenTest, LayoutSwitchesAt840PixelsOnEveryResize) {
    auto &s = show(839);
    EXPECT_TRUE(s.isNarrow());
    ASSERT_NE(s.listPane()->menuButton(), nullptr);
    EXPECT_NE(s.newEmailButton(), nullptr);
    EXPECT_EQ(s.folderPane()->composeButton(), nullptr);
    // A search being typed and the panes themselves live through every crossing.
    auto *list = s.listPane();
    auto *folders = s.folderPane();
    s.listPane()->searchField()->setFocus();
    QTest::keyClicks(s.listPane()->searchField(), QStringLiteral("lun"));

    m_router->resize(840, 700);
    QTest::qWait(10);
    EXPECT_FALSE(s.isNarrow());
    EXPECT_EQ(s.listPane()->menuButton(), nullptr);
    EXPECT_EQ(s.newEmailButton(), nullptr);
    EXPECT_NE(s.folderPane()->composeButton(), nullptr);
    EXPECT_EQ(panes().folders.width(), 260);
    EXPECT_EQ(s.listPane(), list);
    EXPECT_EQ(s.folderPane(), folders);
    EXPECT_EQ(s.listPane()->searchField()->text(), QStringLiteral("lun"));
    EXPECT_TRUE(s.listPane()->searchField()->hasFocus());

    m_router->resize(600, 700);
    QTest::qWait(10);
    EXPECT_TRUE(s.isNarrow());
    EXPECT_EQ(s.listPane(), list);
    EXPECT_EQ(s.listPane()->searchField()->text(), QStringLiteral("lun"));
    EXPECT_TRUE(s.listPane()->searchField()->hasFocus());
    EXPECT_TRUE(s.listPane()->isVisible());
    EXPECT_FALSE(s.folderPane()->isVisible());  // in the closed drawer
}

TEST_F(InboxScreenTest, ResizersClampStoreAndReset) {
    auto &s = show(1400);
    drag(s.foldersResizer(), 600);
    EXPECT_EQ(panes().folders.width(), 380);
    EXPECT_EQ(storedWidths(*m_graph).foldersWidth, 380);

    // The list may grow until the reading pane keeps its reserve: 1400 - 380 - 376 = 644.
    drag(s.listResizer(), 900);
    EXPECT_EQ(panes().list.width(), 644);
    EXPECT_EQ(storedWidths(*m_graph), (domain::PaneWidths{380, 644}));

    QTest::mouseDClick(s.listResizer(), Qt::LeftButton);
    EXPECT_EQ(panes().folders.width(), 260);
    EXPECT_EQ(panes().list.width(), 420);
    EXPECT_EQ(storedWidths(*m_graph), domain::PaneWidths{});
}

TEST_F(InboxScreenTest, ArabicMirrorsThePanesAndTheDragDirection) {
    m_graph->controller(app::uiLanguageProvider).set(l10n::Language::ar);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    auto &s = show(1200);
    Panes p = panes();
    EXPECT_EQ(p.folders.right(), s.width() - 1);
    EXPECT_GT(p.folders.left(), p.list.right());
    EXPECT_GT(p.list.left(), p.reading.right());

    // Towards the left is towards the end side: the folder pane grows.
    drag(s.foldersResizer(), -40);
    EXPECT_EQ(panes().folders.width(), 300);
    drag(s.foldersResizer(), 60);
    EXPECT_EQ(panes().folders.width(), 240);
}

TEST_F(InboxScreenTest, ShortcutsActOnTheSelectedConversationOnly) {
    for (const int width : {1200, 700}) {
        SCOPED_TRACE(width);
        SetUp();
        auto &s = show(width);
        auto *list = s.listPane()->list();
        const int rows = list->threadModel()->rowCount();
        ASSERT_EQ(rows, 2);

        // Nothing selected: Delete does nothing.
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(list->threadModel()->rowCount(), 2);

        // Selecting by keyboard, then Ctrl+E archives it at once, before any server answers.
        QTest::keyClick(list, Qt::Key_Down);
        const auto selected = m_graph->read(app::selectedThreadProvider);
        ASSERT_TRUE(selected.has_value());
        QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(list->threadModel()->rowCount(), 1);
        EXPECT_EQ(list->threadModel()->rowOf(selected->key()), -1);
        EXPECT_FALSE(m_graph->read(app::selectedThreadKeyProvider).has_value());

        // A click opens the other one (narrow: on the reading page), where Delete acts on it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        ASSERT_TRUE(m_graph->read(app::selectedThreadProvider).has_value());
        EXPECT_EQ(s.isReadingPageOpen(), width < 840);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        EXPECT_EQ(list->threadModel()->rowCount(), 0);
        TearDown();
    }
}

// The mail opener as the screen sees it: a key to show appears (the opener selected its conversation).
class PublishingOpener : public app::MailOpener {
public:
    void publish(const QString &key) { setState(key); }
};

TEST_F(InboxScreenTest, OpenerRequestsOpenTheReadingPageInNarrowOnly) {
    struct Case {
        const char *name;
        int width;
        bool requestBeforeScreen;
        bool readingPage;
    };
    const Case cases[] = {
        {"wide: the selection shows in the reading pane", 1200, false, false},
        {"narrow", 700, false, true},
        {"narrow, request made before the screen existed", 700, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        graph::GraphOptions options;
        options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(m_store));
        options.overrides.push_back(
            app::mailOpenerProvider.overrideWith([] { return std::make_shared<PublishingOpener>(); }));
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        auto &opener = static_cast<PublishingOpener &>(m_graph->controller(app::mailOpenerProvider));
        const QString key = summaryOf({1, {}, {}}).key();
        if (c.requestBeforeScreen)
            opener.publish(key);
        auto &s = show(c.width);
        if (!c.requestBeforeScreen)
            opener.publish(key);
        QTest::qWait(20);
        EXPECT_EQ(s.isReadingPageOpen(), c.readingPage);
        // The request was taken.
        EXPECT_FALSE(m_graph->read(app::mailOpenerProvider).has_value());
    }
}

TEST_F(InboxScreenTest, NarrowLayoutOpensConversationsOnAPageAndFoldersInADrawer) {
    auto &s = show(700);
    auto *list = s.listPane()->list();
    const QRect first = list->visualRect(list->threadModel()->index(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_TRUE(s.isReadingPageOpen());
    EXPECT_TRUE(m_graph->read(app::selectedThreadKeyProvider).has_value());
    QTest::mouseClick(s.findChild<QToolButton *>(QStringLiteral("backButton")), Qt::LeftButton);
    EXPECT_FALSE(s.isReadingPageOpen());
    // Enter opens the current conversation again; Escape goes back.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(s.isReadingPageOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(s.isReadingPageOpen());

    QTest::mouseClick(s.listPane()->menuButton(), Qt::LeftButton);
    EXPECT_TRUE(s.isDrawerOpen());
    // Picking a folder shows it and closes the drawer.
    auto *archive = s.folderPane()->tile(QStringLiteral("folder:Archive"));
    ASSERT_NE(archive, nullptr);
    archive->click();
    EXPECT_FALSE(s.isDrawerOpen());
    EXPECT_EQ(m_graph->read(app::currentFolderProvider)->path, QStringLiteral("Archive"));
}

}  // namespace
}  // namespace qm::test
