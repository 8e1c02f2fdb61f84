// IMAP and SMTP logins with OAuth bearer tokens against the real servers of the OAuth mail stack (Dovecot's
// oauth2 passdb and the stack's SMTP server, both asking the local authorization server about each token).
#include "data/imap/command.h"
#include "data/mail/imap_connector.h"
#include "data/mail/mail_watcher.h"
#include "data/mime/mime_composer.h"
#include "data/oauth/bearer.h"
#include "data/oauth/token_keeper.h"
#include "data/smtp/smtp_sender.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/oauth_stack.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm::data::oauth {
namespace {

using domain::ConnectionSecurity;
using domain::ServerEndpoint;
using test::authorizationServer;
using test::MailStack;

// Every endpoint, user, seeded message and SMTP submission in these tests comes from this one
// shared OAuth mail stack.
MailStack &stack() {
    return test::oauthMailStack();
}

// `ssl` selects the implicit-TLS port. Any other security value, here only `starttls`, selects the
// STARTTLS port on the same host.
ServerEndpoint imapEndpoint(ConnectionSecurity security) {
    const bool tls = security == ConnectionSecurity::ssl;
    return {stack().imapHost(), tls ? stack().imapTlsPort() : stack().imapStarttlsPort(), security};
}

// Same choice as `imapEndpoint`, for the stack's SMTP ports.
ServerEndpoint smtpEndpoint(ConnectionSecurity security) {
    const bool tls = security == ConnectionSecurity::ssl;
    return {stack().smtpHost(), tls ? stack().smtpTlsPort() : stack().smtpStarttlsPort(), security};
}

// Counts logged token requests whose query equals "refresh_token". Tests take a reading before and
// compare later readings by difference, so requests logged earlier never affect a check.
int refreshes() {
    int count = 0;
    for (const auto &request : authorizationServer().requestsTo("/oauth/token")) {
        count += request.query == "refresh_token" ? 1 : 0;
    }
    return count;
}

// Hands out one token whatever is asked, counting renewals.
class FixedTokens : public AccessTokenSource {
public:
    explicit FixedTokens(QString token) : m_token(std::move(token)) {}
    // Copies: QCoro moves from whatever co_return names.
    QCoro::Task<QString> current() override {
        QString token = m_token;
        co_return token;
    }
    // Increments the counter before handing back the same token. A renewal is therefore visible to
    // the test even though it changes nothing.
    QCoro::Task<QString> renew() override {
        ++renewals;
        QString token = m_token;
        co_return token;
    }
    // Public so tests read it directly. It counts every `renew()` call on this object.
    int renewals = 0;

private:
    QString m_token;
};

// The first case offers XOAUTH2 before OAUTHBEARER, and OAUTHBEARER is still chosen. A list with
// neither bearer mechanism, or an empty list, yields no choice.
TEST(BearerMechanism, OauthbearerPreferredAndBothResponsesFramedByTheirRules) {
    const struct {
        QList<QByteArray> offered;
        std::optional<BearerMechanism> chosen;
    } cases[] = {
        {{"PLAIN", "xoauth2", "OAUTHBEARER"}, BearerMechanism::oauthBearer},
        {{"PLAIN", "XOAUTH2"}, BearerMechanism::xoauth2},
        {{"PLAIN", "LOGIN"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto &c : cases) {
        // Prints the offered list on failure, so a broken case can be told from the others.
        EXPECT_EQ(chooseBearerMechanism(c.offered), c.chosen) << c.offered.join(' ').constData();
    }
    EXPECT_EQ(bearerInitialResponse(BearerMechanism::oauthBearer, "a,b=c@example.org", "T"),
              QByteArray("n,a=a=2Cb=3Dc@example.org,\x01"
                         "auth=Bearer T\x01\x01"));
    // XOAUTH2 puts the user after "user=" unescaped, then the same auth field and closing
    // \x01\x01.
    EXPECT_EQ(bearerInitialResponse(BearerMechanism::xoauth2, "ann@example.org", "T"),
              QByteArray("user=ann@example.org\x01"
                         "auth=Bearer T\x01\x01"));
    // After the server reports a token error, OAUTHBEARER answers with a lone \x01, while XOAUTH2
    // answers with an empty response.
    EXPECT_EQ(bearerErrorAnswer(BearerMechanism::oauthBearer), QByteArray("\x01"));
    EXPECT_TRUE(bearerErrorAnswer(BearerMechanism::xoauth2).isEmpty());
}

class BearerLoginTest : public ::testing::Test {
protected:
    // The keeper is built after the client and credential store because it is given both. The
    // connector and the sender trust the stack's TLS configuration, and the OAuth client trusts
    // the authorization server's.
    void SetUp() override {
        authorizationServer().oauth();
        OAuthClientSettings settings;
        settings.tls = authorizationServer().sslConfiguration();
        m_client = std::make_shared<OAuthClient>(settings);
        m_credentials = std::make_shared<storage::CredentialStore>(test::credentialService());
        m_keeper = std::make_shared<TokenKeeper>(m_client, m_credentials);
        imap::ConnectionOptions options;
        options.ssl = stack().sslConfiguration();
        m_connector = std::make_unique<mail::ImapConnector>(options);
        m_sender = std::make_unique<smtp::SmtpSender>(smtp::SmtpSettings{stack().sslConfiguration()});
    }

    // Alice signs in in the browser; the keeper takes her tokens.
    mail::LoginSecret signedIn() {
        test::Browser browser;
        const Tokens tokens = test::await(m_client->authorize(test::authorizationSettings(), alice().email,
                                                              browser.opener(), std::chrono::seconds{10}));
        m_keeper->adopt(alice().email, {tokens.refreshToken, test::authorizationSettings()}, tokens);
        return {{}, test::await(m_keeper->sourceFor(alice().email))};
    }

    static test::MailUser alice() { return stack().user("alice"); }

    // SELECT runs an authenticated command after login before the connection is closed.
    // ASSERT_TRUE only leaves this helper, so callers carry on after a failed login.
    void logInToImap(const mail::LoginSecret &secret, ConnectionSecurity security = ConnectionSecurity::starttls) {
        auto connection = test::await(m_connector->connect(imapEndpoint(security), alice().email, secret));
        ASSERT_TRUE(connection->isLoggedIn());
        test::await(connection->execute(imap::Command("SELECT").mailbox(u"INBOX")));
        test::await(mail::ImapConnector::closeQuietly(std::move(connection)));
    }

    // Composes one message from Alice to Bob and submits it over SMTP with the given secret.
    void send(const mail::LoginSecret &secret, ConnectionSecurity security = ConnectionSecurity::starttls) {
        domain::ComposeDraft draft;
        draft.to = {stack().user("bob").email};
        draft.subject = QStringLiteral("Bearer");
        draft.body = QStringLiteral("Sent with a token.");
        const auto message = mime::mimeComposer.compose(draft, alice().email, QStringLiteral("Alice"));
        test::await(m_sender->send(smtpEndpoint(security), alice().email, secret, message));
    }

    std::shared_ptr<OAuthClient> m_client;
    std::shared_ptr<storage::CredentialStore> m_credentials;
    std::shared_ptr<TokenKeeper> m_keeper;
    std::unique_ptr<mail::ImapConnector> m_connector;
    std::unique_ptr<smtp::SmtpSender> m_sender;
};

// Both IMAP and SMTP are tried once per security kind with a single signed-in secret.
TEST_F(BearerLoginTest, ATokenReadsAndSendsOverBothKindsOfTls) {
    const mail::LoginSecret secret = signedIn();
    const int before = refreshes();
    for (const auto security : {ConnectionSecurity::starttls, ConnectionSecurity::ssl}) {
        // Tags failures with the numeric security value, so a failure shows which TLS kind it came
        // from.
        SCOPED_TRACE(int(security));
        logInToImap(secret, security);
        // This `before` shadows the refresh count and holds the number of SMTP submissions.
        const auto before = stack().smtpSubmissions().size();
        send(secret, security);
        const auto submissions = stack().smtpSubmissions();
        // Exactly one new submission, made as Alice, shows the SMTP server accepted her token.
        ASSERT_EQ(submissions.size(), before + 1);
        EXPECT_EQ(submissions.last().authUser, alice().email);
    }
    EXPECT_EQ(refreshes(), before) << "a live token serves every login";
    // The password path is untouched on a server that also takes tokens.
    EXPECT_EQ(
        test::await(m_connector->verify(imapEndpoint(ConnectionSecurity::starttls), alice().email, alice().password)),
        mail::ImapLoginResult::success);
}

TEST_F(BearerLoginTest, ExpiringOrRevokedTokensAreRenewedOnceAndUsed) {
    // Tokens that live less than the refresh margin are renewed before each use, without a refused attempt.
    authorizationServer().oauth(false, 30);
    // Alice signs in under the 30-second setting, so the keeper's tokens come from it.
    const mail::LoginSecret secret = signedIn();
    const int before = refreshes();
    logInToImap(secret);
    EXPECT_EQ(refreshes(), before + 1);

    // Long-lived tokens that the server no longer accepts: refused, renewed once, accepted.
    authorizationServer().oauth(false, 3600);
    logInToImap(secret);
    EXPECT_EQ(refreshes(), before + 2);
    // Step 0 logs in to IMAP and step 1 sends over SMTP. Each step first reconfigures the server
    // with its fourth argument true. Each use costs exactly one refresh: after the earlier two
    // refreshes, the count expected is before+3, then before+4.
    for (const auto step : {0, 1}) {
        SCOPED_TRACE(step);
        authorizationServer().oauth(false, 3600, false, true);
        if (step == 0) {
            logInToImap(secret);
        } else {
            send(secret);
        }
        EXPECT_EQ(refreshes(), before + 3 + step);
    }

    // Users of the account (its session, its watcher, a send) renewing at once share one refresh and its token.
    auto first = secret.tokens->renew();
    auto second = secret.tokens->renew();
    auto third = secret.tokens->renew();
    const QString token = test::await(std::move(first));
    EXPECT_FALSE(token.isEmpty());
    EXPECT_EQ(test::await(std::move(second)), token);
    EXPECT_EQ(test::await(std::move(third)), token);
    EXPECT_EQ(refreshes(), before + 5);
}

TEST_F(BearerLoginTest, ARefusedTokenIsAnInvalidTokenNotAWrongPasswordAndARefusedGrantNeedsSignIn) {
    // Its token is never a real one, so every login with it is refused.
    auto fixed = std::make_shared<FixedTokens>(QStringLiteral("not-a-token"));
    const mail::LoginSecret bad{{}, fixed};
    // Over implicit TLS the IMAP connect throws InvalidToken after exactly one renewal.
    EXPECT_THROW(test::await(m_connector->connect(imapEndpoint(ConnectionSecurity::ssl), alice().email, bad)),
                 InvalidToken);
    EXPECT_EQ(fixed->renewals, 1) << "one renewal, then the refusal stands";
    // SMTP's login check takes the same path and raises the renewal count to 2.
    EXPECT_THROW(test::await(m_sender->verifyLogin(smtpEndpoint(ConnectionSecurity::ssl), alice().email, bad)),
                 InvalidToken);
    EXPECT_EQ(fixed->renewals, 2);
    // `verify` reports the refused token as a result value instead of throwing.
    EXPECT_EQ(test::await(m_connector->verify(imapEndpoint(ConnectionSecurity::starttls), alice().email, bad)),
              mail::ImapLoginResult::wrongCredentials);
    // A wrong password surfaces as a failed IMAP command rather than InvalidToken, which keeps the
    // two kinds of refusal apart.
    EXPECT_THROW(test::await(m_connector->connect(imapEndpoint(ConnectionSecurity::starttls), alice().email,
                                                  QStringLiteral("wrong password"))),
                 core::ImapCommandFailed);

    const mail::LoginSecret secret = signedIn();
    QStringList told;
    // The callback records each email the keeper flags, so the test can check it fired exactly
    // once for Alice.
    m_keeper->setSignInNeeded([&told](const QString &email) { told.append(email); });
    // With the third and fourth arguments true, the login must end in TokenRefused, and the keeper
    // must mark the account as needing sign-in.
    authorizationServer().oauth(false, 3600, true, true);
    EXPECT_THROW(logInToImap(secret), TokenRefused);
    EXPECT_TRUE(m_keeper->needsSignIn(alice().email));
    EXPECT_EQ(told, QStringList{alice().email});
}

// The watcher is built on the keeper's secret and the implicit-TLS IMAP endpoint.
TEST_F(BearerLoginTest, TheWatcherIdlesWithATokenAndReportsNewMail) {
    const mail::LoginSecret secret = signedIn();
    domain::MailAccount account;
    account.email = alice().email;
    account.incoming = imapEndpoint(ConnectionSecurity::ssl);
    QList<domain::NewMailNotice> reported;
    mail::MailWatcher watcher(*m_connector, account, secret,
                              [&reported](QList<domain::NewMailNotice> notices) { reported += notices; });
    bool idling = false;
    QObject::connect(&watcher, &mail::MailWatcher::idling, [&idling] { idling = true; });
    watcher.start();
    // Mail is seeded only after the watcher signals it is idling, so the new message arrives while
    // it watches.
    ASSERT_TRUE(test::waitUntil([&] { return idling; }, std::chrono::seconds{20}));
    stack().seed("alice", "INBOX", "From: bob@quillmar.test\r\nSubject: While idling\r\n\r\nHello\r\n");
    EXPECT_TRUE(test::waitUntil([&] { return !reported.isEmpty(); }, std::chrono::seconds{20}));
    // Stopping is awaited before `reported` and `idling`, captured by reference, go out of scope.
    test::await(watcher.stop());
}

}  // namespace
}  // namespace qm::data::oauth
