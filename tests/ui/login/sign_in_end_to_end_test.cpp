/*
 * Signs in through the real login screen by typing keys and pressing Enter as a user would, with
 * users from the shared mail stack. Each test then checks where the fixture's router ended up,
 * which accounts are signed in, which one is active, and what reached the account repository and
 * credential store. Between them the tests cover a first sign-in, adding an account with or
 * without a route to go back to, the add-account back button, and the whole root view from splash
 * to home.
 */
#include "login_fixture.h"
#include "main/quillmar_mail_app.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace qm::test {
namespace {

// Keeps the order of the accounts, so a check such as {alice, bob} also checks that the added
// account comes last.
QStringList emails(const QList<domain::MailAccount> &accounts) {
    QStringList list;
    for (const auto &a : accounts) {
        list.append(a.email);
    }
    return list;
}

// Types the address and the password as a user would and presses Enter in the password field.
void typeAndSubmit(QWidget &screen, const QString &email, const QString &password) {
    auto *emailField = screen.findChild<QLineEdit *>("emailField");
    auto *passwordField = screen.findChild<QLineEdit *>("passwordField");
    // In a void helper this assertion only returns from the helper, so the calling test goes on
    // and fails at its own wait.
    ASSERT_TRUE(emailField && passwordField);
    QTest::keyClicks(emailField, email);
    QTest::keyClick(emailField, Qt::Key_Return);
    QTest::keyClicks(passwordField, password);
    QTest::keyClick(passwordField, Qt::Key_Return);
}

TEST_F(LoginScreenTest, FirstSignInTypedWithBlanksAndCapitalsArrivesHomeWithTheAccountStored) {
    const auto user = MailStack::shared().user("alice");
    LanguageHost host(*m_graph, l10n::Language::en);
    auto &screen = open("/login");

    // The address gets two leading blanks, a trailing blank and capitals, yet every check below
    // expects the plain user.email, so the entry must be trimmed and lower-cased before it is used
    // or stored.
    typeAndSubmit(screen, "  " + user.email.toUpper() + " ", user.password);
    ASSERT_TRUE(waitUntil([&] { return m_router->location() == "/home"; }, std::chrono::seconds{20}));

    // Home must have replaced the login route, not been pushed over it.
    EXPECT_FALSE(m_router->canPop()) << "the route stack was replaced";
    EXPECT_EQ(emails(signedIn()), QStringList{user.email});
    EXPECT_EQ(m_graph->read(app::activeAccountProvider), user.email);
    EXPECT_EQ(await(m_credentials->readPassword(user.email)), user.password);
    const auto stored = m_graph->read(app::accountRepositoryProvider)->all();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].email, user.email);
    EXPECT_EQ(stored[0].incoming, imapEndpoint(domain::ConnectionSecurity::starttls));
    // Exactly one discovery request for this one sign-in.
    EXPECT_EQ(registry().requestsTo("/api/v1/discover").size(), 1);
}

TEST_F(LoginScreenTest, AddAccountGoesBackWhenItCanElseHome) {
    auto &stack = MailStack::shared();
    const auto first = stack.user("alice");
    const auto added = stack.user("bob");
    LanguageHost host(*m_graph, l10n::Language::ar);
    // m_graph is not rebuilt between the two passes, yet each pass expects exactly {alice, bob},
    // so signing the same addresses in again must not add entries.
    for (const bool fromHome : {true, false}) {
        SCOPED_TRACE(fromHome ? "pushed over the mail window" : "opened with no previous route");
        m_graph->controller(app::accountsProvider).signedIn(fixtureAccount("alice"));
        ui::LoginScreen *screen = nullptr;
        if (fromHome) {
            m_router->go("/home");
            screen = &open("/add-account", true);
        } else {
            screen = &open("/add-account");
        }
        typeAndSubmit(*screen, added.email, added.password);
        ASSERT_TRUE(waitUntil([&] { return m_router->location() == "/home"; }, std::chrono::seconds{20}));
        // Whether it went back or went straight to /home, nothing is left below home.
        EXPECT_FALSE(m_router->canPop());
        EXPECT_EQ(emails(signedIn()), (QStringList{first.email, added.email}));
        EXPECT_EQ(m_graph->read(app::activeAccountProvider), added.email);
    }
}

TEST_F(LoginScreenTest, AddAccountBarLeadsBack) {
    LanguageHost host(*m_graph, l10n::Language::en);
    m_router->go("/home");
    auto &screen = open("/add-account", true);
    auto *back = screen.findChild<QToolButton *>("backButton");
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(m_router->location(), "/home");
    // Back pops the add-account screen and leaves only home.
    EXPECT_FALSE(m_router->canPop());
}

// The whole way in the root view: the splash finds no stored account, the sign-in screen takes the address,
// and the mail window follows.
TEST_F(LoginScreenTest, RootViewGoesFromSplashThroughSignInToHome) {
    const auto user = MailStack::shared().user("carol");
    main::QuillmarMailApp::Options options;
    options.preferredLanguages = [] { return QStringList{QStringLiteral("en-GB")}; };
    // The splash pause ends at once, so the test does not wait on the splash.
    options.splash.pause = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
    main::QuillmarMailApp root(*m_graph, std::move(options));
    root.resize(900, 800);
    root.show();
    ui::Router &router = root.router();
    ASSERT_TRUE(waitUntil([&] { return router.location() == "/login"; }));

    auto *screen = qobject_cast<ui::LoginScreen *>(router.currentScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mode(), ui::LoginMode::firstSignIn);
    typeAndSubmit(*screen, user.email + " ", user.password);
    ASSERT_TRUE(waitUntil([&] { return router.location() == "/home"; }, std::chrono::seconds{20}));
    EXPECT_EQ(emails(signedIn()), QStringList{user.email});

    // Pushed over home, the same screen opens in add-account mode.
    router.push("/add-account");
    auto *adding = qobject_cast<ui::LoginScreen *>(router.currentScreen());
    ASSERT_NE(adding, nullptr);
    EXPECT_EQ(adding->mode(), ui::LoginMode::addAccount);
}

}  // namespace
}  // namespace qm::test
