#pragma once

#include <QString>

#include <optional>

namespace qm::domain {

// A sender or recipient as the message names them.
struct MailPerson {
    QString email;                // may be empty when the message has no sender
    std::optional<QString> name;  // display name as given in the header

    // The trimmed name when it is not blank, otherwise the address.
    QString label() const;
    // One or two upper-case characters for an avatar, "?" when nothing usable is left.
    QString initials() const;

    friend bool operator==(const MailPerson &, const MailPerson &) = default;
};

}  // namespace qm::domain
