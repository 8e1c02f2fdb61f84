/*
 * Reads a SELECT command's collected answer into a SelectResult. of() starts after the last CLOSED
 * code found by firstOfNewMailbox(), keeps the last EXISTS count and the first UIDNEXT,
 * UIDVALIDITY and HIGHESTMODSEQ codes from untagged status lines, then reads the tagged line.
 * messageCount() caps EXISTS by UIDNEXT.
 */
#include "data/imap/select_result.h"

#include <algorithm>
#include <variant>

namespace qm::data::imap {

quint32 SelectResult::messageCount() const {
    if (uidNext && *uidNext > 0) {
        // With UIDNEXT 11 and EXISTS 4294967295 this gives 10; UIDNEXT 0 is skipped because 0 - 1
        // would wrap to the largest quint32.
        return std::min(exists, *uidNext - 1);
    }
    return exists;
}

SelectResult SelectResult::of(const CommandResult &result) {
    SelectResult out;
    const auto take = [&out](const RespText &text) {
        if (!text.code) {
            return;
        }
        // Only the first of each code is kept, so the tagged line fills in a value only where no
        // untagged one came first.
        if (text.code->kind == RespTextCode::Kind::uidNext && !out.uidNext) {
            out.uidNext = text.code->number;
        } else if (text.code->kind == RespTextCode::Kind::uidValidity && !out.uidValidity) {
            out.uidValidity = text.code->number;
        } else if (text.code->kind == RespTextCode::Kind::highestModSeq && !out.highestModSeq) {
            out.highestModSeq = text.code->modSeq;
        } else if (text.code->kind == RespTextCode::Kind::noModSeq) {
            out.noModSeq = true;
        }
    };
    for (qsizetype i = firstOfNewMailbox(result); i < result.untagged.size(); ++i) {
        const auto &response = result.untagged[i];
        if (const auto *exists = std::get_if<ExistsData>(&response)) {
            out.exists = exists->count;
        } else if (const auto *status = std::get_if<UntaggedStatus>(&response)) {
            take(status->text);
        }
    }
    // Some servers put the codes on the tagged answer instead.
    take(result.tagged.text);
    return out;
}

qsizetype SelectResult::firstOfNewMailbox(const CommandResult &result) {
    // Walks backwards so that the last CLOSED counts: with CLOSED at index 2 the new mailbox's
    // answer starts at 3, and with none it starts at 0.
    for (qsizetype i = result.untagged.size() - 1; i >= 0; --i) {
        const auto *status = std::get_if<UntaggedStatus>(&result.untagged[i]);
        if (status && status->text.code && status->text.code->kind == RespTextCode::Kind::closed) {
            return i + 1;
        }
    }
    return 0;
}

}  // namespace qm::data::imap
