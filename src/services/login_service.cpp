#include "services/login_service.h"

#include "core/errors/errors.h"
#include "core/logging/app_logger.h"
#include "data/providers/registry_unavailable_exception.h"
#include "domain/email_address.h"

namespace qm::services {

using data::mail::ImapLoginResult;

namespace {
const core::AppLogger &logger() {
    static const core::AppLogger instance{QStringLiteral("Login")};
    return instance;
}
}  // namespace

LoginService::LoginService(std::shared_ptr<data::providers::ProviderRegistryClient> registry,
                           std::shared_ptr<data::providers::ProviderCatalog> catalog,
                           std::shared_ptr<const data::mail::ImapConnector> connector,
                           std::shared_ptr<data::storage::CredentialStore> credentials,
                           std::shared_ptr<data::storage::AccountRepository> accounts,
                           std::shared_ptr<data::providers::MxResolver> mxResolver, ResignInHook onResignIn)
    : m_registry(std::move(registry)),
      m_catalog(std::move(catalog)),
      m_connector(std::move(connector)),
      m_credentials(std::move(credentials)),
      m_accounts(std::move(accounts)),
      m_mxResolver(mxResolver ? std::move(mxResolver) : std::make_shared<data::providers::DnsMxResolver>()),
      m_onResignIn(std::move(onResignIn)) {}

QCoro::Task<LoginOutcome> LoginService::signIn(QString email, QString password) {
    if (!domain::EmailAddress::isValid(email)) {
        co_return LoginOutcome::failure(LoginError::invalidEmail);
    }
    if (password.isEmpty()) {
        co_return LoginOutcome::failure(LoginError::emptyPassword);
    }
    const QString address = domain::EmailAddress::normalize(email);

    const std::optional<domain::MailProvider> discovered = co_await discover(address);
    if (discovered) {
        const domain::MailProvider provider = *discovered;
        const ImapLoginResult result = co_await m_connector->verify(provider.incoming, address, password);
        switch (result) {
            case ImapLoginResult::success:
                co_return co_await complete(address, password, provider);
            case ImapLoginResult::wrongCredentials:
                co_return LoginOutcome::failure(LoginError::wrongPassword);
            case ImapLoginResult::unreachable:
                break;
        }
        // The registry's answer is authoritative: no catalog provider is tried after it.
        co_return LoginOutcome::failure(LoginError::network);
    }
    co_return co_await sweepCatalog(address, password);
}

QCoro::Task<std::optional<domain::MailProvider>> LoginService::discover(QString email) {
    try {
        co_return co_await m_registry->discover(email);
    } catch (const data::providers::RegistryUnavailableException &error) {
        logger().info(QStringLiteral("Discovery unavailable, falling back to server list"),
                      {{QStringLiteral("reason"), error.reason()}});
    }
    co_return std::nullopt;
}

QCoro::Task<LoginOutcome> LoginService::sweepCatalog(QString email, QString password) {
    const QList<data::providers::KnownProvider> known = co_await m_catalog->loadKnown();
    const QList<data::providers::KnownProvider> related =
        co_await data::providers::selectRelatedProviders(known, email, *m_mxResolver);
    bool rejected = false;
    for (const auto &candidate : related) {
        const domain::MailProvider provider = candidate.provider;
        const ImapLoginResult result = co_await m_connector->verify(provider.incoming, email, password);
        if (result == ImapLoginResult::success) {
            co_return co_await complete(email, password, provider);
        }
        if (result == ImapLoginResult::wrongCredentials) {
            rejected = true;
        }
    }
    co_return LoginOutcome::failure(rejected ? LoginError::wrongPassword : LoginError::network);
}

QCoro::Task<LoginOutcome> LoginService::complete(QString email, QString password, domain::MailProvider provider) {
    const domain::MailAccount account = domain::MailAccount::fromProvider(email, provider);
    bool wasStored = false;
    const QList<domain::MailAccount> before = m_accounts->all();
    for (const auto &stored : before) {
        wasStored = wasStored || stored.email == email;
    }
    // Without a keyring the password is not kept at all: an account stored without it could not be used.
    bool stored = true;
    try {
        co_await m_credentials->savePassword(email, password);
    } catch (const core::StorageError &error) {
        logger().error(QStringLiteral("System keyring unavailable, password not stored"), error);
        stored = false;
    }
    if (!stored) {
        co_return LoginOutcome::failure(LoginError::keyringUnavailable);
    }
    m_accounts->save(account);
    logger().info(QStringLiteral("Signed in"), {{QStringLiteral("provider"), provider.id}});
    if (wasStored && m_onResignIn) {
        co_await m_onResignIn(email);
    }
    co_return LoginOutcome::success(account);
}

QCoro::Task<> LoginService::signOut(domain::MailAccount account) {
    co_await m_credentials->deletePassword(account.email);
    m_accounts->remove(account.email);
}

}  // namespace qm::services
