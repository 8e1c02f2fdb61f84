/*
 * Finds and sets which desktop entry opens mailto links by reading and editing XDG mimeapps.list
 * files. XdgFolders gathers the config and data folders from the environment. currentDefault scans
 * the lists of every folder in order and answers the first named entry whose desktop file is
 * installed. makeDefault installs a desktop entry when none exists, then rewrites the user's
 * config lists with ours in front; undo takes ours out again. Both change only the mailto line of
 * the [Default Applications] group and keep every other line as read.
 */
#include "desktop/mail_program/xdg_default_mail_program.h"

#include "core/errors/errors.h"
#include "desktop/startup/xdg_autostart_registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace qm::desktop {

namespace {

const QString kDefaultGroup = QStringLiteral("[Default Applications]");

QString id() {
    return QString::fromLatin1(XdgDefaultMailProgram::desktopId);
}
QString mimeKey() {
    return QString::fromLatin1(XdgDefaultMailProgram::mimeType);
}

// Keeps only the absolute entries of a colon-separated variable, cleaned, e.g. "etc:/opt/xdg/"
// gives {"/opt/xdg"}; when none is left (unset, empty or all relative) the fallback stands.
QStringList pathList(const QByteArray &variable, const QStringList &fallback) {
    const QString value = qEnvironmentVariable(variable.constData());
    QStringList dirs;
    for (const QString &dir : value.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            dirs.append(QDir::cleanPath(dir));
    }
    return dirs.isEmpty() ? fallback : dirs;
}

QString homeDir(const QByteArray &variable, const QString &fallback) {
    const QString value = qEnvironmentVariable(variable.constData());
    // An unset or relative value falls back to the home folder plus the suffix, e.g. $HOME +
    // "/.config".
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::homePath() + fallback;
}

// The mimeapps.list files of one folder, the desktop's own first.
QStringList listFiles(const QString &dir, const QStringList &desktops) {
    QStringList files;
    for (const QString &desktop : desktops)
        files.append(dir + u'/' + desktop + QStringLiteral("-mimeapps.list"));
    // The common list comes after the desktop-specific ones, e.g. "gnome-mimeapps.list" before
    // "mimeapps.list", because readers stop at the first file with a mailto line.
    files.append(dir + QStringLiteral("/mimeapps.list"));
    return files;
}

QString readText(const QString &path) {
    QFile file(path);
    // A missing or unreadable file reads as empty text, which has no mailto line.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void writeText(const QString &path, const QString &text) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw core::IoError(QStringLiteral("Could not create a folder for the MIME list"));
    // QSaveFile replaces the target only on commit, so a failed write leaves the old list as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw core::IoError(QStringLiteral("Could not write the MIME list"));
}

// The entries of the mailto line in the [Default Applications] group; none when there is no such line.
std::optional<QStringList> defaultEntry(const QString &text) {
    bool inGroup = false;
    const QString prefix = mimeKey() + u'=';
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // Each header switches the group; only lines under [Default Applications] count, the
            // first match wins, and since lines are trimmed the key must run straight into '='.
            inGroup = line == kDefaultGroup;
        } else if (inGroup && line.startsWith(prefix)) {
            // A line with no entries ("x-scheme-handler/mailto=" or "...=;") gives an empty list,
            // not nullopt.
            return line.mid(prefix.size()).split(u';', Qt::SkipEmptyParts);
        }
    }
    return std::nullopt;
}

// The text with the mailto line of [Default Applications] set to `entries` (removed when empty); the rest of
// the file stays as it was.
QString withDefaultEntry(const QString &text, const QStringList &entries) {
    QStringList lines = text.split(u'\n');
    // The final newline splits into a trailing empty string; dropping it lets the join add exactly
    // one back.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString prefix = mimeKey() + u'=';
    // e.g. {"quillmar-mail.desktop", "other.desktop"} gives
    // "x-scheme-handler/mailto=quillmar-mail.desktop;other.desktop;".
    const QString line = prefix + entries.join(u';') + u';';
    qsizetype group = -1;
    qsizetype groupEnd = lines.size();
    bool inGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.startsWith(u'[')) {
            // groupEnd is the next header after the first [Default Applications] group and group
            // is that group's header, so an inserted line always lands in the first group even
            // when the header repeats.
            if (inGroup && groupEnd == lines.size())
                groupEnd = i;
            inGroup = trimmed == kDefaultGroup;
            if (inGroup && group < 0)
                group = i;
            continue;
        }
        if (inGroup && trimmed.startsWith(prefix)) {
            if (entries.isEmpty())
                lines.removeAt(i);
            else
                lines[i] = line;
            return lines.join(u'\n') + u'\n';
        }
    }
    // Nothing to remove and no line found: the text returns unchanged, final newline included.
    if (entries.isEmpty())
        return text;
    if (group < 0) {
        // A new group gets a blank line before it unless the file is empty or already ends blank,
        // e.g. "[Added Associations]\nx=y" gains a blank line, the header and the mailto line.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(kDefaultGroup);
        lines.append(line);
    } else {
        // After the group's last line that is not blank.
        qsizetype at = groupEnd;
        // Trailing blanks stay after the new line, e.g. header at 0, "a=b" at 1, a blank at 2 and
        // "[Other]" at 3: at goes from 3 to 2, inserting before the blank.
        while (at > group + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, line);
    }
    return lines.join(u'\n') + u'\n';
}

// An Exec path that needs no quotes keeps none: xdg-mime reads the first word of Exec as the program.
QString execValue(const QString &executable) {
    // Anything outside this set, such as a space in "/opt/q m/app", takes the autostart
    // registration's Exec form instead.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(executable).hasMatch())
        return executable + QStringLiteral(" %u");
    return XdgAutostartRegistration::execValue(executable, QStringLiteral("%u"));
}

}  // namespace

XdgFolders XdgFolders::fromEnvironment() {
    XdgFolders f;
    f.configHome = homeDir("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    f.configDirs = pathList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    f.dataHome = homeDir("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    f.dataDirs = pathList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    // "GNOME:Unity" gives {"gnome", "unity"}, which name lists such as "gnome-mimeapps.list".
    for (const QString &desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        f.desktops.append(desktop.toLower());
    return f;
}

XdgDefaultMailProgram::XdgDefaultMailProgram(QString executable, std::optional<XdgFolders> folders)
    : m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(executable)),
      m_folders(std::move(folders)) {}

XdgFolders XdgDefaultMailProgram::folders() const {
    return m_folders ? *m_folders : XdgFolders::fromEnvironment();
}

bool XdgDefaultMailProgram::installed(const XdgFolders &f, const QString &entry) const {
    // A name containing a slash never counts as installed; otherwise the file in any data folder's
    // applications subfolder is enough.
    if (entry.contains(u'/'))
        return false;
    for (const QString &dir : QStringList{f.dataHome} + f.dataDirs) {
        if (QFileInfo::exists(dir + QStringLiteral("/applications/") + entry))
            return true;
    }
    return false;
}

QString XdgDefaultMailProgram::currentDefault() const {
    const XdgFolders f = folders();
    QStringList files;
    // Search order: config home, config dirs, data home, data dirs (their applications
    // subfolders), each folder's desktop-specific lists first.
    for (const QString &dir : QStringList{f.configHome} + f.configDirs)
        files += listFiles(dir, f.desktops);
    for (const QString &dir : QStringList{f.dataHome} + f.dataDirs)
        files += listFiles(dir + QStringLiteral("/applications"), f.desktops);
    for (const QString &file : files) {
        const auto entries = defaultEntry(readText(file));
        if (!entries)
            continue;
        for (const QString &entry : *entries) {
            // An entry that is not installed yields to the next one on the same line; a line with
            // none installed passes on to the next file.
            if (installed(f, entry))
                return entry;
        }
    }
    return {};
}

QString XdgDefaultMailProgram::desktopEntry(const QString &executable) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Quillmar Mail\n"
               "Exec=") +
           execValue(executable) +
           QStringLiteral(
               "\n"
               "Icon=quillmar-mail\n"
               "Terminal=false\n"
               "NoDisplay=true\n"
               "MimeType=x-scheme-handler/mailto;\n");
}

QCoro::Task<bool> XdgDefaultMailProgram::isDefault() {
    co_return currentDefault() == id();
}

QCoro::Task<> XdgDefaultMailProgram::makeDefault() {
    const XdgFolders f = folders();
    // A desktop file is written into the user's data home only when no data folder has ours.
    if (!installed(f, id()))
        writeText(f.dataHome + QStringLiteral("/applications/") + id(), desktopEntry(m_executable));
    // The user's desktop-specific lists outrank the common one: each that names a mail program gets us first too.
    for (const QString &file : listFiles(f.configHome, f.desktops)) {
        const QString text = readText(file);
        const auto entries = defaultEntry(text);
        // The common list is always written, created or given the group as needed; a
        // desktop-specific list changes only when it already has a mailto line.
        const bool common = file.endsWith(QStringLiteral("/mimeapps.list"));
        if (!entries && !common)
            continue;
        // Ours goes first and every earlier copy of it is dropped, e.g. {"a.desktop",
        // "quillmar-mail.desktop"} becomes {"quillmar-mail.desktop", "a.desktop"}.
        QStringList next{id()};
        for (const QString &entry : entries.value_or(QStringList{})) {
            if (entry != id())
                next.append(entry);
        }
        writeText(file, withDefaultEntry(text, next));
    }
    co_return;
}

QCoro::Task<> XdgDefaultMailProgram::undo() {
    const XdgFolders f = folders();
    for (const QString &file : listFiles(f.configHome, f.desktops)) {
        const QString text = readText(file);
        const auto entries = defaultEntry(text);
        // Lists that do not name us stay untouched; when ours was the only entry, the emptied line
        // is removed from the file.
        if (!entries || !entries->contains(id()))
            continue;
        QStringList rest = *entries;
        rest.removeAll(id());
        writeText(file, withDefaultEntry(text, rest));
    }
    co_return;
}

}  // namespace qm::desktop
