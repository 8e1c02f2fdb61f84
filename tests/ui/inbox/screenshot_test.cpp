// The mail window drawn on a real X server (Xvfb), wide and narrow, in English with the light look and in Arabic
// with the dark look, over mail like the demo's. The pictures stay in the build folder (screenshots/); the
// checks are that each shows something and that the Arabic window is the English one mirrored.

#include "inbox_fixture.h"

#include "support/screenshots.h"
#include "ui/inbox/folder_pane.h"
#include "ui/inbox/message_list_pane.h"
#include "ui/inbox/shortcuts_help.h"
#include "ui/inbox/thread_list_view.h"

#include <QLineEdit>
#include <QTableWidget>

namespace qm::test {
namespace {

using l10n::Language;

QList<Msg> demoMail() {
    const QString ann = QStringLiteral("ann@example.org");
    const QString work = QStringLiteral("ann.work@example.com");
    return {
        {1, "Lena Fischer <lena@example.org>", "Quarterly planning: agenda and notes", 12, false, true, ann},
        {2, "Omar Haddad <omar@example.org>", "Re: Quarterly planning: agenda and notes", 8, false, false, ann, 1},
        {3, "سلمى العتيبي <salma@example.org>", "موعد الاجتماع يوم الأحد", 35, false, false, work},
        {4, "GitForge <noreply@gitforge.example>", "[quillmar] 3 new pull requests", 90, true, false, work},
        {5, "Weekly Digest <digest@news.example>", "This week in design: colour and type", 300, true, false, ann},
        {6, "Priya Nair <priya@example.org>", "Photos from the trip", 1500, true, false, ann, std::nullopt, true},
        {7, "<billing@power.example>", "فاتورة الكهرباء لشهر مايو", 3000, false, false, work},
        {8, "Tom Berg <tom@example.org>", "", 9000, true, false, ann},
        {9, "Mia Chen <mia@example.org>", "Lunch on Friday?", 20000, true, false, work},
        {10, "Noah Weber <noah@example.org>", "Invoice 2026-041", 40000, true, false, ann, std::nullopt, true},
    };
}

// Where the main parts of the window sit, by name.
using Layout = QHash<QString, QRect>;

class InboxScreenshots : public InboxFixture {
protected:
    Layout layoutOf(ui::InboxScreen &s) {
        Layout layout;
        const auto place = [&](const char *name, QWidget *w) {
            if (w && w->isVisible())
                layout.insert(QString::fromLatin1(name), QRect(w->mapTo(&s, QPoint(0, 0)), w->size()));
        };
        place("folders", s.folderPane());
        place("list", s.listPane());
        place("reading", s.readingPane());
        place("search", s.listPane()->searchField());
        place("refresh", s.listPane()->refreshButton());
        place("menu", s.listPane()->menuButton());
        place("newEmail", s.newEmailButton());
        return layout;
    }
};

TEST_F(InboxScreenshots, WideAndNarrowInEnglishLightAndArabicDark) {
    struct Size {
        const char *name;
        int width;
    };
    const Size sizes[] = {{"wide", 1280}, {"narrow", 720}};
    signIn({QStringLiteral("ann@example.org"), QStringLiteral("ann.work@example.com")});
    // All inboxes, as after start with two accounts: each row names its account.
    m_graph->controller(app::activeAccountProvider).set(std::nullopt);
    useList(listOf(demoMail(), true));

    QHash<QString, Layout> layouts;
    for (const auto &size : sizes) {
        for (const auto &look : kLooks) {
            const QString name = QString::fromLatin1(size.name) + QLatin1Char('-') + QString::fromLatin1(look.name);
            SCOPED_TRACE(name.toStdString());
            applyLook(*m_graph, look.language, look.brightness);
            auto &s = show(size.width, 800);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(m_router.get()));
            // Select the second conversation, as a user reading it would.
            auto *list = s.listPane()->list();
            const int row = list->threadModel()->rowCount() > 4 ? 4 : 0;
            m_graph->controller(app::selectedThreadKeyProvider).select(list->threadModel()->row(row).thread);
            QTest::qWait(50);
            const QImage shot = m_router->grab().toImage();
            EXPECT_TRUE(shot.save(shotPath(QStringLiteral("inbox-") + name)));
            expectNotBlank(shot);
            layouts.insert(name, layoutOf(s));
            EXPECT_EQ(s.isNarrow(), size.width < 840);
        }
        // The Arabic window mirrors the English one.
        const Layout en = layouts.value(QString::fromLatin1(size.name) + QStringLiteral("-en-light"));
        const Layout ar = layouts.value(QString::fromLatin1(size.name) + QStringLiteral("-ar-dark"));
        ASSERT_FALSE(en.isEmpty());
        for (auto it = en.cbegin(); it != en.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            ASSERT_TRUE(ar.contains(it.key()));
            // The same gap to the mirrored edge (a labelled button's width follows its text).
            const QRect a = ar.value(it.key());
            EXPECT_NEAR(a.x(), size.width - it.value().x() - it.value().width(), 1);
            if (it.key() != QStringLiteral("newEmail")) {
                EXPECT_EQ(a.width(), it.value().width());
            }
        }
    }
}

TEST_F(InboxScreenshots, ShortcutsHelpInEnglishLightAndArabicDark) {
    signIn({QStringLiteral("ann@example.org")});
    useList(listOf(demoMail()));
    for (const auto &look : kLooks) {
        SCOPED_TRACE(look.name);
        applyLook(*m_graph, look.language, look.brightness);
        auto &s = show(1280, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_router.get()));
        // What `?` and F1 do (the keys themselves are tested on the offscreen platform).
        s.trigger(ui::inbox::ShortcutAction::help);
        ui::inbox::ShortcutsHelp *help = nullptr;
        ASSERT_TRUE(waitUntil([&help] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if ((help = qobject_cast<ui::inbox::ShortcutsHelp *>(w)) && help->isVisible())
                    return true;
            }
            return false;
        }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
        const QImage shot = help->grab().toImage();
        EXPECT_TRUE(shot.save(shotPath(QStringLiteral("shortcuts-help-") + QString::fromLatin1(look.name))));
        expectNotBlank(shot);
        // The action names stand on the reading side: left in English, right in Arabic.
        auto *table = help->table();
        const int actionX = table->visualItemRect(table->item(0, 0)).center().x();
        const int keysX = table->visualItemRect(table->item(0, 1)).center().x();
        EXPECT_EQ(actionX > keysX, look.language == Language::ar);
        help->close();
    }
}

}  // namespace
}  // namespace qm::test

int main(int argc, char **argv) {
    return qm::test::runOnXvfb(argc, argv);
}
