#pragma once

// A login screen on a real graph: preferences in a temporary folder, passwords in the test keyring service,
// the registry on a local HTTPS server and the IMAP servers of the mail-stack fixture.

#include "app/shell/ui_language.h"
#include "app/state/login_cells.h"
#include "app/state/service_cells.h"
#include "app/update/update_cells.h"
#include "data/mail/imap_test_support.h"
#include "data/providers/provider_registry_client.h"
#include "login_router.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/https_registry.h"
#include "support/local_dns.h"
#include "support/mail_stack.h"
#include "ui/login/login_screen.h"
#include "ui/widgets/router.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {

template <typename T = QWidget>
T *part(QWidget &screen, const char *name) {
    auto *found = screen.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The text of the error line as the user sees it: none while it is empty or hidden.
inline QString shownError(QWidget &screen) {
    QLabel *line = part<QLabel>(screen, "errorLine");
    return line->isVisibleTo(&screen) ? line->text() : QString();
}

inline void fill(QWidget &screen, const QString &email, const QString &password) {
    part<QLineEdit>(screen, "emailField")->setText(email);
    part<QLineEdit>(screen, "passwordField")->setText(password);
}

// The sign-in started on `screen` has come to an end.
inline bool settles(ui::LoginScreen &screen) {
    return waitUntil([&] { return !screen.busy(); }, std::chrono::seconds{20});
}

inline HttpsRegistry &registry() {
    static HttpsRegistry server(HttpsRegistry::mailStackTls());
    return server;
}

// Stands for the root view's choice of language while it lives.
class LanguageHost {
public:
    LanguageHost(graph::Graph &graph, l10n::Language language)
        : m_graph(graph), m_previous(graph.read(app::uiLanguageProvider)) {
        graph.controller(app::uiLanguageProvider).set(language);
    }
    ~LanguageHost() { m_graph.controller(app::uiLanguageProvider).set(m_previous); }
    LanguageHost(const LanguageHost &) = delete;
    LanguageHost &operator=(const LanguageHost &) = delete;

private:
    graph::Graph &m_graph;
    l10n::Language m_previous;
};

inline QJsonObject endpointJson(const domain::ServerEndpoint &e) {
    const bool ssl = e.security == domain::ConnectionSecurity::ssl;
    return {{"host", e.host}, {"port", e.port}, {"security", ssl ? "SSL" : "STARTTLS"}};
}

// A catalog of one provider, related to the fixture's domain, whose IMAP server is `incoming`.
inline QByteArray catalogOf(const domain::ServerEndpoint &incoming) {
    auto &stack = MailStack::shared();
    const QJsonObject provider{
        {"id", "fixture"},
        {"priority", 1},
        {"domains", QJsonArray{stack.domain()}},
        {"incoming", endpointJson(incoming)},
        {"outgoing", endpointJson({stack.smtpHost(), stack.smtpStarttlsPort(), domain::ConnectionSecurity::starttls})}};
    return QJsonDocument(QJsonObject{{"providers", QJsonArray{provider}}}).toJson(QJsonDocument::Compact);
}

class LoginScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        registry().clear();
        // Discovery does not know the fixture's domain: the catalog of the fixture's IMAP server serves.
        registry().route("/api/v1/discover", {.status = 404});
        registry().route("/api/v1/providers",
                         {.status = 200, .body = catalogOf(imapEndpoint(domain::ConnectionSecurity::starttls))});

        m_store = std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("preferences.json")));
        m_credentials = std::make_shared<data::storage::CredentialStore>(credentialService());
        auto options = fixtureOptions();
        options.connectTimeout = std::chrono::milliseconds{1500};
        options.responseTimeout = std::chrono::milliseconds{1500};
        graph::GraphOptions graphOptions;
        graphOptions.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(m_store));
        graphOptions.overrides.push_back(app::credentialStoreProvider.overrideWithValue(m_credentials));
        graphOptions.overrides.push_back(
            app::imapConnectorProvider.overrideWithValue(std::make_shared<const data::mail::ImapConnector>(options)));
        graphOptions.overrides.push_back(
            app::registryClientProvider.overrideWithValue(std::make_shared<data::providers::ProviderRegistryClient>(
                registry().baseUrl(), MailStack::shared().sslConfiguration(), std::chrono::seconds{5})));
        // As the application's service, with the fixture's trust for the outgoing server and short waits.
        graphOptions.overrides.push_back(app::loginServiceProvider.overrideWith([this](graph::Ref ref) {
            data::smtp::SmtpSettings smtp;
            smtp.tls = MailStack::shared().sslConfiguration();
            services::LoginServiceOptions service;
            service.smtp = std::make_shared<const data::smtp::SmtpSender>(smtp);
            service.probeStepTimeout = std::chrono::milliseconds{1500};
            // Discovery asks only a DNS server of our own, which knows none of the test domains unless a test
            // gave it records.
            static LocalDns emptyDns({});
            service.discovery.nameserver = m_dns ? m_dns->address() : emptyDns.address();
            service.discovery.timeout = std::chrono::seconds{2};
            return std::make_shared<services::LoginService>(
                ref.watch(app::registryClientProvider), ref.watch(app::providerCatalogProvider),
                ref.watch(app::imapConnectorProvider), ref.watch(app::credentialStoreProvider),
                ref.watch(app::accountRepositoryProvider), nullptr, services::LoginService::ResignInHook{}, service);
        }));
        m_graph = std::make_unique<graph::Graph>(std::move(graphOptions));

        m_router = loginRouter(*m_graph);
    }

    void TearDown() override {
        m_router.reset();
        for (const auto &user : MailStack::shared().users()) {
            await(m_credentials->deletePassword(user.email));
        }
        m_graph.reset();
    }

    // The login screen on top of the router after going (or pushing) to `path`.
    ui::LoginScreen &open(const QString &path, bool push = false) {
        push ? m_router->push(path) : m_router->go(path);
        m_router->show();
        auto *screen = qobject_cast<ui::LoginScreen *>(m_router->currentScreen());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }

    QList<domain::MailAccount> signedIn() { return m_graph->read(app::accountsProvider); }

    QTemporaryDir m_dir;
    std::unique_ptr<LocalDns> m_dns;  // set before the first sign-in
    std::shared_ptr<data::storage::PreferenceStore> m_store;
    std::shared_ptr<data::storage::CredentialStore> m_credentials;
    std::unique_ptr<graph::Graph> m_graph;
    std::unique_ptr<ui::Router> m_router;
};

}  // namespace qm::test
