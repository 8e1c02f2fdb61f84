#pragma once

#include <QString>

#include <optional>

namespace qm::domain {

// What a click on a new-mail notification asks for: an account's inbox, and the message when the
// notification stood for one. Travels through the notification system as plain text.
struct MailOpenRequest {
    QString account;            // e-mail address of the account that received the mail
    std::optional<qint64> uid;  // UID in that account's INBOX; none for a notification about several messages

    // The account, then a line feed and the UID in decimal when there is one.
    QString toPayload() const;
    // The request a payload names; none for an absent or empty text. Text after a second line feed is ignored,
    // and a second line that is not a decimal integer gives no UID.
    static std::optional<MailOpenRequest> fromPayload(const QString &payload);

    friend bool operator==(const MailOpenRequest &, const MailOpenRequest &) = default;
};

}  // namespace qm::domain
