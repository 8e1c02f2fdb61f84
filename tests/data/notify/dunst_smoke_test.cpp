// The notification service against a real notification daemon: dunst, on an X display of its own (Xvfb) and
// a private bus. `dunstctl action 0` clicks the newest notification, which makes dunst send ActionInvoked.

#include "data/notify/notification_service.h"
#include "data/notify/platform/linux/freedesktop_notifications.h"

#include "domain/models/mail_open_request.h"
#include "support/await.h"
#include "support/fake_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::data::notify {
namespace {

// A child process that is ended when the test ends.
struct Child {
    QProcess process;
    // Terminates the child, waits up to five seconds, then kills it and waits again. This way
    // every started tool stops even when SetUp skips midway.
    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
};

// Each test gets its own Xvfb display and its own dunst on m_bus. The notification and the click
// never reach the user's desktop or session bus.
class DunstSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing tool skips the test rather than failing it, so the rest of the suite still
        // passes where these tools are not installed.
        for (const char *tool : {"Xvfb", "dunst", "dunstctl"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
            }
        }
        // Xvfb picks a free display and prints its number.
        m_xvfb.process.setProcessChannelMode(QProcess::SeparateChannels);
        // With -displayfd 1, Xvfb writes the display number it picked to standard output, kept
        // apart from its errors by the separate channel mode. -nolisten tcp keeps the display
        // local.
        m_xvfb.process.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
             QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
        // Waits for that line or for Xvfb to exit. The second check tells the two apart, since an
        // exited Xvfb leaves no line to read.
        if (!test::waitUntil(
                [&] { return m_xvfb.process.canReadLine() || m_xvfb.process.state() == QProcess::NotRunning; }) ||
            !m_xvfb.process.canReadLine()) {
            GTEST_SKIP() << "Xvfb could not start, so dunst cannot run";
        }
        // Xvfb prints a bare number, so output such as "7\n" becomes ":7".
        const QString display = u':' + QString::fromLatin1(m_xvfb.process.readLine()).trimmed();

        // dunst and every dunstctl run share this environment, so they use the same display and
        // the same bus.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DISPLAY"), display);
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        m_dunst.process.setProcessEnvironment(m_environment);
        m_dunst.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_dunst.process.setStandardOutputFile(QProcess::nullDevice());
        m_dunst.process.start(QStringLiteral("dunst"), {});

        QDBusConnection bus = connection();
        // Ready once dunst owns the notifications name on the private bus. The wait gives up early
        // if dunst exits first.
        const bool up = test::waitUntil([&] {
            return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")) ||
                   m_dunst.process.state() == QProcess::NotRunning;
        });
        if (!up || m_dunst.process.state() == QProcess::NotRunning) {
            GTEST_SKIP() << "dunst did not start on the test display";
        }
    }

    // Drops the named connection so the next test connects afresh.
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("dunst-smoke")); }

    // Every call uses the same connection name, so Qt hands back the existing connection while it
    // is open.
    QDBusConnection connection() const {
        return QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("dunst-smoke"));
    }

    // Runs dunstctl against this test's dunst; its standard output.
    QString dunstctl(const QStringList &arguments) {
        QProcess ctl;
        ctl.setProcessEnvironment(m_environment);
        ctl.start(QStringLiteral("dunstctl"), arguments);
        // Output is trimmed, so a count printed as "1\n" compares equal to "1".
        ctl.waitForFinished(10000);
        return QString::fromUtf8(ctl.readAllStandardOutput()).trimmed();
    }

    // Members are destroyed in reverse order, so dunst stops first, then Xvfb, and the bus goes
    // last.
    test::PrivateBus m_bus;
    Child m_xvfb;
    Child m_dunst;
    QProcessEnvironment m_environment;
};

TEST_F(DunstSmokeTest, ClickOnTheShownNotificationOpensItsMessage) {
    QStringList opened;
    NotificationService service(std::make_unique<FreedesktopNotifications>(connection()));
    test::await(service.init(QStringLiteral("New emails"), [&](const QString &payload) { opened.append(payload); }));
    ASSERT_TRUE(service.isReady());

    const domain::MailOpenRequest request{QStringLiteral("ana@example.org"), 31};
    // An Arabic title and a markup-like body must pass through a real server. The payload carries
    // the account and uid that come back on the click.
    test::await(service.show(QStringLiteral("سارة"), QStringLiteral("Tom & Jerry <b>"), request.toPayload()));
    ASSERT_TRUE(test::waitUntil([&] {
        return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) == "1";
    })) << "dunst did not display the notification";

    // Clicks the newest notification, which is the one just shown.
    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); })) << "no ActionInvoked from dunst";
    // The payload handed back must parse into the very request that was shown.
    EXPECT_EQ(domain::MailOpenRequest::fromPayload(opened.at(0)), request);
}

}  // namespace
}  // namespace qm::data::notify
