#pragma once

#include "core/graph/graph.h"
#include "domain/conversation_ids.h"
#include "domain/models/mail_summary.h"

#include <QList>
#include <QString>

namespace qm::app {

// A conversation as the server is asked about it: its account and the ids it is known by.
struct ConversationQuery {
    QString accountEmail;
    domain::ConversationIds ids;

    friend bool operator==(const ConversationQuery &, const ConversationQuery &) = default;
};

// The user's own messages of a conversation, found in the account's Sent folder by the conversation's ids; empty
// when the account has no Sent folder. Lives only while watched.
extern const graph::AsyncCellFamily<ConversationQuery, QList<domain::MailSummary>> sentRepliesProvider;

}  // namespace qm::app
