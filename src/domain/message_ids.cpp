/*
 * Builds a message's threading ids by asking the lookup for Message-ID, In-Reply-To and References
 * and parsing each value as bracketed ids.
 */
#include "domain/message_ids.h"

namespace qm::domain {

namespace {

std::optional<QString> header(const HeaderLookup &headers, QStringView name) {
    // An empty lookup function counts as having no headers, so every id comes out absent and
    // References empty.
    return headers ? headers(name) : std::nullopt;
}

std::optional<QString> firstId(const std::optional<QString> &value) {
    const QStringList ids = MailClassifier::parseIds(value);
    return ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first());
}

}  // namespace

MessageIds MessageIds::fromHeaders(const HeaderLookup &headers) {
    return MessageIds{
        .messageId = firstId(header(headers, u"Message-ID")),
        .inReplyTo = firstId(header(headers, u"In-Reply-To")),
        .references = MailClassifier::parseIds(header(headers, u"References")),
    };
}

}  // namespace qm::domain
