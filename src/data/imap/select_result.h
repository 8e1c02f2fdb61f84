#pragma once

#include "data/imap/connection.h"

#include <QtGlobal>

#include <optional>

namespace qm::data::imap {

// What a SELECT answer says about the mailbox, read once for every caller.
struct SelectResult {
    quint32 exists = 0;  // the last EXISTS
    std::optional<quint32> uidNext;
    std::optional<quint32> uidValidity;
    // HIGHESTMODSEQ (CONDSTORE); noModSeq when the server keeps no mod-sequences for this mailbox.
    std::optional<quint64> highestModSeq;
    bool noModSeq = false;

    // The message count to believe. Every message has its own UID below UIDNEXT, so a count above that is not
    // believed (a broken server's EXISTS of 4294967295 would otherwise promise billions of messages).
    quint32 messageCount() const;

    // Responses before a "[CLOSED]" belong to the mailbox selected before and are not read.
    static SelectResult of(const CommandResult &result);
    // Where the answer about the new mailbox begins in result.untagged (after any CLOSED).
    static qsizetype firstOfNewMailbox(const CommandResult &result);
};

}  // namespace qm::data::imap
