// The demo's stack as scripts/demo starts it, on free ports and with its lasting CA made in a temporary folder:
// the registry answers over TLS that only the demo CA vouches for and names the stack's servers, the demo
// accounts sign in through the login service, and the demo mail is on the server with its flags.

#include "data/mail/imap_connector.h"
#include "data/mail/imap_session_pool.h"
#include "data/providers/build_settings.h"
#include "data/providers/provider_catalog.h"
#include "data/providers/provider_list.h"
#include "data/providers/provider_registry_client.h"
#include "data/providers/registry_unavailable_exception.h"
#include "data/providers/related_providers.h"
#include "data/storage/account_repository.h"
#include "data/storage/credential_store.h"
#include "data/storage/preference_store.h"
#include "data/update/update_downloader.h"
#include "domain/models/app_release.h"
#include "domain/thread_grouper.h"
#include "domain/versions.h"
#include "harness/line_client.h"
#include "services/login_service.h"
#include "services/mailbox_service.h"
#include "support/await.h"
#include "support/credential_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {
namespace {

using domain::ConnectionSecurity;
using domain::ServerEndpoint;

const QString kTree = QStringLiteral(QM_TEST_SOURCE_DIR "/scripts/demo-mail");

// Runs scripts/demo with the arguments; its standard output, or a test failure with its error output (the
// script's own messages carry no passwords).
std::optional<QByteArray> runDemoScript(const QStringList &args) {
    // Waits up to 90 seconds for the script. On a timeout it kills the process and waits again, so
    // no child outlives the call.
    QProcess process;
    process.start(QStringLiteral(QM_TEST_SOURCE_DIR "/scripts/demo"), args);
    if (!process.waitForStarted() || !process.waitForFinished(90'000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "scripts/demo " << args.join(' ').toStdString() << ": did not finish";
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Names the script's second argument, the action such as start or stop, together with its
        // error output.
        ADD_FAILURE() << "scripts/demo " << args.value(1).toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return std::nullopt;
    }
    // For stack start, the caller parses this output as a JSON object describing the stack.
    return process.readAllStandardOutput();
}

// Trusts the demo CA and nothing else.
struct DemoTrust {
    // Set once in SetUpTestSuite from the stack's caFile member. Code outside the fixture, such as
    // DemoClient, reaches the demo CA through it.
    static inline QString caFile;
    static QSslConfiguration configuration() {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // Replacing the CA list, rather than adding to it, leaves the demo CA as the only one that
        // vouches for a server.
        config.setCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
        return config;
    }
};

class DemoStackTest : public ::testing::Test {
protected:
    // One stack for the whole program, stopped at its end (or by itself, should the program die).
    static void SetUpTestSuite() {
        // gtest calls SetUpTestSuite for each suite built on this fixture, DemoDiscover included.
        // The early return keeps one stack for all of them.
        if (s_dir) {
            return;
        }
        s_dir = new QTemporaryDir();
        // Dovecot's unprivileged processes must pass through the folder when the tests run as root.
        QFile::setPermissions(
            s_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        // With --free-ports the script picks the ports and reports them in its JSON. --owner-pid
        // ties the stack to this process, so the stack can stop itself if the tests die.
        const auto out =
            runDemoScript({"stack", "start", "--dir", s_dir->filePath("stack"), "--ca-dir", s_dir->filePath("ca"),
                           "--free-ports", "--owner-pid", QString::number(QCoreApplication::applicationPid())});
        // If the script failed, s_stack stays empty and each test then fails in SetUp.
        if (out) {
            s_stack = QJsonDocument::fromJson(*out).object();
            DemoTrust::caFile = s_stack.value("caFile").toString();
        }
        ::testing::AddGlobalTestEnvironment(new StopAtEnd);
    }
    void SetUp() override { ASSERT_FALSE(s_stack.isEmpty()) << "the demo stack did not start"; }

    class StopAtEnd : public ::testing::Environment {
    public:
        // Stops the stack only if it started, then deletes the temporary folder holding the CA and
        // the stack's data.
        void TearDown() override {
            if (!s_stack.isEmpty()) {
                runDemoScript({"stack", "stop", "--dir", s_dir->filePath("stack")});
            }
            delete s_dir;
        }
    };

    // Each part of the stack description is a JSON object under its name. A missing part yields an
    // empty object, and so empty strings and zero ports.
    static QJsonObject part(const char *name) { return s_stack.value(QLatin1String(name)).toObject(); }
    static QString registryBaseUrl() { return part("registry").value("baseUrl").toString(); }
    // The endpoints the registry is expected to advertise: IMAP over direct TLS and SMTP with
    // STARTTLS.
    static ServerEndpoint imapTls() {
        return {part("imap").value("host").toString(), quint16(part("imap").value("tlsPort").toInt()),
                ConnectionSecurity::ssl};
    }
    static ServerEndpoint smtpStarttls() {
        return {part("smtp").value("host").toString(), quint16(part("smtp").value("starttlsPort").toInt()),
                ConnectionSecurity::starttls};
    }
    // Looks up a demo user's password in the stack description. An unknown email gives an empty
    // string.
    static QString password(const QString &email) {
        for (const QJsonValue &user : s_stack.value("users").toArray()) {
            if (user.toObject().value("email").toString() == email) {
                return user.toObject().value("password").toString();
            }
        }
        return {};
    }
    static QSslConfiguration demoTrust() { return DemoTrust::configuration(); }
    // Trusts the demo CA by default. Passing another configuration lets a test check that the
    // registry is refused without it. Requests give up after five seconds.
    static std::shared_ptr<data::providers::ProviderRegistryClient> registry(
        const QSslConfiguration &tls = demoTrust()) {
        return std::make_shared<data::providers::ProviderRegistryClient>(registryBaseUrl(), tls,
                                                                         std::chrono::seconds{5});
    }

    static QTemporaryDir *s_dir;
    static QJsonObject s_stack;
};

QTemporaryDir *DemoStackTest::s_dir = nullptr;
QJsonObject DemoStackTest::s_stack;

// --- registry ---------------------------------------------------------------------------------------------

TEST_F(DemoStackTest, ProviderListNamesTheStackForTheDemoDomain) {
    // The registry must list exactly one provider, for the demo domain only, with the stack's own
    // endpoints.
    const auto body = await(registry()->fetchProvidersJson());
    const auto known = data::providers::parseKnownProviders(body);
    ASSERT_EQ(known.size(), 1);
    EXPECT_EQ(known[0].hints.domains, QStringList{"quillmar.test"});
    EXPECT_EQ(known[0].provider.incoming, imapTls());
    EXPECT_EQ(known[0].provider.outgoing, smtpStarttls());
    // The catalog's own rule picks it for a demo address, so a sweep would try it too.
    EXPECT_EQ(data::providers::relatedProviders(known, "quillmar.test", {}).size(), 1);
}

struct DiscoverCase {
    const char *name;
    const char *email;
    bool found;
};

// Parameterised on top of the fixture, so it shares the one stack.
class DemoDiscover : public DemoStackTest, public ::testing::WithParamInterface<DiscoverCase> {};

TEST_P(DemoDiscover, AnswersForTheDemoDomainOnly) {
    const auto provider = await(registry()->discover(QString::fromUtf8(GetParam().email)));
    ASSERT_EQ(provider.has_value(), GetParam().found);
    if (provider) {
        EXPECT_EQ(provider->incoming, imapTls());
        EXPECT_EQ(provider->outgoing, smtpStarttls());
    }
}

// Discovery answers for any user of the demo domain, even one without an account. It gives nothing
// for another domain, a domain that merely ends alike, or a subdomain. Each case's name becomes
// its test name.
INSTANTIATE_TEST_SUITE_P(Demo, DemoDiscover,
                         ::testing::Values(DiscoverCase{"Alice", "alice@quillmar.test", true},
                                           DiscoverCase{"UnknownUserOfTheDomain", "carol@quillmar.test", true},
                                           DiscoverCase{"OtherDomain", "someone@example.org", false},
                                           DiscoverCase{"DomainThatOnlyEndsAlike", "x@notquillmar.test", false},
                                           DiscoverCase{"Subdomain", "x@mail.quillmar.test", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DemoStackTest, VersionAnswerOffersThisBuildNoUpdate) {
    const auto answer = await(registry()->fetchAppVersions());
    // Picks this platform's member of the version answer. The registry must offer exactly the
    // running version, with a minimum no higher, so the client sees no update.
    const auto member = data::update::platformMember(data::update::currentPlatform()).toStdString();
    ASSERT_TRUE(answer.contains(member) && answer[member].is_object());
    const auto release = domain::AppRelease::fromJson(answer[member]);
    const QString running = data::providers::BuildSettings::productVersion();
    EXPECT_EQ(domain::Versions::compare(release.version, running), 0);
    EXPECT_LE(domain::Versions::compare(release.minimum, running), 0);
}

TEST_F(DemoStackTest, RegistryIsNotTrustedWithoutTheDemoCa) {
    // With only the default CAs the TLS handshake fails, and the client must report that as the
    // registry being unavailable.
    EXPECT_THROW(await(registry(QSslConfiguration::defaultConfiguration())->discover("alice@quillmar.test")),
                 data::providers::RegistryUnavailableException);
}

// --- sign-in ----------------------------------------------------------------------------------------------

class NoMx : public data::providers::MxResolver {
public:
    // Gives no mail exchangers for any domain, so MX records cannot lead sign-in to a provider.
    QCoro::Task<QStringList> mailExchangers(QString) override { co_return QStringList{}; }
};

// The sign-in and mailbox services of the client, wired as the application wires them, trusting the demo CA.
class DemoClient {
public:
    explicit DemoClient(const std::shared_ptr<data::providers::ProviderRegistryClient> &registry)
        : m_store(std::make_shared<data::storage::PreferenceStore>(m_prefs.filePath("preferences.json"))),
          m_credentials(std::make_shared<data::storage::CredentialStore>(credentialService())) {
        // The catalog and repository get the store through this accessor, which holds it by shared
        // pointer.
        auto store = m_store;
        auto access = [store] { return store; };
        data::imap::ConnectionOptions options;
        options.ssl = DemoTrust::configuration();
        // One connector, trusting only the demo CA, is shared by sign-in and the session pool.
        auto connector = std::make_shared<const data::mail::ImapConnector>(options);
        auto catalog = std::make_shared<data::providers::ProviderCatalog>(registry, access, "/nonexistent.json");
        m_login = std::make_unique<services::LoginService>(registry, catalog, connector, m_credentials,
                                                           std::make_shared<data::storage::AccountRepository>(access),
                                                           std::make_shared<NoMx>());
        m_pool = std::make_shared<data::mail::ImapSessionPool>(connector, m_credentials);
        m_mailbox = std::make_unique<services::MailboxService>(m_pool);
    }
    // Closes pooled IMAP sessions first, then signs out each account this client signed in.
    ~DemoClient() {
        await(m_pool->closeAll());
        for (const auto &account : m_signedIn) {
            await(m_login->signOut(account));
        }
    }

    // Records each successful sign-in so that the destructor can sign it out.
    services::LoginOutcome signIn(const QString &email, const QString &password) {
        auto outcome = await(m_login->signIn(email, password));
        if (outcome.account) {
            m_signedIn.append(*outcome.account);
        }
        return outcome;
    }
    services::MailboxService &mailbox() { return *m_mailbox; }

private:
    // Must stay declared before m_store, because members are built in declaration order and
    // m_store's initialiser uses this folder's path.
    QTemporaryDir m_prefs;
    std::shared_ptr<data::storage::PreferenceStore> m_store;
    std::shared_ptr<data::storage::CredentialStore> m_credentials;
    std::unique_ptr<services::LoginService> m_login;
    std::shared_ptr<data::mail::ImapSessionPool> m_pool;
    std::unique_ptr<services::MailboxService> m_mailbox;
    QList<domain::MailAccount> m_signedIn;
};

TEST_F(DemoStackTest, DemoAccountsSignInThroughDiscovery) {
    DemoClient client(registry());
    for (const QString email : {"alice@quillmar.test", "bob@quillmar.test"}) {
        SCOPED_TRACE(email.toStdString());
        // A wrong password must be reported as wrongPassword, not as some other failure.
        EXPECT_EQ(client.signIn(email, password(email) + "x").error, services::LoginError::wrongPassword);

        const auto outcome = client.signIn(email, password(email));
        ASSERT_TRUE(outcome.account.has_value());
        // The account must carry the registry's provider id and the stack's endpoints.
        EXPECT_EQ(outcome.account->providerId, "quillmar-test");
        EXPECT_EQ(outcome.account->incoming, imapTls());
        EXPECT_EQ(outcome.account->outgoing, smtpStarttls());
    }
}

// What the demo is for: each account's inbox, as the client lists it, has something of every kind to show.
TEST_F(DemoStackTest, EachInboxShowsEveryKindOfMail) {
    DemoClient client(registry());
    // Any character from the Arabic block makes a subject count as Arabic.
    const QRegularExpression arabic(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    for (const QString email : {"alice@quillmar.test", "bob@quillmar.test"}) {
        SCOPED_TRACE(email.toStdString());
        const auto account = client.signIn(email, password(email)).account;
        ASSERT_TRUE(account.has_value());
        const auto folders = await(client.mailbox().folders(*account));
        QSet<domain::FolderRole> roles;
        for (const auto &folder : folders) {
            roles.insert(folder.role);
        }
        // Folder roles must include inbox, sent and archive.
        EXPECT_TRUE(roles.contains(domain::FolderRole::inbox) && roles.contains(domain::FolderRole::sent) &&
                    roles.contains(domain::FolderRole::archive));
        const auto inbox = std::find_if(folders.begin(), folders.end(),
                                        [](const auto &f) { return f.role == domain::FolderRole::inbox; });
        ASSERT_NE(inbox, folders.end());
        const auto page = await(client.mailbox().page(*account, *inbox));
        ASSERT_FALSE(page.summaries.isEmpty());

        QSet<domain::MailCategory> categories;
        bool unread = false, flagged = false, attachment = false, arabicSubject = false;
        for (qsizetype i = 0; i < page.summaries.size(); ++i) {
            const auto &m = page.summaries[i];
            categories.insert(m.category);
            unread |= !m.isSeen;
            flagged |= m.isFlagged;
            attachment |= m.hasAttachments;
            arabicSubject |= m.subject.contains(arabic);
            // The page runs newest first by sequence number; the seed keeps the dates in that order too.
            ASSERT_TRUE(m.date.has_value());
            // No date may lie in the future, and none may be later than the one listed before it.
            EXPECT_LE(*m.date, QDateTime::currentDateTime());
            if (i > 0) {
                EXPECT_LE(*m.date, *page.summaries[i - 1].date) << i;
            }
        }
        // The inbox must show exactly three distinct categories.
        EXPECT_EQ(categories.size(), 3);
        EXPECT_TRUE(unread && flagged && attachment && arabicSubject);
        // Grouping the page must give at least one thread of two or more messages, and so fewer
        // threads than summaries.
        const auto threads = domain::ThreadGrouper::group(page.summaries);
        EXPECT_TRUE(
            std::any_of(threads.begin(), threads.end(), [](const auto &t) { return t.messages().size() >= 2; }));
        EXPECT_LT(threads.size(), page.summaries.size());
    }
}

// --- demo mail --------------------------------------------------------------------------------------------

struct FolderCounts {
    int messages = 0;
    int unseen = 0;
    int flagged = 0;
};

// What the tree promises for one folder: every message, and the flags of its "X-Seed-Flags" line.
FolderCounts expectedCounts(const QString &folderPath) {
    FolderCounts counts;
    for (const QString &name : QDir(folderPath).entryList({"*.eml"}, QDir::Files)) {
        QFile file(folderPath + '/' + name);
        // A file that fails to open is reported but still counted as a message.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray first = file.readLine().toLower();
        const QList<QByteArray> flags =
            first.startsWith("x-seed-flags:") ? first.mid(13).simplified().split(' ') : QList<QByteArray>{};
        ++counts.messages;
        counts.unseen += flags.contains("seen") ? 0 : 1;
        counts.flagged += flags.contains("flagged") ? 1 : 0;
    }
    return counts;
}

// Sends a tagged SEARCH and counts the numbers on the untagged answer. With no matches the line is
// just * SEARCH, which gives 0. Returns -1, with a failure, when no such line arrives.
int searchCount(LineClient &client, const QByteArray &criteria) {
    for (const QByteArray &line : client.imap("S", "SEARCH " + criteria)) {
        if (line.startsWith("* SEARCH")) {
            const QByteArray uids = line.mid(8).simplified();
            return uids.isEmpty() ? 0 : int(uids.split(' ').size());
        }
    }
    ADD_FAILURE() << "no SEARCH answer";
    return -1;
}

TEST_F(DemoStackTest, DemoMailIsOnTheServerWithItsFlags) {
    const QStringList users = QDir(kTree).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(users, (QStringList{"alice", "bob"}));
    for (const QString &user : users) {
        const QString email = user + "@quillmar.test";
        LineClient client(demoTrust());
        ASSERT_TRUE(client.connectTls(imapTls().host, imapTls().port));
        ASSERT_TRUE(client.readLine().startsWith("* OK"));
        // Plain IMAP LOGIN with the email and password quoted.
        const auto login = client.imap("L", "LOGIN \"" + email.toUtf8() + "\" \"" + password(email).toUtf8() + '"');
        ASSERT_TRUE(login.last().startsWith("L OK"));

        const QStringList folders = QDir(kTree + '/' + user).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_TRUE(folders.contains("INBOX") && folders.contains("Sent") && folders.contains("Archive"));
        for (const QString &folder : folders) {
            SCOPED_TRACE((user + '/' + folder).toStdString());
            const FolderCounts expected = expectedCounts(kTree + '/' + user + '/' + folder);
            // EXAMINE opens the folder read-only, so counting cannot change any flag.
            ASSERT_TRUE(client.imap("E", "EXAMINE " + folder.toUtf8()).last().startsWith("E OK"));
            EXPECT_EQ(searchCount(client, "ALL"), expected.messages);
            EXPECT_EQ(searchCount(client, "UNSEEN"), expected.unseen);
            EXPECT_EQ(searchCount(client, "FLAGGED"), expected.flagged);
            // The seeding marks are gone: the flag line, and every date placeholder is a real date.
            EXPECT_EQ(searchCount(client, "HEADER X-Seed-Flags \"\""), 0);
            EXPECT_EQ(searchCount(client, "HEADER Date \"@@\""), 0);
        }
    }
}

struct HttpAnswer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// Redirects are not followed, so a redirect shows up as its own status. The call blocks until the
// reply finishes. The reply is declared after the manager, so it is destroyed first.
HttpAnswer httpGet(const QUrl &url) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
}

// "Show images" in the demo shows pictures: every remote picture of the seeded mail points at the stack's own
// web server, which serves it, and serves nothing outside its folder.
TEST_F(DemoStackTest, NewsletterPicturesAreServedByTheStack) {
    // Pictures must come over plain HTTP from the loopback address.
    const QString base = part("images").value("baseUrl").toString();
    ASSERT_TRUE(base.startsWith("http://127.0.0.1:")) << base.toStdString();

    // Captures the path after the placeholder, up to a quote or a query string.
    const QRegularExpression picture(QStringLiteral("src=\"@@IMAGES@@(/[^\"?]+)"));
    QSet<QString> paths;
    for (const QString &user : QDir(kTree).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString inbox = kTree + '/' + user + "/INBOX";
        for (const QString &name : QDir(inbox).entryList({"*.eml"}, QDir::Files)) {
            QFile file(inbox + '/' + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            for (const auto &m : picture.globalMatch(QString::fromUtf8(file.readAll()))) {
                paths.insert(m.captured(1));
            }
        }
    }
    // The inbox files must reference at least four distinct pictures.
    ASSERT_GE(paths.size(), 4);
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const auto answer = httpGet(QUrl(base + path));
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.contentType.startsWith("image/"));
        EXPECT_FALSE(answer.body.isEmpty());
    }

    // On the server the placeholder became the stack's address.
    const QString email = QStringLiteral("alice@quillmar.test");
    LineClient client(demoTrust());
    ASSERT_TRUE(client.connectTls(imapTls().host, imapTls().port));
    ASSERT_TRUE(client.readLine().startsWith("* OK"));
    ASSERT_TRUE(client.imap("L", "LOGIN \"" + email.toUtf8() + "\" \"" + password(email).toUtf8() + '"')
                    .last()
                    .startsWith("L OK"));
    ASSERT_TRUE(client.imap("E", "EXAMINE INBOX").last().startsWith("E OK"));
    // No inbox message may still hold the placeholder, and at least one must hold the real banner
    // address.
    EXPECT_EQ(searchCount(client, "BODY \"@@IMAGES@@\""), 0);
    EXPECT_GE(searchCount(client, "BODY \"" + (base + "/weekly/banner.png").toUtf8() + '"'), 1);

    // Nothing but the pictures' folder: not the stack's own files, not a missing name.
    for (const char *path : {"/../stack.json", "/%2e%2e/stack.json", "/weekly/missing.png", "/"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(httpGet(QUrl(base + QLatin1String(path))).status, 404);
    }
}

}  // namespace
}  // namespace qm::test
