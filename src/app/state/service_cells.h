#pragma once

// The process-wide services, as cells of the application state graph. Their watched cells never change, so in
// practice each is created once and lives as long as the graph.

#include "app/state/accounts_controller.h"
#include "core/graph/graph.h"
#include "data/mail/imap_connector.h"
#include "data/mail/imap_session_pool.h"
#include "data/oauth/token_keeper.h"
#include "data/storage/account_repository.h"
#include "data/storage/credential_store.h"
#include "data/storage/preference_store.h"
#include "data/storage/sender_name_repository.h"
#include "data/storage/signature_repository.h"
#include "domain/models/mail_account.h"

#include <memory>
#include <optional>

namespace qm::app {

// The per-user preference store, opened on first use. Tests override it with a store in a temporary folder.
extern const graph::StateCell<std::shared_ptr<data::storage::PreferenceStore>> preferenceStoreProvider;

extern const graph::StateCell<std::shared_ptr<data::storage::AccountRepository>> accountRepositoryProvider;
extern const graph::StateCell<std::shared_ptr<data::storage::CredentialStore>> credentialStoreProvider;
extern const graph::StateCell<std::shared_ptr<data::storage::SignatureRepository>> signatureRepositoryProvider;
extern const graph::StateCell<std::shared_ptr<data::storage::SenderNameRepository>> senderNameRepositoryProvider;

// One stateless connector (time limits and TLS trust); tests override it to trust their own CA.
extern const graph::StateCell<std::shared_ptr<const data::mail::ImapConnector>> imapConnectorProvider;
// One IMAP session per account, closed all together when the graph is disposed.
extern const graph::StateCell<std::shared_ptr<data::mail::ImapSessionPool>> sessionPoolProvider;

// Signed-in accounts in sign-in order.
extern const graph::ControllerCell<AccountsController> accountsProvider;
// E-mail of the account shown, or none for the unified view over all accounts.
extern const graph::ControllerCell<ActiveAccountController> activeAccountProvider;
// The account that single-account actions (compose, reply, signature) use.
extern const graph::StateCell<std::optional<domain::MailAccount>> sessionProvider;

// The OAuth tokens of accounts that sign in in the browser: access tokens in memory, grants in the credential
// store. Tests override it with a keeper whose client trusts their authorization server.
extern const graph::StateCell<std::shared_ptr<data::oauth::TokenKeeper>> oauthTokensProvider;

// A way for repositories to reach the graph's preference store lazily, on each call.
data::storage::PreferenceStoreAccess preferenceStoreAccess(graph::Graph &graph);

}  // namespace qm::app
