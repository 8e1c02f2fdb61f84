/*
 * Builds reply and forward drafts from a message's detail. Static helpers pick and deduplicate
 * recipients, strip any run of existing prefixes before adding the label's own, and derive
 * quotable plain text. That text falls back to a pass that strips tags from the HTML when the
 * plain part is missing or blank. The caller's DraftLabels supply the prefix words and the
 * attribution or forward header, so only their wording varies.
 */
#include "domain/draft_factory.h"

namespace qm::domain {

namespace {

constexpr auto kPatternOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

QStringList emailsOf(const QList<MailPerson> &persons) {
    QStringList out;
    out.reserve(persons.size());
    for (const auto &person : persons) {
        out.append(person.email);
    }
    return out;
}

QSet<QString> lowerCased(const QStringList &addresses) {
    QSet<QString> out;
    for (const auto &address : addresses) {
        out.insert(address.toLower());
    }
    return out;
}

bool isBlank(const QString &text) {
    return text.trimmed().isEmpty();
}

// Line breaks are replaced before the tags are removed, so closing tags still end lines.
// <p>Hi</p><p>there</p> becomes Hi, a newline, then there. Style blocks go before the generic tag
// pass so their CSS text does not remain. Runs of three or more newlines shrink to one blank line.
QString textFromHtml(QString text) {
    static const QRegularExpression lineBreaks(QStringLiteral("<(br|/p|/div|/tr)[^>]*>"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression styles(
        QStringLiteral("<style[^>]*>.*?</style>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    static const QRegularExpression blankRuns(QStringLiteral("\n{3,}"));
    text.replace(lineBreaks, QStringLiteral("\n"));
    text.remove(styles);
    text.remove(tags);
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(blankRuns, QStringLiteral("\n\n"));
    return text.trimmed();
}

}  // namespace

const QRegularExpression &DraftFactory::replyPrefixes() {
    // The trailing + eats a whole run such as "RE: aw: " in one match.
    static const QRegularExpression pattern(QStringLiteral(u"^\\s*((re|aw|sv|antw|رد)\\s*:\\s*)+"), kPatternOptions);
    return pattern;
}

const QRegularExpression &DraftFactory::forwardPrefixes() {
    static const QRegularExpression pattern(QStringLiteral(u"^\\s*((fwd?|wg|tr|إعادة توجيه)\\s*:\\s*)+"),
                                            kPatternOptions);
    return pattern;
}

QStringList DraftFactory::unique(const QStringList &addresses, const QSet<QString> &excluded) {
    QStringList kept;
    QSet<QString> seen;
    for (const auto &address : addresses) {
        if (address.isEmpty()) {
            continue;
        }
        const QString key = address.toLower();
        if (excluded.contains(key) || seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        kept.append(address);
    }
    return kept;
}

QString DraftFactory::prefixed(const QString &subject, const QString &prefix, const QRegularExpression &pattern) {
    QString rest = subject;
    const QRegularExpressionMatch match = pattern.match(rest);
    if (match.hasMatch()) {
        // Only a leading run is removed. "Fwd: Re: x" does not match the reply pattern and becomes
        // "Re: Fwd: Re: x".
        rest.remove(match.capturedStart(), match.capturedLength());
    }
    // The outer trim keeps an empty subject to just the prefix, e.g. "Re:".
    return (prefix + u' ' + rest.trimmed()).trimmed();
}

QString DraftFactory::plainText(const MailDetail &detail) {
    if (detail.plainText && !isBlank(*detail.plainText)) {
        return detail.plainText->trimmed();
    }
    // A message with neither part quotes an empty text.
    return textFromHtml(detail.html.value_or(QString()));
}

ComposeDraft DraftFactory::reply(const MailDetail &detail, const MailAccount &account, const QString &dateText,
                                 bool all) const {
    const QSet<QString> own{account.email.toLower()};
    // Reply-To, when present, replaces the sender as the target.
    const QList<MailPerson> targets =
        detail.replyTo.isEmpty() ? QList<MailPerson>{detail.summary.from} : detail.replyTo;
    QStringList to = unique(emailsOf(targets), own);
    if (to.isEmpty()) {
        // Typically a reply to a message the user sent: it goes to that message's recipients.
        to = unique(emailsOf(detail.to), own);
    }
    QStringList cc;
    if (all) {
        // Recipients already in To are excluded by their lower-case form. From a@x with To [me, b]
        // and Cc [A@x], the Cc is just [b].
        cc = unique(emailsOf(detail.to) + emailsOf(detail.cc), own + lowerCased(to));
    }

    ComposeDraft draft;
    draft.kind = DraftKind::reply;
    draft.to = to;
    draft.cc = cc;
    draft.subject = prefixed(detail.summary.subject, m_labels.replyPrefix, replyPrefixes());
    draft.quoted =
        QuotedMessage{m_labels.wroteHeader(dateText, detail.summary.from.label()), plainText(detail), detail.html};
    // Reply headers are copied so the reply threads under the original.
    draft.inReplyTo = detail.messageIdHeader;
    draft.references = detail.referencesHeader;
    return draft;
}

ComposeDraft DraftFactory::forward(const MailDetail &detail, const QString &dateText,
                                   QList<DraftAttachment> attachments) const {
    const MailPerson &from = detail.summary.from;
    // The sender appears as "label <email>" in the forward header.
    const QString fromText = from.label() + QStringLiteral(" <") + from.email + u'>';
    // Only the To recipients go into the header; Cc is left out.
    const QString toText = emailsOf(detail.to).join(QStringLiteral(", "));

    ComposeDraft draft;
    // A forward gets no recipients and no In-Reply-To or References.
    draft.kind = DraftKind::forward;
    draft.subject = prefixed(detail.summary.subject, m_labels.forwardPrefix, forwardPrefixes());
    draft.attachments = std::move(attachments);
    draft.quoted = QuotedMessage{m_labels.forwardHeader(fromText, dateText, detail.summary.subject, toText),
                                 plainText(detail), detail.html};
    return draft;
}

}  // namespace qm::domain
