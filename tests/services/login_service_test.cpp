/*
 * Tests LoginService against a shared mail stack of IMAP and SMTP servers, an HTTPS registry that
 * answers discovery and the provider list, a local DNS server and an autoconfig HTTPS host. The
 * fixture builds the service from a preference store, provider catalog, connector, credential
 * store and account repository. A test routes registry paths, signs in and compares a short text
 * made by describe() from the outcome. Log lines are captured through the logger sink. Counts of
 * login entries in the mail server's log, taken before and after, show whether a password was sent
 * to a server. A last test checks which discovered host names need the user's confirmation.
 */
#include "services/login_service.h"
#include "app/state/login_cells.h"
#include "app/state/service_cells.h"
#include "app/update/update_cells.h"
#include "core/logging/app_logger.h"
#include "data/mail/imap_connector.h"
#include "data/mail/imap_session_pool.h"
#include "data/mail/imap_test_support.h"
#include "data/providers/provider_catalog.h"
#include "data/providers/provider_registry_client.h"
#include "data/providers/related_providers.h"
#include "data/storage/account_repository.h"
#include "data/storage/credential_store.h"
#include "data/storage/preference_store.h"
#include "domain/models/compose_draft.h"
#include "services/mailbox_service.h"
#include "services/send_service.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/https_registry.h"
#include "support/local_dns.h"
#include "support/mail_stack.h"
#include "support/scripted_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Lets gtest print QString values as quoted text when a comparison fails, instead of as raw bytes.
static void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::services {
namespace {

using domain::ConnectionSecurity;
using domain::ServerEndpoint;
using test::HttpsRegistry;
using test::HttpsRoute;
using test::MailStack;

// A single HTTPS registry for the whole process, created on first use with the mail stack's TLS.
// Every test clears it in SetUp so that routes from one test do not answer another.
HttpsRegistry &registry() {
    static HttpsRegistry server(HttpsRegistry::mailStackTls());
    return server;
}

// Finds no mail exchangers for any domain, so no provider can be matched through MX records in
// these tests.
class NoMx : public data::providers::MxResolver {
public:
    QCoro::Task<QStringList> mailExchangers(QString) override { co_return QStringList{}; }
};

// The provider list entry to serve. The incoming server is chosen per case, while the outgoing
// server is always the stack's SMTP over STARTTLS.
struct ProviderSpec {
    QString id;
    ServerEndpoint incoming;
    bool related = true;  // lists the fixture's domain among its "domains"
};

// ssl becomes "SSL"; every other security value becomes "STARTTLS".
QJsonObject endpointJson(const ServerEndpoint &e) {
    const QString security = e.security == ConnectionSecurity::ssl ? QStringLiteral("SSL") : QStringLiteral("STARTTLS");
    return {{"host", e.host}, {"port", e.port}, {"security", security}};
}

// The priority comes from the caller. The "domains" key is written only for related providers, so
// an unrelated one is not offered for the fixture's addresses.
QJsonObject providerJson(const ProviderSpec &spec, int priority) {
    auto &stack = MailStack::shared();
    QJsonObject object{
        {"id", spec.id},
        {"priority", priority},
        {"incoming", endpointJson(spec.incoming)},
        {"outgoing", endpointJson({stack.smtpHost(), stack.smtpStarttlsPort(), ConnectionSecurity::starttls})}};
    if (spec.related) {
        object.insert("domains", QJsonArray{stack.domain()});
    }
    return object;
}

// Priorities follow the list order starting at 1, so the first spec is tried first. An empty list
// gives {"providers":[]}.
QByteArray catalogBody(const QList<ProviderSpec> &specs) {
    QJsonArray list;
    for (int i = 0; i < specs.size(); ++i) {
        list.append(providerJson(specs[i], i + 1));
    }
    return QJsonDocument(QJsonObject{{"providers", list}}).toJson(QJsonDocument::Compact);
}

// Dovecot logs every login, accepted or refused, with the user's name.
int loginAttempts(const QString &email) {
    // If the log cannot be opened, the count is 0. Tests compare counts taken before and after a
    // sign-in.
    QFile log(MailStack::shared().dir() + "/log/dovecot.log");
    if (!log.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return int(log.readAll().count(("user=<" + email + ">").toUtf8()));
}

// The stack's IMAP server over STARTTLS. Every "fixture" provider and the manual "right" settings
// point here.
ServerEndpoint fixture() {
    return test::imapEndpoint(ConnectionSecurity::starttls);
}
// A loopback port from test::closedPort, in SSL mode. The cases expect it to fail as portClosed or
// network.
ServerEndpoint closed() {
    return {QStringLiteral("127.0.0.1"), test::closedPort(), ConnectionSecurity::ssl};
}

class LoginServiceTest : public ::testing::Test {
protected:
    // The store is created first because both the catalog and the repository get it through
    // lambdas. The fallback path does not exist, so the catalog has only what the registry serves.
    // The timeouts of 1500 ms keep the silent-server cases short.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        registry().clear();
        m_store = std::make_shared<data::storage::PreferenceStore>(m_dir.filePath("preferences.json"));
        auto client = std::make_shared<data::providers::ProviderRegistryClient>(
            registry().baseUrl(), MailStack::shared().sslConfiguration(), std::chrono::seconds{5});
        auto store = m_store;
        m_catalog = std::make_shared<data::providers::ProviderCatalog>(
            client, [store] { return store; }, QStringLiteral("/nonexistent/providers_fallback.json"));
        auto options = test::fixtureOptions();
        options.connectTimeout = std::chrono::milliseconds{1500};
        options.responseTimeout = std::chrono::milliseconds{1500};
        m_connector = std::make_shared<const data::mail::ImapConnector>(options);
        m_credentials = std::make_shared<data::storage::CredentialStore>(qm::test::credentialService());
        m_accounts = std::make_shared<data::storage::AccountRepository>([store] { return store; });
        data::smtp::SmtpSettings smtp;
        smtp.tls = MailStack::shared().sslConfiguration();
        smtp.connectTimeout = std::chrono::milliseconds{1500};
        smtp.replyTimeout = std::chrono::milliseconds{1500};
        m_client = client;
        m_serviceOptions.smtp = std::make_shared<const data::smtp::SmtpSender>(smtp);
        m_serviceOptions.probeStepTimeout = std::chrono::milliseconds{1500};
        // Discovery asks only our own DNS server, which knows nothing unless a test says otherwise.
        m_serviceOptions.discovery.nameserver = emptyDns().address();
        m_serviceOptions.discovery.timeout = std::chrono::seconds{2};
        // The service takes m_serviceOptions when it is built, so it is built only after every
        // option is set.
        rebuildService();
        // Records each log line as "channel message". Tests look for exact strings such as
        // "QM.Login Signed in {provider: fixture}".
        core::AppLogger::setSink([this](const core::LogRecord &r) { m_log.append(r.channel + " " + r.message); });
    }
    // The sink captures this, so it is removed before the fixture is destroyed. Passwords of every
    // stack user are deleted so the next test starts with an empty credential store.
    void TearDown() override {
        core::AppLogger::setSink({});
        for (const auto &user : MailStack::shared().users()) {
            test::await(m_credentials->deletePassword(user.email));
        }
    }

    // One DNS server with no records, shared by all tests. A test that needs records sets its own
    // nameserver instead.
    static test::LocalDns &emptyDns() {
        static test::LocalDns server({});
        return server;
    }

    // Rebuilt whenever a test changes m_serviceOptions. The callback for an address signed in
    // again only records the address in m_resignIns.
    void rebuildService() {
        m_service = std::make_shared<LoginService>(
            m_client, m_catalog, m_connector, m_credentials, m_accounts, std::make_shared<NoMx>(),
            [this](QString email) -> QCoro::Task<> {
                m_resignIns.append(email);
                co_return;
            },
            m_serviceOptions);
    }

    // An empty confirmServers means nobody can be asked. Discovered servers outside the domain
    // then cannot be used.
    LoginOutcome signIn(const QString &email, const QString &password,
                        LoginService::ConfirmServers confirmServers = {}) {
        return test::await(m_service->signIn(email, password, {}, std::move(confirmServers)));
    }

    // What the stored account is for: with the password it was signed in with, its folders list and a message
    // goes out under its login name.
    void readsAndSends(const domain::MailAccount &account) {
        auto &stack = MailStack::shared();
        // A fresh pool and mailbox service, so the folder listing logs in with the stored password
        // instead of reusing a session.
        auto pool = std::make_shared<data::mail::ImapSessionPool>(m_connector, m_credentials);
        auto mailbox = std::make_shared<MailboxService>(pool);
        const auto folders = test::await(mailbox->folders(account));
        EXPECT_TRUE(std::any_of(folders.begin(), folders.end(), [](const auto &f) { return f.path == "INBOX"; }));
        // The submission count before sending. Comparing it with the count after shows that this
        // send reached the SMTP server.
        const auto before = stack.smtpSubmissions().size();
        SendService sender(m_serviceOptions.smtp, m_credentials, mailbox);
        domain::ComposeDraft draft;
        draft.to = {stack.user("bob").email};
        draft.subject = QStringLiteral("Servers found for this address");
        draft.body = QStringLiteral("Hello");
        test::await(sender.send(account, draft, std::nullopt, QString()));
        EXPECT_EQ(stack.smtpSubmissions().size(), before + 1);
        // The guard keeps last() from reading an earlier submission when nothing new arrived.
        if (stack.smtpSubmissions().size() > before) {
            // The server names its user in its own spelling of the domain.
            EXPECT_EQ(stack.smtpSubmissions().last().authUser.toLower(), account.loginName().toLower());
        }
        test::await(pool->closeAll());
    }

    QTemporaryDir m_dir;
    std::shared_ptr<data::storage::PreferenceStore> m_store;
    std::shared_ptr<data::providers::ProviderCatalog> m_catalog;
    std::shared_ptr<const data::mail::ImapConnector> m_connector;
    std::shared_ptr<data::storage::CredentialStore> m_credentials;
    std::shared_ptr<data::storage::AccountRepository> m_accounts;
    std::shared_ptr<data::providers::ProviderRegistryClient> m_client;
    LoginServiceOptions m_serviceOptions;
    std::shared_ptr<LoginService> m_service;
    QStringList m_resignIns;
    QStringList m_log;
};

// Gives each problem a fixed name for the expected strings. The return after the switch covers
// values that are none of the listed enumerators.
QString describe(std::optional<ServerProblem> problem) {
    if (!problem) {
        return QStringLiteral("without a problem");
    }
    switch (*problem) {
        case ServerProblem::hostNotFound:
            return QStringLiteral("hostNotFound");
        case ServerProblem::portClosed:
            return QStringLiteral("portClosed");
        case ServerProblem::securityMismatch:
            return QStringLiteral("securityMismatch");
        case ServerProblem::certificateInvalid:
            return QStringLiteral("certificateInvalid");
        case ServerProblem::notAnswering:
            return QStringLiteral("notAnswering");
        case ServerProblem::loginRejected:
            return QStringLiteral("loginRejected");
    }
    return {};
}

// Expects an outcome to carry either an account or an error, since the error is dereferenced
// without a check. The three browser errors all give "browser".
QString describe(const LoginOutcome &outcome) {
    if (outcome.account) {
        return QStringLiteral("account ") + outcome.account->providerId;
    }
    switch (*outcome.error) {
        case LoginError::invalidEmail:
            return QStringLiteral("invalidEmail");
        case LoginError::emptyPassword:
            return QStringLiteral("emptyPassword");
        case LoginError::wrongPassword:
            return QStringLiteral("wrongPassword");
        case LoginError::network:
            return QStringLiteral("network");
        case LoginError::keyringUnavailable:
            return QStringLiteral("keyringUnavailable");
        case LoginError::serversNotFound:
            return QStringLiteral("serversNotFound");
        case LoginError::incomingServer:
            return QStringLiteral("incoming ") + describe(outcome.problem);
        case LoginError::outgoingServer:
            return QStringLiteral("outgoing ") + describe(outcome.problem);
        case LoginError::browserCancelled:
        case LoginError::browserTimedOut:
        case LoginError::browserRefused:
            return QStringLiteral("browser");
        case LoginError::serversDeclined:
            return QStringLiteral("serversDeclined");
    }
    return {};
}

// Signs in through the provider list. A discovery status of 404 means no discovered provider; any
// other status makes the service fall back to the list and log that it did.
TEST_F(LoginServiceTest, CatalogSweepTriesRelatedProvidersInOrder) {
    // Accepts connections but never answers, so a probe of it ends only when its timeout runs out.
    test::SilentServer silent;
    const ServerEndpoint neverAnswers = silent.endpoint(ConnectionSecurity::ssl);
    struct Case {
        const char *name;
        HttpsRoute discovery;
        QList<ProviderSpec> providers;
        bool rightPassword;
        QString expected;
    };
    // For example, in the first case priority 1 is closed, priority 2 stays silent until its
    // timeout and priority 3, the fixture, accepts, giving "account fixture". In the "400" case
    // one refusal outweighs the unreachable providers, so the result is wrongPassword instead of
    // network.
    const Case cases[] = {
        {"404: closed, silent, then the fixture",
         {.status = 404},
         {{"closed", closed()}, {"silent", neverAnswers}, {"fixture", fixture()}},
         true,
         "account fixture"},
        {"503: the first that accepts wins",
         {.status = 503},
         {{"first", fixture()}, {"second", fixture()}},
         true,
         "account first"},
        {"400: rejected once, otherwise unreachable",
         {.status = 400},
         {{"closed", closed()}, {"fixture", fixture()}, {"silent", neverAnswers}},
         false,
         "wrongPassword"},
        {"all unreachable", {.status = 404}, {{"closed", closed()}, {"silent", neverAnswers}}, true, "network"},
        {"empty catalog", {.status = 404}, {}, true, "serversNotFound"},
        {"empty catalog, registry down", {.status = 503}, {}, true, "network"},
        {"unrelated provider is never sent the password",
         {.status = 404},
         {{"stranger", fixture(), false}},
         true,
         "serversNotFound"},
    };
    const auto user = MailStack::shared().user("alice");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int attemptsBefore = loginAttempts(user.email);
        registry().clear();
        // The stored catalog and its fetch time are removed so each case reads its own provider
        // list instead of the previous case's.
        m_store->remove(data::providers::ProviderCatalog::storedJsonKey);
        m_store->remove(data::providers::ProviderCatalog::fetchedAtKey);
        registry().route("/api/v1/discover", c.discovery);
        registry().route("/api/v1/providers", {.status = 200, .body = catalogBody(c.providers)});
        m_log.clear();

        const auto outcome = signIn(user.email, c.rightPassword ? user.password : user.password + "-wrong");
        EXPECT_EQ(describe(outcome), c.expected);
        // The fallback line is expected for every status except 404.
        const bool fallback = c.discovery.status != 404;
        EXPECT_EQ(m_log.contains("QM.Login Discovery unavailable, falling back to server list {reason: HTTP " +
                                 QString::number(c.discovery.status) + "}"),
                  fallback)
            << m_log.join('\n').toStdString();
        if (outcome.account) {
            EXPECT_TRUE(m_log.contains("QM.Login Signed in {provider: " + outcome.account->providerId + "}"))
                << m_log.join('\n').toStdString();
        }
        // When no servers were found or the user declined them, the server's log must show no new
        // login for this user.
        if (c.expected == "serversNotFound" || c.expected == "serversDeclined") {
            EXPECT_EQ(loginAttempts(user.email), attemptsBefore) << "the password reached the mail server";
        }
    }
}

// Manual settings are probed one field at a time. The expected outcome names the server, incoming
// or outgoing, and the kind of problem.
TEST_F(LoginServiceTest, ManualServersNameTheServerAndTheWrongField) {
    auto &stack = MailStack::shared();
    const auto user = stack.user("alice");
    // A server whose certificate is valid and trusted, but for another address than the one it is reached at.
    static HttpsRegistry otherName(HttpsRegistry::mailStackTls(), {.host = QStringLiteral("127.0.0.3")});
    const ServerEndpoint imapTls = test::imapEndpoint(ConnectionSecurity::ssl);
    const ServerEndpoint smtpStarttls{stack.smtpHost(), stack.smtpStarttlsPort(), ConnectionSecurity::starttls};
    const ServerEndpoint smtpTls{stack.smtpHost(), stack.smtpTlsPort(), ConnectionSecurity::ssl};
    const ManualServers right{fixture(), smtpStarttls, {}};
    // Copies the right settings and applies one change, so each failing case differs from the
    // working one in a single field.
    const auto with = [&](auto change) {
        ManualServers servers = right;
        change(servers);
        return servers;
    };
    struct Case {
        const char *name;
        ManualServers servers;
        QString password;
        QString expected;
    };
    // Pointing IMAP at the SMTP port gives portClosed, not a security problem. A server at another
    // address whose certificate is for a different host gives certificateInvalid.
    const Case cases[] = {
        {"right settings, STARTTLS both", right, user.password, "account manual"},
        {"right settings, TLS both", {imapTls, smtpTls, {}}, user.password, "account manual"},
        {"imap host unknown", with([](ManualServers &s) { s.incoming.host = "imap.no-such-host.invalid"; }),
         user.password, "incoming hostNotFound"},
        {"imap port closed", with([](ManualServers &s) { s.incoming = closed(); }), user.password,
         "incoming portClosed"},
        {"imap port is the smtp server's", with([&](ManualServers &s) { s.incoming.port = stack.smtpStarttlsPort(); }),
         user.password, "incoming portClosed"},
        {"imap TLS on the STARTTLS port", with([](ManualServers &s) { s.incoming.security = ConnectionSecurity::ssl; }),
         user.password, "incoming securityMismatch"},
        {"imap STARTTLS on the TLS port", with([&](ManualServers &s) {
             s.incoming = {imapTls.host, imapTls.port, ConnectionSecurity::starttls};
         }),
         user.password, "incoming securityMismatch"},
        {"imap certificate for another host", with([](ManualServers &s) {
             s.incoming = {otherName.host(), otherName.port(), ConnectionSecurity::ssl};
         }),
         user.password, "incoming certificateInvalid"},
        {"wrong password", right, user.password + "-wrong", "incoming loginRejected"},
        {"wrong user name", with([](ManualServers &s) { s.userName = "nobody"; }), user.password,
         "incoming loginRejected"},
        {"smtp port closed", with([](ManualServers &s) { s.outgoing = closed(); }), user.password,
         "outgoing portClosed"},
        {"smtp STARTTLS on the TLS port", with([&](ManualServers &s) {
             s.outgoing = {smtpTls.host, smtpTls.port, ConnectionSecurity::starttls};
         }),
         user.password, "outgoing securityMismatch"},
        {"smtp TLS on the STARTTLS port", with([](ManualServers &s) { s.outgoing.security = ConnectionSecurity::ssl; }),
         user.password, "outgoing securityMismatch"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = test::await(m_service->signInManually(user.email, c.password, c.servers));
        EXPECT_EQ(describe(outcome), c.expected);
        if (outcome.account) {
            EXPECT_EQ(outcome.account->incoming, c.servers.incoming);
            EXPECT_EQ(outcome.account->outgoing, c.servers.outgoing);
            // No user name was typed, so none is stored and the login uses the address.
            EXPECT_TRUE(outcome.account->userName.isEmpty());
            readsAndSends(*outcome.account);
        }
    }
    // Both working cases use the same address. The second sign-in replaces the first account, so
    // only one is stored.
    EXPECT_EQ(m_accounts->all().size(), 1);
    EXPECT_TRUE(registry().requests().isEmpty()) << "servers typed by hand need no discovery";
}

// A user name other than the address is stored with the account and used for both servers.
TEST_F(LoginServiceTest, ManualUserNameIsKeptAndUsed) {
    auto &stack = MailStack::shared();
    const auto user = stack.user("bob");
    // The name is given in capitals with two leading spaces. The stored loginName is expected
    // without the spaces but still in capitals.
    const QString userName = user.email.toUpper();
    const ManualServers servers{
        fixture(), {stack.smtpHost(), stack.smtpStarttlsPort(), ConnectionSecurity::starttls}, "  " + userName};
    const auto outcome = test::await(m_service->signInManually(user.email, user.password, servers));
    ASSERT_TRUE(outcome.account) << describe(outcome).toStdString();
    ASSERT_EQ(m_accounts->all().size(), 1);
    const domain::MailAccount stored = m_accounts->all()[0];
    EXPECT_EQ(stored.email, user.email);
    EXPECT_EQ(stored.loginName(), userName);
    // Accounts from manual settings carry LoginService::manualProviderId instead of a provider
    // from the list.
    EXPECT_EQ(stored.providerId, LoginService::manualProviderId);
}

// Builds an autoconfig document that lists a POP3 server first, so discovery has to pick the IMAP
// entry. incomingSocket replaces only the IMAP socketType, for example with "plain". The chained
// arg calls fill %1 to %3, then the port as %4, then %5 and %6.
QByteArray autoconfigXml(const ServerEndpoint &incoming, const ServerEndpoint &outgoing, const QString &userName,
                         const QString &incomingSocket = {}) {
    const auto socket = [](const ServerEndpoint &e) {
        return e.security == ConnectionSecurity::ssl ? QStringLiteral("SSL") : QStringLiteral("STARTTLS");
    };
    const auto server = [&](const char *kind, const char *type, const ServerEndpoint &e, const QString &security) {
        return QStringLiteral(
                   "<%1 type=\"%2\"><hostname>%3</hostname><port>%4</port><socketType>%5</socketType>"
                   "<username>%6</username><authentication>password-cleartext</authentication></%1>")
            .arg(QString::fromLatin1(kind), QString::fromLatin1(type), e.host)
            .arg(e.port)
            .arg(security, userName);
    };
    const QString pop = server("incomingServer", "pop3", incoming, socket(incoming));
    return (QStringLiteral("<?xml version=\"1.0\"?><clientConfig version=\"1.1\"><emailProvider id=\"x\">") + pop +
            server("incomingServer", "imap", incoming, incomingSocket.isEmpty() ? socket(incoming) : incomingSocket) +
            server("outgoingServer", "smtp", outgoing, socket(outgoing)) +
            QStringLiteral("</emailProvider></clientConfig>"))
        .toUtf8();
}

// Discovery from what the domain publishes: SRV records and the autoconfig document, over a DNS server and an
// HTTPS server of our own. Hosts that fail TLS or its certificate are never sent the password; working ones
// outside the domain (the stack's servers are addresses) only after the user said yes to their names.
TEST_F(LoginServiceTest, StandardDiscoveryFindsPublishedServersAndRefusesUnsafeOnes) {
    // The mail stack's servers live at an address, not a name in the domain. Because of that, each
    // working case expects the user to be asked about that address.
    auto &stack = MailStack::shared();
    const QString domain = stack.domain();
    const auto user = stack.user("alice");
    const ServerEndpoint imapTls = test::imapEndpoint(ConnectionSecurity::ssl);
    const ServerEndpoint imapStarttls = fixture();
    const ServerEndpoint smtpTls{stack.smtpHost(), stack.smtpTlsPort(), ConnectionSecurity::ssl};
    const ServerEndpoint smtpStarttls{stack.smtpHost(), stack.smtpStarttlsPort(), ConnectionSecurity::starttls};
    // A trusted certificate, but not for the address it is reached at.
    static HttpsRegistry otherName(HttpsRegistry::mailStackTls(), {.host = QStringLiteral("127.0.0.3")});
    // Greets, but has no STARTTLS: a server that only talks in plain text.
    test::ScriptedServer plainOnly(R"(
        S: * OK plain text only
        C: q1 STARTTLS
        S: q1 BAD no TLS here
    )");
    // The domain's autoconfig host, with a certificate for it and for the domain itself.
    static HttpsRegistry autoconfig(std::nullopt,
                                    {.host = QStringLiteral("127.0.0.4"), .names = {"autoconfig." + domain, domain}});
    // The autoconfig server is asked at both places. Each case serves its document at only one of
    // them.
    const QString configPath = "/mail/config-v1.1.xml";
    const QString wellKnownPath = "/.well-known/autoconfig/mail/config-v1.1.xml";
    // Builds an SRV option for LocalDns. For example, srv("_imaps", imapTls) gives
    // "--srv-host=_imaps._tcp.<domain>,<host>,<port>".
    const auto srv = [&](const char *service, const ServerEndpoint &e) {
        return QStringLiteral("--srv-host=%1._tcp.%2,%3,%4")
            .arg(QString::fromLatin1(service), domain, e.host)
            .arg(e.port);
    };
    // Points the name autoconfig.<domain> at the autoconfig server. The next record points the
    // bare domain at the same server.
    const QString autoconfigHost = "--address=/autoconfig." + domain + "/" + autoconfig.host();
    const QString domainHost = "--address=/" + domain + "/" + autoconfig.host();

    // The stack's servers all sit at one address, outside the domain.
    static const QString stackHost = stack.smtpHost();
    // stackHost is static because a class defined inside the function can use it in a default
    // member initializer only if it is not a local variable. By default the user answers yes and
    // is asked once, about that single host.
    struct Case {
        const char *name;
        QStringList records;
        QString documentPath;  // where the autoconfig server has the document
        QByteArray document;
        QString password;
        QString expected;
        std::optional<ServerEndpoint> incoming{};
        QString userName{};
        std::optional<bool> answer = true;  // the user's answer when asked; none: nobody to ask
        QStringList asked = {stackHost};
    };
    // An SRV record with no target means the service is not offered. A certificate for another
    // host or a server without STARTTLS ends in serversNotFound, and nobody is asked because no
    // working server was left to confirm.
    const Case cases[] = {
        {"SRV, implicit TLS",
         {srv("_imaps", imapTls), srv("_submissions", smtpTls)},
         {},
         {},
         user.password,
         "account srv",
         imapTls},
        {"SRV, STARTTLS only",
         {srv("_imap", imapStarttls), srv("_submission", smtpStarttls)},
         {},
         {},
         user.password,
         "account srv",
         imapStarttls},
        {"SRV, wrong password",
         {srv("_imaps", imapTls), srv("_submissions", smtpTls)},
         {},
         {},
         "wrong",
         "wrongPassword"},
        {"SRV says the service is not offered",
         {"--srv-host=_imaps._tcp." + domain, "--srv-host=_submissions._tcp." + domain},
         {},
         {},
         user.password,
         "serversNotFound",
         {},
         {},
         true,
         {}},
        {"SRV to a certificate for another host",
         {srv("_imaps", {otherName.host(), otherName.port(), ConnectionSecurity::ssl}), srv("_submissions", smtpTls)},
         {},
         {},
         user.password,
         "serversNotFound",
         {},
         {},
         true,
         {}},
        {"SRV to a plain-text-only server",
         {srv("_imap", {plainOnly.host(), plainOnly.port(), ConnectionSecurity::starttls}),
          srv("_submission", smtpStarttls)},
         {},
         {},
         user.password,
         "serversNotFound",
         {},
         {},
         true,
         {}},
        {"autoconfig host",
         {autoconfigHost},
         configPath,
         autoconfigXml(imapTls, smtpStarttls, "%EMAILADDRESS%"),
         user.password,
         "account autoconfig",
         imapTls},
        {"autoconfig at the domain's well-known place, with a login name",
         {domainHost},
         wellKnownPath,
         autoconfigXml(imapStarttls, smtpTls, "%EMAILLOCALPART%@" + domain.toUpper()),
         user.password,
         "account autoconfig",
         imapStarttls,
         user.email.section('@', 0, 0) + "@" + domain.toUpper()},
        {"autoconfig offering IMAP in plain text only",
         {autoconfigHost},
         configPath,
         autoconfigXml(imapStarttls, smtpTls, "%EMAILADDRESS%", "plain"),
         user.password,
         "serversNotFound",
         {},
         {},
         true,
         {}},
        {"servers outside the domain, declined",
         {srv("_imaps", imapTls), srv("_submissions", smtpTls)},
         {},
         {},
         user.password,
         "serversDeclined",
         {},
         {},
         false},
        {"servers outside the domain, nobody to ask",
         {srv("_imaps", imapTls), srv("_submissions", smtpTls)},
         {},
         {},
         user.password,
         "serversNotFound",
         {},
         {},
         std::nullopt,
         {}},
    };
    // The registry has no discovered provider and an empty list, so only the domain's own records
    // can yield servers. Each case gets its own DNS server and a rebuilt service pointing at it
    // and at the autoconfig host.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        registry().clear();
        m_store->remove(data::providers::ProviderCatalog::storedJsonKey);
        m_store->remove(data::providers::ProviderCatalog::fetchedAtKey);
        registry().route("/api/v1/discover", {.status = 404});
        registry().route("/api/v1/providers", {.status = 200, .body = catalogBody({})});
        autoconfig.clear();
        if (!c.document.isEmpty()) {
            autoconfig.route(c.documentPath,
                             {.status = 200, .body = c.document, .headers = {{"Content-Type", "text/xml"}}});
        }
        test::LocalDns dns(c.records);
        m_serviceOptions.discovery.nameserver = dns.address();
        m_serviceOptions.discovery.httpsPort = autoconfig.port();
        m_serviceOptions.discovery.https = autoconfig.sslConfiguration();
        rebuildService();
        const int attemptsBefore = loginAttempts(user.email);

        QStringList asked;
        LoginService::ConfirmServers confirm;
        if (c.answer) {
            // Records every host the service asks about and gives the case's answer. Without an
            // answer, confirm stays empty.
            confirm = [&asked, answer = *c.answer](QStringList hosts) -> QCoro::Task<bool> {
                asked += hosts;
                co_return answer;
            };
        }
        const auto outcome = signIn(user.email, c.password, confirm);
        EXPECT_EQ(describe(outcome), c.expected);
        EXPECT_EQ(asked, c.asked);
        if (outcome.account) {
            // In the login-name case, %EMAILLOCALPART%@<DOMAIN in capitals> becomes the local part
            // followed by the capitalised domain. That name is stored as userName.
            EXPECT_EQ(outcome.account->incoming, *c.incoming);
            EXPECT_EQ(outcome.account->userName, c.userName);
            readsAndSends(*outcome.account);
        }
        if (c.expected == "serversNotFound" || c.expected == "serversDeclined") {
            EXPECT_EQ(loginAttempts(user.email), attemptsBefore) << "the password reached the mail server";
        }
    }
    // Only the plain-text SRV case reaches this server, and it does so once. An empty failures
    // list shows the client sent just the scripted STARTTLS and stopped at the BAD.
    EXPECT_TRUE(plainOnly.failures().isEmpty()) << plainOnly.failures().join('\n').toStdString();
    EXPECT_EQ(plainOnly.connections(), 1);
}

// The invalid address with an empty password still gives invalidEmail, so the address is checked
// before the password. No case touches the registry.
TEST_F(LoginServiceTest, ValidationComesFirstAndStaysOffTheNetwork) {
    struct Case {
        const char *email;
        const char *password;
        const char *expected;
    };
    const Case cases[] = {
        {"not an address", "", "invalidEmail"},
        {"a@b", "secret", "invalidEmail"},
        {"someone@example.org", "", "emptyPassword"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(describe(signIn(c.email, c.password)), c.expected);
    }
    EXPECT_TRUE(registry().requests().isEmpty());
}

// When discovery names a provider, only that provider is tried. An unreachable server gives
// network, and the provider list is never fetched as a fallback.
TEST_F(LoginServiceTest, DiscoveredProviderIsTheOnlyOneTried) {
    auto &stack = MailStack::shared();
    const auto user = stack.user("bob");
    registry().route("/api/v1/providers", {.status = 200, .body = catalogBody({{"fixture", fixture()}})});
    struct Case {
        const char *name;
        ServerEndpoint incoming;
        QString password;
        QString expected;
    };
    const Case cases[] = {
        {"unreachable", closed(), user.password, "network"},
        {"rejects", fixture(), user.password + "x", "wrongPassword"},
        {"accepts", fixture(), user.password, "account discovered"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body =
            QJsonDocument(providerJson({"discovered", c.incoming}, 1)).toJson(QJsonDocument::Compact);
        registry().route("/api/v1/discover", {.status = 200, .body = body});
        EXPECT_EQ(describe(signIn(user.email, c.password)), c.expected);
    }
    EXPECT_TRUE(registry().requestsTo("/api/v1/providers").isEmpty());
}

TEST_F(LoginServiceTest, StoresTheNormalizedAddressAndSignsOut) {
    const auto user = MailStack::shared().user("carol");
    registry().route("/api/v1/discover", {.status = 404});
    registry().route("/api/v1/providers", {.status = 200, .body = catalogBody({{"fixture", fixture()}})});

    // Typed with surrounding spaces and in capitals. The account, the percent-encoded discovery
    // query and the stored password all use the stack's own spelling of the address.
    const QString typed = "  " + user.email.toUpper() + " ";
    const auto first = signIn(typed, user.password);
    ASSERT_TRUE(first.account);
    EXPECT_EQ(first.account->email, user.email);
    const auto queries = registry().requestsTo("/api/v1/discover");
    ASSERT_EQ(queries.size(), 1);
    EXPECT_EQ(queries[0].query, "email=" + QString::fromUtf8(QUrl::toPercentEncoding(user.email)));
    EXPECT_EQ(test::await(m_credentials->readPassword(user.email)), user.password);
    ASSERT_EQ(m_accounts->all().size(), 1);
    EXPECT_EQ(m_accounts->all()[0].incoming, fixture());
    // A first sign-in replaces nothing, so the callback for addresses signed in again is not
    // called.
    EXPECT_TRUE(m_resignIns.isEmpty());

    // Signing in again (a changed password) replaces the account and drops the old sessions.
    ASSERT_TRUE(signIn(user.email, user.password).account);
    // Signing in again keeps a single account and calls the callback once, with the address.
    EXPECT_EQ(m_accounts->all().size(), 1);
    EXPECT_EQ(m_resignIns, QStringList{user.email});

    // Signing out removes both the stored password and the account.
    test::await(m_service->signOut(*first.account));
    EXPECT_FALSE(test::await(m_credentials->readPassword(user.email)));
    EXPECT_TRUE(m_accounts->all().isEmpty());
}

// The cell's service closes the pooled session of an address signed in again, so the next use logs in anew.
TEST_F(LoginServiceTest, CellSigningInAgainClosesThePooledSession) {
    // Discovery answers with the fixture, so both sign-ins below reach the same server.
    const auto user = MailStack::shared().user("alice");
    const QByteArray body = QJsonDocument(providerJson({"discovered", fixture()}, 1)).toJson(QJsonDocument::Compact);
    registry().route("/api/v1/discover", {.status = 200, .body = body});

    // The graph uses the test's store, credentials, connector and registry. The login service and
    // the session pool are both read from this one graph.
    graph::GraphOptions options;
    options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(m_store));
    options.overrides.push_back(app::credentialStoreProvider.overrideWithValue(m_credentials));
    options.overrides.push_back(app::imapConnectorProvider.overrideWithValue(m_connector));
    options.overrides.push_back(
        app::registryClientProvider.overrideWithValue(std::make_shared<data::providers::ProviderRegistryClient>(
            registry().baseUrl(), MailStack::shared().sslConfiguration())));
    graph::Graph graph(std::move(options));
    auto service = graph.read(app::loginServiceProvider);
    auto pool = graph.read(app::sessionPoolProvider);

    const auto first = test::await(service->signIn(user.email, user.password));
    ASSERT_TRUE(first.account);
    // Opens a pooled session so there is one for the second sign-in to close.
    test::await(pool->sessionFor(*first.account));
    ASSERT_TRUE(pool->has(user.email));

    ASSERT_TRUE(test::await(service->signIn(user.email, user.password)).account);
    EXPECT_FALSE(pool->has(user.email));
}

// Which discovered hosts the user must confirm: those another party runs, whatever their spelling.
TEST(ForeignHostsTest, OnlyHostsOutsideTheDomainAndTheProviderList) {
    // Builds a provider with only the two host names set, which is all foreignHosts is given to
    // look at here.
    const auto servers = [](const char *incoming, const char *outgoing) {
        domain::MailProvider provider;
        provider.incoming.host = QString::fromUtf8(incoming);
        provider.outgoing.host = QString::fromUtf8(outgoing);
        return provider;
    };
    const QSet<QString> trusted{QStringLiteral("imap.bigmail.example"), QStringLiteral("smtp.bigmail.example")};
    struct Case {
        const char *name;
        domain::MailProvider servers;
        QStringList expected;
    };
    // Case and a trailing dot are ignored when matching and in the result, so "MX.hoster.net."
    // adds nothing to "mx.hoster.net". Only a whole-label suffix counts as inside the domain, so
    // "badexample.org" and "example.org.evil.net" are foreign. An address is always foreign.
    const Case cases[] = {
        {"the domain itself and below it", servers("example.org", "Smtp.Mail.EXAMPLE.org."), {}},
        {"a listed provider", servers("IMAP.bigmail.example", "smtp.bigmail.example"), {}},
        {"another party, named once", servers("mx.hoster.net", "MX.hoster.net."), {"mx.hoster.net"}},
        {"a name that only ends like the domain", servers("badexample.org", "mail.example.org"), {"badexample.org"}},
        {"the domain as a label inside another name",
         servers("example.org.evil.net", "example.org"),
         {"example.org.evil.net"}},
        {"an address", servers("192.0.2.1", "smtp.example.org"), {"192.0.2.1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The domain is passed as "Example.org" to show that its case does not matter either.
        EXPECT_EQ(data::discovery::foreignHosts(c.servers, QStringLiteral("Example.org"), trusted), c.expected);
    }
}

}  // namespace
}  // namespace qm::services
