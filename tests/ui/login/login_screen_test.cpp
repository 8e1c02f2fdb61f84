/*
 * Drives the login screen of the shared fixture through its looks and through each way a sign-in
 * can end. Each test sets the language with a LanguageHost, opens a route through the fixture's
 * router, and fills the address and password. It then submits and waits with settles until the
 * screen is idle, and checks the shown error line, the router's location, the signed-in accounts
 * and the requests the local registry received. The registry is one static server shared by all
 * tests: before each test the fixture clears it and routes a 404 discovery and a catalog of the
 * mail stack's IMAP server, and tests re-route it to delay or change answers. Tests that capture
 * the log or change the application's style restore the sink, the sheet and the palette at their
 * end.
 */
#include "core/logging/app_logger.h"
#include "l10n/app_localizations.h"
#include "login_fixture.h"
#include "ui/theme/app_theme.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>

namespace qm::test {
namespace {

using l10n::Language;

// Every pair of language and route gets a fresh screen; the LanguageHost made inside the loop puts
// the language back at the end of each pass.
TEST_F(LoginScreenTest, ShowsEveryTextInBothLanguagesAndMirrorsForArabic) {
    for (const Language language : {Language::en, Language::ar}) {
        for (const QString path : {"/login", "/add-account"}) {
            SCOPED_TRACE((l10n::languageCode(language) + " " + path).toStdString());
            LanguageHost host(*m_graph, language);
            auto &screen = open(path);
            const auto &texts = l10n::AppLocalizations::of(language);

            EXPECT_EQ(part<QLabel>(screen, "heading")->text(), texts.signInTitle());
            EXPECT_EQ(part<QLabel>(screen, "subtitle")->text(), texts.signInSubtitle());
            EXPECT_EQ(part<QLabel>(screen, "emailLabel")->text(), texts.emailAddress());
            EXPECT_EQ(part<QLabel>(screen, "passwordLabel")->text(), texts.password());
            EXPECT_EQ(part<QPushButton>(screen, "primaryButton")->text(), texts.signIn());
            EXPECT_EQ(part<QAction>(screen, "togglePassword")->toolTip(), texts.showPassword());
            EXPECT_EQ(part<QLabel>(screen, "footer")->text(),
                      texts.poweredBy() + QChar(0x2066) + "quillmar.app" + QChar(0x2069));
            EXPECT_EQ(shownError(screen), QString());

            const bool addAccount = path == "/add-account";
            // Looked up without part, because on /login the bar is expected to be missing and part
            // would report that as a failure.
            auto *bar = screen.findChild<QWidget *>("appBar");
            EXPECT_EQ(bar != nullptr, addAccount);
            if (bar) {
                EXPECT_EQ(part<QLabel>(screen, "appBarTitle")->text(), texts.addAccount());
            }

            const bool arabic = language == Language::ar;
            EXPECT_EQ(screen.layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
            // The address reads left to right in both, with its at-sign on the left.
            auto *email = part<QLineEdit>(screen, "emailField");
            EXPECT_EQ(email->layoutDirection(), Qt::LeftToRight);
            // Unlike the address, the password field follows the screen's direction.
            EXPECT_EQ(part<QLineEdit>(screen, "passwordField")->layoutDirection(),
                      arabic ? Qt::RightToLeft : Qt::LeftToRight);
        }
    }
}

TEST_F(LoginScreenTest, LanguageChangeRedrawsTextsAndTheErrorLine) {
    LanguageHost host(*m_graph, Language::en);
    auto &screen = open("/login");
    // An address that fails validation gives an error without any request, so settles returns at
    // once.
    fill(screen, "not an address", "");
    screen.submit();
    ASSERT_TRUE(settles(screen));
    ASSERT_EQ(shownError(screen), l10n::AppLocalizations::of(Language::en).invalidEmail());

    // The cell changes first and the screen then receives the LanguageChange event. The error line
    // must come back translated rather than cleared, and the typed address must stay.
    m_graph->controller(app::uiLanguageProvider).set(Language::ar);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&screen, &change);
    const auto &arabic = l10n::AppLocalizations::of(Language::ar);
    EXPECT_EQ(shownError(screen), arabic.invalidEmail());
    EXPECT_EQ(part<QLabel>(screen, "heading")->text(), arabic.signInTitle());
    EXPECT_EQ(part<QPushButton>(screen, "primaryButton")->text(), arabic.signIn());
    EXPECT_EQ(screen.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(part<QLineEdit>(screen, "emailField")->text(), "not an address");
}

TEST_F(LoginScreenTest, FormIsCentredAtMost420WideAndScrollsWhenLow) {
    LanguageHost host(*m_graph, Language::en);
    auto &screen = open("/login");
    auto *form = part(screen, "loginForm");
    auto *scroll = part<QScrollArea>(screen, "loginScroll");
    struct Case {
        int width;
        int height;
        int formWidth;
        bool scrolls;
    };
    // A wide window clamps the form to 420. A 380-wide window leaves 380 − 48 = 332 for it. A
    // 320-high window keeps 420 but must scroll.
    const Case cases[] = {
        {1200, 900, 420, false},
        {380, 900, 380 - 48, false},
        {900, 320, 420, true},
    };
    for (const auto &c : cases) {
        // Width and height are packed into one number; for example, 380 by 900 gives 3800900.
        SCOPED_TRACE(c.width * 10000 + c.height);
        m_router->resize(c.width, c.height);
        QCoreApplication::processEvents();
        const QRect onScreen(form->mapTo(&screen, QPoint(0, 0)), form->size());
        const int viewport = scroll->viewport()->width();
        EXPECT_EQ(onScreen.width(), c.formWidth);
        // QRect::right is left + width − 1, so the right gap is viewport − right − 1. For example,
        // a 420-wide form at 290 in a 1000-wide viewport ends at 709, leaving 1000 − 709 − 1 = 290
        // on the right too. One pixel is allowed for an odd leftover.
        EXPECT_LE(std::abs(onScreen.left() - (viewport - onScreen.right() - 1)), 1) << "centred";
        // A maximum above zero means the content is taller than the viewport.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, c.scrolls);
    }
}

TEST_F(LoginScreenTest, ToggleShowsAndHidesThePasswordKeepingTheText) {
    // The bullet comes from the theme's sheet, as in the application; the other tests run without it.
    const QString sheet = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    ui::AppTheme::light().apply(*qApp);
    for (const Language language : {Language::en, Language::ar}) {
        LanguageHost host(*m_graph, language);
        const auto &texts = l10n::AppLocalizations::of(language);
        auto &screen = open("/login");
        auto *password = part<QLineEdit>(screen, "passwordField");
        auto *toggle = part<QAction>(screen, "togglePassword");
        // Leading and trailing spaces show that toggling leaves the text untouched.
        password->setText(" s3cret ");

        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        QStyleOptionFrame option;
        option.initFrom(password);
        // The theme's password character is U+2022.
        EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, password), 0x2022);

        toggle->trigger();
        EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(toggle->toolTip(), texts.hidePassword());
        EXPECT_EQ(password->text(), " s3cret ");

        toggle->trigger();
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(toggle->toolTip(), texts.showPassword());
        EXPECT_EQ(password->text(), " s3cret ");
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(palette);
}

TEST_F(LoginScreenTest, TypingStartsInTheAddressFieldAndTabVisitsOnlyVisibleStops) {
    for (const QString path : {"/login", "/add-account"}) {
        SCOPED_TRACE(path.toStdString());
        LanguageHost host(*m_graph, Language::en);
        m_router->go(QStringLiteral("/home"));
        // Starting from /home and pushing /add-account gives that screen somewhere to go back to,
        // so its back button is a stop.
        auto &screen = open(path, path == "/add-account");
        m_router->activateWindow();
        // Key clicks go to the focus widget, which is set only once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_router.get()));

        QTest::keyClicks(QApplication::focusWidget(), "ann");
        EXPECT_EQ(part<QLineEdit>(screen, "emailField")->text(), "ann") << "typing goes to the address field";

        QStringList stops;
        // Four tabs: on /login the fourth wraps back to the address, and on /add-account it
        // reaches the back button. The hidden manual settings are never a stop.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_TRUE(focus->isVisible()) << focus->metaObject()->className();
            stops << focus->objectName();
        }
        const char *expected = path == "/login" ? "passwordField otherSettingsLink primaryButton emailField"
                                                : "passwordField otherSettingsLink primaryButton backButton";
        EXPECT_EQ(stops.join(' ').toStdString(), expected);
    }
}

TEST_F(LoginScreenTest, FormKeepsItsPlaceWhenTheErrorLineEmpties) {
    // The half-second delay keeps the second submit running long enough to be seen busy.
    registry().route("/api/v1/discover", {.status = 404, .delaySeconds = 0.5});
    LanguageHost host(*m_graph, Language::en);
    auto &screen = open("/login");
    auto *button = part(screen, "primaryButton");
    const auto buttonTop = [&] {
        // Flushes pending layout requests so the button's position is current when read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return button->mapTo(&screen, QPoint(0, 0)).y();
    };
    const int before = buttonTop();

    // An empty password fails at once with a one-line error.
    fill(screen, MailStack::shared().user("bob").email, "");
    screen.submit();
    ASSERT_TRUE(settles(screen));
    ASSERT_FALSE(shownError(screen).isEmpty());
    EXPECT_EQ(buttonTop(), before) << "a one-line error takes the room kept for it";

    // The next sign-in clears the line while it runs.
    part<QLineEdit>(screen, "passwordField")->setText("wrong");
    // A wrong password needs the network, so this submit is still running when checked.
    screen.submit();
    ASSERT_TRUE(screen.busy());
    EXPECT_TRUE(shownError(screen).isEmpty());
    EXPECT_EQ(buttonTop(), before);
    // Waits for the run to end so it does not outlive the test.
    ASSERT_TRUE(settles(screen));
}

TEST_F(LoginScreenTest, EachOutcomeEndsIdleWithItsLine) {
    const auto user = MailStack::shared().user("alice");
    std::vector<core::LogRecord> log;
    core::AppLogger::setSink([&](const core::LogRecord &r) { log.push_back(r); });
    struct Case {
        const char *name;
        Language language;
        QString email;
        QString password;
        HttpsRoute discovery;
        std::optional<domain::ServerEndpoint> incoming;  // the catalog's one server, when not the fixture
        QString (l10n::AppLocalizations::*line)() const;
        // True when the registry must receive no request at all, which happens only when
        // validation stops the sign-in.
        bool offTheNetwork;
    };
    // The validation cases stay off the network, and the others go through discovery (404 here),
    // the catalog and the IMAP server. A closed port gives noConnection, and a domain that neither
    // the catalog nor the empty DNS knows gives serversNotFound. A discovery answer of {"id": 7}
    // gives unexpectedError.
    const Case cases[] = {
        {"invalid address wins over an empty password",
         Language::en,
         "not an address",
         "",
         {.status = 404},
         std::nullopt,
         &l10n::AppLocalizations::invalidEmail,
         true},
        {"empty password",
         Language::ar,
         user.email,
         "",
         {.status = 404},
         std::nullopt,
         &l10n::AppLocalizations::emptyPassword,
         true},
        {"rejected by the server",
         Language::en,
         user.email,
         user.password + "-wrong",
         {.status = 404},
         std::nullopt,
         &l10n::AppLocalizations::wrongPassword,
         false},
        {"no server reachable",
         Language::ar,
         user.email,
         user.password,
         {.status = 404},
         domain::ServerEndpoint{"127.0.0.1", closedPort(), domain::ConnectionSecurity::ssl},
         &l10n::AppLocalizations::noConnection,
         false},
        {"nothing knows the domain",
         Language::ar,
         "ann@elsewhere.test",
         user.password,
         {.status = 404},
         std::nullopt,
         &l10n::AppLocalizations::serversNotFound,
         false},
        {"malformed discovery answer",
         Language::en,
         user.email,
         user.password,
         {.status = 200, .body = R"({"id": 7})"},
         std::nullopt,
         &l10n::AppLocalizations::unexpectedError,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty registry and without what an earlier case stored under
        // the catalog's keys, so only the routes set below answer.
        registry().clear();
        m_store->remove(data::providers::ProviderCatalog::storedJsonKey);
        m_store->remove(data::providers::ProviderCatalog::fetchedAtKey);
        registry().route("/api/v1/discover", c.discovery);
        registry().route("/api/v1/providers",
                         {.status = 200,
                          .body = catalogOf(c.incoming.value_or(imapEndpoint(domain::ConnectionSecurity::starttls)))});
        log.clear();
        LanguageHost host(*m_graph, c.language);
        auto &screen = open("/login");
        fill(screen, c.email, c.password);

        screen.submit();
        ASSERT_TRUE(settles(screen));
        // Calls the case's text getter on the localizations of the case's language.
        EXPECT_EQ(shownError(screen), (l10n::AppLocalizations::of(c.language).*c.line)());
        EXPECT_TRUE(part(screen, "emailField")->isEnabled());
        EXPECT_TRUE(part(screen, "passwordField")->isEnabled());
        EXPECT_TRUE(part(screen, "primaryButton")->isEnabled());
        EXPECT_EQ(m_router->location(), "/login");
        EXPECT_TRUE(signedIn().isEmpty());
        EXPECT_EQ(registry().requests().isEmpty(), c.offTheNetwork);

        const bool unexpected = c.line == &l10n::AppLocalizations::unexpectedError;
        const auto logged = std::count_if(log.begin(), log.end(), [](const core::LogRecord &r) {
            return r.channel == "QM.LoginScreen" && r.level == core::AppLogger::errorLevel &&
                   r.message == "Sign-in failed";
        });
        // Only the unexpected error is logged, once, as a failed sign-in; the known outcomes log
        // nothing of that kind.
        EXPECT_EQ(logged, unexpected ? 1 : 0);

        // Only when nothing names the servers does the screen offer to type them.
        EXPECT_EQ(part(screen, "manualSettings")->isVisible(), c.line == &l10n::AppLocalizations::serversNotFound);

        // Editing keeps the line; only the next submit clears it.
        QTest::keyClicks(part(screen, "emailField"), "x");
        EXPECT_FALSE(shownError(screen).isEmpty());
    }
    // The sink refers to the local log, so it is cleared before the function returns.
    core::AppLogger::setSink({});
}

TEST_F(LoginScreenTest, OtherSettingsSignInWithTypedServers) {
    auto &stack = MailStack::shared();
    const auto user = stack.user("carol");
    LanguageHost host(*m_graph, Language::en);
    const auto &texts = l10n::AppLocalizations::of(Language::en);
    auto &screen = open("/login");
    auto *link = part<QPushButton>(screen, "otherSettingsLink");
    EXPECT_EQ(link->text(), texts.otherSettings());
    EXPECT_FALSE(part(screen, "manualSettings")->isVisible());
    link->click();
    ASSERT_TRUE(part(screen, "manualSettings")->isVisible());

    // Security offers TLS and STARTTLS only, and moves a port still at the usual one along.
    auto *imapSecurity = part<QComboBox>(screen, "imapSecurity");
    ASSERT_EQ(imapSecurity->count(), 2);
    auto *imapPort = part<QSpinBox>(screen, "imapPort");
    EXPECT_EQ(imapPort->value(), 993);
    imapSecurity->setCurrentIndex(imapSecurity->findText("STARTTLS"));
    // Switching the IMAP security from TLS to STARTTLS moves a port that is still at 993 to 143.
    EXPECT_EQ(imapPort->value(), 143);

    fill(screen, user.email, user.password);
    part<QLineEdit>(screen, "imapHost")->setText(stack.imapHost());
    imapPort->setValue(stack.imapStarttlsPort());
    part<QLineEdit>(screen, "smtpHost")->setText(stack.smtpHost());
    auto *smtpSecurity = part<QComboBox>(screen, "smtpSecurity");
    smtpSecurity->setCurrentIndex(smtpSecurity->findText("STARTTLS"));
    auto *smtpPort = part<QSpinBox>(screen, "smtpPort");
    smtpPort->setValue(closedPort());
    part<QLineEdit>(screen, "smtpHost")->setText("127.0.0.1");

    screen.submit();
    ASSERT_TRUE(settles(screen));
    // The incoming server accepts and the outgoing one fails, so the line names the outgoing
    // server and the closed port, joined by a space.
    EXPECT_EQ(shownError(screen), texts.outgoingServerFailed() + " " + texts.serverPortClosed());
    EXPECT_TRUE(registry().requests().isEmpty()) << "typed servers need no discovery";

    part<QLineEdit>(screen, "smtpHost")->setText(stack.smtpHost());
    smtpPort->setValue(stack.smtpStarttlsPort());
    screen.submit();
    ASSERT_TRUE(settles(screen));
    EXPECT_EQ(m_router->location(), "/home");
    ASSERT_EQ(signedIn().size(), 1);
    // Typed servers are saved under the provider id "manual".
    EXPECT_EQ(signedIn()[0].providerId, "manual");
    EXPECT_EQ(signedIn()[0].outgoing.port, stack.smtpStarttlsPort());
}

TEST_F(LoginScreenTest, EnterSubmitsAndBusyDisablesInputUntilTheEnd) {
    const auto user = MailStack::shared().user("bob");
    // A one-second delay keeps the sign-in busy while its state is checked.
    registry().route("/api/v1/discover", {.status = 404, .delaySeconds = 1.0});
    LanguageHost host(*m_graph, Language::ar);
    const auto &texts = l10n::AppLocalizations::of(Language::ar);
    auto &screen = open("/login");
    auto *password = part<QLineEdit>(screen, "passwordField");
    auto *button = part<QPushButton>(screen, "primaryButton");
    fill(screen, user.email, "wrong");
    QTest::keyClick(part(screen, "emailField"), Qt::Key_Return);
    EXPECT_FALSE(screen.busy()) << "Enter in the address field only moves on";

    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(screen.busy());
    EXPECT_FALSE(part(screen, "emailField")->isEnabled());
    EXPECT_FALSE(password->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), texts.signingIn());
    // While the sign-in runs, the button shows the signing-in text and a progress icon; both go
    // when it ends.
    EXPECT_FALSE(button->icon().isNull()) << "the progress indicator";

    // A second submit while one runs starts nothing.
    screen.submit();
    // The second submit and the second Enter arrive while busy; the single discovery request
    // counted below shows that neither started another.
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(settles(screen));
    EXPECT_EQ(registry().requestsTo("/api/v1/discover").size(), 1);
    EXPECT_EQ(shownError(screen), texts.wrongPassword());
    EXPECT_EQ(button->text(), texts.signIn());
    EXPECT_TRUE(button->icon().isNull());
    EXPECT_TRUE(password->isEnabled());
}

TEST_F(LoginScreenTest, ScreenClosedDuringSignInIsLeftAlone) {
    const auto user = MailStack::shared().user("carol");
    registry().route("/api/v1/discover", {.status = 404, .delaySeconds = 0.5});
    LanguageHost host(*m_graph, Language::en);
    m_router->go("/home");
    // Pushed over /home so that popping returns there.
    auto &screen = open("/add-account", true);
    fill(screen, user.email, user.password);
    const QPointer<ui::LoginScreen> closed(&screen);
    screen.submit();
    // Closes the screen while discovery is still delayed.
    m_router->pop();
    // Outside a running event loop deferred deletions wait for an explicit flush.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The screen is gone before the sign-in finishes.
    ASSERT_TRUE(closed.isNull());
    // The sign-in itself completes (the account is stored) but nothing is signed in or navigated.
    const auto repository = m_graph->read(app::accountRepositoryProvider);
    // The sign-in goes on without the screen and stores the account; waiting on the repository,
    // not the screen, shows when it has done so.
    ASSERT_TRUE(waitUntil([&] { return !repository->all().isEmpty(); }, std::chrono::seconds{20}));
    // A short extra wait gives any late navigation or sign-in the chance to show before the checks
    // below.
    QTest::qWait(100);
    EXPECT_EQ(await(m_credentials->readPassword(user.email)), user.password);
    EXPECT_EQ(m_router->location(), "/home");
    // The repository holds the account and the password is kept, yet the signed-in list stays
    // empty and the router stays on /home.
    EXPECT_TRUE(signedIn().isEmpty());
}

// The domain's SRV records name servers outside it (the stack's are addresses): the form shows their names as
// they are and waits; no sends the user back to the form with no error and no password sent, yes signs in.
TEST_F(LoginScreenTest, ServersOutsideTheDomainWaitForTheUsersYes) {
    auto &stack = MailStack::shared();
    const auto user = stack.user("alice");
    // An empty catalog leaves the DNS records as the only source of servers.
    registry().route("/api/v1/providers", {.status = 200, .body = R"({"providers":[]})"});
    const domain::ServerEndpoint imap = imapEndpoint(domain::ConnectionSecurity::ssl);
    // SRV records for IMAPS and for submission name the stack's hosts, which are addresses and so
    // lie outside the domain. The records are set before the first sign-in, since the service
    // reads m_dns when it is made.
    m_dns = std::make_unique<LocalDns>(
        QStringList{QStringLiteral("--srv-host=_imaps._tcp.%1,%2,%3").arg(stack.domain(), imap.host).arg(imap.port),
                    QStringLiteral("--srv-host=_submissions._tcp.%1,%2,%3")
                        .arg(stack.domain(), stack.smtpHost())
                        .arg(stack.smtpTlsPort())});
    // Declining comes first, so its check that no password was stored is not spoiled by the later
    // sign-in that stores one.
    for (const bool use : {false, true}) {
        SCOPED_TRACE(use ? "use" : "decline");
        LanguageHost host(*m_graph, use ? Language::ar : Language::en);
        auto &screen = open("/login");
        fill(screen, user.email, user.password);
        screen.submit();
        auto *step = part(screen, "foreignServersStep");
        // The step shows while the sign-in is still busy, waiting for the user.
        ASSERT_TRUE(waitUntil([&] { return step->isVisible(); }, std::chrono::seconds{20}));
        auto *hosts = part<QLabel>(screen, "foreignServers");
        EXPECT_EQ(hosts->text(), imap.host);
        // Plain text, so a host name is shown as written and never read as markup.
        EXPECT_EQ(hosts->textFormat(), Qt::PlainText);
        EXPECT_TRUE(screen.busy());
        EXPECT_TRUE(part(screen, "declineServersButton")->hasFocus()) << "Enter must not agree by accident";
        part<QPushButton>(screen, use ? "useServersButton" : "declineServersButton")->click();
        ASSERT_TRUE(settles(screen));
        EXPECT_FALSE(step->isVisible());
        if (use) {
            EXPECT_EQ(m_router->location(), "/home");
            ASSERT_EQ(signedIn().size(), 1);
            // The account keeps the IMAP server that the SRV record named.
            EXPECT_EQ(signedIn().first().incoming, imap);
        } else {
            EXPECT_EQ(shownError(screen), QString());
            EXPECT_TRUE(signedIn().isEmpty());
            // Declining sent no password, so none was stored.
            EXPECT_FALSE(await(m_credentials->readPassword(user.email)).has_value());
        }
    }
}

}  // namespace
}  // namespace qm::test
