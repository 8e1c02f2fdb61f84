/*
 * Drives NotificationService through FreedesktopNotifications against test::FakeNotifications on a
 * private bus, which records each Notify call and can send the server's signals. init must succeed
 * before show does anything; earlier requests are dropped, and nextId counts the notifications
 * actually shown. A click opens mail only for the default action of a still-open notification this
 * service showed, reported by the name's owner, and only once. Bodies are escaped when the present
 * server advertises body-markup. With no server or bus, one log record is written.
 */
#include "data/notify/notification_service.h"
#include "data/notify/new_mail_notification.h"
#include "data/notify/platform/linux/freedesktop_notifications.h"

#include "core/logging/app_logger.h"
#include "domain/models/mail_open_request.h"
#include "support/await.h"
#include "support/fake_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::data::notify {
namespace {

using domain::MailOpenRequest;
using domain::NewMailNotice;

// The last member turns a count into the text shown for a batch of several messages.
NewMailTexts englishTexts() {
    return {QStringLiteral("Quillmar Mail"), QStringLiteral("Unknown sender"), QStringLiteral("(no subject)"),
            [](int count) { return QString::number(count) + QStringLiteral(" new emails"); }};
}

NewMailTexts arabicTexts() {
    return {QStringLiteral("بريد كويلمار"), QStringLiteral("مرسل غير معروف"), QStringLiteral("(بدون عنوان)"),
            [](int count) { return QString::number(count) + QStringLiteral(" رسائل جديدة"); }};
}

// One private bus with the fake server on it; the service under test talks to it over its own connection.
class NotificationServiceTest : public ::testing::Test {
protected:
    // The default server lacks body-markup, so bodies go out unescaped.
    void SetUp() override { startServer({QStringLiteral("actions"), QStringLiteral("body")}); }

    // The service is destroyed before its connection is dropped.
    void TearDown() override {
        m_service.reset();
        QDBusConnection::disconnectFromBus(connectionName());
    }

    // The old fake is destroyed before the new one is made, so two servers never run at once.
    void startServer(const QStringList &capabilities) {
        m_server.reset();
        m_server = std::make_unique<test::FakeNotifications>(m_bus.address(), capabilities);
    }

    // The fixture's address makes the connection name unique to this test object.
    QString connectionName() const { return QStringLiteral("notify-test-") + QString::number(quintptr(this)); }

    QDBusConnection connection() const { return QDBusConnection::connectToBus(m_bus.address(), connectionName()); }

    // Created on first use. After TearDown resets it, the next call builds a fresh service on a
    // new connection.
    NotificationService &service() {
        if (!m_service) {
            m_service = std::make_unique<NotificationService>(std::make_unique<FreedesktopNotifications>(connection()));
        }
        return *m_service;
    }

    void initService() {
        test::await(
            service().init(QStringLiteral("New emails"), [this](const QString &payload) { m_opened.append(payload); }));
        ASSERT_TRUE(service().isReady());
    }

    // The id the fake assigned to the index-th Notify call, used to aim clicks at it.
    uint serverId(qsizetype index) const {
        return static_cast<uint>(m_server->notifies().at(index).value(QStringLiteral("id")).toInt());
    }

    bool waitForOpened(qsizetype count) {
        return test::waitUntil([&] { return m_opened.size() >= count; });
    }

    test::PrivateBus m_bus;
    std::unique_ptr<test::FakeNotifications> m_server;
    std::unique_ptr<NotificationService> m_service;
    QStringList m_opened;
};

TEST_F(NotificationServiceTest, ShowsOneNotificationPerBatchAndHandsItsPayloadBackOnClick) {
    const QString ana = QStringLiteral("ana@example.org");
    const QString omar = QStringLiteral("omar@example.org");
    const struct {
        const char *name;
        NewMailTexts texts;
        QList<NewMailNotice> batch;
        QString title;
        QString body;
        MailOpenRequest opens;
    } cases[] = {
        {"one message",
         englishTexts(),
         {{ana, 17, QStringLiteral("Omar Haddad"), QStringLiteral("Lunch?")}},
         QStringLiteral("Omar Haddad"),
         QStringLiteral("Lunch?"),
         {ana, 17}},
        {"sender without display name, empty subject",
         englishTexts(),
         {{ana, 18, QStringLiteral("omar@example.org"), QString()}},
         QStringLiteral("omar@example.org"),
         QStringLiteral("(no subject)"),
         {ana, 18}},
        {"no sender",
         englishTexts(),
         {{omar, 3, QString(), QStringLiteral("Build failed")}},
         QStringLiteral("Unknown sender"),
         QStringLiteral("Build failed"),
         {omar, 3}},
        {"three messages",
         englishTexts(),
         {{omar, 4, QStringLiteral("A"), QStringLiteral("a")},
          {omar, 5, QStringLiteral("B"), QStringLiteral("b")},
          {ana, 9, QStringLiteral("C"), QStringLiteral("c")}},
         QStringLiteral("Quillmar Mail"),
         QStringLiteral("3 new emails"),
         {omar, std::nullopt}},
        {"one message in Arabic, nothing named",
         arabicTexts(),
         {{ana, 21, QString(), QString()}},
         QStringLiteral("مرسل غير معروف"),
         QStringLiteral("(بدون عنوان)"),
         {ana, 21}},
        {"Arabic sender and subject",
         arabicTexts(),
         {{ana, 22, QStringLiteral("سارة"), QStringLiteral("موعد الاجتماع")}},
         QStringLiteral("سارة"),
         QStringLiteral("موعد الاجتماع"),
         {ana, 22}},
        {"two messages in Arabic",
         arabicTexts(),
         {{ana, 23, QStringLiteral("A"), QStringLiteral("a")}, {ana, 24, QStringLiteral("B"), QStringLiteral("b")}},
         QStringLiteral("بريد كويلمار"),
         QStringLiteral("2 رسائل جديدة"),
         {ana, std::nullopt}},
    };

    initService();
    qsizetype shown = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One notice names its sender and subject, with fallbacks for empty ones. Several notices
        // give the app name and a count, and the payload then carries the first notice's account
        // with no uid, as in "three messages", which opens omar.
        const NewMailNotification notification = newMailNotification(c.batch, c.texts);
        test::await(service().show(notification.title, notification.body, notification.payload));
        ASSERT_TRUE(m_server->waitForNotifies(shown + 1));
        const QJsonObject call = m_server->notifies().at(shown);
        EXPECT_EQ(call.value(QStringLiteral("app_name")).toString(), QStringLiteral("Quillmar Mail"));
        // replaces_id 0 requests a new notification each time. expire_timeout -1 leaves expiry to
        // the server, and the single action is "default" with an empty label.
        EXPECT_EQ(call.value(QStringLiteral("replaces_id")).toInt(), 0);
        EXPECT_EQ(call.value(QStringLiteral("summary")).toString(), c.title);
        EXPECT_EQ(call.value(QStringLiteral("body")).toString(), c.body);
        EXPECT_EQ(call.value(QStringLiteral("actions")).toArray(), QJsonArray({QStringLiteral("default"), QString()}));
        EXPECT_EQ(call.value(QStringLiteral("expire_timeout")).toInt(), -1);

        // The click follows each show, so the opened payloads line up with the cases by index.
        m_server->invokeAction(serverId(shown), QStringLiteral("default"));
        ASSERT_TRUE(waitForOpened(shown + 1));
        EXPECT_EQ(MailOpenRequest::fromPayload(m_opened.at(shown)), c.opens);
        ++shown;
    }
    // Each show consumed exactly one id.
    EXPECT_EQ(service().nextId(), shown);
}

TEST_F(NotificationServiceTest, DropsNotificationsRequestedBeforeInit) {
    // Called before init, so nothing reaches the server and no id is used.
    test::await(service().show(QStringLiteral("early"), QStringLiteral("dropped"), QStringLiteral("a@b\n1")));
    EXPECT_EQ(service().nextId(), 0);

    initService();
    test::await(service().show(QStringLiteral("later"), QStringLiteral("shown"), QStringLiteral("a@b\n2")));
    ASSERT_TRUE(m_server->waitForNotifies(1));
    EXPECT_EQ(m_server->notifies().size(), 1);
    EXPECT_EQ(m_server->notifies().at(0).value(QStringLiteral("summary")).toString(), QStringLiteral("later"));
    EXPECT_EQ(service().nextId(), 1);
}

// Only the default action of a notification we showed, still open, reported by the server itself opens mail.
TEST_F(NotificationServiceTest, OpensOnlyOnTheServersDefaultActionOfAnOpenNotification) {
    initService();
    for (const char *payload : {"a@b\n1", "a@b\n2", "a@b\n3"}) {
        test::await(service().show(QStringLiteral("t"), QStringLiteral("b"), QString::fromLatin1(payload)));
    }
    ASSERT_TRUE(m_server->waitForNotifies(3));

    m_server->invokeAction(serverId(0), QStringLiteral("reply"));  // not the default action
    m_server->close(serverId(1), 2);                               // dismissed, then a late click
    m_server->invokeAction(serverId(1), QStringLiteral("default"));
    m_server->invokeAction(serverId(0) + 100, QStringLiteral("default"));  // someone else's notification

    // Another program on the bus imitates the server. The round trip to the bus afterwards makes sure the
    // forged signal was routed before the server's next one.
    const QString forgerName = connectionName() + QStringLiteral("-forger");
    {
        // A second connection that does not own the notifications name sends an ActionInvoked for
        // notification 2, which must be ignored.
        QDBusConnection forger = QDBusConnection::connectToBus(m_bus.address(), forgerName);
        QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        forged << serverId(2) << QStringLiteral("default");
        ASSERT_TRUE(forger.send(forged));
        ASSERT_TRUE(forger.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")));
    }
    QDBusConnection::disconnectFromBus(forgerName);

    // Of these three clicks, only the first on 0 and the one on 2 open mail, giving payloads 1 and
    // 3. The forged signal for 2 earlier did not count.
    m_server->invokeAction(serverId(0), QStringLiteral("default"));
    m_server->invokeAction(serverId(0), QStringLiteral("default"));  // a second click on the same one
    m_server->invokeAction(serverId(2), QStringLiteral("default"));
    ASSERT_TRUE(waitForOpened(2));
    EXPECT_EQ(m_opened, QStringList({QStringLiteral("a@b\n1"), QStringLiteral("a@b\n3")}));
}

// The server's click signal reaches the service before the answer that gives the notification its
// id. The service must still match the click to the request it made.
TEST_F(NotificationServiceTest, AClickThatOvertakesTheAnswerToNotifyStillOpens) {
    initService();
    // The fake clicks the next notification as soon as it arrives, which makes the signal overtake
    // the answer.
    m_server->clickNextOnArrival();
    test::await(service().show(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("a@b\n1")));
    test::await(service().show(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("a@b\n2")));
    ASSERT_TRUE(waitForOpened(1));
    // The server's record of each call reaches the test on its own pipe, after the call's answer.
    ASSERT_TRUE(m_server->waitForNotifies(2));
    // Clicking the first again does nothing; the second was never clicked.
    m_server->invokeAction(serverId(0), QStringLiteral("default"));
    m_server->invokeAction(serverId(1), QStringLiteral("reply"));
    // A later notification must still open normally after the overtaking click.
    test::await(service().show(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("a@b\n3")));
    ASSERT_TRUE(m_server->waitForNotifies(3));
    m_server->invokeAction(serverId(2), QStringLiteral("default"));
    ASSERT_TRUE(waitForOpened(2));
    EXPECT_EQ(m_opened, QStringList({QStringLiteral("a@b\n1"), QStringLiteral("a@b\n3")}));
}

TEST_F(NotificationServiceTest, BodyIsPlainTextEvenWhereTheServerReadsMarkup) {
    const QString subject = QStringLiteral("Tom & Jerry <b>now</b>");
    const QString escaped = QStringLiteral("Tom &amp; Jerry &lt;b&gt;now&lt;/b&gt;");
    const QStringList markup{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
    const QStringList plain{QStringLiteral("actions"), QStringLiteral("body")};
    const struct {
        const char *name;
        QStringList capabilities;
        std::optional<QStringList> later;  // a server that takes the name after start
        QString body;
    } cases[] = {
        {"markup", markup, std::nullopt, escaped},
        {"plain", plain, std::nullopt, subject},
        {"a markup server takes over from a plain one", plain, markup, escaped},
        {"a plain server takes over from a markup one", markup, plain, subject},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the service and connection so that each case starts clean, and the following
        // initService builds a new service.
        TearDown();
        startServer(c.capabilities);
        initService();
        if (c.later) {
            // The server changes after init. The expected bodies show that escaping follows the
            // server present at show time.
            startServer(*c.later);
        }
        test::await(service().show(QStringLiteral("A <i>"), subject, QStringLiteral("a@b\n1")));
        ASSERT_TRUE(m_server->waitForNotifies(1));
        // Only the body is escaped; the summary goes out as given.
        EXPECT_EQ(m_server->notifies().at(0).value(QStringLiteral("summary")).toString(), QStringLiteral("A <i>"));
        EXPECT_EQ(m_server->notifies().at(0).value(QStringLiteral("body")).toString(), c.body);
    }
}

TEST_F(NotificationServiceTest, WithoutServerOrBusItLogsAndStaysQuiet) {
    QList<core::LogRecord> records;
    // Collects log records so that the failure below can be checked.
    core::AppLogger::setSink([&](const core::LogRecord &record) { records.append(record); });
    const QString noBus = QStringLiteral("notify-test-no-bus");

    const struct {
        const char *name;
        std::function<QDBusConnection()> bus;
    } cases[] = {
        {"no server on the bus",
         [&] {
             // Removing the fake leaves the bus running with nobody owning the notifications name.
             m_server.reset();
             return connection();
         }},
        {"no bus", [&] { return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), noBus); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        records.clear();
        // A fresh service per case, on the bus connection that case supplies.
        NotificationService unavailable(std::make_unique<FreedesktopNotifications>(c.bus()));
        test::await(unavailable.init(QStringLiteral("New emails"), [](const QString &) {}));
        EXPECT_FALSE(unavailable.isReady());
        test::await(unavailable.show(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("a@b")));
        EXPECT_EQ(unavailable.nextId(), 0);

        // Exactly one record, from init, with show adding none.
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records.at(0).channel, QStringLiteral("QM.Notifications"));
        EXPECT_EQ(records.at(0).level, 1000);
        EXPECT_EQ(records.at(0).message, QStringLiteral("Notifications unavailable"));
        EXPECT_EQ(records.at(0).errorType, QStringLiteral("IoError"));
    }
    // The connection named for the missing bus is dropped explicitly.
    QDBusConnection::disconnectFromBus(noBus);
    // The sink is cleared because it refers to records, which is about to go out of scope.
    core::AppLogger::setSink({});
}

}  // namespace
}  // namespace qm::data::notify
