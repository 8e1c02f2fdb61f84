#include "data/mail/imap_connector.h"

#include "core/config/build_config.h"
#include "core/errors/errors.h"
#include "core/errors/failure_kind.h"

#include <QSslCertificate>

namespace qm::data::mail {

ImapConnector::ImapConnector(imap::ConnectionOptions options) : m_options(std::move(options)) {}

imap::ConnectionOptions ImapConnector::defaultOptions() {
    imap::ConnectionOptions options;
    if (!config::extraCaFile.empty()) {
        const auto extra = QSslCertificate::fromPath(
            QString::fromUtf8(config::extraCaFile.data(), qsizetype(config::extraCaFile.size())));
        options.ssl.addCaCertificates(extra);
    }
    return options;
}

QCoro::Task<imap::ConnectionPtr> ImapConnector::connect(domain::ServerEndpoint endpoint, QString username,
                                                        QString password) const {
    auto connection = co_await imap::Connection::open(endpoint, m_options);
    try {
        co_await connection->login(username, password);
    } catch (...) {
        connection->close();
        throw;
    }
    co_return connection;
}

QCoro::Task<> ImapConnector::closeQuietly(imap::ConnectionPtr connection) {
    if (connection) {
        co_await connection->logout();
    }
}

QCoro::Task<ImapLoginResult> ImapConnector::verify(domain::ServerEndpoint endpoint, QString username,
                                                   QString password) const {
    std::optional<ImapLoginResult> result;
    imap::ConnectionPtr connection;
    try {
        connection = co_await connect(endpoint, username, password);
        result = ImapLoginResult::success;
    } catch (const core::ImapCommandFailed &) {
        result = ImapLoginResult::wrongCredentials;
    } catch (const std::exception &error) {
        // Any other refusal, bad data or a programming error is the caller's to handle.
        if (!core::isTransient(error)) {
            throw;
        }
        result = ImapLoginResult::unreachable;
    }
    co_await closeQuietly(std::move(connection));
    co_return *result;
}

}  // namespace qm::data::mail
