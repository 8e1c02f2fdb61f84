#pragma once

// A wine prefix of a test program's own: HKCU there is a throw-away registry hive. Made once per program
// (wineboot takes ~15 s); its wineserver is stopped on destruction.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace qm::test {

inline const QString wine64 = QStringLiteral("/usr/lib/wine/wine64");

class WinePrefix {
public:
    WinePrefix() {
        if (!QFile::exists(wine64))
            return;
        qputenv("WINEPREFIX", m_folder.filePath(QStringLiteral("prefix")).toUtf8());
        qputenv("WINEDEBUG", "-all");
        qputenv("WINEDLLOVERRIDES", "mscoree,mshtml=");  // no Mono or Gecko installer prompts
        QProcess boot;
        boot.setProcessChannelMode(QProcess::MergedChannels);
        boot.start(wine64, {QStringLiteral("wineboot"), QStringLiteral("--init")});
        m_ready = boot.waitForFinished(180'000) && boot.exitCode() == 0;
    }
    ~WinePrefix() {
        if (!m_ready)
            return;
        // Stop this prefix's wineserver and wait for it, so that it writes nothing into the removed folder.
        QProcess::execute(QStringLiteral("/usr/lib/wine/wineserver"), {QStringLiteral("-k")});
        QProcess::execute(QStringLiteral("/usr/lib/wine/wineserver"), {QStringLiteral("-w")});
    }
    WinePrefix(const WinePrefix &) = delete;
    WinePrefix &operator=(const WinePrefix &) = delete;

    static bool available() { return QFile::exists(wine64); }
    bool ready() const { return m_ready; }

private:
    QTemporaryDir m_folder;
    bool m_ready = false;
};

}  // namespace qm::test
