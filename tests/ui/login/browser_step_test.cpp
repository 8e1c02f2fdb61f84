// The login screen while the sign-in waits in the browser: what it shows, the keyboard's way out, and the
// time limit.
#include "browser_step.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "l10n/app_localizations.h"
#include "login_router.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "ui/login/login_screen.h"
#include "ui/login/sign_in_again.h"
#include "ui/widgets/router.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Builds a fresh graph and router on each open(), so one test can open screens with different
// languages or limits. Members are destroyed in reverse order, so the router and its screens go
// before the graph they refer to, and the temporary folder goes last.
class BrowserStepTest : public ::testing::Test {
protected:
    // A login screen whose sign-in waits in the browser at most `limit`.
    ui::LoginScreen &open(std::chrono::milliseconds limit, l10n::Language language = l10n::Language::en) {
        // The old router's screens refer to the old graph, so they are destroyed before that graph
        // is replaced below.
        m_router.reset();
        graph::GraphOptions options;
        options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(
            std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("preferences.json")))));
        // Discovery then names a provider that signs in in the browser, and the service's browser
        // opener does nothing, so a submit waits in the browser step until it is cancelled or
        // reaches `limit`.
        addBrowserSignIn(options, std::make_shared<data::storage::CredentialStore>(credentialService()), limit);
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        // Set before the router builds its first screen, so the screen starts in `language`.
        m_graph->controller(app::uiLanguageProvider).set(language);
        m_router = loginRouter(*m_graph);
        m_router->go(QStringLiteral("/login"));
        m_router->show();
        auto &screen = *qobject_cast<ui::LoginScreen *>(m_router->currentScreen());
        screen.findChild<QLineEdit *>(QStringLiteral("emailField"))->setText(QStringLiteral("ann@example.org"));
        // The password is never sent, but an empty one would stop the submit with an error before
        // any request is made.
        screen.findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("unused"));
        return screen;
    }

    static QWidget *step(ui::LoginScreen &screen) { return screen.findChild<QWidget *>(QStringLiteral("browserStep")); }
    // Reads the label's text whether or not the label is shown, so an empty result means no
    // message was set.
    static QString error(ui::LoginScreen &screen) {
        return screen.findChild<QLabel *>(QStringLiteral("errorLine"))->text();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<graph::Graph> m_graph;
    std::unique_ptr<ui::Router> m_router;
};

TEST_F(BrowserStepTest, ShowsWhereToGoAndTheKeyboardCancelsBackToTheFormWithoutAnError) {
    for (const auto language : {l10n::Language::en, l10n::Language::ar}) {
        SCOPED_TRACE(int(language));
        // Thirty seconds is far longer than the test needs, so the time limit cannot end the step
        // first.
        ui::LoginScreen &screen = open(std::chrono::seconds{30}, language);
        screen.submit();
        // submit returns before discovery answers, so the test waits for the step to appear.
        ASSERT_TRUE(waitUntil([&] { return step(screen)->isVisible(); }));
        const auto &texts = l10n::AppLocalizations::of(language);
        EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("browserNote"))->text(), texts.continueInBrowser());
        auto *cancel = screen.findChild<QPushButton *>(QStringLiteral("cancelBrowserButton"));
        EXPECT_EQ(cancel->text(), texts.cancel());
        ASSERT_TRUE(cancel->hasFocus()) << "the way out is where the keyboard is";

        // Space activates a focused QPushButton, so this presses cancel the way a keyboard user
        // would.
        QTest::keyClick(cancel, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return !screen.busy(); }));
        EXPECT_FALSE(step(screen)->isVisible());
        EXPECT_TRUE(error(screen).isEmpty());
        EXPECT_TRUE(screen.findChild<QLineEdit *>(QStringLiteral("emailField"))->isEnabled());
        // Cancelling leaves no account behind.
        EXPECT_TRUE(m_graph->read(app::accountsProvider).isEmpty());
    }
}

TEST_F(BrowserStepTest, RunningOutOfTimeSaysSo) {
    // A half-second limit: because the browser opens nothing, the sign-in can end only by running
    // out of time, which must show on the error line and hide the step.
    ui::LoginScreen &screen = open(std::chrono::milliseconds{500});
    screen.submit();
    ASSERT_TRUE(waitUntil([&] { return !screen.busy(); }));
    EXPECT_EQ(error(screen), l10n::AppLocalizations::of(l10n::Language::en).browserSignInTimedOut());
    EXPECT_FALSE(step(screen)->isVisible());
}

// Keeps every notice shown.
class Notices : public app::MessageHost {
public:
    // Records the notice and hands out a fresh id; hide drops nothing, so shown lists every notice
    // ever shown, in order.
    app::NoticeId show(const app::Notice &notice) override {
        shown.append(notice);
        return app::NoticeId::next();
    }
    void hide(app::NoticeId) override {}
    QList<app::Notice> shown;
};

TEST_F(BrowserStepTest, ARefusedGrantAsksOnceToSignInAgainAndTheNoticeOpensAddAccount) {
    open(std::chrono::seconds{30});
    Notices notices;
    // Both keys point at objects that die with this test, which is why they are uninstalled at its
    // end.
    app::messengerKey().install(&notices);
    ui::rootNavigatorKey().install(m_router.get());
    // Set up once, before any refusal, so the single notice checked below has to cover both
    // refusals.
    ui::askToSignInAgain(*m_graph);

    // The server grants at first, so authorize below yields real tokens.
    authorizationServer().oauth();
    const auto keeper = m_graph->read(app::oauthTokensProvider);
    // Unlike the login service's opener, this Browser's opener lets the authorization finish
    // within its ten seconds.
    Browser browser;
    const QString email = QStringLiteral("ann@example.org");
    const auto tokens =
        await(keeper->client().authorize(authorizationSettings(), email, browser.opener(), std::chrono::seconds{10}));
    // Hands the keeper the tokens, together with the refresh token and the settings that issued
    // them, so sourceFor can find a source for the address.
    keeper->adopt(email, {tokens.refreshToken, authorizationSettings()}, tokens);
    const auto source = await(keeper->sourceFor(email));
    // From here on the server refuses, which the TokenRefused expectations below rely on.
    authorizationServer().oauth(false, 3600, true);
    // Two refusals in a row, yet only one notice is expected: the user is asked once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(await(source->renew()), data::oauth::TokenRefused);
    }

    ASSERT_EQ(notices.shown.size(), 1);
    EXPECT_EQ(notices.shown[0].text, l10n::AppLocalizations::of(l10n::Language::en).signInAgainNeeded());
    ASSERT_TRUE(notices.shown[0].action);
    // Pressing the notice's action must leave the router on a login screen in add-account mode.
    notices.shown[0].action->onPressed();
    auto *screen = qobject_cast<ui::LoginScreen *>(m_router->currentScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mode(), ui::LoginMode::addAccount);

    // Uninstalled in reverse order of installing, so nothing global points at the router or at the
    // local notices after the test.
    ui::rootNavigatorKey().uninstall(m_router.get());
    app::messengerKey().uninstall(&notices);
}

}  // namespace
}  // namespace qm::test
