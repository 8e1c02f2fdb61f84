/*
 * Tests how the provider catalog picks its list. It can use a copy kept in a preference store
 * (JSON text plus fetch time), a fresh answer from a local HTTPS registry, or the list shipped as
 * an asset. Each load builds a new registry client and catalog over the same store, with a fixed
 * clock. SetUp routes every log record into m_log, so the tests can check the one event written
 * when the registry fails. The parsing functions behind the catalog are also checked directly:
 * envelope errors, skipped elements, sort order and domain hints.
 */
#include "data/providers/provider_catalog.h"
#include "core/errors/errors.h"
#include "core/logging/app_logger.h"
#include "data/providers/provider_list.h"
#include "data/providers/provider_registry_client.h"
#include "support/await.h"
#include "support/https_registry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Readable failures: texts as text, not as UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::data::providers {
namespace {

using test::HttpsRegistry;

// A function-local static: one server for every test in this file, started on first use and
// cleared in SetUp.
HttpsRegistry &registry() {
    static HttpsRegistry server;
    return server;
}

// Builds one provider object as raw JSON. For example, provider("five", 5) gives
// {"id":"five","priority":5,"incoming":{"host":"imap.five.test",...},...}. When priority is absent
// the key is left out entirely.
QByteArray provider(const char *id, std::optional<int> priority = std::nullopt) {
    QByteArray json = QByteArray(R"({"id":")") + id + R"(",)";
    if (priority) {
        json += R"("priority":)" + QByteArray::number(*priority) + ",";
    }
    return json + R"("incoming":{"host":"imap.)" + id + R"(.test","port":993,"security":"SSL"},)" +
           R"("outgoing":{"host":"smtp.)" + id + R"(.test","port":587,"security":"STARTTLS"}})";
}

// Elements are joined as raw text, so tests can slip non-object elements such as "3" or "null"
// into the list.
QByteArray envelope(const QList<QByteArray> &elements) {
    return R"({"providers":[)" + elements.join(',') + "]}";
}

QStringList ids(const QList<domain::MailProvider> &providers) {
    QStringList list;
    for (const auto &p : providers) {
        list.append(p.id);
    }
    return list;
}

constexpr qint64 hourMs = 60LL * 60 * 1000;
constexpr qint64 minuteMs = 60LL * 1000;
// Milliseconds since the epoch, as the clock lambda in load() returns them; the ages below are
// subtracted from it.
constexpr qint64 now = 1'780'000'000'000;  // a fixed "now" for the catalog's clock
const QString assetPath = QStringLiteral(QM_TEST_SOURCE_DIR "/assets/config/providers_fallback.json");

class ProviderCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry().clear();
        ASSERT_TRUE(m_dir.isValid());
        m_store = std::make_shared<storage::PreferenceStore>(m_dir.filePath("preferences.json"));
        // The sink captures this fixture, which is why TearDown resets it before m_log goes away.
        core::AppLogger::setSink([this](const core::LogRecord &r) { m_log.append(r.channel + " " + r.message); });
    }
    void TearDown() override { core::AppLogger::setSink({}); }

    // Writes both entries the catalog reads: the JSON text and the time it was fetched.
    void storeCopy(const QByteArray &json, qint64 fetchedAt) {
        m_store->setString(ProviderCatalog::storedJsonKey, QString::fromUtf8(json));
        m_store->setInt(ProviderCatalog::fetchedAtKey, fetchedAt);
    }

    QStringList load() {
        auto client = std::make_shared<ProviderRegistryClient>(registry().baseUrl(), registry().sslConfiguration());
        // The last argument replaces the catalog's clock, so freshness is judged against the fixed
        // now.
        ProviderCatalog catalog(client, storage::accessTo(m_store), assetPath, [] { return now; });
        return ids(test::await(catalog.load()));
    }

    // Counts only the requests since the last clear(), which is why the freshness test clears
    // before each case.
    int fetches() const { return int(registry().requestsTo("/api/v1/providers").size()); }

    QTemporaryDir m_dir;
    std::shared_ptr<storage::PreferenceStore> m_store;
    QStringList m_log;
};

// %1 is filled with the error's type name, e.g. arg("FormatError").
const QString unavailableEvent = "QM.ProviderCatalog Server list unavailable, using stored copy {reason: %1}";

// The boundary is inclusive: at 11:59 the stored copy is served without a request, at exactly
// 12:00 it is refetched. A fetch time in the future counts as fresh. A successful fetch stores the
// body verbatim and stamps it with now.
TEST_F(ProviderCatalogTest, StoredCopyIsFreshForTwelveHours) {
    struct Case {
        const char *name;
        qint64 age;
        bool fetches;
    } const cases[] = {
        {"11:59 old", 11 * hourMs + 59 * minuteMs, false},
        {"exactly 12:00 old", 12 * hourMs, true},
        {"stored in the future", -hourMs, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        registry().clear();
        registry().route("/api/v1/providers", {.status = 200, .body = envelope({provider("fetched")})});
        storeCopy(envelope({provider("stored")}), now - c.age);

        EXPECT_EQ(load(), QStringList{c.fetches ? "fetched" : "stored"});
        EXPECT_EQ(fetches(), c.fetches ? 1 : 0);
        if (c.fetches) {
            EXPECT_EQ(m_store->getString(ProviderCatalog::storedJsonKey),
                      QString::fromUtf8(envelope({provider("fetched")})));
            EXPECT_EQ(m_store->getInt(ProviderCatalog::fetchedAtKey), now);
        }
    }
    // Neither fresh copies nor successful fetches write any log record.
    EXPECT_TRUE(m_log.isEmpty());
}

// Age does not matter once the registry fails: a week-old copy is still served.
TEST_F(ProviderCatalogTest, UnreachableRegistryFallsBackToTheStoredCopyHoweverOld) {
    const QByteArray weekOld = envelope({provider("stored")});
    storeCopy(weekOld, now - 7 * 24 * hourMs);
    registry().route("/api/v1/providers", {.status = 503});

    EXPECT_EQ(load(), QStringList{"stored"});
    EXPECT_EQ(m_log, QStringList{unavailableEvent.arg("RegistryUnavailableException")});
    // A failed refresh leaves both entries as they were.
    EXPECT_EQ(m_store->getString(ProviderCatalog::storedJsonKey), QString::fromUtf8(weekOld));
    EXPECT_EQ(m_store->getInt(ProviderCatalog::fetchedAtKey), now - 7 * 24 * hourMs);
}

TEST_F(ProviderCatalogTest, WithoutAStoredCopyTheShippedListIsUsedSortedByPriority) {
    registry().route("/api/v1/providers", {.status = 503});

    const QStringList providers = load();
    EXPECT_GE(providers.size(), 5);
    EXPECT_EQ(providers.front(), "gmail");
    EXPECT_EQ(m_log, QStringList{unavailableEvent.arg("RegistryUnavailableException")});
    // The shipped list is served but never written into the store, so the next load still tries
    // the registry.
    EXPECT_FALSE(m_store->contains(ProviderCatalog::storedJsonKey));

    auto client = std::make_shared<ProviderRegistryClient>(registry().baseUrl(), registry().sslConfiguration());
    // Built without a clock argument; loadKnown also returns each provider's domain hints.
    const auto known = test::await(ProviderCatalog(client, storage::accessTo(m_store), assetPath).loadKnown());
    int previous = std::numeric_limits<int>::min();
    for (const auto &k : known) {
        // The shipped list is in ascending priority, and every entry lists at least one domain.
        EXPECT_LE(previous, k.provider.priority);
        previous = k.provider.priority;
        EXPECT_FALSE(k.hints.domains.isEmpty()) << k.provider.id.toStdString();
    }
}

// The stored copy is 13 hours old, so each case forces a fetch. A non-object body is reported as
// RegistryUnavailableException rather than FormatError.
TEST_F(ProviderCatalogTest, AnAnswerThatDoesNotParseIsNeitherStoredNorUsed) {
    struct Case {
        const char *name;
        QByteArray body;
        QString reason;
    } const cases[] = {
        {"no providers member", R"({"items":[]})", "FormatError"},
        {"providers not a list", R"({"providers":{}})", "FormatError"},
        {"a provider without servers", envelope({R"({"id":"broken"})"}), "FormatError"},
        {"not an object", "[]", "RegistryUnavailableException"},
        {"not JSON", "providers", "FormatError"},
    };
    const QByteArray stored = envelope({provider("stored")});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case because each case expects exactly one log entry.
        m_log.clear();
        storeCopy(stored, now - 13 * hourMs);
        registry().route("/api/v1/providers", {.status = 200, .body = c.body});

        EXPECT_EQ(load(), QStringList{"stored"});
        EXPECT_EQ(m_log, QStringList{unavailableEvent.arg(c.reason)});
        EXPECT_EQ(m_store->getString(ProviderCatalog::storedJsonKey), QString::fromUtf8(stored));
        EXPECT_EQ(m_store->getInt(ProviderCatalog::fetchedAtKey), now - 13 * hourMs);
    }
}

TEST(ProviderListTest, ReadsObjectElementsSortedByPriorityWithTheirHints) {
    const QByteArray text =
        envelope({"3", R"("text")", provider("twenty", 20), provider("five", 5), provider("default"), "null"});
    // Numbers, strings and null are skipped. Ascending priority puts 5 before 20, and the entry
    // without a priority comes after both.
    EXPECT_EQ(ids(parseProviderList(QString::fromUtf8(text))), (QStringList{"five", "twenty", "default"}));

    const auto known = parseKnownProviders(QString::fromUtf8(envelope({R"({"id":"x","priority":1,
        "incoming":{"host":"imap.x.test","port":993,"security":"SSL"},
        "outgoing":{"host":"smtp.x.test","port":465,"security":"SSL"},
        "domains":["X.Example", 7, " y.example. "], "mxSuffixes":".MX.Example.", "future":{"a":1}})"})));
    ASSERT_EQ(known.size(), 1);
    // Domain hints are lowercased and trimmed, and lose their trailing dot; the number 7 is
    // dropped.
    EXPECT_EQ(known[0].hints.domains, (QStringList{"x.example", "y.example"}));
    EXPECT_TRUE(known[0].hints.mxSuffixes.isEmpty());  // not a list: ignored
    // The provider record itself knows nothing of the hints: its stored form stays as before.
    EXPECT_FALSE(known[0].provider.toJson().contains("domains"));
}

TEST(ProviderListTest, EnvelopeErrors) {
    for (const char *text : {R"([])", R"({"providers":3})", R"({})"}) {
        SCOPED_TRACE(text);
        try {
            parseProviderList(QString::fromUtf8(text));
            // ADD_FAILURE rather than FAIL, so the remaining texts are still tried.
            ADD_FAILURE() << "no error";
        } catch (const core::FormatError &e) {
            EXPECT_EQ(e.message(), "Missing providers list");
        }
    }
}

}  // namespace
}  // namespace qm::data::providers
