/*
 * Checks XdgAutostartRegistration, which writes, reads and removes a desktop entry in the
 * autostart folder under the user's configuration directory. For each test the fixture points
 * XDG_CONFIG_HOME at a temporary folder and restores the old value afterwards, so the
 * registration's default path lands in that folder. The tests pin the exact entry text and the
 * quoting of the executable in Exec. They also read the entry back through GLib's parser, check
 * entries switched off by Hidden or the GNOME key, and expect an IoError when a file sits where
 * the configuration folder should be.
 */
#include "desktop/startup/xdg_autostart_registration.h"

#include "core/errors/errors.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::desktop {
namespace {

// A missing file and an empty file both give empty bytes.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, so an entry can be planted before the registration has made
// the autostart folder. The ASSERT only returns from this helper, while the calling test records
// the failure and carries on.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class XdgAutostartRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // qgetenv gives empty bytes when the variable is unset, so TearDown then sets it to an
        // empty value instead of removing it.
        m_previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_previous); }

    // Computed independently of the registration, then compared with its own entryPath.
    QString entryPath() const { return m_config.filePath(QStringLiteral("autostart/quillmar-mail.desktop")); }

    QTemporaryDir m_config;
    QByteArray m_previous;
};

TEST_F(XdgAutostartRegistrationTest, EntryIsWrittenQueriedAndRemovedInTheUsersConfigFolder) {
    // The blank in the path checks that Exec keeps the path as one quoted argument.
    XdgAutostartRegistration registration(QStringLiteral("/opt/Quillmar Mail/quillmar_mail"));
    EXPECT_EQ(registration.entryPath(), entryPath());
    // The fresh folder has no entry, so the registration reads as off.
    EXPECT_FALSE(test::await(registration.isEnabled()));

    test::await(registration.enable());
    EXPECT_TRUE(test::await(registration.isEnabled()));
    // Exact bytes: the key order, the quoted path followed by --minimized, and the GNOME enabled
    // key set to true.
    EXPECT_EQ(readFile(entryPath()), QByteArray("[Desktop Entry]\n"
                                                "Type=Application\n"
                                                "Name=Quillmar Mail\n"
                                                "Exec=\"/opt/Quillmar Mail/quillmar_mail\" --minimized\n"
                                                "Terminal=false\n"
                                                "X-GNOME-Autostart-enabled=true\n"));

    // Enabling from another place replaces the entry.
    test::await(XdgAutostartRegistration(QStringLiteral("/usr/bin/quillmar_mail")).enable());
    // The leading newline anchors the match to the start of the Exec line.
    EXPECT_TRUE(readFile(entryPath()).contains("\nExec=\"/usr/bin/quillmar_mail\" --minimized\n"));

    test::await(registration.disable());
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_FALSE(test::await(registration.isEnabled()));
    test::await(registration.disable());  // nothing left to remove is not a failure
}

// execValue wraps the path in double quotes and appends --minimized. The expected values are raw
// strings, so each backslash in them is literal: a real tab or newline comes out as the escape \t
// or \n, and % is doubled so that %u is not read as a field code.
TEST(XdgAutostartExecTest, QuotesThePathAsOneArgument) {
    const struct {
        const char *name;
        QString executable;
        QString exec;
    } cases[] = {
        {"plain", QStringLiteral("/usr/bin/quillmar_mail"), QStringLiteral(R"("/usr/bin/quillmar_mail" --minimized)")},
        {"blanks", QStringLiteral("/opt/Quillmar Mail/q"), QStringLiteral(R"("/opt/Quillmar Mail/q" --minimized)")},
        // The quoting's backslashes are doubled once more by the string escapes: "\\$" for a dollar sign,
        // four for one backslash.
        {"shell characters", QStringLiteral("/o/a\"b`c$d/q"), QStringLiteral(R"("/o/a\\"b\\`c\\$d/q" --minimized)")},
        {"backslash", QStringLiteral("/o/a\\b/q"), QStringLiteral(R"("/o/a\\\\b/q" --minimized)")},
        {"field code character", QStringLiteral("/o/100%u/q"), QStringLiteral(R"("/o/100%%u/q" --minimized)")},
        {"control characters", QStringLiteral("/o/a\tb\nc/q"), QStringLiteral(R"("/o/a\tb\nc/q" --minimized)")},
        {"non-ascii", QStringLiteral("/home/سارة/q"), QStringLiteral(R"("/home/سارة/q" --minimized)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XdgAutostartRegistration::execValue(c.executable), c.exec);
    }
}

// GLib's desktop-entry reader (what GNOME and most autostart runners use) gets back the same two arguments.
TEST_F(XdgAutostartRegistrationTest, DesktopEntryReaderGetsThePathBack) {
    // The folder name carries a dollar sign, backticks, double quotes and a backslash, so one
    // round trip through the parser exercises the escaping of all four.
    const QString folder = m_config.filePath(QStringLiteral("odd $dir `x` \"q\" back\\slash"));
    const QString executable = folder + QStringLiteral("/quillmar_mail");
    // The entry's program exists as an executable file before the entry is read back.
    writeFile(executable, "#!/bin/sh\n");
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::await(XdgAutostartRegistration(executable).enable());

    // The script turns the Exec line into arguments with GLib's shell parser and prints them
    // joined by NUL, a character no path can contain, so splitting on NUL recovers them exactly.
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, gi\n"
                                 "gi.require_version('Gio', '2.0')\n"
                                 "from gi.repository import Gio, GLib\n"
                                 "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
                                 "ok, argv = GLib.shell_parse_argv(info.get_commandline())\n"
                                 "sys.stdout.write('\\0'.join(argv))\n"),
                  entryPath()});
    ASSERT_TRUE(reader.waitForFinished(30'000));
    // A nonzero exit, such as when gi cannot be imported, prints the script's error output.
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).split(QChar(0)),
              QStringList({executable, QStringLiteral("--minimized")}));
}

// Each case plants an entry by hand. Only keys inside the [Desktop Entry] group count, blanks
// around = are accepted, and Hidden=true or X-GNOME-Autostart-enabled=false make an existing file
// read as off.
TEST_F(XdgAutostartRegistrationTest, EntriesSwitchedOffDoNotCount) {
    const struct {
        const char *name;
        QByteArray entry;
        bool enabled;
    } cases[] = {
        {"hidden", "[Desktop Entry]\nType=Application\nExec=q\nHidden=true\n", false},
        {"gnome switch off", "[Desktop Entry]\nExec=q\nX-GNOME-Autostart-enabled=false\n", false},
        {"spaces around =", "[Desktop Entry]\nExec=q\nHidden = true\n", false},
        {"hidden=false", "[Desktop Entry]\nExec=q\nHidden=false\n", true},
        {"key of another group", "[Desktop Entry]\nExec=q\n[Desktop Action x]\nHidden=true\n", true},
    };
    XdgAutostartRegistration registration(QStringLiteral("/usr/bin/quillmar_mail"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(entryPath(), c.entry);
        EXPECT_EQ(test::await(registration.isEnabled()), c.enabled);
    }
    // Enabling again turns a switched-off entry back into ours.
    test::await(registration.enable());
    EXPECT_TRUE(test::await(registration.isEnabled()));
}

TEST_F(XdgAutostartRegistrationTest, UnwritableFolderFailsWithIoError) {
    const QString blocked = m_config.filePath(QStringLiteral("blocked"));
    writeFile(blocked, "a file where the configuration folder should be");
    // The second constructor argument names a plain file as the configuration folder, so the
    // autostart folder cannot be created under it.
    XdgAutostartRegistration registration(QStringLiteral("/usr/bin/quillmar_mail"), blocked);
    // enable throws core::IoError rather than reporting success, and isEnabled still answers false
    // without throwing.
    EXPECT_THROW(test::await(registration.enable()), core::IoError);
    EXPECT_FALSE(test::await(registration.isEnabled()));
}

}  // namespace
}  // namespace qm::desktop
