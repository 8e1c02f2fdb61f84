// mailto links clicked in a mail, in the real reading pane: both click forms (a plain link, and one with a
// target, which the engine opens as a new window) reach our composer with the fields the mailto rules give,
// never the system's mail program.

#include "desktop/integration/compose_handoff.h"
#include "reading_fixture.h"
#include "support/mailto_cases.h"
#include "support/open_composer.h"
#include "ui/compose/launcher_fixture.h"

#include "core/theme/reading_tokens.h"
#include "ui/compose/compose_screen.h"
#include "ui/reading/html_body_view.h"

#include <QDesktopServices>
#include <QPointer>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.left(200).toStdString() << '"';
}

namespace qm::test {
namespace {

constexpr int kLinkHeight = 80;

// Receives what would go to the system's mail program.
class SystemMailProgram : public QObject {
    Q_OBJECT
public:
    int opened = 0;
public Q_SLOTS:
    void open(const QUrl &) { ++opened; }
};

class MailtoClickTest : public ReadingPaneTest {
protected:
    void SetUp() override {
        ReadingPaneTest::SetUp();
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_system, "open");
    }
    void TearDown() override {
        m_handoff.reset();
        app::composerKey().uninstall(&m_launcher);
        app::messengerKey().uninstall(m_notices);
        ui::rootNavigatorKey().uninstall(m_router.get());
        m_router.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        ReadingPaneTest::TearDown();
    }

    // The composer's window, the way the client has it, with the handoff it uses for mailto links.
    void showComposerWindow() {
        m_router = std::make_unique<ui::Router>();
        m_router->addRoute(QStringLiteral("/home"), [](ui::Router &) { return new QWidget; });
        m_router->go(QStringLiteral("/home"));
        m_router->resize(1200, 800);
        m_router->show();
        m_notices = new ui::NoticeBar(m_router.get());
        app::messengerKey().install(m_notices);
        ui::rootNavigatorKey().install(m_router.get());
        app::composerKey().install(&m_launcher);
    }

    // One mail per link, each in a conversation of its own.
    void makeMails(const QStringList &links, bool withTarget) {
        QList<domain::MailSummary> summaries;
        for (int i = 0; i < links.size(); ++i) {
            auto summary = message(i + 1, 9, true);
            summary.subject = QStringLiteral("Link %1").arg(i);
            summary.date = summary.date->addSecs(-60 * i);
            // Put together piece by piece: QString::arg would read the link's "%0D" as a place holder.
            const QString html = QStringLiteral("<html><body><a href=\"") + links[i].toHtmlEscaped() + u'"' +
                                 (withTarget ? QStringLiteral(" target=\"_blank\"") : QString()) +
                                 QStringLiteral(" style=\"display:block;height:") + QString::number(kLinkHeight) +
                                 QStringLiteral("px;margin:0\">x</a></body></html>");
            m_table->details.insert(summary.key(), htmlDetail(summary, html));
            summaries.append(summary);
        }
        useMessages(summaries);
        m_summaries = summaries;
        m_handoff = std::make_unique<desktop::ComposeHandoff>(*m_graph, [] {});
        pane();
    }

    // Opens the mail of the link and clicks the link as a user would.
    void clickLink(int index) {
        const QString key = m_summaries[index].key();
        const auto threads = m_graph->read(app::threadsProvider).requireValue();
        for (const auto &thread : threads) {
            if (thread.latest().key() == key)
                m_graph->controller(app::selectedThreadKeyProvider).select(thread);
        }
        ui::reading::HtmlBodyView *view = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (auto *entry : pane().entries()) {
                if (entry->summary().key() == key && entry->messageView()) {
                    view = entry->findChild<ui::reading::HtmlBodyView *>();
                    return view && view->isRendered();
                }
            }
            return false;
        }));
        auto *web = view->findChild<QWebEngineView *>();
        ASSERT_TRUE(web && web->focusProxy());
        m_web = web;
        press();
    }

    void press() {
        QWidget *target = m_web->focusProxy();
        const QPoint inView(kLinkHeight / 2, core::theme::reading::htmlPadding + kLinkHeight / 2);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(m_web.data(), inView));
    }

    // The composer the click opened. The engine drops input that comes before its page is ready to take it: a
    // click without a composer is made again.
    std::optional<domain::ComposeDraft> takeComposer() {
        ui::ComposeScreen *found = nullptr;
        for (int attempt = 0; !found && attempt < 5; ++attempt) {
            if (attempt > 0 && m_web)
                press();
            waitUntil([&] { return (found = openComposerIn(*m_router)) != nullptr; }, std::chrono::seconds{2});
        }
        if (!found)
            return std::nullopt;
        domain::ComposeDraft shown = found->draft();
        // Put away, so that the next composer can be told apart.
        found->window()->hide();
        return shown;
    }

    void expectTheTable(bool withTarget) {
        showComposerWindow();
        const auto cases = mailtoCases();
        QStringList links;
        for (const auto &c : cases)
            links.append(c.link);
        const int sentinel = int(links.size());
        links.append(QStringLiteral("mailto:sentinel@example.org"));
        makeMails(links, withTarget);
        for (int i = 0; i < int(cases.size()); ++i) {
            const auto &c = cases[i];
            SCOPED_TRACE(c.name);
            clickLink(i);
            if (!opensComposer(c)) {
                // Nothing opens: the next composer is the next click's.
                clickLink(sentinel);
                const auto shown = takeComposer();
                ASSERT_TRUE(shown);
                EXPECT_EQ(shown->to, QStringList{QStringLiteral("sentinel@example.org")});
                continue;
            }
            const auto shown = takeComposer();
            ASSERT_TRUE(shown) << "no composer";
            expectFieldsOf(c, *shown);
        }
        EXPECT_EQ(m_system.opened, 0) << "the system's mail program is never asked";
    }

    SystemMailProgram m_system;
    ui::ComposeLauncher m_launcher;
    std::unique_ptr<ui::Router> m_router;
    ui::NoticeBar *m_notices = nullptr;
    std::unique_ptr<desktop::ComposeHandoff> m_handoff;
    QList<domain::MailSummary> m_summaries;
    QPointer<QWebEngineView> m_web;
};

TEST_F(MailtoClickTest, EveryCaseOfTheTableOpensTheComposerFromAPlainLink) {
    expectTheTable(false);
}

TEST_F(MailtoClickTest, EveryCaseOfTheTableOpensTheComposerFromALinkWithATarget) {
    expectTheTable(true);
}

}  // namespace
}  // namespace qm::test

#include "mailto_click_test.moc"
