#pragma once

#include "data/update/update_downloader.h"
#include "support/https_registry.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace qm::test {

// One local HTTPS server for the program: the registry and the installer host at once.
inline HttpsRegistry &updateServer() {
    static HttpsRegistry server;
    return server;
}

inline QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// An installer that records its arguments, one a line, next to itself.
inline const QByteArray recordingInstaller = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";

struct StartedProgram {
    QString program;
    QStringList arguments;
};

// Downloads into `folder` from the local server only; starts nothing but records what it would start.
inline data::update::DownloaderOptions localDownloads(const QString &folder, QList<StartedProgram> *started) {
    data::update::DownloaderOptions options;
    options.trustedHosts = {updateServer().host()};
    options.tls = updateServer().sslConfiguration();
    // Long enough for a loaded machine to start a transfer, far below the stalls the tests script.
    options.stallLimit = std::chrono::milliseconds{1500};
    options.folder = folder;
    options.start = [started](const QString &program, const QStringList &arguments) {
        started->append({program, arguments});
        return true;
    };
    return options;
}

}  // namespace qm::test
