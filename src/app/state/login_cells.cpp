#include "app/state/login_cells.h"

#include "app/notify/new_mail_monitor.h"
#include "app/state/service_cells.h"
#include "app/update/update_cells.h"

namespace qm::app {

using graph::Ref;

namespace {
// Both still hold the old password: the pooled session logs in anew on next use, and a running watcher starts
// over with the stored one. A graph without a monitor has no watcher to restart.
QCoro::Task<> dropOldLogins(graph::Graph *graph, QString email) {
    const auto pool = graph->read(sessionPoolProvider);
    auto closing = pool->close(email);
    co_await std::move(closing);
    if (graph->exists(newMailMonitorProvider)) {
        auto restarting = graph->controller(newMailMonitorProvider).restart(email);
        co_await std::move(restarting);
    }
}

// Read at the moment of use: the pool and the monitor are not collaborators of the service, and watching them
// would rebuild the service whenever they changed.
services::LoginService::ResignInHook resignInHook(graph::Graph &graph) {
    return [&graph](QString email) { return dropOldLogins(&graph, std::move(email)); };
}
}  // namespace

const graph::StateCell<data::oauth::OAuthClient::OpenBrowser> browserOpenerProvider{
    [](Ref) { return data::oauth::OAuthClient::OpenBrowser{}; }};

const graph::StateCell<std::shared_ptr<services::LoginService>> loginServiceProvider{[](Ref ref) {
    auto registry = ref.watch(registryClientProvider);
    auto catalog = ref.watch(providerCatalogProvider);
    auto connector = ref.watch(imapConnectorProvider);
    auto credentials = ref.watch(credentialStoreProvider);
    auto accounts = ref.watch(accountRepositoryProvider);
    services::LoginServiceOptions options;
    options.oauth = ref.watch(oauthTokensProvider);
    options.openBrowser = ref.watch(browserOpenerProvider);
    return std::make_shared<services::LoginService>(std::move(registry), std::move(catalog), std::move(connector),
                                                    std::move(credentials), std::move(accounts), nullptr,
                                                    resignInHook(ref.graph()), std::move(options));
}};

}  // namespace qm::app
