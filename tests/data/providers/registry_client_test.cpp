/*
 * Tests the provider registry client against a local HTTPS server whose routes each test sets. The
 * discover table maps each status and body to one of three results: a provider, nothing, or one of
 * two failure kinds. outcomeOf flattens those results into comparable strings. Other tests check
 * the exact request sent, the pass-through of the list body and app versions, charset handling,
 * and transport failures turned into RegistryUnavailableException with a short reason. A last pair
 * of tests covers a registry certified by the mail stack's CA and the exception's text form.
 */
#include "data/providers/provider_registry_client.h"
#include "data/providers/registry_unavailable_exception.h"
#include "support/await.h"
#include "support/https_registry.h"
#include "support/mail_stack.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <optional>

// Readable failures: texts as text, not as UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::data::providers {
namespace {

using namespace std::chrono_literals;
using test::HttpsRegistry;
using test::HttpsRoute;

// One server shared by every test here; SetUp clears it before each test.
HttpsRegistry &registry() {
    static HttpsRegistry server;
    return server;
}

const QByteArray providerBody = R"({"id":"acme","name":"Acme","priority":5,
    "incoming":{"host":"imap.acme.test","port":993,"security":"SSL"},
    "outgoing":{"host":"smtp.acme.test","port":587,"security":"STARTTLS"}})";

class RegistryClientTest : public ::testing::Test {
protected:
    void SetUp() override { registry().clear(); }

    // Tests shorten the limit to exercise time-outs without waiting for the default.
    ProviderRegistryClient client(std::chrono::milliseconds limit = ProviderRegistryClient::defaultLimit) {
        return ProviderRegistryClient(registry().baseUrl(), registry().sslConfiguration(), limit);
    }
};

// What an operation ended with: a value's description, or the failure's kind and reason.
struct Outcome {
    QString kind;    // "value", "RegistryUnavailableException", "FormatError"
    QString detail;  // the value's description, the reason, or the message
};

// run must return a QString; any other exception type is not caught here and fails the test
// through gtest.
template <typename F>
Outcome outcomeOf(F &&run) {
    try {
        return {QStringLiteral("value"), run()};
    } catch (const RegistryUnavailableException &e) {
        return {QStringLiteral("RegistryUnavailableException"), e.reason()};
    } catch (const core::FormatError &e) {
        return {QStringLiteral("FormatError"), e.message()};
    }
}

struct DiscoverCase {
    const char *name;
    HttpsRoute route;
    Outcome expected;
};

// Only a 200 answer with an object that has an id yields a provider, and only 404 yields nothing.
// Every other status fails with "HTTP <code>", even 204 and a 500 carrying a valid provider. A
// non-object JSON body is unavailable, while unparsable text and a provider without id are format
// errors.
TEST_F(RegistryClientTest, DiscoverFoldsEveryAnswerIntoAProviderNothingOrOneFailureKind) {
    const DiscoverCase cases[] = {
        {"provider", {.status = 200, .body = providerBody}, {"value", "acme"}},
        {"unknown address", {.status = 404, .body = "{}"}, {"value", "none"}},
        {"unavailable", {.status = 503}, {"RegistryUnavailableException", "HTTP 503"}},
        {"server error with a provider body",
         {.status = 500, .body = providerBody},
         {"RegistryUnavailableException", "HTTP 500"}},
        {"bad request", {.status = 400, .body = "{}"}, {"RegistryUnavailableException", "HTTP 400"}},
        {"no content", {.status = 204}, {"RegistryUnavailableException", "HTTP 204"}},
        {"array body", {.status = 200, .body = "[1,2]"}, {"RegistryUnavailableException", "Unexpected JSON"}},
        {"not JSON at all", {.status = 200, .body = "<html>"}, {"FormatError", "Invalid JSON"}},
        {"provider without id",
         {.status = 200, .body = R"({"name":"x","incoming":{},"outgoing":{}})"},
         {"FormatError", "Provider without id"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the same route and uses a fresh client, so nothing carries between
        // cases.
        registry().route("/api/v1/discover", c.route);
        auto registryClient = client();
        const Outcome outcome = outcomeOf([&] {
            const auto provider = test::await(registryClient.discover(QStringLiteral("someone@acme.test")));
            return provider ? provider->id : QStringLiteral("none");
        });
        EXPECT_EQ(outcome.kind, c.expected.kind);
        EXPECT_EQ(outcome.detail, c.expected.detail);
    }
}

TEST_F(RegistryClientTest, RequestsCarryOnlyAcceptAndTheNormalizedAddress) {
    registry().route("/api/v1/discover", {.status = 404});
    auto registryClient = client();
    EXPECT_FALSE(test::await(registryClient.discover(QStringLiteral("  Bob+Tag@Example.COM "))));

    const auto requests = registry().requestsTo("/api/v1/discover");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    // "+" and "@" are encoded: a bare "+" would reach the server as a space.
    EXPECT_EQ(requests[0].query, "email=bob%2Btag%40example.com");
    EXPECT_EQ(requests[0].headers.value("accept"), "application/json");
    // A GET lookup carries no credentials, cookies or body headers.
    for (const char *header : {"authorization", "cookie", "content-type", "content-length"}) {
        EXPECT_FALSE(requests[0].headers.contains(header)) << header;
    }
}

TEST_F(RegistryClientTest, ProviderListBodyComesBackUnchangedAndAppVersionsAsAnObject) {
    const QByteArray list = R"({"providers": [ 1, "x" ], "extra": true})";
    registry().route("/api/v1/providers", {.status = 200, .body = list});
    registry().route("/api/v1/app-version", {.status = 200, .body = R"({"windows":{"version":"1.0.0"},"linux":3})"});
    auto registryClient = client();

    // The list body comes back verbatim, including non-object elements and extra keys, so parsing
    // is left to the caller.
    EXPECT_EQ(test::await(registryClient.fetchProvidersJson()), QString::fromUtf8(list));
    const auto versions = test::await(registryClient.fetchAppVersions());
    EXPECT_EQ(versions["windows"]["version"], "1.0.0");
    // Entries that are not objects, such as "linux": 3, are kept as they are.
    EXPECT_EQ(versions["linux"], 3);
}

TEST_F(RegistryClientTest, BodyIsReadInTheDeclaredCharset) {
    // "Zürich" in ISO-8859-1: read as UTF-8 it would not even be valid.
    registry().route("/api/v1/providers", {.status = 200,
                                           .body = QByteArray("{\"providers\":[],\"city\":\"Z\xfcrich\"}"),
                                           .headers = {{"Content-Type", "application/json; charset=ISO-8859-1"}}});
    auto registryClient = client();
    // The client decodes by the charset in Content-Type, not by assuming UTF-8.
    EXPECT_TRUE(test::await(registryClient.fetchProvidersJson()).contains(QStringLiteral("Zürich")));
}

TEST_F(RegistryClientTest, TransportFailuresBecomeRegistryUnavailable) {
    // A slow answer past the (shortened) limit for the whole exchange.
    registry().route("/api/v1/providers", {.status = 200, .body = "{}", .delaySeconds = 3});
    // 300 ms against a 3-second delay makes the time-out certain.
    auto slow = client(300ms);
    EXPECT_EQ(outcomeOf([&] { return test::await(slow.fetchProvidersJson()); }).detail, "time-out");

    // A body that stalls half-way is cut by the same limit.
    registry().route("/api/v1/app-version",
                     {.status = 200, .body = R"({"windows":{"version":"1.0.0"}})", .stallAfter = 5, .stallSeconds = 3});
    EXPECT_EQ(outcomeOf([&] { return QString::fromStdString(test::await(slow.fetchAppVersions()).dump()); }).detail,
              "time-out");

    // Nobody listens on the port any more.
    QTcpServer closed;
    // Listening and then closing leaves a known port with nothing behind it, so the connection is
    // refused rather than timed out.
    ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    // The base URL carries the /api/v1 prefix; the client appends the endpoint names to it.
    const QString closedBase = QStringLiteral("https://127.0.0.2:%1/api/v1").arg(closed.serverPort());
    closed.close();
    ProviderRegistryClient refused(closedBase, registry().sslConfiguration());
    const Outcome refusedOutcome = outcomeOf([&] { return test::await(refused.fetchProvidersJson()); });
    EXPECT_EQ(refusedOutcome.kind, "RegistryUnavailableException");
    EXPECT_EQ(refusedOutcome.detail, "connection refused");

    // A server whose certificate the client does not trust: never accepted, whatever it answers.
    registry().route("/api/v1/providers", {.status = 200, .body = "{}"});
    // The default trust store lacks the test CA that signed the registry's certificate, so the
    // handshake fails.
    QSslConfiguration systemTrust = QSslConfiguration::defaultConfiguration();
    ProviderRegistryClient untrusted(registry().baseUrl(), systemTrust);
    EXPECT_EQ(outcomeOf([&] { return test::await(untrusted.fetchProvidersJson()); }).detail, "TLS handshake");
}

// Sign-in tests run the registry beside the mail servers: one CA serves both.
TEST(RegistryWithMailStackTest, ServesWithTheMailStacksCertificate) {
    // The registry presents a certificate from the mail stack's CA, so the stack's TLS setup is
    // all the client needs to trust it.
    HttpsRegistry beside(HttpsRegistry::mailStackTls());
    beside.route("/api/v1/discover", {.status = 200, .body = providerBody});
    ProviderRegistryClient stackTrust(beside.baseUrl(), test::MailStack::shared().sslConfiguration());
    const auto provider = test::await(stackTrust.discover(QStringLiteral("a@acme.test")));
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->incoming.host, "imap.acme.test");
}

TEST(RegistryUnavailableExceptionTest, TextFormAndTypeName) {
    const RegistryUnavailableException e(QStringLiteral("HTTP 503"));
    EXPECT_EQ(e.message(), "RegistryUnavailableException: HTTP 503");
    // errorTypeName gives the bare type name, which is the reason the catalog writes into its log
    // event.
    EXPECT_EQ(core::errorTypeName(e), "RegistryUnavailableException");
}

}  // namespace
}  // namespace qm::data::providers
