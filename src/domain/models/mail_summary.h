#pragma once

#include "domain/models/mail_person.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qm::domain {

// Assigned to every summary by the classifier. Chips show them in this order.
enum class MailCategory {
    people,
    notifications,
    newsletters,
};

// One message as the list shows it.
struct MailSummary {
    qint64 uid = 0;                 // IMAP UID in its folder; 0 when the server sent none
    qint64 sequenceId = 0;          // sequence number when fetched; 0 when unknown
    MailPerson from;                // first From address; an empty-address person when there is none
    QString subject;                // decoded; empty when there is none
    std::optional<QDateTime> date;  // any time spec; the reader gives UTC, screens show local time
    bool isSeen = false;
    bool isFlagged = false;
    bool hasAttachments = false;
    QString accountEmail;
    QString folderPath;
    std::optional<QString> messageId;  // first <id> of Message-ID, brackets included
    std::optional<QString> inReplyTo;  // first <id> of In-Reply-To, brackets included
    QStringList references;            // every <id> of References, in header order
    MailCategory category = MailCategory::people;

    // accountEmail|folderPath|uid: identifies a message across the whole client.
    QString key() const;

    MailSummary copyWith(std::optional<bool> seen = std::nullopt, std::optional<bool> flagged = std::nullopt) const;

    // Identity is the key alone: flags, subject and the rest are ignored.
    friend bool operator==(const MailSummary &a, const MailSummary &b) { return a.key() == b.key(); }
};

size_t qHash(const MailSummary &summary, size_t seed = 0) noexcept;

}  // namespace qm::domain

template <>
struct std::hash<qm::domain::MailSummary> {
    size_t operator()(const qm::domain::MailSummary &summary) const noexcept { return qm::domain::qHash(summary); }
};
