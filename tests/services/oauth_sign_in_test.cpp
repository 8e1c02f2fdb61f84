// Sign-in of a provider that takes OAuth: the browser step driven by a stand-in, then mail read and sent with the
// tokens against the OAuth mail stack; refresh, a revoked grant, and the ways the browser step ends.
#include "data/mail/imap_session_pool.h"
#include "data/oauth/token_keeper.h"
#include "data/providers/provider_registry_client.h"
#include "data/storage/account_repository.h"
#include "data/storage/preference_store.h"
#include "services/login_service.h"
#include "services/mailbox_service.h"
#include "services/send_service.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/oauth_stack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace qm::services {
namespace {

using data::oauth::TokenKeeper;
using test::authorizationServer;

// Shortens the calls to the OAuth mail stack from test::oauthMailStack; the provider JSON, the
// user lookups and the SMTP submission checks all read from it.
test::MailStack &stack() {
    return test::oauthMailStack();
}

// Answers every MX lookup with an empty list; makeService hands it to LoginService in place of a
// real resolver.
class NoMx : public data::providers::MxResolver {
public:
    QCoro::Task<QStringList> mailExchangers(QString) override { co_return QStringList{}; }
};

// What the registry says about the stack's domain: its servers, signed in with the authorization server.
QByteArray oauthProvider() {
    // The OAuth section is built from the same settings that the first test compares with the
    // stored grant's provider, so the two stay in step.
    const auto oauth = test::authorizationSettings();
    const QJsonObject object{
        {"id", "oauthmail"},
        {"priority", 1},
        {"incoming",
         QJsonObject{{"host", stack().imapHost()}, {"port", stack().imapStarttlsPort()}, {"security", "STARTTLS"}}},
        {"outgoing",
         QJsonObject{{"host", stack().smtpHost()}, {"port", stack().smtpStarttlsPort()}, {"security", "STARTTLS"}}},
        {"oauth", QJsonObject{{"authorizationEndpoint", oauth.authorizationEndpoint},
                              {"tokenEndpoint", oauth.tokenEndpoint},
                              {"clientId", oauth.clientId},
                              {"scopes", QJsonArray::fromStringList(oauth.scopes)}}}};
    // Compact JSON becomes the body that SetUp serves on the /api/v1/discover route.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Counts token-endpoint requests whose recorded query is exactly "refresh_token"; any other query
// adds nothing, so tests take a baseline after sign-in to count only the refreshes of later reads.
int refreshes() {
    int count = 0;
    for (const auto &request : authorizationServer().requestsTo("/oauth/token")) {
        count += request.query == "refresh_token" ? 1 : 0;
    }
    return count;
}

class OAuthSignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Requests and routes from a previous test are cleared first, then the default OAuth
        // behaviour and the discovery route are set again.
        authorizationServer().clear();
        authorizationServer().oauth();
        authorizationServer().route("/api/v1/discover", {.status = 200, .body = oauthProvider()});
        auto store = std::make_shared<data::storage::PreferenceStore>(m_dir.filePath("preferences.json"));
        m_registry = std::make_shared<data::providers::ProviderRegistryClient>(
            authorizationServer().baseUrl(), authorizationServer().sslConfiguration(), std::chrono::seconds{5});
        data::imap::ConnectionOptions imap;
        imap.ssl = stack().sslConfiguration();
        m_connector = std::make_shared<const data::mail::ImapConnector>(imap);
        m_credentials = std::make_shared<data::storage::CredentialStore>(test::credentialService());
        // The repository gets a factory that returns the store; the lambda holds a shared_ptr, so
        // the store lives as long as the repository.
        m_accounts = std::make_shared<data::storage::AccountRepository>([store] { return store; });
        data::oauth::OAuthClientSettings oauth;
        oauth.tls = authorizationServer().sslConfiguration();
        // One keeper is shared by LoginService, the session pool and SendService, so a token
        // issued at sign-in or a refused grant is seen by all of them, as needsSignIn in the
        // second test relies on.
        m_keeper = std::make_shared<TokenKeeper>(std::make_shared<data::oauth::OAuthClient>(oauth), m_credentials);
        m_smtp = std::make_shared<const data::smtp::SmtpSender>(data::smtp::SmtpSettings{stack().sslConfiguration()});
        // Set before makeService, whose lambda reads m_opener only when a browser is opened, so
        // reassigning it later changes which opener runs.
        m_opener = m_browser.opener();
        // Must follow the assignments of m_smtp, m_keeper and m_opener, which the options copy or
        // call.
        makeService(std::chrono::seconds{10});
        // The keeper is passed to the pool so that IMAP logins of OAuth accounts can obtain
        // tokens.
        m_pool = std::make_shared<data::mail::ImapSessionPool>(m_connector, m_credentials, m_keeper);
        m_mailbox = std::make_shared<MailboxService>(m_pool);
    }
    void TearDown() override {
        // Sessions are closed before the grant and password are removed, so the shared credential
        // service holds nothing for alice when the next test starts.
        test::await(m_pool->closeAll());
        test::await(m_credentials->deleteGrant(alice().email));
        test::await(m_credentials->deletePassword(alice().email));
    }

    // The registry names the provider; the catalog is never needed.
    void makeService(std::chrono::milliseconds browserLimit) {
        // Builds a fresh LoginService each call; the third test calls it once per case to change
        // only the browser limit.
        LoginServiceOptions options;
        options.smtp = m_smtp;
        options.oauth = m_keeper;
        options.openBrowser = [this](const QUrl &url) { m_opener(url); };
        options.browserLimit = browserLimit;
        m_service = std::make_shared<LoginService>(m_registry, nullptr, m_connector, m_credentials, m_accounts,
                                                   std::make_shared<NoMx>(), nullptr, options);
    }

    static test::MailUser alice() { return stack().user("alice"); }
    // The password typed is not used for such a provider.
    LoginOutcome signIn() { return test::await(m_service->signIn(alice().email, QStringLiteral("unused"))); }
    // Lists folders over IMAP through the pool; any exception from the login, such as
    // TokenRefused, propagates to the caller.
    bool readsInbox(const domain::MailAccount &account) {
        const auto folders = test::await(m_mailbox->folders(account));
        return std::any_of(folders.begin(), folders.end(), [](const auto &f) { return f.path == "INBOX"; });
    }

    QTemporaryDir m_dir;
    std::shared_ptr<data::providers::ProviderRegistryClient> m_registry;
    std::shared_ptr<const data::mail::ImapConnector> m_connector;
    std::shared_ptr<data::storage::CredentialStore> m_credentials;
    std::shared_ptr<data::storage::AccountRepository> m_accounts;
    std::shared_ptr<TokenKeeper> m_keeper;
    std::shared_ptr<const data::smtp::SmtpSender> m_smtp;
    std::shared_ptr<LoginService> m_service;
    std::shared_ptr<data::mail::ImapSessionPool> m_pool;
    std::shared_ptr<MailboxService> m_mailbox;
    test::Browser m_browser;
    std::function<void(const QUrl &)> m_opener;
};

TEST_F(OAuthSignInTest, SignsInInTheBrowserThenReadsAndSendsWithOnlyTheRefreshTokenInTheKeyring) {
    const LoginOutcome outcome = signIn();
    ASSERT_TRUE(outcome.account);
    EXPECT_EQ(outcome.account->providerId, "oauthmail");
    // Exactly one browser visit for one sign-in.
    EXPECT_EQ(m_browser.visits(), 1);
    // The opened authorization URL must carry alice's address, decoded, as login_hint.
    EXPECT_EQ(QUrlQuery(m_browser.opened()).queryItemValue("login_hint", QUrl::FullyDecoded), alice().email);
    ASSERT_EQ(m_accounts->all().size(), 1);

    EXPECT_FALSE(test::await(m_credentials->readPassword(alice().email))) << "a refresh token is never a password";
    const auto grant = test::await(m_credentials->readGrant(alice().email));
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->provider, test::authorizationSettings());

    EXPECT_TRUE(readsInbox(*outcome.account));
    const auto before = stack().smtpSubmissions().size();
    // The keeper is passed so SMTP authenticates with a token; the submission's auth user is
    // checked against alice's address below.
    SendService sender(m_smtp, m_credentials, m_mailbox, m_keeper);
    domain::ComposeDraft draft;
    draft.to = {stack().user("bob").email};
    draft.subject = QStringLiteral("Signed in with the browser");
    draft.body = QStringLiteral("Hello");
    test::await(sender.send(*outcome.account, draft, std::nullopt, QString()));
    ASSERT_EQ(stack().smtpSubmissions().size(), before + 1);
    EXPECT_EQ(stack().smtpSubmissions().last().authUser, alice().email);

    // sourceFor yields a token source, and its current() yields the access token; each is a
    // separate awaited task.
    const QString access = test::await(test::await(m_keeper->sourceFor(alice().email))->current());
    EXPECT_NE(grant->refreshToken, access) << "the access token lives in memory only";
    EXPECT_EQ(refreshes(), 0) << "the tokens of the sign-in serve the first logins";
}

TEST_F(OAuthSignInTest, ShortLivedTokensAreRefreshedAndARevokedGrantLeadsBackToSignIn) {
    // Reconfigured before sign-in so the tokens it issues are short-lived enough that the first
    // IMAP login already refreshes.
    authorizationServer().oauth(false, 30);
    const auto first = signIn();
    ASSERT_TRUE(first.account);
    // Baseline taken after sign-in, so only the refresh made by readsInbox is counted.
    const int before = refreshes();
    EXPECT_TRUE(readsInbox(*first.account));
    EXPECT_EQ(refreshes(), before + 1) << "a token within its refresh margin is renewed before the login";

    // Reconfigured so that the grant is refused from now on.
    authorizationServer().oauth(false, 3600, true, true);
    // Closing the pooled session forces the next read to log in again and ask the keeper for a
    // token instead of reusing the open session.
    test::await(m_pool->close(alice().email));
    EXPECT_THROW(readsInbox(*first.account), data::oauth::TokenRefused);
    EXPECT_TRUE(m_keeper->needsSignIn(alice().email));

    // A new sign-in stores a new grant and clears the needs-sign-in state of the keeper.
    const auto again = signIn();
    ASSERT_TRUE(again.account);
    EXPECT_FALSE(m_keeper->needsSignIn(alice().email));
    // Closed again so the read logs in with the tokens of the second sign-in.
    test::await(m_pool->close(alice().email));
    EXPECT_TRUE(readsInbox(*again.account));
}

TEST_F(OAuthSignInTest, TheBrowserStepEndsWithItsOwnOutcomeAndStoresNothing) {
    // An opener that never reaches the authorization server, leaving the service waiting until it
    // is cancelled or its limit runs out.
    const auto nothing = [](const QUrl &) {};
    const struct {
        const char *name;
        bool deny;
        bool cancel;
        std::chrono::milliseconds limit;
        LoginError expected;
    } cases[] = {
        {"declined", true, false, std::chrono::seconds{10}, LoginError::browserRefused},
        {"cancelled", false, true, std::chrono::seconds{10}, LoginError::browserCancelled},
        {"not finished in time", false, false, std::chrono::milliseconds{300}, LoginError::browserTimedOut},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the declined case has the server deny; the others never reach it.
        authorizationServer().oauth(c.deny);
        // Only the declining user gets as far as the authorization server.
        m_opener = c.deny ? m_browser.opener() : nothing;
        // For the timeout case the limit is 300 ms; the other two keep 10 seconds so their own
        // outcome ends the step first.
        makeService(c.limit);
        if (c.cancel) {
            // Fires 200 ms into the sign-in, well inside the 10-second limit, so cancellation and
            // not the timeout ends the step.
            QTimer::singleShot(200, [this] { m_service->cancelBrowserSignIn(); });
        }
        EXPECT_EQ(signIn().error, c.expected);
    }
    // After all three cases no account and no grant may have been stored.
    EXPECT_TRUE(m_accounts->all().isEmpty());
    EXPECT_FALSE(test::await(m_credentials->readGrant(alice().email)));
}

}  // namespace
}  // namespace qm::services
