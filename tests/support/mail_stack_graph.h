#pragma once

#include "app/state/service_cells.h"
#include "data/mail/imap_test_support.h"

#include <memory>

namespace qm::test {

// Options of a graph that talks to the mail stack: the test's preference store and keyring service, and IMAP
// connections that trust the stack's CA. Callers add their own overrides.
inline graph::GraphOptions mailStackGraphOptions(std::shared_ptr<data::storage::PreferenceStore> store,
                                                 std::shared_ptr<data::storage::CredentialStore> credentials) {
    graph::GraphOptions options;
    options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(std::move(store)));
    options.overrides.push_back(app::credentialStoreProvider.overrideWithValue(std::move(credentials)));
    options.overrides.push_back(app::imapConnectorProvider.overrideWithValue(
        std::make_shared<const data::mail::ImapConnector>(fixtureOptions())));
    return options;
}

}  // namespace qm::test
