/*
 * Keeps an XDG autostart entry as a file: enable writes the whole entry through QSaveFile, disable
 * removes it, and isEnabled reads it back and scans its [Desktop Entry] group for the keys that
 * switch it off. The Exec line is built in two layers: quoteArgument quotes the executable as one
 * argument, then escapeStringValue adds the string-value escapes on top. The entry path is worked
 * out on every call.
 */
#include "desktop/startup/xdg_autostart_registration.h"

#include "core/errors/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace qm::desktop {

namespace {

// Quoting of one Exec argument: inside double quotes, '"', '`', '$' and '\' take a backslash; '%' is
// doubled because Exec reserves it for field codes.
QString quoteArgument(const QString &argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // For /opt/a"b the result is "/opt/a\"b".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        } else if (c == u'%') {
            // Each % becomes %%, so 50% becomes 50%%.
            quoted += u'%';
        }
        quoted += c;
    }
    return quoted + u'"';
}

// Escapes of a string value, which readers undo before the Exec quoting.
QString escapeStringValue(const QString &text) {
    QString escaped;
    for (const QChar c : text) {
        // Only the backslash and these three control characters change; every other character,
        // quotes included, passes through as it is.
        switch (c.unicode()) {
            case u'\\':
                escaped += QStringLiteral("\\\\");
                break;
            case u'\n':
                escaped += QStringLiteral("\\n");
                break;
            case u'\t':
                escaped += QStringLiteral("\\t");
                break;
            case u'\r':
                escaped += QStringLiteral("\\r");
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Keys of the [Desktop Entry] group that switch an entry off.
bool switchedOff(const QByteArray &entry) {
    // Keys before any group header are ignored, and each new header decides on its own whether the
    // lines that follow count.
    bool inMainGroup = false;
    for (const QByteArray &raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Compared after trimming and case-sensitively, so "[desktop entry]" is a different
            // group.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inMainGroup || eq < 0) {
            continue;
        }
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        // Values are compared exactly, so Hidden=True does not count. One matching line is enough,
        // whatever lines follow it.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return true;
        }
    }
    return false;
}

}  // namespace

XdgAutostartRegistration::XdgAutostartRegistration(QString executable, QString configFolder)
    : m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(executable)),
      m_configFolder(std::move(configFolder)) {}

QString XdgAutostartRegistration::entryPath() const {
    const QString config = m_configFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               : m_configFolder;
    return config + QStringLiteral("/autostart/") + QString::fromLatin1(entryName);
}

// For /opt/my$app: quoteArgument gives "/opt/my\$app", and the string escape then doubles the
// backslash, giving "/opt/my\\$app" --minimized.
QString XdgAutostartRegistration::execValue(const QString &executable, const QString &arguments) {
    return escapeStringValue(quoteArgument(executable) + u' ' + arguments);
}

QCoro::Task<bool> XdgAutostartRegistration::isEnabled() {
    QFile file(entryPath());
    // A missing or unreadable entry reads as disabled, without an error.
    if (!file.open(QIODevice::ReadOnly)) {
        co_return false;
    }
    co_return !switchedOff(file.readAll());
}

QCoro::Task<> XdgAutostartRegistration::enable() {
    const QString path = entryPath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw core::IoError(QStringLiteral("Could not create the autostart folder"));
    }
    // X-GNOME-Autostart-enabled=true is written every time, so enabling replaces an entry that had
    // been switched off.
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Quillmar Mail\n"
                              "Exec=") +
                          execValue(m_executable) +
                          QStringLiteral(
                              "\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n");
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any previous entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
        throw core::IoError(QStringLiteral("Could not write the autostart entry"));
    }
    co_return;
}

QCoro::Task<> XdgAutostartRegistration::disable() {
    QFile file(entryPath());
    // The exists() check makes disabling a missing entry a no-op instead of a failed remove.
    if (file.exists() && !file.remove()) {
        throw core::IoError(QStringLiteral("Could not remove the autostart entry"));
    }
    co_return;
}

}  // namespace qm::desktop
