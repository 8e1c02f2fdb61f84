#pragma once

#include "domain/models/app_release.h"

#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace qm::data::update {

// ("linux" itself is a predefined macro of GNU C++.)
enum class InstallerPlatform { windows, linuxOs };

// The platform this build runs on, and its member in the registry's version answer ("windows", "linux").
InstallerPlatform currentPlatform();
QString platformMember(InstallerPlatform platform);
// Windows: the unattended switches of the installer; Linux: none.
QStringList installerArguments(InstallerPlatform platform);

// Starts a program detached from the client (it keeps running after the client ends); false if it could not.
using DetachedStarter = std::function<bool(const QString &program, const QStringList &arguments)>;

struct DownloaderOptions {
    // Compared lower-cased; only https addresses on these hosts are fetched, redirects included.
    QStringList trustedHosts = defaultTrustedHosts();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // A transfer that makes no progress for this long fails, so the user can try again.
    std::chrono::milliseconds stallLimit{std::chrono::seconds{60}};
    QString folder = defaultFolder();
    InstallerPlatform platform = currentPlatform();
    DetachedStarter start = startDetached();

    // The maker's web domain, its www. form, the registry's host, and the configured download hosts.
    static QStringList defaultTrustedHosts();
    static QString defaultFolder();  // the user's temporary folder
    static DetachedStarter startDetached();
};

// Fetches a release's installer from a trusted host, checks its SHA-256 digest and starts it.
class UpdateDownloader {
public:
    explicit UpdateDownloader(DownloaderOptions options = {});
    ~UpdateDownloader();
    UpdateDownloader(const UpdateDownloader &) = delete;
    UpdateDownloader &operator=(const UpdateDownloader &) = delete;

    InstallerPlatform platform() const { return m_options.platform; }

    // True only for the scheme "https" on a trusted host; port, path and query are not looked at.
    bool isTrustedUrl(const QUrl &address) const;
    // "QuillmarMail-Setup-<version>.exe" (".run" on Linux), every character of the version other than a
    // letter, a digit, ".", "+" or "-" replaced by "_": the file always lies directly in the folder.
    static QString installerFileName(const QString &version, InstallerPlatform platform);
    QString installerPath(const QString &version) const;

    // The saved installer's path. UpdateRejectedException for an untrusted address (redirects included), a
    // missing digest, a status other than 200 or a digest mismatch; TimeoutError for a stalled transfer;
    // IoError for transport and write failures. The file is replaced if it exists.
    QCoro::Task<QString> download(domain::AppRelease release);
    // Starts the installer detached (made executable first on Linux); IoError if it cannot be started.
    QCoro::Task<> install(QString file);

private:
    DownloaderOptions m_options;
    std::shared_ptr<QNetworkAccessManager> m_network;
};

}  // namespace qm::data::update
