/*
 * Builds the client side of bearer-token SASL: picks a mechanism from the names a server offers,
 * then formats the initial response and the error answer for it.
 */
#include "data/oauth/bearer.h"

namespace qm::data::oauth {

namespace {

bool offers(const QList<QByteArray> &offered, QByteArrayView name) {
    for (const QByteArray &word : offered) {
        if (word.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// RFC 7628's saslname: "," and "=" are written as =2C and =3D.
QByteArray saslName(const QString &user) {
    QByteArray name = user.toUtf8();
    // '=' is escaped before ',' or the '=' of each =2C would become =3D; e.g. "a,b=c" becomes
    // "a=2Cb=3Dc".
    name.replace("=", "=3D");
    name.replace(",", "=2C");
    return name;
}

}  // namespace

std::optional<BearerMechanism> chooseBearerMechanism(const QList<QByteArray> &offered) {
    if (offers(offered, "OAUTHBEARER")) {
        return BearerMechanism::oauthBearer;
    }
    if (offers(offered, "XOAUTH2")) {
        return BearerMechanism::xoauth2;
    }
    return std::nullopt;
}

QByteArray mechanismName(BearerMechanism mechanism) {
    return mechanism == BearerMechanism::oauthBearer ? QByteArrayLiteral("OAUTHBEARER") : QByteArrayLiteral("XOAUTH2");
}

QByteArray bearerInitialResponse(BearerMechanism mechanism, const QString &user, const QString &token) {
    const QByteArray auth = "auth=Bearer " + token.toUtf8() + "\x01\x01";
    if (mechanism == BearerMechanism::oauthBearer) {
        // OAUTHBEARER puts a GS2 header naming the user first; XOAUTH2 puts the raw user name in a
        // user= field instead.
        return "n,a=" + saslName(user) + ",\x01" + auth;
    }
    return "user=" + user.toUtf8() + '\x01' + auth;
}

QByteArray bearerErrorAnswer(BearerMechanism mechanism) {
    return mechanism == BearerMechanism::oauthBearer ? QByteArray("\x01") : QByteArray();
}

}  // namespace qm::data::oauth
