#include "data/imap/select_result.h"

#include <algorithm>
#include <variant>

namespace qm::data::imap {

quint32 SelectResult::messageCount() const {
    if (uidNext && *uidNext > 0) {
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
        if (text.code->kind == RespTextCode::Kind::uidNext && !out.uidNext) {
            out.uidNext = text.code->number;
        } else if (text.code->kind == RespTextCode::Kind::uidValidity && !out.uidValidity) {
            out.uidValidity = text.code->number;
        }
    };
    for (const auto &response : result.untagged) {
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

}  // namespace qm::data::imap
