#pragma once

#include "domain/models/compose_draft.h"
#include "domain/models/mail_account.h"
#include "domain/models/mail_detail.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace qm::domain {

// The language-dependent pieces of reply and forward drafts; the caller picks them by UI language.
struct DraftLabels {
    QString replyPrefix;    // "Re:"
    QString forwardPrefix;  // "Fwd:"
    // Attribution line of a reply: (date text, sender name).
    std::function<QString(const QString &date, const QString &name)> wroteHeader;
    // Header block of a forward: (from, date, subject, to).
    std::function<QString(const QString &from, const QString &date, const QString &subject, const QString &to)>
        forwardHeader;
};

// Pre-filled reply and forward drafts: who gets the reply, subjects prefixed without piling prefixes up,
// the attribution line or forwarded-message header, and the quoted text of a message that may only have HTML.
class DraftFactory {
public:
    explicit DraftFactory(DraftLabels labels) : m_labels(std::move(labels)) {}

    // Kind reply; `from` is left for the caller. `all` adds the other To and Cc recipients as Cc.
    ComposeDraft reply(const MailDetail &detail, const MailAccount &account, const QString &dateText, bool all) const;
    // Kind forward with the given (already downloaded) attachments and no recipients.
    ComposeDraft forward(const MailDetail &detail, const QString &dateText, QList<DraftAttachment> attachments) const;

    // Non-empty addresses in order, each once, compared in lower case and skipping the excluded ones
    // (`excluded` holds lower-case addresses). A kept address keeps the spelling it came with.
    static QStringList unique(const QStringList &addresses, const QSet<QString> &excluded);
    // Drops every leading prefix of the pattern's family, then puts `prefix` and one space in front.
    static QString prefixed(const QString &subject, const QString &prefix, const QRegularExpression &pattern);
    // The plain text to quote: the plain part when it has any text, else text derived from the HTML.
    static QString plainText(const MailDetail &detail);

    // Re:, AW:, SV:, Antw: and the Arabic reply prefix, repeated, at the start of a subject.
    static const QRegularExpression &replyPrefixes();
    // Fwd:, Fw:, WG:, TR: and the Arabic forward prefix, repeated, at the start of a subject.
    static const QRegularExpression &forwardPrefixes();

private:
    DraftLabels m_labels;
};

}  // namespace qm::domain
