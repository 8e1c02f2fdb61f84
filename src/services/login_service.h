#pragma once

#include "data/discovery/mail_discovery.h"
#include "data/discovery/server_probe.h"
#include "data/mail/imap_connector.h"
#include "data/oauth/token_keeper.h"
#include "data/providers/provider_catalog.h"
#include "data/providers/provider_registry_client.h"
#include "data/providers/related_providers.h"
#include "data/smtp/smtp_sender.h"
#include "data/storage/account_repository.h"
#include "data/storage/credential_store.h"
#include "domain/models/mail_account.h"
#include "domain/models/mail_provider.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qm::services {

// Sign-in failures the user is shown. `keyringUnavailable`: the server accepted the password, but the system
// keyring is missing, locked or refused it, so nothing was stored. `serversNotFound`: nothing names a mail
// server for the address (the registry answered, nothing related in the catalog, no published settings).
// `incomingServer` / `outgoingServer`: a server set up by hand failed; the outcome's `problem` says how.
// Providers that sign in in the browser: `browserCancelled` when the user cancelled it (nothing to show),
// `browserTimedOut` when it was not finished in time, `browserRefused` when the provider or its mail servers
// turned the sign-in down. `serversDeclined`: the domain's published settings name servers of another domain,
// and the user chose not to send the password there (nothing to show).
enum class LoginError {
    invalidEmail,
    emptyPassword,
    wrongPassword,
    network,
    keyringUnavailable,
    serversNotFound,
    incomingServer,
    outgoingServer,
    browserCancelled,
    browserTimedOut,
    browserRefused,
    serversDeclined,
};

// How a server set up by hand failed, one for each field that can be wrong.
enum class ServerProblem {
    hostNotFound,        // the host
    portClosed,          // the port: nothing, or no server of this kind, answers there
    securityMismatch,    // the security: the server does not speak TLS / STARTTLS on this port
    certificateInvalid,  // the host: its certificate is not valid for the name typed
    notAnswering,        // the host or port: no answer in time
    loginRejected,       // the user name or the password
};

// Exactly one of `account` and `error` is set; `problem` only with incomingServer / outgoingServer.
struct LoginOutcome {
    std::optional<domain::MailAccount> account;
    std::optional<LoginError> error;
    std::optional<ServerProblem> problem = std::nullopt;

    static LoginOutcome success(domain::MailAccount account) { return {std::move(account), std::nullopt}; }
    static LoginOutcome failure(LoginError error) { return {std::nullopt, error}; }
    static LoginOutcome serverFailure(LoginError server, ServerProblem problem) {
        return {std::nullopt, server, problem};
    }
};

// Servers typed by the user. Plain text is not among the choices: both are TLS or STARTTLS.
struct ManualServers {
    domain::ServerEndpoint incoming;
    domain::ServerEndpoint outgoing;
    QString userName;  // empty: the address
};

struct LoginServiceOptions {
    // Checks the outgoing server of accounts set up by hand; null: one with the application's trust.
    std::shared_ptr<const data::smtp::SmtpSender> smtp;
    // Each step of checking a server before it is sent a password.
    std::chrono::milliseconds probeStepTimeout{10'000};
    // Where the standard discovery asks (also the MX lookup of the catalog sweep, unless a resolver is given).
    data::discovery::DiscoverySettings discovery;
    // Providers that sign in with OAuth: the accounts' tokens (null: such providers cannot be signed in), how the
    // system browser is opened, and how long the user has to finish there.
    std::shared_ptr<data::oauth::TokenKeeper> oauth;
    data::oauth::OAuthClient::OpenBrowser openBrowser;
    std::chrono::milliseconds browserLimit{std::chrono::minutes{5}};
};

// Turns an address and a password into a stored, verified account: the registry names the provider, or else
// the catalog's providers related to the address's domain are tried one at a time, or else the domain's own
// SRV records, autoconfig document or usual host names name the servers. Only related providers and hosts
// derived from the address are ever sent the password.
class LoginService {
public:
    // Runs after a successful sign-in of an address that was already stored (a changed password): whatever
    // still holds connections made with the old password drops them here.
    using ResignInHook = std::function<QCoro::Task<>(QString email)>;
    // Told when the sign-in moves to the browser (the screen then offers to cancel it).
    using BrowserStarted = std::function<void()>;
    // Asked before the password goes to servers that a domain's SRV records or settings document name outside
    // that domain and our provider list: the host names to show; true to use them. Not given: never used.
    using ConfirmServers = std::function<QCoro::Task<bool>(QStringList hosts)>;

    LoginService(std::shared_ptr<data::providers::ProviderRegistryClient> registry,
                 std::shared_ptr<data::providers::ProviderCatalog> catalog,
                 std::shared_ptr<const data::mail::ImapConnector> connector,
                 std::shared_ptr<data::storage::CredentialStore> credentials,
                 std::shared_ptr<data::storage::AccountRepository> accounts,
                 std::shared_ptr<data::providers::MxResolver> mxResolver = nullptr, ResignInHook onResignIn = {},
                 LoginServiceOptions options = {});

    // Validation failures, rejected and unreachable servers and a keyring that cannot store the password come
    // back as errors; anything else is thrown.
    QCoro::Task<LoginOutcome> signIn(QString email, QString password, BrowserStarted browserStarted = {},
                                     ConfirmServers confirmServers = {});
    // Signs in with servers typed by the user: each is checked (TLS, certificate, greeting) before it is sent
    // the password, the incoming one first; a failure names the server and what is wrong with it.
    QCoro::Task<LoginOutcome> signInManually(QString email, QString password, ManualServers servers);
    // Ends a running sign-in in the browser; it returns `browserCancelled`.
    void cancelBrowserSignIn();
    // Forgets the password (or OAuth grant and tokens) first, then the account.
    QCoro::Task<> signOut(domain::MailAccount account);

    // The provider id of accounts set up by hand.
    static inline const QString manualProviderId = QStringLiteral("manual");

private:
    struct Discovered {
        std::optional<domain::MailProvider> provider;
        bool registryAnswered = false;
    };
    QCoro::Task<Discovered> discover(QString email);
    QCoro::Task<LoginOutcome> sweepCatalog(QString email, QString password, bool registryAnswered,
                                           BrowserStarted browserStarted, ConfirmServers confirmServers);
    // SRV records, then the autoconfig document, then the usual host names, for a domain nothing else knows.
    // Hosts outside the domain that `trusted` (the provider list's hosts) does not hold need the user's yes.
    QCoro::Task<std::optional<LoginOutcome>> discoverStandard(QString email, QString password, QSet<QString> trusted,
                                                              ConfirmServers confirmServers);
    // Both servers must greet over TLS with a valid certificate before the incoming one is sent the password,
    // and `foreign` hosts need the user's yes besides.
    QCoro::Task<std::optional<LoginOutcome>> tryDiscovered(QString email, QString password,
                                                           data::discovery::DiscoveredServers servers,
                                                           QStringList foreign, ConfirmServers confirmServers);
    // Connects without credentials: TLS, a certificate valid for the host, the greeting.
    QCoro::Task<data::discovery::ProbeResult> probe(domain::ServerEndpoint endpoint,
                                                    data::discovery::MailProtocol protocol);
    QCoro::Task<bool> isSecure(domain::ServerEndpoint endpoint, data::discovery::MailProtocol protocol);
    QCoro::Task<std::optional<ServerProblem>> checkIncoming(domain::ServerEndpoint endpoint, QString userName,
                                                            QString password);
    QCoro::Task<std::optional<ServerProblem>> checkOutgoing(domain::ServerEndpoint endpoint, QString userName,
                                                            QString password);
    // The provider signs in with OAuth: the browser step, then both servers checked with the token; the
    // password typed is not used.
    QCoro::Task<LoginOutcome> signInWithBrowser(QString email, domain::MailProvider provider,
                                                BrowserStarted browserStarted);
    QCoro::Task<LoginOutcome> complete(QString email, QString password, domain::MailProvider provider,
                                       QString userName = {},
                                       std::optional<data::storage::OAuthGrant> grant = std::nullopt);

    std::shared_ptr<data::providers::ProviderRegistryClient> m_registry;
    std::shared_ptr<data::providers::ProviderCatalog> m_catalog;
    std::shared_ptr<const data::mail::ImapConnector> m_connector;
    std::shared_ptr<data::storage::CredentialStore> m_credentials;
    std::shared_ptr<data::storage::AccountRepository> m_accounts;
    std::shared_ptr<data::providers::MxResolver> m_mxResolver;
    ResignInHook m_onResignIn;
    LoginServiceOptions m_options;
    std::shared_ptr<data::discovery::MailDiscovery> m_discovery;
};

}  // namespace qm::services
