/*
 * Parses a whole raw message once and fills a MailDetail with the To, Cc and Reply-To addresses,
 * the texts and attachment list from MimeTextReader, the decoded size of each attachment, and the
 * inline parts that carry a Content-ID. The deadline is read only once every
 * kPartsPerDeadlineCheck steps. Once it has passed, the sizing or the inline search stops where it
 * is and readPartly is set. attachmentsFromMessage parses the message again and copies out the
 * decoded bytes of the attachments asked for.
 */
#include "services/mailbox/detail_reader.h"

#include "data/mime/address_list.h"
#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"

namespace qm::services {

using namespace data::mime;

namespace {

// A missing header gives an empty list, not an error.
QList<domain::MailPerson> addresses(const MimeMessage &message, QByteArrayView header) {
    const auto value = message.headers().value(header);
    return value ? parseAddressList(QByteArrayView(*value)) : QList<domain::MailPerson>();
}

std::optional<QString> rawHeader(const MimeMessage &message, QByteArrayView header) {
    const auto value = message.headers().value(header);
    if (!value) {
        return std::nullopt;
    }
    return QString::fromUtf8(*value);
}

// Example: "<img1@host>" becomes "img1@host". The brackets are stripped only when both are there.
// A missing header gives an empty id, which collectInlineParts skips.
QString contentId(const MimePart &part) {
    const auto value = part.headers().value("Content-ID");
    if (!value) {
        return QString();
    }
    QString id = QString::fromUtf8(*value).trimmed();
    if (id.startsWith(u'<') && id.endsWith(u'>')) {
        id = id.mid(1, id.size() - 2).trimmed();
    }
    return id;
}

// How many parts are read between two looks at the clock.
constexpr int kPartsPerDeadlineCheck = 256;

// One instance is shared by the whole recursion. `expired` is sticky: after it is set, every
// remaining call returns at once.
struct InlineSearch {
    QList<domain::InlinePart> found;
    QDeadlineTimer deadline;
    int sinceCheck = 0;
    bool expired = false;
};

// The counter is raised before the modulo test, so the clock is first read at the 256th part
// visited, then the 512th, and so on. Only leaf parts are collected: a container's own Content-ID
// is ignored and only its children are searched.
void collectInlineParts(const MimePart &part, InlineSearch &search) {
    if (search.expired || (++search.sinceCheck % kPartsPerDeadlineCheck == 0 && search.deadline.hasExpired())) {
        search.expired = true;
        return;
    }
    if (!part.children().empty()) {
        for (const MimePart &child : part.children()) {
            collectInlineParts(child, search);
        }
        return;
    }
    const QString id = contentId(part);
    if (id.isEmpty()) {
        return;
    }
    search.found.append(domain::InlinePart{id, QString::fromLatin1(part.mediaType()),
                                           std::make_shared<const QByteArray>(MimeTextReader::contentBytes(part))});
}

}  // namespace

domain::MailDetail detailFromMessage(QByteArray raw, const domain::MailSummary &seenSummary, QDeadlineTimer deadline) {
    // Bytes that only this reading holds: after the texts, only files and inline parts are read from them.
    const auto memory = raw.isDetached() ? MimeTextReader::BodyMemory::release : MimeTextReader::BodyMemory::keep;
    // The detach check must come before this move, since `raw` is left empty by it.
    const MimeMessage message = MimeParser::parse(std::move(raw));
    domain::MailDetail detail;
    detail.summary = seenSummary;
    detail.folderPath = seenSummary.folderPath;
    detail.to = addresses(message, "To");
    detail.cc = addresses(message, "Cc");
    detail.replyTo = addresses(message, "Reply-To");
    MimeTextReader::Reading reading = MimeTextReader::read(message, memory);
    detail.html = std::move(reading.html);
    detail.plainText = std::move(reading.plainText);
    detail.attachments = std::move(reading.attachments);
    detail.messageIdHeader = rawHeader(message, "Message-ID");
    detail.referencesHeader = rawHeader(message, "References");
    detail.attachmentSizes.reserve(detail.attachments.size());
    for (qsizetype i = 0; i < detail.attachments.size(); ++i) {
        // Fires at i = 255, 511, and so on. Returning here also skips the inline search, so
        // inlineParts stays empty whenever the sizing ran out of time.
        if (i % kPartsPerDeadlineCheck == kPartsPerDeadlineCheck - 1 && deadline.hasExpired()) {
            detail.readPartly = true;  // the files keep their names; the rest go without a size
            return detail;
        }
        const QString &fetchId = detail.attachments[i].fetchId;
        // An attachment whose fetchId is not found in the parse gets no size entry.
        if (const MimePart *part = message.findPart(fetchId)) {
            detail.attachmentSizes.insert(fetchId, MimeTextReader::contentSize(*part));
        }
    }
    // The inline search keeps its own counter, starting from zero, independent of the loop above.
    InlineSearch search{{}, deadline};
    collectInlineParts(message.root(), search);
    detail.inlineParts = std::move(search.found);
    detail.readPartly = search.expired;
    return detail;
}

// The name comes from the wanted entry's fileName, not from the part. Output follows the order of
// `wanted`.
QList<domain::DraftAttachment> attachmentsFromMessage(const QByteArray &raw,
                                                      const QList<domain::MailAttachment> &wanted) {
    const MimeMessage message = MimeParser::parse(raw);
    QList<domain::DraftAttachment> result;
    for (const auto &attachment : wanted) {
        const MimePart *part = message.findPart(attachment.fetchId);
        if (!part || part->body().isEmpty()) {
            continue;
        }
        domain::DraftAttachment out;
        out.name = attachment.fileName;
        out.bytes = std::make_shared<const QByteArray>(MimeTextReader::contentBytes(*part));
        result.push_back(std::move(out));
    }
    return result;
}

}  // namespace qm::services
