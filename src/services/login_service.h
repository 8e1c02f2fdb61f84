#pragma once

#include "data/mail/imap_connector.h"
#include "data/providers/provider_catalog.h"
#include "data/providers/provider_registry_client.h"
#include "data/providers/related_providers.h"
#include "data/storage/account_repository.h"
#include "data/storage/credential_store.h"
#include "domain/models/mail_account.h"
#include "domain/models/mail_provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qm::services {

// Sign-in failures the user is shown. `keyringUnavailable`: the server accepted the password, but the system
// keyring is missing, locked or refused it, so nothing was stored.
enum class LoginError { invalidEmail, emptyPassword, wrongPassword, network, keyringUnavailable };

// Exactly one of the two is set.
struct LoginOutcome {
    std::optional<domain::MailAccount> account;
    std::optional<LoginError> error;

    static LoginOutcome success(domain::MailAccount account) { return {std::move(account), std::nullopt}; }
    static LoginOutcome failure(LoginError error) { return {std::nullopt, error}; }
};

// Turns an address and a password into a stored, verified account: the registry names the provider, or else
// the catalog's providers related to the address's domain are tried one at a time. Only related providers
// are ever sent the password.
class LoginService {
public:
    // Runs after a successful sign-in of an address that was already stored (a changed password): whatever
    // still holds connections made with the old password drops them here.
    using ResignInHook = std::function<QCoro::Task<>(QString email)>;

    LoginService(std::shared_ptr<data::providers::ProviderRegistryClient> registry,
                 std::shared_ptr<data::providers::ProviderCatalog> catalog,
                 std::shared_ptr<const data::mail::ImapConnector> connector,
                 std::shared_ptr<data::storage::CredentialStore> credentials,
                 std::shared_ptr<data::storage::AccountRepository> accounts,
                 std::shared_ptr<data::providers::MxResolver> mxResolver = nullptr, ResignInHook onResignIn = {});

    // Validation failures, rejected and unreachable servers and a keyring that cannot store the password come
    // back as errors; anything else is thrown.
    QCoro::Task<LoginOutcome> signIn(QString email, QString password);
    // Forgets the password first, then the account.
    QCoro::Task<> signOut(domain::MailAccount account);

private:
    QCoro::Task<std::optional<domain::MailProvider>> discover(QString email);
    QCoro::Task<LoginOutcome> sweepCatalog(QString email, QString password);
    QCoro::Task<LoginOutcome> complete(QString email, QString password, domain::MailProvider provider);

    std::shared_ptr<data::providers::ProviderRegistryClient> m_registry;
    std::shared_ptr<data::providers::ProviderCatalog> m_catalog;
    std::shared_ptr<const data::mail::ImapConnector> m_connector;
    std::shared_ptr<data::storage::CredentialStore> m_credentials;
    std::shared_ptr<data::storage::AccountRepository> m_accounts;
    std::shared_ptr<data::providers::MxResolver> m_mxResolver;
    ResignInHook m_onResignIn;
};

}  // namespace qm::services
