#include "data/storage/credential_store.h"

#include "core/errors/errors.h"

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
std::unique_ptr<JobType, LaterDeleter> makeJob(const QString &service, const QString &email) {
    std::unique_ptr<JobType, LaterDeleter> job(new JobType(service));
    job->setAutoDelete(false);
    // Never fall back to a plain-text settings file when no secure store is available.
    job->setInsecureFallback(false);
    job->setKey(CredentialStore::keyFor(email));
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

}  // namespace

QCoro::Task<std::optional<QString>> CredentialStore::readPassword(QString email) const {
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, email);
    co_await run(*job);
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw failure("read", *job);
    }
    co_return job->textData();
}

QCoro::Task<> CredentialStore::savePassword(QString email, QString password) const {
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, email);
    job->setTextData(password);
    co_await run(*job);
    if (job->error() != QKeychain::NoError) {
        throw failure("write", *job);
    }
}

QCoro::Task<> CredentialStore::deletePassword(QString email) const {
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, email);
    co_await run(*job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw failure("delete", *job);
    }
}

}  // namespace qm::data::storage
