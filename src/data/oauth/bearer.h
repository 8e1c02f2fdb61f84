#pragma once

#include "core/errors/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm::data::oauth {

// A mail server turned down a bearer token (expired, revoked, not for this user). Unlike a wrong password it
// is worth one refresh of the token and another try.
class InvalidToken : public core::ProtocolError {
public:
    using ProtocolError::ProtocolError;
    const char *typeName() const noexcept override { return "InvalidToken"; }
};

// The SASL mechanisms that carry a bearer token: OAUTHBEARER (RFC 7628) and the older XOAUTH2.
enum class BearerMechanism { oauthBearer, xoauth2 };

// Picks from what the server offers (IMAP's AUTH= capabilities without the prefix, or the words of SMTP's EHLO
// AUTH line; any case): OAUTHBEARER when offered, else XOAUTH2, else none.
std::optional<BearerMechanism> chooseBearerMechanism(const QList<QByteArray> &offered);
QByteArray mechanismName(BearerMechanism mechanism);
// The client's first message, before base64.
QByteArray bearerInitialResponse(BearerMechanism mechanism, const QString &user, const QString &token);
// The answer to the server's error challenge that lets it send its final refusal: a single %x01 for
// OAUTHBEARER (RFC 7628 3.2.3), an empty response for XOAUTH2. Before base64.
QByteArray bearerErrorAnswer(BearerMechanism mechanism);

// Hands out the access tokens of one account, which live in memory only.
class AccessTokenSource {
public:
    virtual ~AccessTokenSource() = default;
    // A token fit for use now (refreshed first when it is about to expire). TokenRefused when the grant is gone.
    virtual QCoro::Task<QString> current() = 0;
    // A new token after a server refused the current one. TokenRefused when the grant is gone.
    virtual QCoro::Task<QString> renew() = 0;
};

}  // namespace qm::data::oauth
