/*
 * Turns one FETCH answer into the summary a message list shows. The fetched header fields are
 * parsed once and preferred, and the envelope fills in the subject and date where they are missing
 * or unreadable. Flags and the body structure give the seen, flagged and attachment state. The
 * same header lookup feeds the message ids and the classifier.
 */
#include "services/mailbox/summary_reader.h"

#include "data/mime/encoded_words.h"
#include "data/mime/header_list.h"
#include "data/mime/mail_date.h"
#include "domain/mail_classifier.h"
#include "domain/message_ids.h"

#include <QTimeZone>

namespace qm::services {

using namespace data;

// Only these fields reach fetchedHeaders, so a header asked of the lookup that is not listed here
// always comes back empty.
const QByteArray kSummaryFetchItems = QByteArrayLiteral(
    "(UID FLAGS ENVELOPE BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (Subject Date List-Unsubscribe "
    "List-Id Precedence Auto-Submitted Message-ID In-Reply-To References)])");

namespace {

// The header-fields section, whatever case or spacing the server echoes its name with.
mime::HeaderList fetchedHeaders(const imap::MsgAtt &items) {
    for (const auto &section : items.sections) {
        // Thirteen is the length of "HEADER.FIELDS": an echo such as "header.fields (SUBJECT
        // DATE)" matches on its first thirteen characters.
        if (section.section.left(13).compare("HEADER.FIELDS", Qt::CaseInsensitive) == 0) {
            if (section.data) {
                return mime::parseHeaderBlock(*section.data);
            }
        }
    }
    // With no such section, or one without data, every lookup yields nothing and the envelope is
    // used instead.
    return {};
}

domain::MailPerson firstSender(const imap::Envelope &envelope) {
    // Only the first real address counts; group markers are skipped, and a From without any
    // address gives an empty person.
    for (const auto &address : envelope.from) {
        if (address.isGroupStart() || address.isGroupEnd()) {
            continue;
        }
        domain::MailPerson person;
        const QString mailbox = QString::fromUtf8(address.mailbox.value_or(QByteArray()));
        const QString host = QString::fromUtf8(address.host.value_or(QByteArray()));
        person.email = host.isEmpty() ? mailbox : mailbox + QLatin1Char('@') + host;
        if (address.name) {
            person.name = mime::decodeEncodedWords(QByteArrayView(*address.name));
        }
        return person;
    }
    return {};
}

}  // namespace

bool hasFlag(const imap::MsgAtt &items, QByteArrayView flag) {
    if (!items.flags) {
        return false;
    }
    for (const auto &f : *items.flags) {
        // A server's "\SEEN" counts as "\Seen".
        if (QByteArrayView(f).compare(flag, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool hasAttachmentPart(const imap::BodyStructure &body) {
    // Each part is checked before its children, and the search stops at the first hit.
    if (body.disposition && body.disposition->type.compare("attachment", Qt::CaseInsensitive) == 0) {
        return true;
    }
    for (const auto &part : body.parts) {
        if (hasAttachmentPart(part)) {
            return true;
        }
    }
    return false;
}

domain::MailSummary summaryFromFetch(const imap::FetchData &fetch, const QString &accountEmail,
                                     const QString &folderPath) {
    const auto &items = fetch.items;
    const auto headers = fetchedHeaders(items);
    const domain::HeaderLookup lookup = [&headers](QStringView name) -> std::optional<QString> {
        const auto value = headers.value(name.toLatin1());
        if (!value) {
            return std::nullopt;
        }
        return QString::fromUtf8(*value);
    };

    domain::MailSummary summary;
    // A missing UID becomes 0; summariesOf skips such fetches before they get here.
    summary.uid = items.uid.value_or(0);
    summary.sequenceId = fetch.sequence;
    summary.accountEmail = accountEmail;
    summary.folderPath = folderPath;
    if (items.envelope) {
        summary.from = firstSender(*items.envelope);
    }

    if (const auto subject = headers.text("Subject")) {
        summary.subject = *subject;
    } else if (items.envelope && items.envelope->subject) {
        summary.subject = mime::decodeEncodedWords(QByteArrayView(*items.envelope->subject));
    }

    std::optional<QDateTime> date;
    if (const auto header = headers.value("Date")) {
        date = mime::parseMailDate(*header);
    }
    // An unparsable Date header also falls back to the envelope's date.
    if (!date && items.envelope && items.envelope->date) {
        date = mime::parseMailDate(*items.envelope->date);
    }
    if (date) {
        // In UTC: such a date needs no memory of its own and turns into an instant without consulting any time
        // zone, which ordering and grouping large lists do for every summary. Screens show it in local time.
        summary.date = date->toUTC();
    }

    summary.isSeen = hasFlag(items, "\\Seen");
    summary.isFlagged = hasFlag(items, "\\Flagged");
    // Without a BODYSTRUCTURE, the message counts as having no attachments.
    summary.hasAttachments = items.body && hasAttachmentPart(*items.body);

    // The lookup refers to `headers` and is used only within this call.
    const auto ids = domain::MessageIds::fromHeaders(lookup);
    summary.messageId = ids.messageId;
    summary.inReplyTo = ids.inReplyTo;
    summary.references = ids.references;
    summary.category = domain::MailClassifier::classify(summary.from.email, lookup);
    return summary;
}

}  // namespace qm::services
