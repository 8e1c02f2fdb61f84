/*
 * Tests the new-mail monitor against the shared mail fixture, on a dependency graph whose
 * preference store, credential store, IMAP connector, notification service and watcher timings are
 * overridden. Notifications travel over a private D-Bus to a fake notification server. Signing an
 * account in through the accounts controller gives the monitor a watcher. The tests then seed
 * messages into that inbox and check the count cell, each notification's summary and body, and the
 * open request handed back when its default action is invoked. Further tests follow watchers
 * through sign-ins, sign-outs and graph teardown by counting the server's IMAP sessions, and check
 * that signing in with a changed password restarts the watcher with it.
 */
#include "app/notify/new_mail_monitor.h"

#include "app/state/login_cells.h"
#include "app/update/update_cells.h"
#include "data/mail/imap_test_support.h"
#include "data/notify/platform/linux/freedesktop_notifications.h"
#include "domain/models/mail_open_request.h"
#include "support/app_graph.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/fake_notifications.h"
#include "support/https_registry.h"

#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print a QString in a failed expectation as its text in quotes.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using domain::MailOpenRequest;
using test::MailStack;

// Adds a fixed To header, the empty line that ends the header block and a one-line body to the
// given header lines. An empty argument gives a message with neither From nor Subject, which the
// Arabic "nothing named" step uses for its fallbacks.
QByteArray message(const QByteArray &headers) {
    return headers + "To: someone@quillmar.test\r\n\r\nbody\r\n";
}

// IMAP connections the server holds for a user right now.
int imapConnections(const QString &email) {
    // Each output line is split on spaces, and a line counts only when its second field is exactly
    // "imap". Blank lines and lines with one field add nothing.
    const auto lines = QString::fromUtf8(MailStack::shared().doveadm({"who", "-1", email})).split(QLatin1Char('\n'));
    int count = 0;
    for (const auto &line : lines) {
        const auto fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        count += fields.size() > 1 && fields[1] == QStringLiteral("imap") ? 1 : 0;
    }
    return count;
}

// The monitor on a graph over the fixture's servers, with notifications going to a fake server on a bus of
// the test's own.
class NewMailMonitorTest : public ::testing::Test {
protected:
    // The temporary directory must exist before the preference file path is built from it. The
    // fake server joins the private bus before the backend connects under connectionName().
    // firstBackoff is cut to 200ms so that killed sessions reconnect quickly. A test may change
    // m_timings before its first graph() call, because that call is when the value goes into the
    // graph's overrides.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_store = std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("preferences.json")));
        m_credentials = std::make_shared<data::storage::CredentialStore>(test::credentialService());
        m_server = std::make_unique<test::FakeNotifications>(m_bus.address());
        m_notifications = std::make_shared<data::notify::NotificationService>(
            std::make_unique<data::notify::FreedesktopNotifications>(
                QDBusConnection::connectToBus(m_bus.address(), connectionName())));
        m_timings.firstBackoff = 200ms;
    }

    // The graph is reset first, so the monitor and its watchers go before the notification service
    // they were given. The named bus connection is closed only after that. The passwords of every
    // fixture user are then deleted, so each test starts with none stored.
    void TearDown() override {
        m_graph.reset();
        m_notifications.reset();
        QDBusConnection::disconnectFromBus(connectionName());
        for (const auto &user : MailStack::shared().users()) {
            test::await(m_credentials->deletePassword(user.email));
        }
    }

    // The same name is used to connect in SetUp and to disconnect in TearDown, so the two must
    // match.
    QString connectionName() const { return QStringLiteral("monitor-test"); }

    // Builds the graph on the first call only; any extra overrides passed on a later call are
    // dropped. A test that needs extras, such as the registry client in the password test, must
    // therefore pass them on its first call. The extras come first in the list, and the fixture's
    // own overrides follow them.
    graph::Graph &graph(std::vector<graph::Override> extra = {}) {
        if (!m_graph) {
            graph::GraphOptions options;
            options.overrides = std::move(extra);
            options.overrides.push_back(preferenceStoreProvider.overrideWithValue(m_store));
            options.overrides.push_back(credentialStoreProvider.overrideWithValue(m_credentials));
            options.overrides.push_back(imapConnectorProvider.overrideWithValue(
                std::make_shared<const data::mail::ImapConnector>(test::fixtureOptions())));
            options.overrides.push_back(notificationServiceProvider.overrideWithValue(m_notifications));
            options.overrides.push_back(mailWatcherTimingsProvider.overrideWithValue(m_timings));
            m_graph = std::make_unique<graph::Graph>(std::move(options));
        }
        return *m_graph;
    }
    NewMailMonitor &monitor() { return graph().controller(newMailMonitorProvider); }
    int count() { return graph().read(newMailMonitorProvider); }

    void storePassword(const QString &user) {
        const auto stored = MailStack::shared().user(user);
        test::await(m_credentials->savePassword(stored.email, stored.password));
    }
    QString email(const QString &user) const { return MailStack::shared().user(user).email; }

    // Polls for up to 20s until the monitor has a watcher for the user's address and it reports
    // idling. A watcher that does not exist yet counts as not idling rather than failing the
    // check.
    bool idling(const QString &user) {
        return test::waitUntil(
            [&] {
                const auto *watcher = monitor().watcherFor(email(user));
                return watcher && watcher->isIdling();
            },
            20s);
    }

    // Passes the application title and a callback that the service calls with an action's payload.
    // Each payload is appended to m_opened, so the i-th click can be read back at index i. The
    // assertion ends the test if the service did not become ready.
    void initNotifications() {
        test::await(m_notifications->init(QStringLiteral("New emails"),
                                          [this](const QString &payload) { m_opened.append(payload); }));
        ASSERT_TRUE(m_notifications->isReady());
    }

    // The newest message's UID after a delivery: nothing is ever deleted from the fixture's inboxes here.
    qint64 newestUid(const QString &user) {
        // The message count stands in for the UID: after the third delivery to an inbox, the
        // newest message is expected to have UID 3.
        return MailStack::shared().mailboxMessages(user, QStringLiteral("INBOX")).size();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<data::storage::PreferenceStore> m_store;
    std::shared_ptr<data::storage::CredentialStore> m_credentials;
    // Declared before m_server and m_notifications, so it is destroyed after both of them.
    test::PrivateBus m_bus;
    std::unique_ptr<test::FakeNotifications> m_server;
    std::shared_ptr<data::notify::NotificationService> m_notifications;
    data::mail::MailWatcherTimings m_timings;
    std::unique_ptr<graph::Graph> m_graph;
    QStringList m_opened;
};

TEST_F(NewMailMonitorTest, CountsEveryBatchAndNotifiesItInTheLanguageHandedIn) {
    auto &stack = MailStack::shared();
    const QString alice = QStringLiteral("alice");
    // Long enough for three deliveries while the connection is down.
    m_timings.firstBackoff = 6s;
    storePassword(alice);
    graph().controller(accountsProvider).signedIn(test::fixtureAccount(alice));
    EXPECT_EQ(count(), 0);
    ASSERT_TRUE(idling(alice));

    // Before the desktop layer initialised notifications, the count grows but nothing is shown.
    stack.seed(alice, QStringLiteral("INBOX"), message("From: early@quillmar.test\r\nSubject: early\r\n"));
    // The monitor counts this message even though notifications were not initialised yet.
    ASSERT_TRUE(test::waitUntil([&] { return count() == 1; }, 20s));
    initNotifications();

    // Each step can switch the monitor's texts, delivers its messages, and then expects exactly
    // one new notification with this summary and body. withUid is true for single messages, whose
    // click names the message, and false for batches, whose click names only the account's inbox.
    struct Step {
        const char *name;
        const l10n::AppLocalizations *texts;  // none: the monitor's texts from the start
        QList<QByteArray> messages;
        QString title;
        QString body;
        bool withUid;
    };
    const auto &arabic = l10n::AppLocalizations::of(l10n::Language::ar);
    // Steps run in order and share state. Once the Arabic texts are set, they stay for every later
    // step. A single message is titled with the sender's display name, or else the address, and
    // has the subject as its body; both have fallbacks when missing. A batch shows the application
    // name and a count.
    const Step steps[] = {
        {"English from the start: an address without a name, no subject",
         nullptr,
         {message("From: dana@quillmar.test\r\n")},
         QStringLiteral("dana@quillmar.test"),
         QStringLiteral("(no subject)"),
         true},
        {"a display name and a subject",
         nullptr,
         {message("From: \"Dana Fox\" <dana@quillmar.test>\r\nSubject: Lunch?\r\n")},
         QStringLiteral("Dana Fox"),
         QStringLiteral("Lunch?"),
         true},
        {"three in one batch",
         nullptr,
         {message("From: a@quillmar.test\r\nSubject: one\r\n"), message("From: b@quillmar.test\r\nSubject: two\r\n"),
          message("From: c@quillmar.test\r\nSubject: three\r\n")},
         QStringLiteral("Quillmar Mail"),
         QStringLiteral("3 new emails"),
         false},
        {"Arabic: nothing named",
         &arabic,
         {message("")},
         QStringLiteral("مرسل غير معروف"),
         QStringLiteral("(بدون عنوان)"),
         true},
        {"Arabic: three in one batch",
         &arabic,
         {message("From: a@quillmar.test\r\n"), message("From: b@quillmar.test\r\n"),
          message("From: c@quillmar.test\r\n")},
         QStringLiteral("بريد كويلمار"),
         QStringLiteral("3 رسائل جديدة"),
         false},
    };
    // expectedCount starts at 1 for the early message. shown indexes the fake server's notify
    // calls, and the first of these comes from this loop because the early message showed nothing.
    int expectedCount = 1;
    qsizetype shown = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.texts) {
            monitor().setTexts(*step.texts);
        }
        // For a batch, the sessions are killed first, and the test waits until the watcher stops
        // idling. All messages seeded next then land while it is down, and they are seen together
        // once it reconnects after the 6s backoff. The watcher exists here because idling()
        // already found it.
        if (step.messages.size() > 1) {
            // Mail that arrives while the connection is down comes as one batch when it is back.
            ASSERT_GT(stack.killImapSessions(alice), 0);
            ASSERT_TRUE(test::waitUntil([&] { return !monitor().watcherFor(email(alice))->isIdling(); }));
        }
        for (const auto &raw : step.messages) {
            stack.seed(alice, QStringLiteral("INBOX"), raw);
        }
        // Traced: 1 for the early message, plus 1 and 1 for the two single steps, plus 3 for the
        // batch, gives 6 before the Arabic steps.
        expectedCount += static_cast<int>(step.messages.size());
        // Waits until one more notify call has arrived than have been checked so far.
        ASSERT_TRUE(m_server->waitForNotifies(shown + 1));
        EXPECT_EQ(count(), expectedCount);
        const QJsonObject call = m_server->notifies().at(shown);
        EXPECT_EQ(call.value(QStringLiteral("summary")).toString(), step.title);
        EXPECT_EQ(call.value(QStringLiteral("body")).toString(), step.body);

        // A click hands back the request for the message, or for the inbox of a batch.
        const MailOpenRequest expected{email(alice),
                                       step.withUid ? std::optional<qint64>(newestUid(alice)) : std::nullopt};
        // Invoking "default" on the notification's id stands for a click. The service calls back
        // with the payload, which must decode to alice's address and, for a single message, its
        // UID.
        m_server->invokeAction(static_cast<uint>(call.value(QStringLiteral("id")).toInt()), QStringLiteral("default"));
        ASSERT_TRUE(test::waitUntil([&] { return m_opened.size() > shown; }));
        EXPECT_EQ(MailOpenRequest::fromPayload(m_opened.at(shown)), expected);
        ++shown;
        // Each step ends with the watcher idling again, so the next step's deliveries or session
        // kill start from a connected watcher.
        ASSERT_TRUE(idling(alice));
    }
    // Exactly one notification per step, and none for the message seen before initialisation.
    EXPECT_EQ(m_server->notifies().size(), shown);

    monitor().clearCount();
    EXPECT_EQ(count(), 0);
}

TEST_F(NewMailMonitorTest, WatchersFollowSignInsAndSignOuts) {
    const QString alice = QStringLiteral("alice"), bob = QStringLiteral("bob"), carol = QStringLiteral("carol");
    storePassword(alice);
    storePassword(bob);
    // Two stored accounts with passwords and one whose password is missing.
    auto repository = graph().read(accountRepositoryProvider);
    for (const auto &user : {alice, carol, bob}) {
        repository->save(test::fixtureAccount(user));
    }
    ASSERT_TRUE(graph().controller(accountsProvider).restore());
    monitor();
    ASSERT_TRUE(idling(alice));
    ASSERT_TRUE(idling(bob));
    EXPECT_EQ(monitor().watchedAccounts(), (QStringList{email(alice), email(bob)}));

    // Signing out stops the watcher and logs its connection out.
    ASSERT_TRUE(test::await(graph().controller(accountsProvider).signOut(test::fixtureAccount(alice))));
    ASSERT_TRUE(test::waitUntil([&] { return monitor().watchedAccounts() == QStringList{email(bob)}; }));
    // Sign-out is checked on the server: alice's IMAP sessions drop to zero while bob keeps
    // exactly one.
    EXPECT_TRUE(test::waitUntil([&] { return imapConnections(email(alice)) == 0; }));
    EXPECT_EQ(imapConnections(email(bob)), 1);

    // Signing in starts one; signing in the same address again starts no second one.
    storePassword(alice);
    graph().controller(accountsProvider).signedIn(test::fixtureAccount(alice));
    ASSERT_TRUE(idling(alice));
    // A second sign-in for the same address leaves the list at bob and then alice once. The server
    // is still expected to hold a single session for her.
    graph().controller(accountsProvider).signedIn(test::fixtureAccount(alice));
    EXPECT_EQ(monitor().watchedAccounts(), (QStringList{email(bob), email(alice)}));
    EXPECT_TRUE(test::waitUntil([&] { return imapConnections(email(alice)) == 1; }));

    // The graph going away stops every watcher.
    m_graph.reset();
    EXPECT_TRUE(test::waitUntil([&] { return imapConnections(email(alice)) + imapConnections(email(bob)) == 0; }));
}

// Rewrites the user's password in the fixture's password file; the old one comes back at the end.
class PasswordChange {
public:
    // set() records the new password in m_new, and the destructor calls set with the two swapped,
    // writing the old one back.
    PasswordChange(const QString &email, const QString &oldPassword, const QString &newPassword)
        : m_file(MailStack::shared().dir() + QStringLiteral("/users.passwd")), m_email(email), m_old(oldPassword) {
        set(oldPassword, newPassword);
    }
    ~PasswordChange() { set(m_new, m_old); }

private:
    // Rewrites only lines beginning with the address, ":{PLAIN}", the old password and ":",
    // keeping everything from that colon on. For example, with from "pw" and to "pw2", the line
    // "a@x:{PLAIN}pw:rest" becomes "a@x:{PLAIN}pw2:rest". If no line matches, the file is written
    // back unchanged and the wait below fails. A failed ASSERT here returns from set only, not
    // from the test.
    void set(const QString &from, const QString &to) {
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        file.close();
        const QString prefix = m_email + QStringLiteral(":{PLAIN}");
        for (auto &line : lines) {
            if (line.startsWith(prefix + from + QLatin1Char(':'))) {
                line = prefix + to + line.mid(prefix.size() + from.size());
            }
        }
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join(QLatin1Char('\n')).toUtf8());
        file.close();
        m_new = to;
        // Dovecot looks at the file at most once a second: wait until it takes the new password.
        ASSERT_TRUE(test::waitUntil([&] { return accepted(to); }));
    }

    // Success of the doveadm auth test call counts as acceptance, and a std::runtime_error from it
    // as refusal. Any other exception type propagates.
    bool accepted(const QString &password) const {
        try {
            MailStack::shared().doveadm({"auth", "test", m_email, password});
            return true;
        } catch (const std::runtime_error &) {
            return false;
        }
    }

    QString m_file;
    QString m_email;
    QString m_old;
    QString m_new;
};

TEST_F(NewMailMonitorTest, SigningInAgainRestartsTheWatcherWithTheNewPassword) {
    auto &stack = MailStack::shared();
    const auto carol = stack.user(QStringLiteral("carol"));
    // Serves a discovery answer that points incoming mail at the fixture's STARTTLS IMAP endpoint
    // and outgoing mail at its SMTP STARTTLS port. This lets the login service find carol's
    // settings from her address alone.
    test::HttpsRegistry registry(test::HttpsRegistry::mailStackTls());
    const auto incoming = test::imapEndpoint(domain::ConnectionSecurity::starttls);
    const QJsonObject provider{
        {"id", "fixture"},
        {"priority", 1},
        {"incoming", QJsonObject{{"host", incoming.host}, {"port", incoming.port}, {"security", "STARTTLS"}}},
        {"outgoing",
         QJsonObject{{"host", stack.smtpHost()}, {"port", stack.smtpStarttlsPort()}, {"security", "STARTTLS"}}}};
    registry.route(QStringLiteral("/api/v1/discover"), {.status = 200, .body = QJsonDocument(provider).toJson()});
    // The registry client override has to be part of the first graph() call, since later calls
    // ignore extras.
    graph({registryClientProvider.overrideWithValue(
        std::make_shared<data::providers::ProviderRegistryClient>(registry.baseUrl(), stack.sslConfiguration()))});
    auto login = graph().read(loginServiceProvider);

    const auto first = test::await(login->signIn(carol.email, carol.password));
    ASSERT_TRUE(first.account);
    graph().controller(accountsProvider).signedIn(*first.account);
    ASSERT_TRUE(idling(QStringLiteral("carol")));

    // Another length as well: Dovecot re-reads its password file when the size or the second of the change
    // differ.
    const QString changed = carol.password + QStringLiteral("-changed");
    // Lives until the end of the test, so the old password is written back only after the final
    // checks.
    PasswordChange change(carol.email, carol.password, changed);
    const auto again = test::await(login->signIn(carol.email, changed));
    ASSERT_TRUE(again.account);
    // Signing in again with the new account must leave a single watcher for carol, as the next
    // check shows.
    graph().controller(accountsProvider).signedIn(*again.account);
    ASSERT_TRUE(idling(QStringLiteral("carol")));
    EXPECT_EQ(monitor().watchedAccounts(), QStringList{carol.email});

    // Only a watcher that has the new password gets back in after losing its connection.
    ASSERT_GT(stack.killImapSessions(carol.email), 0);
    stack.seed(carol.email, QStringLiteral("INBOX"), message("From: x@quillmar.test\r\nSubject: after\r\n"));
    EXPECT_TRUE(test::waitUntil([&] { return count() == 1; }, 20s));
}

}  // namespace
}  // namespace qm::app
