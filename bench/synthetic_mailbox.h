#pragma once

// Summaries shaped like real mailboxes, for the benchmarks: mostly single messages, reply chains of up to 16
// whose References list the ancestors (cut to the root and the last nine, as mailers do), a tenth answering a
// message that is not loaded, two accounts; merged newest first, as the message list holds them.

#include "domain/models/mail_summary.h"
#include "domain/models/mail_thread.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <random>

namespace qm::bench {

struct MailboxShape {
    unsigned seed = 7;
    // Dates in UTC, as the summary reader makes them, or bound to the system's time zone (what the reader used
    // to make, and what zone-bound dates cost).
    bool zoned = false;
    // About 15 % of the messages are copies in Sent.
    bool sentCopies = false;
    // About 70 % read, categories spread evenly.
    bool readStateAndCategories = false;
    // Message-IDs carry a random part, as real ones do; hashing them then costs what it costs in practice.
    bool randomIdParts = false;
};

inline QList<domain::MailSummary> syntheticMailbox(int count, const MailboxShape &shape) {
    using domain::MailSummary;
    std::mt19937 random(shape.seed);
    const QDateTime start = shape.zoned ? QDateTime(QDate(2026, 1, 1), QTime(8, 0), QTimeZone::systemTimeZone())
                                        : QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    const QString accounts[] = {QStringLiteral("ann@example.org"), QStringLiteral("ann.work@example.com")};
    QList<MailSummary> list;
    list.reserve(count);
    int conversation = 0;
    while (list.size() < count) {
        ++conversation;
        const QString &account = accounts[random() % 2];
        // Conversation length: 60 % single, the rest chains of 2 to 16 messages.
        const int length = random() % 100 < 60 ? 1 : 2 + int(random() % 15);
        QStringList ancestors;
        if (random() % 100 < 10) {
            ancestors.append(QStringLiteral("<gone.%1@lists.example.net>").arg(conversation));
        }
        qint64 at = qint64(random() % (300LL * 24 * 3600));
        for (int k = 0; k < length && list.size() < count; ++k) {
            MailSummary s;
            s.uid = list.size() + 1;
            s.accountEmail = account;
            s.folderPath = QStringLiteral("INBOX");
            if (shape.sentCopies && random() % 100 < 15) {
                s.folderPath = QStringLiteral("Sent");
            }
            s.from = domain::MailPerson{QStringLiteral("person%1@example.net").arg(random() % 500), std::nullopt};
            s.subject = QStringLiteral("Re: subject %1").arg(conversation);
            s.date = start.addSecs(at);
            if (shape.readStateAndCategories) {
                s.isSeen = random() % 100 < 70;
                s.category = domain::MailCategory(random() % 3);
            }
            at += 60 + qint64(random() % (2 * 24 * 3600));
            s.messageId = shape.randomIdParts
                              ? QStringLiteral("<%1.%2.%3@mail.example.org>").arg(conversation).arg(k).arg(random())
                              : QStringLiteral("<%1.%2@mail.example.org>").arg(conversation).arg(k);
            if (!ancestors.isEmpty()) {
                s.inReplyTo = ancestors.last();
                s.references = ancestors.size() <= 10 ? ancestors : QStringList{ancestors.first()} + ancestors.last(9);
            }
            ancestors.append(*s.messageId);
            list.append(s);
        }
    }
    std::stable_sort(list.begin(), list.end(), &domain::MailThread::isNewer);
    return list;
}

}  // namespace qm::bench
