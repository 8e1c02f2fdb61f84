/*
 * Loads the provider list. A stored copy younger than freshForMs is parsed directly. Otherwise the
 * registry is asked, and its body is kept in the preference store together with the fetch time. A
 * failed fetch falls back to the stored copy, and only then to the asset file. The two preference
 * keys are the only state shared between loads.
 */
#include "data/providers/provider_catalog.h"

#include "core/errors/errors.h"
#include "core/logging/app_logger.h"
#include "data/providers/provider_registry_client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <optional>

namespace qm::data::providers {

namespace {

const core::AppLogger logger{QStringLiteral("ProviderCatalog")};

}  // namespace

ProviderCatalog::ProviderCatalog(std::shared_ptr<ProviderRegistryClient> client,
                                 storage::PreferenceStoreAccess preferences, QString fallbackAssetPath, Clock clock)
    : m_client(std::move(client)),
      m_preferences(std::move(preferences)),
      m_fallbackAssetPath(std::move(fallbackAssetPath)),
      m_clock(std::move(clock)) {}

QString ProviderCatalog::defaultFallbackAssetPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/config/providers_fallback.json");
}

ProviderCatalog::Clock ProviderCatalog::systemClock() {
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QString ProviderCatalog::readAsset(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw core::IoError(QStringLiteral("Provider list asset unreadable"));
    }
    return QString::fromUtf8(file.readAll());
}

QCoro::Task<QList<KnownProvider>> ProviderCatalog::loadKnown() {
    // Copies for the whole load: the catalog may go away while the registry answers.
    const auto client = m_client;
    const auto store = m_preferences();
    const Clock clock = m_clock;
    const QString assetPath = m_fallbackAssetPath;
    const std::optional<QString> stored = store->getString(storedJsonKey);
    // A missing timestamp reads as 0, so against a real clock the stored copy counts as stale.
    const qint64 fetchedAt = store->getInt(fetchedAtKey).value_or(0);

    // A time in the future counts as fresh too: the difference is negative.
    if (stored && clock() - fetchedAt < freshForMs) {
        // Fresh means clock() - fetchedAt is below 43,200,000 ms. A copy fetched 13 hours ago
        // (46,800,000 ms) sends the load to the registry instead.
        co_return parseKnownProviders(*stored);
    }

    std::optional<QList<KnownProvider>> fetched;
    try {
        const QString body = co_await client->fetchProvidersJson();
        auto parsed = parseKnownProviders(body);
        // The body is stored only after it has parsed, so a malformed answer never replaces a good
        // copy. The body and the time are written together.
        store->setString(storedJsonKey, body);
        store->setInt(fetchedAtKey, clock());
        fetched = std::move(parsed);
    } catch (const core::Error &error) {
        logger.info(QStringLiteral("Server list unavailable, using stored copy"),
                    {{QStringLiteral("reason"), core::errorTypeName(error)}});
    }
    if (fetched) {
        co_return std::move(*fetched);
    }
    co_return parseKnownProviders(stored ? *stored : readAsset(assetPath));
}

QCoro::Task<QList<domain::MailProvider>> ProviderCatalog::load() {
    co_return providersOf(co_await loadKnown());
}

}  // namespace qm::data::providers
