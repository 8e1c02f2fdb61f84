#pragma once

#include "domain/mail_classifier.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qm::domain {

// The threading ids of one message, as its summary carries them.
struct MessageIds {
    std::optional<QString> messageId;  // first <id> of Message-ID
    std::optional<QString> inReplyTo;  // first <id> of In-Reply-To
    QStringList references;            // every <id> of References, in header order

    // Reads Message-ID, In-Reply-To and References through the lookup; a header without a bracketed id counts
    // as absent.
    static MessageIds fromHeaders(const HeaderLookup &headers);

    friend bool operator==(const MessageIds &, const MessageIds &) = default;
};

}  // namespace qm::domain
