#pragma once

#include <QString>

#include <array>
#include <optional>

namespace qm::domain {

// What a thread action or a swipe does. Stored by name ("archive", "delete", "toggleRead", "togglePin", "none").
enum class MailAction {
    archive,
    delete_,  // "delete"
    toggleRead,
    togglePin,
    none,
};

inline constexpr std::array<MailAction, 5> allMailActions = {
    MailAction::archive, MailAction::delete_, MailAction::toggleRead, MailAction::togglePin, MailAction::none};

QString mailActionName(MailAction action);
// The action whose name equals the text exactly; the fallback for none or any other text.
MailAction parseMailAction(const std::optional<QString> &text, MailAction fallback);

// The action each swipe direction runs.
struct SwipeSettings {
    MailAction startToEnd = MailAction::toggleRead;  // from the reading start side towards the end side
    MailAction endToStart = MailAction::archive;

    SwipeSettings copyWith(std::optional<MailAction> newStartToEnd = std::nullopt,
                           std::optional<MailAction> newEndToStart = std::nullopt) const {
        return SwipeSettings{newStartToEnd.value_or(startToEnd), newEndToStart.value_or(endToStart)};
    }

    friend bool operator==(const SwipeSettings &, const SwipeSettings &) = default;
};

}  // namespace qm::domain
