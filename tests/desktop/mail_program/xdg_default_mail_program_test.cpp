// The Linux mail-program choice against a temporary XDG tree, read back by the desktop's own tool (xdg-mime).

#include "desktop/mail_program/xdg_default_mail_program.h"

#include "support/await.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::desktop {
namespace {

// The desktop-file id of the other mail program that SetUp installs.
const QString kOther = QStringLiteral("other-mail.desktop");

class XdgDefaultMailProgramTest : public ::testing::Test {
protected:
    // All four XDG locations lie inside one temporary directory, so nothing outside the test is
    // read or written.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_folders.configHome = path(QStringLiteral("config"));
        m_folders.configDirs = {path(QStringLiteral("etc-xdg"))};
        m_folders.dataHome = path(QStringLiteral("data"));
        m_folders.dataDirs = {path(QStringLiteral("usr-share"))};
        // Another mail program is installed system-wide; the test program stands in for both executables.
        write(m_folders.dataDirs[0] + QStringLiteral("/applications/") + kOther,
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Other\nExec=%1 %u\n"
                             "MimeType=x-scheme-handler/mailto;\n")
                  .arg(executable()));
    }

    QString path(const QString &leaf) const { return m_root.filePath(leaf); }
    // The test binary itself serves as the Exec target, since only the path is compared.
    static QString executable() { return QCoreApplication::applicationFilePath(); }

    static void write(const QString &file, const QString &text) {
        // Missing parent directories are created first, so any path under the temporary tree can
        // be written.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    static QString read(const QString &file) {
        QFile f(file);
        // A file that is missing or unreadable reads as an empty string.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // What `xdg-mime query default x-scheme-handler/mailto` answers in the temporary tree, outside any desktop.
    QString xdgMimeDefault() const {
        // An empty result from the lookup means xdg-mime cannot be run.
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        EXPECT_FALSE(tool.isEmpty()) << "xdg-utils is not installed (scripts/setup installs it)";
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With the session variables removed, xdg-mime takes its generic path and reads
        // mimeapps.list from the XDG variables set below.
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "XDG_MENU_PREFIX", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        // HOME is pointed into the temporary tree as well, so the real user's files are never
        // consulted.
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folders.configHome);
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_folders.configDirs.join(u':'));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_folders.dataHome);
        env.insert(QStringLiteral("XDG_DATA_DIRS"), m_folders.dataDirs.join(u':'));
        process.setProcessEnvironment(env);
        process.start(tool,
                      {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
        EXPECT_TRUE(process.waitForFinished(30'000));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The user's common list, mimeapps.list, kept in configHome.
    QString userList() const { return m_folders.configHome + QStringLiteral("/mimeapps.list"); }

    QTemporaryDir m_root;
    XdgFolders m_folders;
};

TEST_F(XdgDefaultMailProgramTest, MakingItTheDefaultAndUndoingItGivesThePreviousProgramBack) {
    // The user list carries a comment, other types and a Removed Associations section, so the test
    // can show that undo restores every byte of it.
    const QString before = QStringLiteral(
                               "# mine\n[Added Associations]\ntext/html=browser.desktop;\n\n[Default Applications]\n"
                               "text/html=browser.desktop;\nx-scheme-handler/mailto=") +
                           kOther + QStringLiteral(";\n\n[Removed Associations]\nimage/png=viewer.desktop;\n");
    write(userList(), before);
    XdgDefaultMailProgram program(executable(), m_folders);
    EXPECT_EQ(xdgMimeDefault(), kOther);
    EXPECT_FALSE(test::await(program.isDefault()));

    test::await(program.makeDefault());
    EXPECT_EQ(xdgMimeDefault(), QStringLiteral("quillmar-mail.desktop"));
    EXPECT_TRUE(test::await(program.isDefault()));
    // Nothing of ours was installed: an entry for links was written into the user's applications.
    const QString entry = read(m_folders.dataHome + QStringLiteral("/applications/quillmar-mail.desktop"));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") + executable() + QStringLiteral(" %u\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/mailto;\n")));
    const QString after = read(userList());
    // Ours is put in front and the previous program is kept after it in the same entry.
    EXPECT_TRUE(after.contains(QStringLiteral("x-scheme-handler/mailto=quillmar-mail.desktop;") + kOther + u';'));
    EXPECT_TRUE(after.contains(QStringLiteral("image/png=viewer.desktop;")));

    // Twice is once.
    test::await(program.makeDefault());
    // A second makeDefault leaves the file byte for byte as the first one did.
    EXPECT_EQ(read(userList()), after);

    test::await(program.undo());
    EXPECT_EQ(xdgMimeDefault(), kOther);
    EXPECT_FALSE(test::await(program.isDefault()));
    // Undo restores the file exactly as before, comment and other sections included.
    EXPECT_EQ(read(userList()), before);
}

TEST_F(XdgDefaultMailProgramTest, WithoutAnyListTheUserListIsMadeAndUndoLeavesNoChoice) {
    // A system-wide choice of another program, below the user's.
    write(m_folders.configDirs[0] + QStringLiteral("/mimeapps.list"),
          QStringLiteral("[Default Applications]\nx-scheme-handler/mailto=") + kOther + u'\n');
    // Our entry is installed system-wide, as the .deb does: no user entry is written.
    write(m_folders.dataDirs[0] + QStringLiteral("/applications/quillmar-mail.desktop"),
          XdgDefaultMailProgram::desktopEntry(executable()));
    XdgDefaultMailProgram program(executable(), m_folders);
    // With no user list yet, the current default is the one from the system-wide list in
    // configDirs.
    EXPECT_EQ(program.currentDefault(), kOther);

    test::await(program.makeDefault());
    EXPECT_EQ(xdgMimeDefault(), QStringLiteral("quillmar-mail.desktop"));
    // The user list is created holding only the mailto entry in its Default Applications section.
    EXPECT_EQ(read(userList()),
              QStringLiteral("[Default Applications]\nx-scheme-handler/mailto=quillmar-mail.desktop;\n"));
    // No user entry is written, because an entry of ours already exists in dataDirs.
    EXPECT_FALSE(QFile::exists(m_folders.dataHome + QStringLiteral("/applications/quillmar-mail.desktop")));

    test::await(program.undo());
    // Undo leaves an empty section header, so the system-wide choice becomes visible again through
    // xdg-mime.
    EXPECT_EQ(read(userList()), QStringLiteral("[Default Applications]\n"));
    EXPECT_EQ(xdgMimeDefault(), kOther);
}

TEST_F(XdgDefaultMailProgramTest, TheDesktopsOwnListOutranksTheCommonOneAndIsChangedToo) {
    // With gnome as the desktop, gnome-mimeapps.list in configHome ranks above the common list.
    m_folders.desktops = {QStringLiteral("gnome")};
    const QString gnomeList = m_folders.configHome + QStringLiteral("/gnome-mimeapps.list");
    write(gnomeList, QStringLiteral("[Default Applications]\nx-scheme-handler/mailto=") + kOther + u';' + u'\n');
    XdgDefaultMailProgram program(executable(), m_folders);
    EXPECT_EQ(program.currentDefault(), kOther);

    test::await(program.makeDefault());
    EXPECT_EQ(program.currentDefault(), QStringLiteral("quillmar-mail.desktop"));
    // The desktop's own list receives our entry in front of the previous program.
    EXPECT_TRUE(read(gnomeList).contains(QStringLiteral("=quillmar-mail.desktop;") + kOther));

    test::await(program.undo());
    EXPECT_EQ(program.currentDefault(), kOther);
}

}  // namespace
}  // namespace qm::desktop
