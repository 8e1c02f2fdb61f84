#pragma once

#include "data/providers/provider_list.h"
#include "data/storage/preference_store.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace qm::data::providers {

class ProviderRegistryClient;

// Every provider the client knows: the registry's list, fetched at most every 12 hours and kept as a copy in
// the preference store, with the list shipped as an asset as the last resort.
class ProviderCatalog {
public:
    static constexpr qint64 freshForMs = 12LL * 60 * 60 * 1000;
    static inline const QString storedJsonKey = QStringLiteral("providers.json");
    static inline const QString fetchedAtKey = QStringLiteral("providers.fetchedAt");

    using Clock = std::function<qint64()>;  // milliseconds since the epoch, local clock

    ProviderCatalog(std::shared_ptr<ProviderRegistryClient> client, storage::PreferenceStoreAccess preferences,
                    QString fallbackAssetPath = defaultFallbackAssetPath(), Clock clock = systemClock());

    // "assets/config/providers_fallback.json" as packaged: the folder "data" beside the executable.
    static QString defaultFallbackAssetPath();
    static Clock systemClock();

    // Sorted by ascending priority. A fresh stored copy is used without asking the registry; otherwise the
    // registry's list (stored only once it parsed), then the stored copy however old, then the asset.
    // Failures reading the stored copy or the asset reach the caller.
    QCoro::Task<QList<KnownProvider>> loadKnown();
    QCoro::Task<QList<domain::MailProvider>> load();

private:
    static QString readAsset(const QString &path);

    std::shared_ptr<ProviderRegistryClient> m_client;
    storage::PreferenceStoreAccess m_preferences;
    QString m_fallbackAssetPath;
    Clock m_clock;
};

}  // namespace qm::data::providers
