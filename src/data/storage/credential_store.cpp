#include "data/storage/credential_store.h"

#include "core/errors/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace qm::data::storage {

namespace {

// The job is still emitting `finished` when the coroutine resumes and ends: delete it from the event loop.
struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, LaterDeleter> makeJob(const QString &service, const QString &key) {
    std::unique_ptr<JobType, LaterDeleter> job(new JobType(service));
    job->setAutoDelete(false);
    // Never fall back to a plain-text settings file when no secure store is available.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and resumes when it has finished. Callers copy what they need from the store into the job
// before this first wait, so the store itself may go away meanwhile.
QCoro::Task<> run(QKeychain::Job &job) {
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
}

// Whether the keyring is missing, locked or refused: a storage failure, never a network one, so nothing retries it
// (asking again at once only repeats an unlock prompt).
core::StorageError failure(const char *operation, const QKeychain::Job &job) {
    // The store's own text may quote the key, which holds the address: report the code only.
    return core::StorageError(QStringLiteral("Secure store %1 failed (code %2)")
                                  .arg(QLatin1String(operation))
                                  .arg(static_cast<int>(job.error())));
}

QByteArray grantToJson(const OAuthGrant &grant) {
    const QJsonObject object{{"refreshToken", grant.refreshToken},
                             {"authorizationEndpoint", grant.provider.authorizationEndpoint},
                             {"tokenEndpoint", grant.provider.tokenEndpoint},
                             {"clientId", grant.provider.clientId},
                             {"scopes", QJsonArray::fromStringList(grant.provider.scopes)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

OAuthGrant grantFromJson(const QString &text) {
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    OAuthGrant grant;
    grant.refreshToken = object.value(QLatin1String("refreshToken")).toString();
    grant.provider.authorizationEndpoint = object.value(QLatin1String("authorizationEndpoint")).toString();
    grant.provider.tokenEndpoint = object.value(QLatin1String("tokenEndpoint")).toString();
    grant.provider.clientId = object.value(QLatin1String("clientId")).toString();
    for (const QJsonValue &scope : object.value(QLatin1String("scopes")).toArray()) {
        grant.provider.scopes.append(scope.toString());
    }
    if (grant.refreshToken.isEmpty() || grant.provider.tokenEndpoint.isEmpty()) {
        throw core::FormatError(QStringLiteral("Stored grant unreadable"));
    }
    return grant;
}

QCoro::Task<std::optional<QString>> readEntry(QString service, QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, key);
    co_await run(*job);
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw failure("read", *job);
    }
    co_return job->textData();
}

QCoro::Task<> writeEntry(QString service, QString key, QString text) {
    auto job = makeJob<QKeychain::WritePasswordJob>(service, key);
    job->setTextData(text);
    co_await run(*job);
    if (job->error() != QKeychain::NoError) {
        throw failure("write", *job);
    }
}

QCoro::Task<> deleteEntry(QString service, QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, key);
    co_await run(*job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw failure("delete", *job);
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> CredentialStore::readPassword(QString email) const {
    co_return co_await readEntry(m_service, keyFor(email));
}

QCoro::Task<> CredentialStore::savePassword(QString email, QString password) const {
    co_await writeEntry(m_service, keyFor(email), std::move(password));
}

QCoro::Task<> CredentialStore::deletePassword(QString email) const {
    co_await deleteEntry(m_service, keyFor(email));
}

QCoro::Task<std::optional<OAuthGrant>> CredentialStore::readGrant(QString email) const {
    const std::optional<QString> text = co_await readEntry(m_service, grantKeyFor(email));
    if (!text) {
        co_return std::nullopt;
    }
    co_return grantFromJson(*text);
}

QCoro::Task<> CredentialStore::saveGrant(QString email, OAuthGrant grant) const {
    co_await writeEntry(m_service, grantKeyFor(email), QString::fromUtf8(grantToJson(grant)));
}

QCoro::Task<> CredentialStore::deleteGrant(QString email) const {
    co_await deleteEntry(m_service, grantKeyFor(email));
}

}  // namespace qm::data::storage
