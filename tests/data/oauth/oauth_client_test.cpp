/*
 * Runs the OAuth client against a shared local authorization server. SetUp wipes and reconfigures
 * that server, then builds a client that trusts the server's TLS setup and gives each request five
 * seconds. The authorize helper signs in as one fixed address and blocks until the task ends,
 * passing on any failure. The tests cover the code-with-PKCE sign-in, refreshing and revocation,
 * and the three ways a sign-in can end without tokens.
 */
#include "data/oauth/oauth_client.h"
#include "support/await.h"
#include "support/oauth_stack.h"

#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace qm::data::oauth {
namespace {

using test::authorizationServer;
using test::Browser;

domain::OAuthSettings provider() {
    return test::authorizationSettings();
}

class OAuthClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing first drops the requests recorded by earlier tests, so request checks such as
        // the empty token-endpoint list at the end only see this test's traffic.
        authorizationServer().clear();
        authorizationServer().oauth();
        OAuthClientSettings settings;
        settings.tls = authorizationServer().sslConfiguration();
        settings.requestTimeout = std::chrono::seconds{5};
        m_client = std::make_unique<OAuthClient>(settings);
    }

    // The limit bounds the whole wait for the browser's answer; it is separate from the
    // per-request timeout set in SetUp.
    Tokens authorize(Browser &browser, std::chrono::milliseconds limit = std::chrono::seconds{10}) {
        return test::await(m_client->authorize(provider(), "ann@example.org", browser.opener(), limit));
    }

    std::unique_ptr<OAuthClient> m_client;
};

TEST_F(OAuthClientTest, CodeWithPkceThroughTheLoopbackGivesTokensThatRefreshUntilRevoked) {
    // A request with a forged state reaches the listener first: it is turned away and the real answer counts.
    Browser browser(QUrl("http://127.0.0.1:1/"));
    const Tokens tokens = authorize(browser);
    EXPECT_FALSE(tokens.accessToken.isEmpty());
    EXPECT_FALSE(tokens.refreshToken.isEmpty());
    // One hour of lifetime, with 60 s of slack for the clock and the time the exchange takes.
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(tokens.expiresAt), 3600, 60);

    const QUrlQuery asked(browser.opened());
    EXPECT_EQ(asked.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(asked.queryItemValue("redirect_uri").left(17), "http://127.0.0.1:");
    EXPECT_FALSE(asked.hasQueryItem("code_verifier")) << "the verifier only goes to the token endpoint";

    EXPECT_FALSE(m_client->needsRefresh(tokens, QDateTime::currentDateTimeUtc()));
    // Together with the line above, this shows the refresh margin is at least 60 s but well short
    // of an hour.
    EXPECT_TRUE(m_client->needsRefresh(tokens, tokens.expiresAt.addSecs(-60))) << "refreshed before expiry";

    // From here on the server issues 30-second tokens and, as the checks below show, a refresh
    // answer without a new refresh token.
    authorizationServer().oauth(false, 30);
    const Tokens renewed = test::await(m_client->refresh(provider(), tokens.refreshToken));
    EXPECT_NE(renewed.accessToken, tokens.accessToken);
    EXPECT_EQ(renewed.refreshToken, tokens.refreshToken) << "kept when the answer has none";
    EXPECT_TRUE(m_client->needsRefresh(renewed, QDateTime::currentDateTimeUtc())) << "30 s is within the margin";

    // The third argument makes the server refuse the refresh token, so the same refresh now fails
    // with TokenRefused.
    authorizationServer().oauth(false, 3600, true);
    EXPECT_THROW(test::await(m_client->refresh(provider(), tokens.refreshToken)), TokenRefused);
}

TEST_F(OAuthClientTest, RefusalCancelAndTimeOutEndTheSignIn) {
    authorizationServer().oauth(true);
    Browser refusing;
    EXPECT_THROW(authorize(refusing), TokenRefused);

    // Nobody finishes in the browser: cancelling ends the wait, and so does the time limit.
    auto task = m_client->authorize(
        provider(), {}, [](const QUrl &) {}, std::chrono::seconds{30});
    // The timer fires 300 ms later while await runs the event loop, and the opener never answers,
    // so only cancel() can end this sign-in.
    QTimer::singleShot(300, [this] { m_client->cancel(); });
    EXPECT_THROW(test::await(std::move(task)), AuthorizationCancelled);
    EXPECT_THROW(test::await(m_client->authorize(
                     provider(), {}, [](const QUrl &) {}, std::chrono::milliseconds{300})),
                 AuthorizationTimedOut);
    // This covers all three failed sign-ins: none got a code, so none reached the token endpoint.
    EXPECT_TRUE(authorizationServer().requestsTo("/oauth/token").isEmpty()) << "no code, no exchange";
}

}  // namespace
}  // namespace qm::data::oauth
