/*
 * Checks how ServerEndpoint, MailAccount and MailProvider read and write JSON through nlohmann's
 * ordered_json, so that key order in the written output can be compared as text. Bad content
 * surfaces as core::FormatError with a fixed message, or as TypeError when an account field has
 * the wrong JSON type. formatErrorOf turns the FormatError case into an optional message, so each
 * table case compares a single value. The account tests round-trip one stored document and vary
 * one field at a time. The provider tests cover the fallbacks for id, name and priority, the order
 * in which problems are reported, and the optional oauth object.
 */
#include "core/errors/errors.h"
#include "domain/models/mail_account.h"
#include "domain/models/mail_provider.h"
#include "domain/models/server_endpoint.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace qm::domain;
using nlohmann::ordered_json;
using qm::core::FormatError;
using qm::core::TypeError;

namespace {

// ordered_json keeps keys in insertion order, which the dump comparisons rely on. Malformed text
// throws nlohmann's parse error, not a FormatError.
ordered_json parse(const char *text) {
    return ordered_json::parse(text);
}

// Runs `read` and returns the FormatError's message, or nullopt when it succeeded.
template <typename Read>
std::optional<QString> formatErrorOf(Read read) {
    // Only FormatError is caught here; a TypeError or any other exception escapes to gtest, which
    // records it as a test failure.
    try {
        read();
    } catch (const FormatError &e) {
        return e.message();
    }
    return std::nullopt;
}

struct EndpointCase {
    const char *name;
    const char *json;
    std::optional<QString> error;  // nullopt: accepted
};

// Ports must be JSON integers from 1 to 65535, so 993.0, "993" and the largest unsigned 64-bit
// value all fail with the same message. Security must be exactly SSL or STARTTLS; its message
// shows a text value as it stands and any other value as JSON text, so a missing key shows null.
TEST(ServerEndpointJson, AcceptsOnlyAValidHostIntegerPortAndKnownSecurity) {
    const QString invalid = QStringLiteral("Invalid server endpoint");
    // The case with both an empty host and lower-case security expects the endpoint message, which
    // means host, port and shape are checked before security.
    const std::vector<EndpointCase> cases = {
        {"port 1", R"({"host":"h","port":1,"security":"SSL"})", std::nullopt},
        {"port 65535", R"({"host":"h","port":65535,"security":"STARTTLS"})", std::nullopt},
        {"port 0", R"({"host":"h","port":0,"security":"SSL"})", invalid},
        {"port -1", R"({"host":"h","port":-1,"security":"SSL"})", invalid},
        {"port 65536", R"({"host":"h","port":65536,"security":"SSL"})", invalid},
        {"port with a fraction", R"({"host":"h","port":993.0,"security":"SSL"})", invalid},
        {"port as text", R"({"host":"h","port":"993","security":"SSL"})", invalid},
        {"port missing", R"({"host":"h","security":"SSL"})", invalid},
        {"huge port", R"({"host":"h","port":18446744073709551615,"security":"SSL"})", invalid},
        {"host empty", R"({"host":"","port":993,"security":"SSL"})", invalid},
        {"host not text", R"({"host":7,"port":993,"security":"SSL"})", invalid},
        {"host missing", R"({"port":993,"security":"SSL"})", invalid},
        {"not an object", R"(["h",993,"SSL"])", invalid},
        {"host checked before security", R"({"host":"","port":993,"security":"ssl"})", invalid},
        {"security lower case", R"({"host":"h","port":993,"security":"ssl"})",
         QStringLiteral("Unknown security \"ssl\"")},
        {"security padded", R"({"host":"h","port":993,"security":" SSL"})",
         QStringLiteral("Unknown security \" SSL\"")},
        {"security missing", R"({"host":"h","port":993})", QStringLiteral("Unknown security \"null\"")},
        {"security a number", R"({"host":"h","port":993,"security":1})", QStringLiteral("Unknown security \"1\"")},
    };
    for (const auto &c : cases) {
        const auto json = parse(c.json);
        // Accepted cases compare nullopt with nullopt; c.name labels any mismatch.
        EXPECT_EQ(formatErrorOf([&] { ServerEndpoint::fromJson(json); }), c.error) << c.name;
    }
    // Keys given out of order are still read by name.
    const auto endpoint =
        ServerEndpoint::fromJson(parse(R"({"security":"STARTTLS","port":587,"host":"smtp.example.org"})"));
    EXPECT_EQ(endpoint, (ServerEndpoint{QStringLiteral("smtp.example.org"), 587, ConnectionSecurity::starttls}));
}

TEST(ServerEndpointJson, WritesKeysInOrderWithAnIntegerPort) {
    const ServerEndpoint endpoint{QStringLiteral("imap.example.org"), 993, ConnectionSecurity::ssl};
    // The output order is host, port, security whatever order was read, and the port is a JSON
    // integer, so 993 dumps without a fraction.
    EXPECT_EQ(endpoint.toJson().dump(), R"({"host":"imap.example.org","port":993,"security":"SSL"})");
}

// Host comparison is case-sensitive, so Mail and mail differ; a copy hashes the same under both
// qHash and std::hash.
TEST(ServerEndpoint, EqualityAndHashCoverHostPortAndSecurity) {
    const ServerEndpoint base{QStringLiteral("Mail.example.org"), 993, ConnectionSecurity::ssl};
    EXPECT_EQ(qHash(base), qHash(ServerEndpoint(base)));
    EXPECT_EQ(std::hash<ServerEndpoint>{}(base), std::hash<ServerEndpoint>{}(ServerEndpoint(base)));
    EXPECT_NE(base, (ServerEndpoint{QStringLiteral("mail.example.org"), 993, ConnectionSecurity::ssl}));
    EXPECT_NE(base, (ServerEndpoint{QStringLiteral("Mail.example.org"), 143, ConnectionSecurity::ssl}));
    EXPECT_NE(base, (ServerEndpoint{QStringLiteral("Mail.example.org"), 993, ConnectionSecurity::starttls}));
}

// The keys are in the order toJson writes them, so the dump of the account read from this text
// must match it byte for byte.
const char *const storedAccount = R"({"email":"ann@example.org","providerId":"example",)"
                                  R"("incoming":{"host":"imap.example.org","port":993,"security":"SSL"},)"
                                  R"("outgoing":{"host":"smtp.example.org","port":587,"security":"STARTTLS"}})";

TEST(MailAccountJson, RoundTripsTheStoredForm) {
    const auto account = MailAccount::fromJson(parse(storedAccount));
    EXPECT_EQ(account.email, QStringLiteral("ann@example.org"));
    EXPECT_EQ(account.providerId, QStringLiteral("example"));
    EXPECT_EQ(account.incoming, (ServerEndpoint{QStringLiteral("imap.example.org"), 993, ConnectionSecurity::ssl}));
    EXPECT_EQ(account.outgoing,
              (ServerEndpoint{QStringLiteral("smtp.example.org"), 587, ConnectionSecurity::starttls}));
    EXPECT_EQ(account.toJson().dump(), storedAccount);

    // A second read of the written form gives the same fields, so the round trip is stable.
    const auto again = MailAccount::fromJson(account.toJson());
    EXPECT_EQ(again.email, account.email);
    EXPECT_EQ(again.providerId, account.providerId);
    EXPECT_EQ(again.incoming, account.incoming);
    EXPECT_EQ(again.outgoing, account.outgoing);
}

// A missing or wrongly typed top-level field is a TypeError, and that includes a null providerId
// and a text in place of an endpoint object. An endpoint object with a text port is a FormatError
// carrying the endpoint message.
TEST(MailAccountJson, WronglyTypedFieldsAreTypeErrorsAndBadEndpointsFormatErrors) {
    struct Case {
        const char *name;
        const char *field;
        ordered_json value;  // null with erase = true removes the field
        bool erase;
        bool typeError;
    };
    const std::vector<Case> cases = {
        {"email missing", "email", nullptr, true, true},
        {"email a number", "email", 5, false, true},
        {"providerId null", "providerId", nullptr, false, true},
        {"incoming a text", "incoming", "imap.example.org", false, true},
        {"outgoing missing", "outgoing", nullptr, true, true},
        {"incoming with a text port", "incoming", parse(R"({"host":"h","port":"993","security":"SSL"})"), false, false},
    };
    for (const auto &c : cases) {
        auto json = parse(storedAccount);
        // With erase the key is removed; otherwise it is assigned, so nullptr without erase stores
        // an explicit JSON null.
        if (c.erase) {
            json.erase(c.field);
        } else {
            json[c.field] = c.value;
        }
        try {
            MailAccount::fromJson(json);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const TypeError &) {
            EXPECT_TRUE(c.typeError) << c.name;
        } catch (const FormatError &e) {
            EXPECT_FALSE(c.typeError) << c.name;
            EXPECT_EQ(e.message(), QStringLiteral("Invalid server endpoint")) << c.name;
        }
    }
    // A top-level array is a TypeError for an account, whereas a provider reports it as a
    // FormatError.
    EXPECT_THROW(MailAccount::fromJson(parse("[]")), TypeError);
}

// Distinct ports, 993 and 465, let the provider tests confirm that each endpoint was read from its
// own key.
const char *const incoming = R"({"host":"imap.p.org","port":993,"security":"SSL"})";
const char *const outgoing = R"({"host":"smtp.p.org","port":465,"security":"SSL"})";

// head goes in before incoming and must end with a comma when not empty: "id":"p", gives
// {"id":"p","incoming":{...},"outgoing":{...}}.
std::string providerJson(const std::string &head) {
    return "{" + head + R"("incoming":)" + incoming + R"(,"outgoing":)" + outgoing + "}";
}

// The id comes from id, or from provider when id is absent or null. The name falls back to the id
// when it is not a text. The priority must be a JSON integer, may be negative and defaults to 100.
// Unknown keys are ignored.
TEST(MailProviderJson, ReadsIdNameAndPriorityWithTheirFallbacks) {
    struct Case {
        const char *name;
        std::string json;
        QString id;
        QString displayName;
        int priority;
    };
    const std::vector<Case> cases = {
        {"all given", providerJson(R"("id":"p","name":"P Mail","priority":5,)"), "p", "P Mail", 5},
        {"provider alias", providerJson(R"("provider":"x",)"), "x", "x", 100},
        {"null id uses alias", providerJson(R"("id":null,"provider":"x",)"), "x", "x", 100},
        {"name a number", providerJson(R"("id":"p","name":3,)"), "p", "p", 100},
        {"priority a text", providerJson(R"("id":"p","priority":"5",)"), "p", "p", 100},
        {"priority with a fraction", providerJson(R"("id":"p","priority":5.0,)"), "p", "p", 100},
        {"negative priority", providerJson(R"("id":"p","priority":-3,)"), "p", "p", -3},
        {"unknown keys", providerJson(R"("id":"p","logo":"x.png",)"), "p", "p", 100},
    };
    for (const auto &c : cases) {
        const auto provider = MailProvider::fromJson(ordered_json::parse(c.json));
        EXPECT_EQ(provider.id, c.id) << c.name;
        EXPECT_EQ(provider.name, c.displayName) << c.name;
        EXPECT_EQ(provider.priority, c.priority) << c.name;
        EXPECT_EQ(provider.incoming.port, 993) << c.name;
        EXPECT_EQ(provider.outgoing.port, 465) << c.name;
    }
}

// Problems are reported in the order id, incoming, outgoing. An empty, numeric or absent id, or an
// empty provider alias, fails first. A missing or non-object incoming fails before outgoing is
// looked at, and an incoming with port 0 fails with the endpoint message even though outgoing is
// also absent.
TEST(MailProviderJson, RejectsMissingIdsAndNonObjectEndpointsInTableOrder) {
    const std::vector<std::pair<std::string, QString>> cases = {
        {providerJson(R"("id":"","provider":"x",)"), "Provider without id"},
        {providerJson(R"("id":7,)"), "Provider without id"},
        {providerJson(""), "Provider without id"},
        {providerJson(R"("provider":"",)"), "Provider without id"},
        {R"({"id":"p","incoming":[1],"outgoing":{}})", "Expected an object"},
        {R"({"id":"p","outgoing":{}})", "Expected an object"},
        {R"({"id":"p","incoming":{"host":"h","port":0,"security":"SSL"}})", "Invalid server endpoint"},
        {std::string(R"({"id":"p","incoming":)") + incoming + R"(,"outgoing":"smtp"})", "Expected an object"},
        {"[]", "Expected an object"},
    };
    for (const auto &[json, message] : cases) {
        EXPECT_EQ(formatErrorOf([&] { MailProvider::fromJson(ordered_json::parse(json)); }), message) << json;
    }
}

TEST(MailProviderJson, WritesKeysInOrderWithoutTheAlias) {
    // provider is only read: the output takes id and name from it, writes no provider key, and
    // lists the keys as id, name, priority, incoming, outgoing.
    const auto provider = MailProvider::fromJson(ordered_json::parse(providerJson(R"("provider":"x","priority":2,)")));
    EXPECT_EQ(provider.toJson().dump(), std::string(R"({"id":"x","name":"x","priority":2,"incoming":)") + incoming +
                                            R"(,"outgoing":)" + outgoing + "}");
    // fromProvider pairs the given address with the provider's id and both of its endpoints.
    const auto account = MailAccount::fromProvider(QStringLiteral("bo@p.org"), provider);
    EXPECT_EQ(account.email, QStringLiteral("bo@p.org"));
    EXPECT_EQ(account.providerId, QStringLiteral("x"));
    EXPECT_EQ(account.incoming, provider.incoming);
    EXPECT_EQ(account.outgoing, provider.outgoing);
}

// A login name other than the address is kept; older stored accounts have none and read back without one.
TEST(MailAccountJson, KeepsALoginNameOnlyWhenSet) {
    auto account = MailAccount::fromJson(parse(storedAccount));
    // With no userName stored, loginName falls back to the email.
    EXPECT_EQ(account.loginName(), account.email);
    account.userName = QStringLiteral("ann.login");
    const auto json = account.toJson();
    // find and rfind agree only when the key occurs exactly once.
    EXPECT_EQ(json.dump().find("userName"), json.dump().rfind("userName")) << "written once";
    const auto again = MailAccount::fromJson(json);
    EXPECT_EQ(again.loginName(), QStringLiteral("ann.login"));
    EXPECT_EQ(again.email, account.email);
}

// The optional "oauth" member: complete ones are read and written back; incomplete or unsafe ones are ignored
// without making the provider unreadable, and so are unknown members.
TEST(MailProviderJson, ReadsTheOptionalOAuthObject) {
    struct Case {
        const char *name;
        const char *oauth;
        bool read;
    };
    // The complete object keeps its text scopes and drops the number 7. A plain HTTP token
    // endpoint, a missing clientId, a non-object value or an absent member leaves oauth empty,
    // while the provider itself still reads.
    const Case cases[] = {
        {"complete, with an unknown member",
         R"("oauth":{"authorizationEndpoint":"https://a.example/auth","tokenEndpoint":"https://a.example/token",
            "clientId":"app","scopes":["mail",7],"future":true},)",
         true},
        {"token endpoint over plain HTTP",
         R"("oauth":{"authorizationEndpoint":"https://a.example/auth","tokenEndpoint":"http://a.example/token",
            "clientId":"app"},)",
         false},
        {"no client id", R"("oauth":{"authorizationEndpoint":"https://a/x","tokenEndpoint":"https://a/y"},)", false},
        {"not an object", R"("oauth":"yes",)", false},
        {"absent", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto provider =
            MailProvider::fromJson(ordered_json::parse(providerJson(std::string(R"("id":"x",)") + c.oauth)));
        ASSERT_EQ(provider.oauth.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(provider.oauth->tokenEndpoint, QStringLiteral("https://a.example/token"));
            EXPECT_EQ(provider.oauth->clientId, QStringLiteral("app"));
            EXPECT_EQ(provider.oauth->scopes, QStringList{QStringLiteral("mail")});
            // Writing and reading back gives an equal provider, oauth included.
            EXPECT_EQ(MailProvider::fromJson(provider.toJson()), provider);
        } else {
            // An empty oauth writes no key of that name.
            EXPECT_EQ(provider.toJson().dump().find("oauth"), std::string::npos);
        }
    }
}

}  // namespace
