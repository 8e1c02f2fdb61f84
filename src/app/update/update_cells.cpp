/*
 * Defines the graph cells for the provider registry and for updates. Each state cell body builds
 * its value from other cells or from build settings. The catalog cell watches the registry client
 * cell, so an overridden client is the one the catalog is built on. The controller cell makes its
 * UpdateController through the default factory unless a test overrides it.
 */
#include "app/update/update_cells.h"

#include "app/state/service_cells.h"
#include "data/providers/build_settings.h"

namespace qm::app {

using graph::Ref;
namespace providers = data::providers;

const graph::StateCell<std::shared_ptr<providers::ProviderRegistryClient>> registryClientProvider{[](Ref) {
    return std::make_shared<providers::ProviderRegistryClient>(providers::ProviderRegistryClient::configuredBaseUrl());
}};

const graph::StateCell<std::shared_ptr<providers::ProviderCatalog>> providerCatalogProvider{[](Ref ref) {
    return std::make_shared<providers::ProviderCatalog>(ref.watch(registryClientProvider),
                                                        preferenceStoreAccess(ref.graph()));
}};

const graph::StateCell<QString> runningVersionProvider{[](Ref) { return providers::BuildSettings::productVersion(); }};

const graph::StateCell<std::chrono::milliseconds> updateCheckIntervalProvider{
    [](Ref) -> std::chrono::milliseconds { return std::chrono::seconds{21'600}; }};

const graph::StateCell<std::shared_ptr<data::update::UpdateDownloader>> updateDownloaderProvider{[](Ref) {
    data::update::DownloaderOptions options;
    // The downloader uses the same default TLS configuration as the registry client.
    options.tls = providers::ProviderRegistryClient::defaultTlsConfiguration();
    return std::make_shared<data::update::UpdateDownloader>(std::move(options));
}};

const graph::ControllerCell<UpdateController> updateControllerProvider;

}  // namespace qm::app
