// mailto links on the command line of a second start: they travel through the real single-instance channel to
// the running client, whose desktop session brings the window forward and opens the composer, after the
// sign-in when no account is signed in yet.

#include "desktop/instance/single_instance.h"
#include "desktop/integration/compose_handoff.h"
#include "desktop/shell/desktop_shell.h"
#include "main/desktop_session.h"
#include "support/mailto_cases.h"
#include "ui/compose/launcher_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.left(200).toStdString() << '"';
}

namespace qm::test {
namespace {

using namespace std::chrono_literals;

class MailtoEntryTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
        graph().controller(app::accountsProvider).signedIn(account(QStringLiteral("me@example.org")));
        showWindow(QSize(1200, 800));
        m_router->addRoute(QStringLiteral("/login"), [](ui::Router &) { return new QWidget; });
        m_running = std::make_unique<desktop::SingleInstance>(m_runtime.path());
        ASSERT_TRUE(m_running->claim({}));
        m_session = std::make_unique<main::DesktopSession>(graph(), m_shell, m_running.get());
        m_session->setWindow(m_router.get());
    }

    void TearDown() override {
        m_session.reset();
        m_running.reset();
        LauncherTest::TearDown();
    }

    // A second start of the program with these arguments: it hands them over and ends.
    void secondStart(const QStringList &arguments) {
        desktop::SingleInstance later(m_runtime.path());
        EXPECT_FALSE(later.claim(arguments));
    }

    // The composer the last start opened; it is put away so that the next one can be told apart.
    std::optional<domain::ComposeDraft> takeComposer() {
        ui::ComposeScreen *screen = composer();
        if (!screen)
            return std::nullopt;
        domain::ComposeDraft shown = screen->draft();
        screen->window()->hide();
        return shown;
    }

    QTemporaryDir m_runtime;
    desktop::DesktopShell m_shell;
    std::unique_ptr<desktop::SingleInstance> m_running;
    std::unique_ptr<main::DesktopSession> m_session;
};

TEST_F(MailtoEntryTest, EveryCaseOfTheTableOpensTheComposerWithItsFields) {
    const QString sentinel = QStringLiteral("mailto:sentinel@example.org");
    for (const auto &c : mailtoCases()) {
        SCOPED_TRACE(c.name);
        // Other arguments travel along and change nothing.
        secondStart({QStringLiteral("--minimized"), c.link});
        if (!opensComposer(c)) {
            // Nothing opens: the next composer is the next start's.
            secondStart({sentinel});
            const auto shown = takeComposer();
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->to, QStringList{QStringLiteral("sentinel@example.org")});
            continue;
        }
        const auto shown = takeComposer();
        ASSERT_TRUE(shown) << "no composer";
        expectFieldsOf(c, *shown);
        EXPECT_EQ(shown->from, std::optional<QString>(QStringLiteral("me@example.org")));
    }
}

TEST_F(MailtoEntryTest, WithNobodySignedInTheComposerFollowsTheSignInInAForwardWindow) {
    m_router->go(QStringLiteral("/login"));
    m_router->hide();

    secondStart({QStringLiteral("mailto:sam@example.org?subject=%D9%85%D8%B1%D8%AD%D8%A8%D8%A7&bcc=b@example.org")});
    ASSERT_TRUE(waitUntil([&] { return m_session->composeHandoff()->pending() == 1; }));
    EXPECT_TRUE(m_router->isVisible()) << "the window comes forward at once";
    EXPECT_TRUE(m_router->findChildren<ui::ComposeScreen *>().isEmpty()) << "no composer over the sign-in";

    // A start without a link only brings the window forward.
    m_router->hide();
    secondStart({});
    ASSERT_TRUE(waitUntil([&] { return m_router->isVisible(); }));
    EXPECT_EQ(m_session->composeHandoff()->pending(), 1);

    m_router->go(QStringLiteral("/home"));
    const auto shown = takeComposer();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->to, QStringList{QStringLiteral("sam@example.org")});
    EXPECT_EQ(shown->bcc, QStringList{QStringLiteral("b@example.org")}) << "bcc is shown before sending";
    EXPECT_EQ(shown->subject, QStringLiteral("مرحبا"));
    EXPECT_EQ(m_session->composeHandoff()->pending(), 0);
}

TEST_F(MailtoEntryTest, TheFirstStartsOwnLinkOpensTheComposer) {
    m_session->takeArguments({QStringLiteral("mailto:first@example.org?body=Hi"), QStringLiteral("--minimized")});
    const auto shown = takeComposer();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->to, QStringList{QStringLiteral("first@example.org")});
    EXPECT_EQ(writtenBody(*shown), QStringLiteral("Hi"));
}

}  // namespace
}  // namespace qm::test
