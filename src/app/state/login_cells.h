#pragma once

#include "core/graph/graph.h"
#include "services/login_service.h"

#include <memory>

namespace qm::app {

// One login service over the registry, the catalog, the connector, the credential store and the accounts.
// Signing in again with a stored address closes that address's pooled session and restarts its watcher, so
// both log in with the new password.
extern const graph::StateCell<std::shared_ptr<services::LoginService>> loginServiceProvider;

// How the system browser is opened for providers that sign in with OAuth. Empty here (this layer has no GUI):
// the application sets the desktop's opener, tests a stand-in that follows the redirects itself.
extern const graph::StateCell<data::oauth::OAuthClient::OpenBrowser> browserOpenerProvider;

}  // namespace qm::app
