#pragma once

#include "domain/models/mail_summary.h"
#include "domain/models/mail_thread.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace qm::domain {

// The ids a conversation is known by: its messages' Message-IDs and every id they answer or refer to. A message
// kept elsewhere (the user's own reply in Sent) belongs to the conversation when it carries one of them.
class ConversationIds {
public:
    explicit ConversationIds(const MailThread &thread);
    ConversationIds() = default;

    bool isEmpty() const { return m_ids.isEmpty(); }
    // At most `limit` ids, the newest messages' own ids first, for a server search of bounded length.
    QStringList forSearch(qsizetype limit) const;
    // Whether the message is one of the conversation, by its Message-ID, In-Reply-To or References.
    bool contains(const MailSummary &message) const;

    friend bool operator==(const ConversationIds &a, const ConversationIds &b) { return a.m_ordered == b.m_ordered; }

private:
    QStringList m_ordered;
    QSet<QString> m_ids;
};

}  // namespace qm::domain
