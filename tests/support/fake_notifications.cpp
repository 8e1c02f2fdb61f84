/*
 * Runs two child processes for notification tests: a dbus-daemon listening in a temporary folder,
 * and a Python fake notification server connected to it through DBUS_SESSION_BUS_ADDRESS. Both
 * constructors spin the event loop until the child reports in, and throw std::runtime_error if it
 * exits or the wait times out first. The fake server answers with one JSON object per stdout line:
 * a ready record, a done record per command written to its stdin, or a record of a Notify call.
 */
#include "support/fake_notifications.h"

#include "support/await.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include <stdexcept>

namespace qm::test {

namespace {

// Debian's python3-dbus belongs to the system interpreter, which may not be the first python3 on the PATH.
QString systemPython() {
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// The %1 placeholder becomes the temporary folder, so the bus socket lives there and goes away
// with it; the default policy lets any client own any name and eavesdrop.
const char *busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateBus::PrivateBus() {
    if (!m_folder.isValid()) {
        throw std::runtime_error("PrivateBus: no temporary folder");
    }
    const QString configPath = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(QString::fromLatin1(busConfig).arg(m_folder.path()).toUtf8()) < 0) {
        throw std::runtime_error("PrivateBus: cannot write the configuration");
    }
    config.close();
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --print-address=1 makes the daemon write its address as the first stdout line, which is read
    // below; --nofork keeps the daemon itself as the child, so the destructor's terminate reaches
    // it.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configPath,
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // The wait also ends if the daemon exits, and an exited daemon yields an empty line, which the
    // empty-address check below turns into an error.
    if (!waitUntil([&] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; })) {
        throw std::runtime_error("PrivateBus: dbus-daemon did not print its address");
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        throw std::runtime_error("PrivateBus: dbus-daemon did not start");
    }
}

PrivateBus::~PrivateBus() {
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

FakeNotifications::FakeNotifications(const QString &busAddress, const QStringList &capabilities) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Output is parsed as it arrives, so m_ready, m_commandsDone and m_notifies change only while
    // waitUntil spins the event loop.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    m_process.start(systemPython(), {QStringLiteral(QM_TEST_SOURCE_DIR "/tests/support/fake_notifications.py"),
                                     QStringLiteral("--capabilities"), capabilities.join(u',')});
    // m_ready is checked again because the wait also ends early, and succeeds, when the script
    // exits.
    if (!waitUntil([&] { return m_ready || m_process.state() == QProcess::NotRunning; }) || !m_ready) {
        throw std::runtime_error("FakeNotifications: the fake server did not come up");
    }
}

FakeNotifications::~FakeNotifications() {
    m_process.closeWriteChannel();  // the server ends when its input ends
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool FakeNotifications::waitForNotifies(qsizetype count) {
    return waitUntil([&] { return m_notifies.size() >= count; });
}

void FakeNotifications::invokeAction(uint id, const QString &key) {
    command(QStringLiteral("action %1 %2").arg(id).arg(key));
}

void FakeNotifications::close(uint id, uint reason) {
    command(QStringLiteral("close %1 %2").arg(id).arg(reason));
}

void FakeNotifications::clickNextOnArrival() {
    command(QStringLiteral("click-next"));
}

void FakeNotifications::command(const QString &line) {
    // The target count is taken before writing, so only this command's done record ends the wait
    // and commands run strictly one after another.
    const int expected = m_commandsDone + 1;
    m_process.write((line + u'\n').toUtf8());
    if (!waitUntil([&] { return m_commandsDone >= expected; })) {
        throw std::runtime_error("FakeNotifications: the fake server did not run a command");
    }
}

void FakeNotifications::readLines() {
    m_buffer += m_process.readAllStandardOutput();
    qsizetype end;
    // Only complete lines are parsed; a partial line stays in m_buffer until the rest arrives. A
    // line that is not a JSON object becomes an empty object and matches none of the cases.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QJsonObject record = QJsonDocument::fromJson(m_buffer.left(end)).object();
        m_buffer.remove(0, end + 1);
        if (record.contains(QStringLiteral("ready"))) {
            m_ready = true;
        } else if (record.contains(QStringLiteral("done"))) {
            ++m_commandsDone;
        } else if (record.value(QStringLiteral("call")) == QStringLiteral("Notify")) {
            m_notifies.append(record);
        }
    }
}

}  // namespace qm::test
