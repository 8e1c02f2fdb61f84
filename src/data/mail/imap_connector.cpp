/*
 * Opens IMAP connections and logs in, either with a password or with a bearer token from the
 * secret's token source, and classifies login attempts. connect() opens the connection, runs
 * loginWith() and closes the connection if logging in throws. verify() maps what connect() does to
 * an ImapLoginResult and then logs out whatever connection it got. The password overloads wrap the
 * password in a LoginSecret without tokens and forward.
 */
#include "data/mail/imap_connector.h"

#include "core/config/build_config.h"
#include "core/errors/errors.h"
#include "core/errors/failure_kind.h"

#include <QSslCertificate>

namespace qm::data::mail {

ImapConnector::ImapConnector(imap::ConnectionOptions options) : m_options(std::move(options)) {}

imap::ConnectionOptions ImapConnector::defaultOptions() {
    imap::ConnectionOptions options;
    // A path is read only when one is configured; every certificate loaded from it is added to the
    // TLS trust.
    if (!config::extraCaFile.empty()) {
        const auto extra = QSslCertificate::fromPath(
            QString::fromUtf8(config::extraCaFile.data(), qsizetype(config::extraCaFile.size())));
        options.ssl.addCaCertificates(extra);
    }
    return options;
}

namespace {

QCoro::Task<> loginWith(imap::Connection &connection, QString username, LoginSecret secret) {
    if (!secret.tokens) {
        co_await connection.login(username, secret.password);
        co_return;
    }
    // The renewal runs outside the catch block because co_await is not allowed inside a handler.
    // Only InvalidToken from the first attempt leads to it, and any failure of the renewed attempt
    // propagates.
    bool refused = false;
    try {
        const QString token = co_await secret.tokens->current();
        co_await connection.authenticateBearer(username, token);
    } catch (const oauth::InvalidToken &) {
        refused = true;
    }
    if (refused) {
        const QString renewed = co_await secret.tokens->renew();
        co_await connection.authenticateBearer(username, renewed);
    }
}

}  // namespace

QCoro::Task<imap::ConnectionPtr> ImapConnector::connect(domain::ServerEndpoint endpoint, QString username,
                                                        QString password) const {
    LoginSecret secret{std::move(password), nullptr};
    co_return co_await connect(std::move(endpoint), std::move(username), std::move(secret));
}

QCoro::Task<imap::ConnectionPtr> ImapConnector::connect(domain::ServerEndpoint endpoint, QString username,
                                                        LoginSecret secret) const {
    auto connection = co_await imap::Connection::open(endpoint, m_options);
    try {
        co_await loginWith(*connection, username, secret);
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
    LoginSecret secret{std::move(password), nullptr};
    co_return co_await verify(std::move(endpoint), std::move(username), std::move(secret));
}

QCoro::Task<ImapLoginResult> ImapConnector::verify(domain::ServerEndpoint endpoint, QString username,
                                                   LoginSecret secret) const {
    // Every path that reaches closeQuietly has set result, since the only handler that does not
    // set it rethrows.
    std::optional<ImapLoginResult> result;
    imap::ConnectionPtr connection;
    try {
        connection = co_await connect(endpoint, username, secret);
        result = ImapLoginResult::success;
    } catch (const core::ImapCommandFailed &) {
        result = ImapLoginResult::wrongCredentials;
    } catch (const oauth::InvalidToken &) {
        result = ImapLoginResult::wrongCredentials;
    } catch (const std::exception &error) {
        // Any other refusal, bad data or a programming error is the caller's to handle.
        if (!core::isTransient(error)) {
            throw;
        }
        result = ImapLoginResult::unreachable;
    }
    // connection is still null when connect() threw, and closeQuietly does nothing then.
    co_await closeQuietly(std::move(connection));
    co_return *result;
}

}  // namespace qm::data::mail
