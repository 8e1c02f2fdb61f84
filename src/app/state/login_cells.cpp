#include "app/state/login_cells.h"

#include "app/state/service_cells.h"
#include "app/update/update_cells.h"

namespace qm::app {

using graph::Ref;

namespace {
QCoro::Task<> closeSession(std::shared_ptr<data::mail::ImapSessionPool> pool, QString email) {
    co_await pool->close(email);
}

// Read at the moment of use: the pool is not a collaborator of the service, and watching it would rebuild
// the service whenever the pool changed. The account's watcher is to be restarted from here as well.
services::LoginService::ResignInHook resignInHook(graph::Graph &graph) {
    return [&graph](QString email) { return closeSession(graph.read(sessionPoolProvider), std::move(email)); };
}
}  // namespace

const graph::StateCell<std::shared_ptr<services::LoginService>> loginServiceProvider{[](Ref ref) {
    auto registry = ref.watch(registryClientProvider);
    auto catalog = ref.watch(providerCatalogProvider);
    auto connector = ref.watch(imapConnectorProvider);
    auto credentials = ref.watch(credentialStoreProvider);
    auto accounts = ref.watch(accountRepositoryProvider);
    return std::make_shared<services::LoginService>(std::move(registry), std::move(catalog), std::move(connector),
                                                    std::move(credentials), std::move(accounts), nullptr,
                                                    resignInHook(ref.graph()));
}};

}  // namespace qm::app
