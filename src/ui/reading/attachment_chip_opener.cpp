/*
 * Answers whether the desktop can open a file. On Linux it first gets the file's media types from
 * Qt's MIME database. It then checks the mimeapps.list and defaults.list files in the XDG config
 * and data folders for an association with a non-empty value. Finally it walks every .desktop file
 * under the applications folders, looking for a MimeType line that names one of the types and
 * skipping entries marked Hidden. On other systems the answer is always true.
 */
#include "ui/reading/attachment_chip_opener.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

namespace qm::ui::reading {

namespace {

#ifdef Q_OS_LINUX
// The types one line of a key file names ("a/b;c/d;"), for the keys asked for in the sections asked for.
bool namesAny(const QString &file, const QStringList &sections, const QString &key, const QSet<QString> &types) {
    // A missing or unreadable file counts as naming nothing, so absent lists are passed over
    // quietly.
    QFile device(file);
    if (!device.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    QString section;
    while (!device.atEnd()) {
        const QString line = QString::fromUtf8(device.readLine()).trimmed();
        // The section is kept with its brackets, matching names such as "[Desktop Entry]".
        if (line.startsWith(u'[')) {
            section = line;
            continue;
        }
        if (!sections.contains(section)) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines with no '=' and lines whose key is empty.
        if (equals <= 0) {
            continue;
        }
        const QString name = line.first(equals).trimmed();
        QString value = line.sliced(equals + 1).trimmed();
        if (key.isEmpty()) {
            // mimeapps.list: the key is the type; an empty value names no program.
            if (types.contains(name) && !value.remove(u';').isEmpty()) {
                return true;
            }
        } else if (name == key) {
            // Example: "MimeType=text/plain;text/x-csrc;" yields two types, and either one
            // matching is enough.
            for (const QString &type : value.split(u';', Qt::SkipEmptyParts)) {
                if (types.contains(type.trimmed())) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool hiddenEntry(const QString &file) {
    // Reuses namesAny with the single value "true": "Hidden=true" matches, "Hidden=false" does
    // not.
    return namesAny(file, {QStringLiteral("[Desktop Entry]")}, QStringLiteral("Hidden"), {QStringLiteral("true")});
}
#endif

}  // namespace

QStringList mediaTypesOf(const QString &path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // The order is the file's own type, then its aliases, then every ancestor, so a C source file
    // also lists text/plain.
    QStringList types{type.name()};
    types += type.aliases();
    types += type.allAncestors();
    return types;
}

bool hasProgramFor(const QString &path) {
#ifdef Q_OS_LINUX
    const QStringList typeList = mediaTypesOf(path);
    // A set, for constant-time lookups in every line that namesAny reads.
    const QSet<QString> types(typeList.begin(), typeList.end());
    const QStringList listSections = {QStringLiteral("[Default Applications]"), QStringLiteral("[Added Associations]")};
    QStringList lists;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        lists.append(QDir(folder).filePath(QStringLiteral("mimeapps.list")));
    }
    QStringList applicationFolders;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QDir applications(QDir(folder).filePath(QStringLiteral("applications")));
        applicationFolders.append(applications.path());
        lists.append(applications.filePath(QStringLiteral("mimeapps.list")));
        lists.append(applications.filePath(QStringLiteral("defaults.list")));
    }
    // Any match in any source returns true, so checking the lists before the desktop files does
    // not change the answer. The Hidden check applies only to desktop files.
    for (const QString &list : lists) {
        if (namesAny(list, listSections, QString(), types)) {
            return true;
        }
    }
    for (const QString &folder : applicationFolders) {
        // Entries in nested sub-folders are searched too.
        QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString file = entries.next();
            if (namesAny(file, {QStringLiteral("[Desktop Entry]")}, QStringLiteral("MimeType"), types) &&
                !hiddenEntry(file)) {
                return true;
            }
        }
    }
    return false;
#else
    Q_UNUSED(path);
    // Off Linux the caller relies on the result of the system's own open call.
    return true;
#endif
}

}  // namespace qm::ui::reading
