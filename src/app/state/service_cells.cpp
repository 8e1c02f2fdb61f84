/*
 * Defines the application's service cells. Repositories get a lazy accessor to the preference
 * store rather than the store itself. The OAuth keeper and the session pool watch the credential
 * store and the connector. The session cell picks the one account that single-account actions use,
 * from the account list and the active e-mail.
 */
#include "app/state/service_cells.h"

namespace qm::app {

using namespace data::storage;
using graph::Ref;

data::storage::PreferenceStoreAccess preferenceStoreAccess(graph::Graph &graph) {
    // Captures the graph by reference, so the graph must outlive every repository holding this
    // accessor. Each call reads the cell anew.
    return [&graph] { return graph.read(preferenceStoreProvider); };
}

const graph::StateCell<std::shared_ptr<PreferenceStore>> preferenceStoreProvider{
    [](Ref) { return std::make_shared<PreferenceStore>(PreferenceStore::defaultFilePath()); }};

const graph::StateCell<std::shared_ptr<AccountRepository>> accountRepositoryProvider{
    [](Ref ref) { return std::make_shared<AccountRepository>(preferenceStoreAccess(ref.graph())); }};

const graph::StateCell<std::shared_ptr<CredentialStore>> credentialStoreProvider{
    [](Ref) { return std::make_shared<CredentialStore>(); }};

const graph::StateCell<std::shared_ptr<SignatureRepository>> signatureRepositoryProvider{
    [](Ref ref) { return std::make_shared<SignatureRepository>(preferenceStoreAccess(ref.graph())); }};

const graph::StateCell<std::shared_ptr<SenderNameRepository>> senderNameRepositoryProvider{
    [](Ref ref) { return std::make_shared<SenderNameRepository>(preferenceStoreAccess(ref.graph())); }};

const graph::StateCell<std::shared_ptr<const data::mail::ImapConnector>> imapConnectorProvider{
    [](Ref) { return std::make_shared<const data::mail::ImapConnector>(); }};

const graph::StateCell<std::shared_ptr<data::oauth::TokenKeeper>> oauthTokensProvider{[](Ref ref) {
    // The keeper gets its own OAuth client and keeps its grants through the watched credential
    // store.
    return std::make_shared<data::oauth::TokenKeeper>(std::make_shared<data::oauth::OAuthClient>(),
                                                      ref.watch(credentialStoreProvider));
}};

const graph::StateCell<std::shared_ptr<data::mail::ImapSessionPool>> sessionPoolProvider{[](Ref ref) {
    auto pool = std::make_shared<data::mail::ImapSessionPool>(
        ref.watch(imapConnectorProvider), ref.watch(credentialStoreProvider), ref.watch(oauthTokensProvider));
    // The pool keeps itself alive while it closes; a shutdown waits for the LOGOUTs.
    ref.onDisposeAsync([pool] { return pool->closeAll(); });
    return pool;
}};

const graph::ControllerCell<AccountsController> accountsProvider;
const graph::ControllerCell<ActiveAccountController> activeAccountProvider;

const graph::StateCell<std::optional<domain::MailAccount>> sessionProvider{
    [](Ref ref) -> std::optional<domain::MailAccount> {
        const auto accounts = ref.watch(accountsProvider);
        const auto active = ref.watch(activeAccountProvider);
        // Looks for the account whose e-mail is active. An active e-mail that matches no account
        // falls through to the rule below.
        for (const auto &account : accounts) {
            if (active && account.email == *active) {
                return account;
            }
        }
        // With no match, including the unified view, the first signed-in account is used: accounts
        // A then B with none active give A.
        if (!accounts.isEmpty()) {
            return accounts.front();
        }
        return std::nullopt;
    }};

}  // namespace qm::app
