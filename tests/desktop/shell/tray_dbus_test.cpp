// The tray as a desktop panel sees it: on a private X server and a private D-Bus bus where a panel script owns
// the StatusNotifierWatcher, Qt exports the tray icon as a StatusNotifierItem with its menu over dbusmenu; the
// script reads the tooltip and the entries and clicks them.

#include "desktop/shell/desktop_shell.h"
#include "desktop/startup/xdg_autostart_registration.h"

#include "l10n/language.h"
#include "support/await.h"
#include "support/xvfb.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;

// The panel script: one JSON line for each command.
class Panel {
public:
    explicit Panel(const QString &bus) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(QM_TEST_SOURCE_DIR "/tests/desktop/shell/status_notifier_panel.py"), bus});
        m_ready = line() == QStringLiteral("ready");
    }
    ~Panel() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool ready() const { return m_ready; }

    // The next line the script prints; empty after 20 s. The event loop runs meanwhile, so that the tray,
    // living in this process, can answer the script's calls.
    QString line() {
        test::waitUntil([&] { return m_process.canReadLine(); }, 20s);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QJsonValue ask(const QString &command) {
        m_process.write((command + QLatin1Char('\n')).toUtf8());
        const QJsonDocument answer = QJsonDocument::fromJson(line().toUtf8());
        return answer.isArray() ? QJsonValue(answer.array()) : QJsonValue(answer.object());
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

QString g_bus;

class TrayOverDBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(panel.ready()) << "the panel script did not start (python3-dbus, python3-gi)";
        DesktopShell::Options options;
        options.startup = std::make_unique<XdgAutostartRegistration>(QStringLiteral("/q"), m_dir.path());
        options.trayIcon = QStringLiteral(QM_TEST_SOURCE_DIR "/assets/branding/tray_icon.ico");
        options.exit = [this](int code) { exitCodes.push_back(code); };
        shell = std::make_unique<DesktopShell>(std::move(options));
        shell->setLanguage(l10n::Language::en);
        shell->init(true);
        shell->attachWindow(&window);
        const QString registered = panel.line();
        ASSERT_TRUE(registered.startsWith(QStringLiteral("item "))) << registered.toStdString();
        service = registered.mid(5);
    }

    // Menu entries as "label" (separators "-"), with the check state of checkable ones.
    QStringList entries() {
        QStringList list;
        for (const QJsonValue &v : panel.ask(QStringLiteral("layout ") + service).toArray()) {
            const QJsonObject e = v.toObject();
            // Qt exports separators without the disabled state of their actions; panels never activate them.
            if (e[QStringLiteral("type")].toString() == QStringLiteral("separator")) {
                list.append(QStringLiteral("-"));
                continue;
            }
            QString text = e[QStringLiteral("label")].toString();
            if (e[QStringLiteral("toggle-type")].toString() == QStringLiteral("checkmark"))
                text +=
                    e[QStringLiteral("toggle-state")].toInt() == 1 ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
            list.append(text);
        }
        return list;
    }
    int idOf(const QString &label) {
        for (const QJsonValue &v : panel.ask(QStringLiteral("layout ") + service).toArray())
            if (v.toObject()[QStringLiteral("label")].toString() == label)
                return v.toObject()[QStringLiteral("id")].toInt();
        return -1;
    }
    QString tooltip() {
        const QJsonObject props = panel.ask(QStringLiteral("props ") + service).toObject();
        const QJsonArray tip = props[QStringLiteral("tooltip")].toArray();
        return tip[0].toString() + QLatin1Char('|') + tip[1].toString();
    }

    QTemporaryDir m_dir;
    Panel panel{g_bus};
    QWidget window;
    std::unique_ptr<DesktopShell> shell;
    QString service;
    std::vector<int> exitCodes;
};

TEST_F(TrayOverDBusTest, PanelSeesTooltipMenuAndActivation) {
    EXPECT_EQ(panel.ask(QStringLiteral("props ") + service).toObject()[QStringLiteral("status")].toString(),
              QStringLiteral("Active"));
    EXPECT_TRUE(tooltip().contains(QStringLiteral("Quillmar Mail"))) << tooltip().toStdString();
    shell->setUnreadCount(3);
    ASSERT_TRUE(test::waitUntil([&] { return tooltip().contains(QStringLiteral("Quillmar Mail — 3 new")); }, 5s))
        << tooltip().toStdString();

    EXPECT_EQ(entries(),
              (QStringList{QStringLiteral("Open Quillmar Mail"), QStringLiteral("New email"), QStringLiteral("-"),
                           QStringLiteral("Start with the system [ ]"), QStringLiteral("-"), QStringLiteral("Quit")}));

    // Started minimised: a click on the icon shows the window.
    ASSERT_FALSE(window.isVisible());
    panel.ask(QStringLiteral("activate ") + service);
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
}

TEST_F(TrayOverDBusTest, MenuEntriesClickedInThePanelAct) {
    panel.ask(QStringLiteral("click %1 %2").arg(service).arg(idOf(QStringLiteral("Start with the system"))));
    ASSERT_TRUE(test::waitUntil([&] { return shell->startsWithSystem(); }));
    ASSERT_TRUE(test::waitUntil([&] { return entries().contains(QStringLiteral("Start with the system [x]")); }, 5s));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("autostart/quillmar-mail.desktop"))));

    window.hide();
    panel.ask(QStringLiteral("click %1 %2").arg(service).arg(idOf(QStringLiteral("Open Quillmar Mail"))));
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));

    panel.ask(QStringLiteral("click %1 %2").arg(service).arg(idOf(QStringLiteral("Quit"))));
    ASSERT_TRUE(test::waitUntil([&] { return !exitCodes.empty(); }));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

// A bus of the program's own, started before the application exists (no event loop yet): a dbus-daemon with
// no activatable services in a temporary folder, its address read from a pipe.
class Bus {
public:
    Bus() {
        if (!m_folder.isValid())
            return;
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\"><busconfig>"
                                  "<type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                  "</policy></busconfig>")
                       .arg(m_folder.path())
                       .toUtf8());
        file.close();
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            dup2(fds[1], 1);
            const std::string option = "--config-file=" + config.toStdString();
            execlp("dbus-daemon", "dbus-daemon", option.c_str(), "--nofork", "--print-address=1",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            m_address.push_back(c);
        close(fds[0]);
    }
    ~Bus() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string &address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    pid_t m_pid = -1;
    std::string m_address;
};

}  // namespace
}  // namespace qm::desktop

int main(int argc, char **argv) {
    qm::test::Xvfb xvfb;
    if (xvfb.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    int result = 0;
    {
        // Qt decides once, at the first tray icon, whether a watcher is there: the bus comes first.
        qm::desktop::Bus bus;
        if (bus.address().empty()) {
            std::fprintf(stderr, "dbus-daemon did not start\n");
            return 1;
        }
        qm::desktop::g_bus = QString::fromStdString(bus.address());
        qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus.address()));
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
