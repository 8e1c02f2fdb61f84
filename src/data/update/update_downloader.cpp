/*
 * Fetches a release's installer, checks it and starts it. download() accepts only an https address
 * on a trusted host, follows redirects only onto trusted hosts, and aborts a transfer that stands
 * still. It then verifies the SHA-256 off the UI thread and writes the file under the options'
 * folder, returning its path. install() takes that path, marks the file executable on Linux and
 * launches it through the injected starter with the platform's arguments. Trusted hosts are
 * lowercased once in the constructor, so every host check compares lowercase to lowercase.
 */
#include "data/update/update_downloader.h"

#include "core/errors/errors.h"
#include "data/providers/build_settings.h"
#include "data/update/update_rejected_exception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

namespace qm::data::update {

namespace {

// The reply is a QObject that may still be delivering signals, so it is deleted from the event
// loop rather than at once.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// An invalid address, any scheme other than https, or any host not in the list is refused.
bool trusted(const QStringList &hosts, const QUrl &address) {
    return address.isValid() && address.scheme() == QLatin1String("https") && hosts.contains(address.host().toLower());
}

// Records why the reply was aborted. abort() alone only shows up as a cancelled request.
enum class Abort { none, stalled, untrustedRedirect };

}  // namespace

InstallerPlatform currentPlatform() {
#if defined(Q_OS_WIN)
    return InstallerPlatform::windows;
#else
    return InstallerPlatform::linuxOs;
#endif
}

QString platformMember(InstallerPlatform platform) {
    return platform == InstallerPlatform::windows ? QStringLiteral("windows") : QStringLiteral("linux");
}

QStringList installerArguments(InstallerPlatform platform) {
    if (platform == InstallerPlatform::windows) {
        return {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
                QStringLiteral("/CLOSEAPPLICATIONS")};
    }
    return {};
}

QStringList DownloaderOptions::defaultTrustedHosts() {
    using providers::BuildSettings;
    const QString web = BuildSettings::webDomain().toLower();
    QStringList hosts{web, QStringLiteral("www.") + web, QUrl(BuildSettings::registryBaseUrl()).host().toLower()};
    hosts += BuildSettings::updateHosts();
    hosts.removeDuplicates();
    hosts.removeAll(QString());
    return hosts;
}

QString DownloaderOptions::defaultFolder() {
    return QDir::tempPath();
}

DetachedStarter DownloaderOptions::startDetached() {
    return [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

UpdateDownloader::UpdateDownloader(DownloaderOptions options)
    : m_options(std::move(options)), m_network(std::make_shared<QNetworkAccessManager>()) {
    for (QString &host : m_options.trustedHosts) {
        host = host.toLower();
    }
}

UpdateDownloader::~UpdateDownloader() = default;

bool UpdateDownloader::isTrustedUrl(const QUrl &address) const {
    return trusted(m_options.trustedHosts, address);
}

QString UpdateDownloader::installerFileName(const QString &version, InstallerPlatform platform) {
    // Every character other than a letter, a digit, '.', '+' or '-' becomes '_', so "1.2/3" gives
    // "1.2_3" and a version cannot add a path separator.
    QString safe = version;
    for (QChar &c : safe) {
        if (!(c.isLetter() || c.isDigit() || c == u'.' || c == u'+' || c == u'-')) {
            c = u'_';
        }
    }
    const QString suffix = platform == InstallerPlatform::windows ? QStringLiteral(".exe") : QStringLiteral(".run");
    return QStringLiteral("QuillmarMail-Setup-") + safe + suffix;
}

QString UpdateDownloader::installerPath(const QString &version) const {
    return QDir::toNativeSeparators(QDir(m_options.folder).filePath(installerFileName(version, m_options.platform)));
}

QCoro::Task<QString> UpdateDownloader::download(domain::AppRelease release) {
    // In strict mode a malformed URL is invalid, so the trust check refuses it.
    const QUrl address(release.url, QUrl::StrictMode);
    if (!isTrustedUrl(address)) {
        throw UpdateRejectedException(QStringLiteral("untrusted_url"));
    }
    if (!release.sha256) {
        throw UpdateRejectedException(QStringLiteral("missing_checksum"));
    }
    // Copies: the downloader may go away while the transfer runs.
    const auto network = m_network;
    const QStringList hosts = m_options.trustedHosts;
    const QString path = installerPath(release.version);

    QNetworkRequest request(address);
    request.setSslConfiguration(m_options.tls);
    // A redirect waits until redirectAllowed is emitted, and there are at most five of them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // Manual cookie control keeps the cookie jar out of the request, both for sending and for
    // storing.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    std::unique_ptr<QNetworkReply, DeleteLater> reply{network->get(request)};
    QNetworkReply *r = reply.get();
    // The flag is shared by the lambdas and this coroutine, so it outlives whichever of them
    // finishes first.
    auto aborted = std::make_shared<Abort>(Abort::none);

    // Every redirect must stay on the trusted hosts.
    QObject::connect(r, &QNetworkReply::redirected, r, [r, hosts, aborted](const QUrl &target) {
        if (trusted(hosts, target)) {
            emit r->redirectAllowed();
        } else {
            *aborted = Abort::untrustedRedirect;
            r->abort();
        }
    });
    // No time limit for the whole transfer (installers are large), but one for a transfer that stands still.
    auto *stall = new QTimer(r);
    stall->setSingleShot(true);
    stall->setInterval(m_options.stallLimit);
    QObject::connect(stall, &QTimer::timeout, r, [r, aborted] {
        *aborted = Abort::stalled;
        r->abort();
    });
    // Headers or any received bytes restart the timer, so the limit measures time without
    // progress, not the whole transfer.
    QObject::connect(r, &QNetworkReply::metaDataChanged, stall, qOverload<>(&QTimer::start));
    QObject::connect(r, &QNetworkReply::downloadProgress, stall, qOverload<>(&QTimer::start));
    stall->start();

    co_await r;

    if (*aborted == Abort::untrustedRedirect) {
        throw UpdateRejectedException(QStringLiteral("untrusted_url"));
    }
    if (*aborted == Abort::stalled) {
        throw core::TimeoutError(QStringLiteral("Installer download stalled"));
    }
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = r->error();
    // A missing status means no HTTP response arrived. Error codes below ContentAccessDenied are
    // transport, TLS or proxy failures, while HTTP error replies carry a status and are judged
    // just below.
    if (!status.isValid() || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)) {
        throw core::IoError(QStringLiteral("Installer download failed"));
    }
    // Any status but 200, such as 206 or 404, is refused and named in the reason, for example
    // "http_404".
    if (status.toInt() != 200) {
        throw UpdateRejectedException(QStringLiteral("http_%1").arg(status.toInt()));
    }
    const QByteArray body = r->readAll();
    // The whole installer is held in `body`, so the reply can be released before hashing.
    reply.reset();

    // Hashing a large installer would freeze the window: a worker does it on its own copy of the bytes.
    const QByteArray digest = co_await QtConcurrent::run(
        [body] { return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex(); });
    // toHex yields lowercase, and the release's checksum may be uppercase.
    if (QString::fromLatin1(digest).compare(*release.sha256, Qt::CaseInsensitive) != 0) {
        throw UpdateRejectedException(QStringLiteral("checksum_mismatch"));
    }

    // QSaveFile writes to a temporary file and renames it on commit, so `path` never holds a
    // partial installer. Any file already there is replaced.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        throw core::IoError(QStringLiteral("Installer could not be saved"));
    }
    co_return path;
}

QCoro::Task<> UpdateDownloader::install(QString file) {
    if (m_options.platform == InstallerPlatform::linuxOs) {
        // Execute bits are added for the owner and user, and the existing permissions are kept.
        const auto executable = QFile::permissions(file) | QFileDevice::ExeOwner | QFileDevice::ExeUser;
        if (!QFile::setPermissions(file, executable)) {
            throw core::IoError(QStringLiteral("Installer could not be made executable"));
        }
    }
    // The installer is launched detached and not awaited, so this finishes as soon as it has
    // started.
    if (!m_options.start(file, installerArguments(m_options.platform))) {
        throw core::IoError(QStringLiteral("Installer could not be started"));
    }
    co_return;
}

}  // namespace qm::data::update
