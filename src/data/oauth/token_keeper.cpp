#include "data/oauth/token_keeper.h"

#include "core/errors/failure_kind.h"
#include "core/logging/app_logger.h"

namespace qm::data::oauth {

namespace {

const core::AppLogger &logger() {
    static const core::AppLogger instance{QStringLiteral("OAuth")};
    return instance;
}

}  // namespace

AccountTokens::AccountTokens(std::weak_ptr<TokenKeeper> keeper, QString email, storage::OAuthGrant grant, Tokens tokens)
    : m_keeper(std::move(keeper)), m_email(std::move(email)), m_grant(std::move(grant)), m_tokens(std::move(tokens)) {}

QCoro::Task<QString> AccountTokens::current() {
    auto self = shared_from_this();
    const auto keeper = m_keeper.lock();
    if (!keeper || !keeper->client().needsRefresh(m_tokens, QDateTime::currentDateTimeUtc())) {
        // A copy: QCoro moves from whatever co_return names, and the member must keep its token.
        const QString token = m_tokens.accessToken;
        co_return token;
    }
    co_return co_await refreshed();
}

QCoro::Task<QString> AccountTokens::renew() {
    auto self = shared_from_this();
    co_return co_await refreshed();
}

QCoro::Task<QString> AccountTokens::refreshed() {
    const auto running = m_refreshing;
    if (running) {
        // The shared result only says when (and whether) the refresh is done; the token is read from here, because
        // SharedResult::wait hands its value out by moving it (QCoro's co_return moves from a named lvalue), so
        // only its first waiter would get it.
        co_await running->wait();
        const QString token = m_tokens.accessToken;
        co_return token;
    }
    auto pending = std::make_shared<core::SharedResult<QString>>();
    m_refreshing = pending;
    co_return co_await runRefresh(pending);
}

QCoro::Task<QString> AccountTokens::runRefresh(std::shared_ptr<core::SharedResult<QString>> pending) {
    auto self = shared_from_this();
    std::exception_ptr failure;
    QString token;
    try {
        const auto keeper = m_keeper.lock();
        if (!keeper) {
            throw core::StateError(QStringLiteral("Token keeper gone"));
        }
        auto refreshing = keeper->client().refresh(m_grant.provider, m_grant.refreshToken);
        Tokens tokens = co_await std::move(refreshing);
        m_tokens = tokens;
        token = tokens.accessToken;
        if (tokens.refreshToken != m_grant.refreshToken) {
            // The server rotated the refresh token: the old one may stop working, so the keyring must follow.
            m_grant.refreshToken = tokens.refreshToken;
            try {
                auto saving = keeper->credentials().saveGrant(m_email, m_grant);
                co_await std::move(saving);
            } catch (const core::StorageError &error) {
                logger().error(QStringLiteral("Keeping a renewed grant failed"), error);
            }
        }
    } catch (const TokenRefused &) {
        failure = std::current_exception();
        m_tokens = {};
        if (const auto keeper = m_keeper.lock()) {
            keeper->refused(m_email);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_refreshing == pending) {
        m_refreshing.reset();
    }
    if (failure) {
        pending->setError(failure);
        std::rethrow_exception(failure);
    }
    pending->set(token);
    co_return token;
}

TokenKeeper::TokenKeeper(std::shared_ptr<OAuthClient> client,
                         std::shared_ptr<const storage::CredentialStore> credentials)
    : m_client(std::move(client)), m_credentials(std::move(credentials)) {}

QCoro::Task<std::shared_ptr<AccessTokenSource>> TokenKeeper::sourceFor(QString email) {
    auto self = shared_from_this();
    const std::shared_ptr<AccessTokenSource> known = m_sources.value(email);
    if (known) {
        co_return known;
    }
    auto reading = m_credentials->readGrant(email);
    const std::optional<storage::OAuthGrant> grant = co_await std::move(reading);
    if (!grant) {
        co_return std::shared_ptr<AccessTokenSource>{};
    }
    // Another caller may have made it while the keyring answered.
    const std::shared_ptr<AccessTokenSource> madeMeanwhile = m_sources.value(email);
    if (madeMeanwhile) {
        co_return madeMeanwhile;
    }
    auto source = std::make_shared<AccountTokens>(weak_from_this(), email, *grant, Tokens{});
    m_sources.insert(email, source);
    co_return source;
}

QCoro::Task<mail::LoginSecret> TokenKeeper::secretFor(QString email) {
    auto self = shared_from_this();
    auto reading = m_credentials->readPassword(email);
    std::optional<QString> password = co_await std::move(reading);
    mail::LoginSecret secret;
    if (password) {
        secret.password = *password;
        co_return secret;
    }
    auto finding = sourceFor(email);
    secret.tokens = co_await std::move(finding);
    if (!secret.tokens) {
        throw core::MissingPasswordException(QStringLiteral("No stored password or grant"));
    }
    co_return secret;
}

void TokenKeeper::adopt(const QString &email, const storage::OAuthGrant &grant, const Tokens &tokens) {
    m_needSignIn.remove(email);
    m_sources.insert(email, std::make_shared<AccountTokens>(weak_from_this(), email, grant, tokens));
}

void TokenKeeper::forget(const QString &email) {
    m_sources.remove(email);
    m_needSignIn.remove(email);
}

void TokenKeeper::refused(const QString &email) {
    m_sources.remove(email);
    // Told once: the session, the watcher and a send may each meet the refusal, again and again.
    if (m_needSignIn.contains(email)) {
        return;
    }
    logger().info(QStringLiteral("Grant refused, sign-in needed"));
    m_needSignIn.insert(email);
    if (m_onSignInNeeded) {
        m_onSignInNeeded(email);
    }
}

}  // namespace qm::data::oauth
