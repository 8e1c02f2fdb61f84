/*
 * Turns an address and password, or an address and hand-entered servers, into a stored mail
 * account. signIn validates the input and asks the registry. A registry provider is then tried by
 * browser (OAuth) or by an IMAP login. Without one, sweepCatalog tries related catalog providers,
 * then discoverStandard tries SRV records, autoconfig and guessed host names, each checked by a
 * TLS probe in tryDiscovered. signInManually checks the given servers and reports a ServerProblem
 * per side. Every success ends in complete, which stores the secret in the keyring before the
 * account. signOut removes the secret, the tokens and the account.
 */
#include "services/login_service.h"

#include "core/errors/errors.h"
#include "core/errors/failure_kind.h"
#include "core/logging/app_logger.h"
#include "data/discovery/server_probe.h"
#include "data/providers/registry_unavailable_exception.h"
#include "domain/email_address.h"

namespace qm::services {

using data::mail::ImapLoginResult;

namespace {
const core::AppLogger &logger() {
    // Built on first use and shared by every log call in this file.
    static const core::AppLogger instance{QStringLiteral("Login")};
    return instance;
}

// Maps a probe result to what the manual form reports. secure means no problem, and refused and
// wrongService both read as a closed port.
std::optional<ServerProblem> problemOf(data::discovery::ProbeResult result) {
    using data::discovery::ProbeResult;
    switch (result) {
        case ProbeResult::secure:
            return std::nullopt;
        case ProbeResult::hostNotFound:
            return ServerProblem::hostNotFound;
        case ProbeResult::refused:
        case ProbeResult::wrongService:
            return ServerProblem::portClosed;
        case ProbeResult::unreachable:
            return ServerProblem::notAnswering;
        case ProbeResult::securityMismatch:
            return ServerProblem::securityMismatch;
        case ProbeResult::certificateInvalid:
            return ServerProblem::certificateInvalid;
    }
    // Reached only for a value outside the listed enumerators.
    return ServerProblem::notAnswering;
}

// What a failure of the browser step, or of a server checked with its token, tells the user; anything else
// (a programming error, the keyring) goes on to the caller.
LoginError browserStepError(const std::exception_ptr &failure) {
    // Rethrowing is the only way to test the type held by an exception_ptr. Token refusals and
    // SMTP replies all read as browserRefused.
    try {
        std::rethrow_exception(failure);
    } catch (const data::oauth::AuthorizationTimedOut &) {
        return LoginError::browserTimedOut;
    } catch (const data::oauth::AuthorizationCancelled &) {
        return LoginError::browserCancelled;
    } catch (const data::oauth::TokenRefused &) {
        return LoginError::browserRefused;
    } catch (const data::oauth::InvalidToken &) {
        return LoginError::browserRefused;
    } catch (const core::SmtpReplyError &) {
        return LoginError::browserRefused;
    } catch (const std::exception &error) {
        // Transient errors leave the handlers and become LoginError::network below.
        if (!core::isTransient(error)) {
            throw;
        }
    }
    return LoginError::network;
}

std::optional<LoginOutcome> validate(const QString &email, const QString &password) {
    // The address is checked first, so an invalid address with an empty password reports
    // invalidEmail. nullopt means the input may go on.
    if (!domain::EmailAddress::isValid(email)) {
        return LoginOutcome::failure(LoginError::invalidEmail);
    }
    if (password.isEmpty()) {
        return LoginOutcome::failure(LoginError::emptyPassword);
    }
    return std::nullopt;
}
}  // namespace

LoginService::LoginService(std::shared_ptr<data::providers::ProviderRegistryClient> registry,
                           std::shared_ptr<data::providers::ProviderCatalog> catalog,
                           std::shared_ptr<const data::mail::ImapConnector> connector,
                           std::shared_ptr<data::storage::CredentialStore> credentials,
                           std::shared_ptr<data::storage::AccountRepository> accounts,
                           std::shared_ptr<data::providers::MxResolver> mxResolver, ResignInHook onResignIn,
                           LoginServiceOptions options)
    : m_registry(std::move(registry)),
      m_catalog(std::move(catalog)),
      m_connector(std::move(connector)),
      m_credentials(std::move(credentials)),
      m_accounts(std::move(accounts)),
      m_mxResolver(std::move(mxResolver)),
      m_onResignIn(std::move(onResignIn)),
      m_options(std::move(options)),
      m_discovery(std::make_shared<data::discovery::MailDiscovery>(m_options.discovery)) {
    if (!m_mxResolver) {
        // Default: DNS MX lookups with a 5-second limit, using the nameserver configured for
        // discovery.
        m_mxResolver =
            std::make_shared<data::providers::DnsMxResolver>(std::chrono::seconds{5}, m_options.discovery.nameserver);
    }
    if (!m_options.smtp) {
        // From here on, m_options.smtp is non-null, which probe and the SMTP checks rely on.
        m_options.smtp = std::make_shared<const data::smtp::SmtpSender>();
    }
}

QCoro::Task<LoginOutcome> LoginService::signIn(QString email, QString password, BrowserStarted browserStarted,
                                               ConfirmServers confirmServers) {
    if (const auto invalid = validate(email, password)) {
        co_return *invalid;
    }
    // The normalized address, not the typed one, is used for discovery, login and storage.
    const QString address = domain::EmailAddress::normalize(email);

    const Discovered discovered = co_await discover(address);
    // An OAuth provider goes through the browser, and the password is not used.
    if (discovered.provider && discovered.provider->oauth) {
        const domain::MailProvider provider = *discovered.provider;
        co_return co_await signInWithBrowser(address, provider, browserStarted);
    }
    if (discovered.provider) {
        const domain::MailProvider provider = *discovered.provider;
        const ImapLoginResult result = co_await m_connector->verify(provider.incoming, address, password);
        switch (result) {
            case ImapLoginResult::success:
                co_return co_await complete(address, password, provider);
            case ImapLoginResult::wrongCredentials:
                co_return LoginOutcome::failure(LoginError::wrongPassword);
            case ImapLoginResult::unreachable:
                // An unreachable server falls through to LoginError::network.
                break;
        }
        // The registry's answer is authoritative: no catalog provider is tried after it.
        co_return LoginOutcome::failure(LoginError::network);
    }
    // Reached when the registry had no provider or could not be asked. registryAnswered tells
    // which, for the final error.
    co_return co_await sweepCatalog(address, password, discovered.registryAnswered, browserStarted,
                                    std::move(confirmServers));
}

QCoro::Task<LoginService::Discovered> LoginService::discover(QString email) {
    Discovered discovered;
    try {
        // Only RegistryUnavailableException is caught. Provider stays empty and registryAnswered
        // false; any other exception leaves signIn.
        discovered.provider = co_await m_registry->discover(email);
        discovered.registryAnswered = true;
    } catch (const data::providers::RegistryUnavailableException &error) {
        logger().info(QStringLiteral("Discovery unavailable, falling back to server list"),
                      {{QStringLiteral("reason"), error.reason()}});
    }
    co_return discovered;
}

QCoro::Task<LoginOutcome> LoginService::sweepCatalog(QString email, QString password, bool registryAnswered,
                                                     BrowserStarted browserStarted, ConfirmServers confirmServers) {
    const QList<data::providers::KnownProvider> known = co_await m_catalog->loadKnown();
    // Candidates are chosen from the catalog by the address and its MX records, through
    // m_mxResolver.
    const QList<data::providers::KnownProvider> related =
        co_await data::providers::selectRelatedProviders(known, email, *m_mxResolver);
    // Set if any candidate refused the credentials. E.g. A unreachable and B wrongCredentials
    // gives wrongPassword; all unreachable gives network.
    bool rejected = false;
    for (const auto &candidate : related) {
        const domain::MailProvider provider = candidate.provider;
        // The first OAuth candidate ends the sweep, whatever candidates come after it.
        if (provider.oauth) {
            // Such a provider takes no password: trying it means the browser, and its answer is final.
            co_return co_await signInWithBrowser(email, provider, browserStarted);
        }
        const ImapLoginResult result = co_await m_connector->verify(provider.incoming, email, password);
        if (result == ImapLoginResult::success) {
            co_return co_await complete(email, password, provider);
        }
        if (result == ImapLoginResult::wrongCredentials) {
            rejected = true;
        }
    }
    // Once any related provider was tried, standard discovery is skipped.
    if (!related.isEmpty()) {
        co_return LoginOutcome::failure(rejected ? LoginError::wrongPassword : LoginError::network);
    }
    // Hosts of every catalog provider, lowercased, passed to foreignHosts as the trusted set.
    QSet<QString> trusted;
    for (const auto &candidate : known) {
        trusted.insert(candidate.provider.incoming.host.toLower());
        trusted.insert(candidate.provider.outgoing.host.toLower());
    }
    auto standard = discoverStandard(email, password, std::move(trusted), std::move(confirmServers));
    if (auto outcome = co_await std::move(standard)) {
        co_return *outcome;
    }
    // Nothing was unreachable: there is simply no server to be found, and saying "no connection" would send
    // the user looking for a fault in the wrong place. Without the registry, though, we may just be offline.
    co_return LoginOutcome::failure(registryAnswered ? LoginError::serversNotFound : LoginError::network);
}

// nullopt means no source led to an outcome, and the caller picks the final error.
QCoro::Task<std::optional<LoginOutcome>> LoginService::discoverStandard(QString email, QString password,
                                                                        QSet<QString> trusted,
                                                                        ConfirmServers confirmServers) {
    const QString domain = data::providers::mailDomainOf(email);
    // What the domain publishes, in order of trust: its SRV records, then its autoconfig document.
    const bool sources[] = {true, false};
    for (const bool srv : sources) {
        auto finding = srv ? m_discovery->bySrvRecords(domain) : m_discovery->byAutoconfig(email);
        const std::optional<data::discovery::DiscoveredServers> found = co_await std::move(finding);
        // A source that found nothing is skipped, and the next one is tried.
        if (!found) {
            continue;
        }
        // Hosts that foreignHosts reports for this domain and trusted set: the list the user is
        // asked to confirm.
        const QStringList foreign = data::discovery::foreignHosts(found->provider, domain, trusted);
        auto trying = tryDiscovered(email, password, *found, foreign, confirmServers);
        // A success or a definite failure ends the search. nullopt moves on to the next source.
        if (auto outcome = co_await std::move(trying)) {
            co_return outcome;
        }
    }
    // The usual names: the first of each kind that greets securely.
    auto guessing = m_discovery->guesses(domain);
    const auto guesses = co_await std::move(guessing);
    std::optional<domain::ServerEndpoint> incoming;
    // Endpoints are probed in order, and probing stops at the first secure one.
    for (const auto &endpoint : guesses.incoming) {
        if (co_await isSecure(endpoint, data::discovery::MailProtocol::imap)) {
            incoming = endpoint;
            break;
        }
    }
    // Both an incoming and an outgoing endpoint must be found, or the search ends with nullopt.
    if (!incoming) {
        co_return std::nullopt;
    }
    std::optional<domain::ServerEndpoint> outgoing;
    for (const auto &endpoint : guesses.outgoing) {
        if (co_await isSecure(endpoint, data::discovery::MailProtocol::smtp)) {
            outgoing = endpoint;
            break;
        }
    }
    if (!outgoing) {
        co_return std::nullopt;
    }
    data::discovery::DiscoveredServers guessed;
    guessed.provider.id = QStringLiteral("probe");
    guessed.provider.name = guessed.provider.id;
    guessed.provider.incoming = *incoming;
    guessed.provider.outgoing = *outgoing;
    // The usual names lie below the domain: nothing to ask.
    auto trying = tryDiscovered(email, password, guessed, {}, {});
    co_return co_await std::move(trying);
}

// nullopt lets the caller keep searching: a server that is not secure, foreign hosts with no way
// to ask, or an unreachable IMAP login.
QCoro::Task<std::optional<LoginOutcome>> LoginService::tryDiscovered(QString email, QString password,
                                                                     data::discovery::DiscoveredServers servers,
                                                                     QStringList foreign,
                                                                     ConfirmServers confirmServers) {
    const domain::MailProvider provider = servers.provider;
    const bool incomingSecure = co_await isSecure(provider.incoming, data::discovery::MailProtocol::imap);
    if (!incomingSecure) {
        co_return std::nullopt;
    }
    const bool outgoingSecure = co_await isSecure(provider.outgoing, data::discovery::MailProtocol::smtp);
    if (!outgoingSecure) {
        co_return std::nullopt;
    }
    // A domain may hand its mail to another party's servers, but the password goes there only with the user's
    // yes. Asked only once the servers are known to work.
    if (!foreign.isEmpty()) {
        // With no callback, the servers are passed over rather than reported as declined.
        if (!confirmServers) {
            co_return std::nullopt;
        }
        auto asking = confirmServers(foreign);
        // A refusal is final: serversDeclined ends the whole search.
        if (!co_await std::move(asking)) {
            co_return LoginOutcome::failure(LoginError::serversDeclined);
        }
    }
    // A user name from discovery is the login if present, else the address.
    const QString login = servers.userName.isEmpty() ? email : servers.userName;
    const ImapLoginResult result = co_await m_connector->verify(provider.incoming, login, password);
    switch (result) {
        case ImapLoginResult::success:
            // The discovered user name, possibly empty, is stored with the account.
            co_return co_await complete(email, password, provider, servers.userName);
        case ImapLoginResult::wrongCredentials:
            // The domain itself named this server: its refusal is the answer.
            co_return LoginOutcome::failure(LoginError::wrongPassword);
        case ImapLoginResult::unreachable:
            break;
    }
    co_return std::nullopt;
}

// TLS settings are the IMAP connector's for IMAP and the SMTP sender's otherwise. Each probe step
// is limited by probeStepTimeout.
QCoro::Task<data::discovery::ProbeResult> LoginService::probe(domain::ServerEndpoint endpoint,
                                                              data::discovery::MailProtocol protocol) {
    const QSslConfiguration tls =
        protocol == data::discovery::MailProtocol::imap ? m_connector->options().ssl : m_options.smtp->settings().tls;
    const data::discovery::ProbeSettings settings{tls, m_options.probeStepTimeout};
    auto probing = data::discovery::probeServer(endpoint, protocol, settings);
    co_return co_await std::move(probing);
}

// Only ProbeResult::secure counts. Every other result, including a certificate problem, is false.
QCoro::Task<bool> LoginService::isSecure(domain::ServerEndpoint endpoint, data::discovery::MailProtocol protocol) {
    auto probing = probe(endpoint, protocol);
    co_return co_await std::move(probing) == data::discovery::ProbeResult::secure;
}

QCoro::Task<LoginOutcome> LoginService::signInManually(QString email, QString password, ManualServers servers) {
    if (const auto invalid = validate(email, password)) {
        co_return *invalid;
    }
    const QString address = domain::EmailAddress::normalize(email);
    // A user name of only spaces counts as none, and the address is used as the login.
    const QString userName = servers.userName.trimmed();
    const QString login = userName.isEmpty() ? address : userName;

    // Incoming is checked first, and the outgoing server is not tried if it fails.
    const std::optional<ServerProblem> incoming = co_await checkIncoming(servers.incoming, login, password);
    if (incoming) {
        co_return LoginOutcome::serverFailure(LoginError::incomingServer, *incoming);
    }
    const std::optional<ServerProblem> outgoing = co_await checkOutgoing(servers.outgoing, login, password);
    if (outgoing) {
        co_return LoginOutcome::serverFailure(LoginError::outgoingServer, *outgoing);
    }
    domain::MailProvider provider;
    // The manualProviderId value marks accounts configured by hand.
    provider.id = manualProviderId;
    provider.name = provider.id;
    provider.incoming = servers.incoming;
    provider.outgoing = servers.outgoing;
    co_return co_await complete(address, password, provider, userName);
}

// The probe runs before any login, so e.g. a refused port yields portClosed without sending the
// password.
QCoro::Task<std::optional<ServerProblem>> LoginService::checkIncoming(domain::ServerEndpoint endpoint, QString userName,
                                                                      QString password) {
    auto probing = probe(endpoint, data::discovery::MailProtocol::imap);
    const auto probed = problemOf(co_await std::move(probing));
    if (probed) {
        co_return probed;
    }
    const ImapLoginResult result = co_await m_connector->verify(endpoint, userName, password);
    switch (result) {
        case ImapLoginResult::success:
            co_return std::nullopt;
        case ImapLoginResult::wrongCredentials:
            // The server answered securely and rejected the login.
            co_return ServerProblem::loginRejected;
        case ImapLoginResult::unreachable:
            break;
    }
    co_return ServerProblem::notAnswering;
}

QCoro::Task<std::optional<ServerProblem>> LoginService::checkOutgoing(domain::ServerEndpoint endpoint, QString userName,
                                                                      QString password) {
    auto probing = probe(endpoint, data::discovery::MailProtocol::smtp);
    const auto probed = problemOf(co_await std::move(probing));
    if (probed) {
        co_return probed;
    }
    std::optional<ServerProblem> problem;
    try {
        // The probe already passed, so an SMTP reply error here means the login was refused.
        co_await m_options.smtp->verifyLogin(endpoint, userName, password);
    } catch (const core::SmtpReplyError &) {
        // The server was just greeting us over TLS; what it refuses now is the login.
        problem = ServerProblem::loginRejected;
    } catch (const std::exception &error) {
        // Non-transient errors leave checkOutgoing. Transient ones read as notAnswering.
        if (!core::isTransient(error)) {
            throw;
        }
        problem = ServerProblem::notAnswering;
    }
    co_return problem;
}

// A browser sign-in then checks both servers with the tokens. It stores the account and hands the
// tokens to the keeper only after all of that succeeds.
QCoro::Task<LoginOutcome> LoginService::signInWithBrowser(QString email, domain::MailProvider provider,
                                                          BrowserStarted browserStarted) {
    const auto keeper = m_options.oauth;
    // A missing keeper or opener is a StateError, not a LoginOutcome, and leaves signIn.
    if (!keeper || !m_options.openBrowser) {
        throw core::StateError(QStringLiteral("No browser sign-in available"));
    }
    data::oauth::Tokens tokens;
    std::exception_ptr failure;
    // Wraps the opener so browserStarted fires just before the browser opens.
    const data::oauth::OAuthClient::OpenBrowser open = [opener = m_options.openBrowser,
                                                        browserStarted](const QUrl &url) {
        if (browserStarted) {
            browserStarted();
        }
        opener(url);
    };
    try {
        // Failures are kept in failure and mapped after the handler. A non-transient one is
        // rethrown by browserStepError.
        auto authorizing = keeper->client().authorize(*provider.oauth, email, open, m_options.browserLimit);
        tokens = co_await std::move(authorizing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_return LoginOutcome::failure(browserStepError(failure));
    }
    // The grant pairs the refresh token with the provider's OAuth settings.
    const data::storage::OAuthGrant grant{tokens.refreshToken, *provider.oauth};
    if (grant.refreshToken.isEmpty()) {
        // Without a refresh token the account would need the browser again within the hour.
        co_return LoginOutcome::failure(LoginError::browserRefused);
    }
    // Checked with a source of their own: the keeper takes the tokens only once the account is stored.
    data::mail::LoginSecret secret{{}, std::make_shared<data::oauth::AccountTokens>(keeper, email, grant, tokens)};
    // Starts as unreachable, so it only reads success when verify returns it.
    ImapLoginResult incoming = ImapLoginResult::unreachable;
    try {
        incoming = co_await m_connector->verify(provider.incoming, email, secret);
    } catch (...) {
        // The renewal after a refused token may itself be refused.
        failure = std::current_exception();
    }
    if (failure) {
        co_return LoginOutcome::failure(browserStepError(failure));
    }
    // An IMAP refusal means the token was refused, and anything else unsuccessful reads as
    // network.
    if (incoming != ImapLoginResult::success) {
        co_return LoginOutcome::failure(incoming == ImapLoginResult::wrongCredentials ? LoginError::browserRefused
                                                                                      : LoginError::network);
    }
    try {
        // The outgoing server is checked with the same secret, and its failures are mapped like
        // the others.
        co_await m_options.smtp->verifyLogin(provider.outgoing, email, secret);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_return LoginOutcome::failure(browserStepError(failure));
    }
    // No password is stored: complete saves the grant and deletes any old password.
    LoginOutcome outcome = co_await complete(email, QString(), provider, QString(), grant);
    if (outcome.account) {
        // The keeper adopts the tokens only when complete returned an account.
        keeper->adopt(email, grant, tokens);
    }
    co_return outcome;
}

void LoginService::cancelBrowserSignIn() {
    // Does nothing when no OAuth keeper is configured.
    if (m_options.oauth) {
        m_options.oauth->client().cancel();
    }
}

QCoro::Task<LoginOutcome> LoginService::complete(QString email, QString password, domain::MailProvider provider,
                                                 QString userName, std::optional<data::storage::OAuthGrant> grant) {
    domain::MailAccount account = domain::MailAccount::fromProvider(email, provider);
    account.userName = userName;
    bool wasStored = false;
    // Read before saving, so signing in again with a stored address is detected.
    const QList<domain::MailAccount> before = m_accounts->all();
    for (const auto &stored : before) {
        wasStored = wasStored || stored.email == email;
    }
    // Without a keyring the password is not kept at all: an account stored without it could not be used.
    bool stored = true;
    try {
        if (grant) {
            // In place of a password: an old one of this address must not be offered to the servers any more.
            co_await m_credentials->saveGrant(email, *grant);
            co_await m_credentials->deletePassword(email);
        } else {
            // Each call writes one secret for the address. Only StorageError becomes
            // keyringUnavailable, and other exceptions leave complete.
            co_await m_credentials->savePassword(email, password);
        }
    } catch (const core::StorageError &error) {
        logger().error(QStringLiteral("System keyring unavailable, password not stored"), error);
        stored = false;
    }
    if (!stored) {
        co_return LoginOutcome::failure(LoginError::keyringUnavailable);
    }
    // The account is saved only after its secret was stored.
    m_accounts->save(account);
    logger().info(QStringLiteral("Signed in"), {{QStringLiteral("provider"), provider.id}});
    // The hook is awaited only when the address had been stored before and a hook exists.
    if (wasStored && m_onResignIn) {
        co_await m_onResignIn(email);
    }
    co_return LoginOutcome::success(account);
}

QCoro::Task<> LoginService::signOut(domain::MailAccount account) {
    // Both the password and the grant are deleted, whichever one the account used. The account
    // record is removed last.
    co_await m_credentials->deletePassword(account.email);
    co_await m_credentials->deleteGrant(account.email);
    if (m_options.oauth) {
        m_options.oauth->forget(account.email);
    }
    m_accounts->remove(account.email);
}

}  // namespace qm::services
