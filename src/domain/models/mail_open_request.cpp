/*
 * Encodes a notification's open request as text and reads it back. The account goes on the first
 * line, and the UID, when there is one, goes on the second line in decimal.
 */
#include "domain/models/mail_open_request.h"

#include <QStringList>

namespace qm::domain {

namespace {

// A decimal integer and nothing else: an optional sign, then ASCII digits, within 64 bits.
std::optional<qint64> readDecimal(const QString &text) {
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        start = 1;
    }
    if (text.size() == start) {
        return std::nullopt;
    }
    // Only ASCII digits pass, so "+", "12a" or " 12" give none. toLongLong then rejects values
    // beyond 64 bits, such as "9223372036854775808".
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

QString MailOpenRequest::toPayload() const {
    return uid ? account + u'\n' + QString::number(*uid) : account;
}

std::optional<MailOpenRequest> MailOpenRequest::fromPayload(const QString &payload) {
    if (payload.isEmpty()) {
        return std::nullopt;
    }
    const QStringList pieces = payload.split(u'\n');
    // split always yields at least one piece, so pieces.at(0) exists. A payload with no line feed
    // gives a request without a UID.
    MailOpenRequest request{pieces.at(0), std::nullopt};
    if (pieces.size() >= 2) {
        request.uid = readDecimal(pieces.at(1));
    }
    return request;
}

}  // namespace qm::domain
