#pragma once

// Notification servers for tests, each on a D-Bus bus of its own so that test programs running side by side
// never compete for the server's well-known name, and so that no installed daemon is started by activation.
//
//   qm::test::PrivateBus bus;
//   qm::test::FakeNotifications server(bus.address());
//   auto connection = QDBusConnection::connectToBus(bus.address(), "test");
//   ... server.waitForNotifies(1); server.invokeAction(server.notifies()[0]["id"].toInt(), "default");

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace qm::test {

// A dbus-daemon with no activatable services, listening in a temporary folder; stopped on destruction.
class PrivateBus {
public:
    PrivateBus();  // throws std::runtime_error when the daemon does not come up
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    const QString &address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

// tests/support/fake_notifications.py on a bus: records Notify calls and emits the server's signals on demand.
class FakeNotifications {
public:
    explicit FakeNotifications(const QString &busAddress,
                               const QStringList &capabilities = {QStringLiteral("actions"), QStringLiteral("body")});
    ~FakeNotifications();
    FakeNotifications(const FakeNotifications &) = delete;
    FakeNotifications &operator=(const FakeNotifications &) = delete;

    // Notify calls so far: id, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout.
    QList<QJsonObject> notifies() const { return m_notifies; }
    bool waitForNotifies(qsizetype count);

    // Emit the signal; returns once it is on the bus.
    void invokeAction(uint id, const QString &key);
    void close(uint id, uint reason);
    // The next notification is clicked as it arrives: the click is on the bus before the answer to Notify.
    void clickNextOnArrival();

private:
    void command(const QString &line);
    void readLines();

    QProcess m_process;
    QByteArray m_buffer;
    bool m_ready = false;
    int m_commandsDone = 0;
    QList<QJsonObject> m_notifies;
};

}  // namespace qm::test
