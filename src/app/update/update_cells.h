#pragma once

// Cells of the registry and of updates. Tests override the client, the downloader, the running version and
// the check interval.

#include "app/update/update_controller.h"
#include "core/graph/graph.h"
#include "data/providers/provider_catalog.h"
#include "data/providers/provider_registry_client.h"
#include "data/update/update_downloader.h"

#include <chrono>
#include <memory>

namespace qm::app {

// One registry client on the configured base address.
extern const graph::StateCell<std::shared_ptr<data::providers::ProviderRegistryClient>> registryClientProvider;
// The provider catalog over that client, the preference store and the shipped asset.
extern const graph::StateCell<std::shared_ptr<data::providers::ProviderCatalog>> providerCatalogProvider;

// The version the update check compares: the product version of the build.
extern const graph::StateCell<QString> runningVersionProvider;
// Time between two update checks: six hours.
extern const graph::StateCell<std::chrono::milliseconds> updateCheckIntervalProvider;
extern const graph::StateCell<std::shared_ptr<data::update::UpdateDownloader>> updateDownloaderProvider;
extern const graph::ControllerCell<UpdateController> updateControllerProvider;

}  // namespace qm::app
