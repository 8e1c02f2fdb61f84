#pragma once

// A login screen whose address belongs to a provider that signs in in the browser: the local authorization
// server doubles as the registry and names such a provider for every address, and the "browser" opens nothing,
// so the screen waits in its browser step until it is cancelled or its time runs out.

#include "app/state/login_cells.h"
#include "app/state/service_cells.h"
#include "app/update/update_cells.h"
#include "data/providers/provider_registry_client.h"
#include "support/oauth_stack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <memory>

namespace qm::test {

inline void addBrowserSignIn(graph::GraphOptions &options, std::shared_ptr<data::storage::CredentialStore> credentials,
                             std::chrono::milliseconds browserLimit) {
    const auto oauth = authorizationSettings();
    // Never reached: the browser step ends first.
    const QJsonObject nowhere{{"host", "127.0.0.1"}, {"port", 1}, {"security", "SSL"}};
    const QJsonObject provider{{"id", "browsermail"},
                               {"priority", 1},
                               {"incoming", nowhere},
                               {"outgoing", nowhere},
                               {"oauth", QJsonObject{{"authorizationEndpoint", oauth.authorizationEndpoint},
                                                     {"tokenEndpoint", oauth.tokenEndpoint},
                                                     {"clientId", oauth.clientId},
                                                     {"scopes", QJsonArray::fromStringList(oauth.scopes)}}}};
    authorizationServer().route("/api/v1/discover",
                                {.status = 200, .body = QJsonDocument(provider).toJson(QJsonDocument::Compact)});

    data::oauth::OAuthClientSettings client;
    client.tls = authorizationServer().sslConfiguration();
    auto keeper =
        std::make_shared<data::oauth::TokenKeeper>(std::make_shared<data::oauth::OAuthClient>(client), credentials);
    options.overrides.push_back(app::credentialStoreProvider.overrideWithValue(credentials));
    options.overrides.push_back(app::oauthTokensProvider.overrideWithValue(keeper));
    options.overrides.push_back(
        app::registryClientProvider.overrideWithValue(std::make_shared<data::providers::ProviderRegistryClient>(
            authorizationServer().baseUrl(), authorizationServer().sslConfiguration(), std::chrono::seconds{5})));
    options.overrides.push_back(app::loginServiceProvider.overrideWith([browserLimit](graph::Ref ref) {
        services::LoginServiceOptions service;
        service.oauth = ref.watch(app::oauthTokensProvider);
        service.openBrowser = [](const QUrl &) {};
        service.browserLimit = browserLimit;
        return std::make_shared<services::LoginService>(
            ref.watch(app::registryClientProvider), ref.watch(app::providerCatalogProvider),
            ref.watch(app::imapConnectorProvider), ref.watch(app::credentialStoreProvider),
            ref.watch(app::accountRepositoryProvider), nullptr, services::LoginService::ResignInHook{}, service);
    }));
}

}  // namespace qm::test
