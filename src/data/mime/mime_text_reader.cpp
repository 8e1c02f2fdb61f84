#include "data/mime/mime_text_reader.h"

#include "core/errors/errors.h"
#include "data/mime/body_text.h"
#include "data/mime/charset.h"
#include "data/mime/lexical.h"

#include <QSet>

namespace qm::data::mime {

namespace {

// Bodies keep the line breaks they were sent with; readers get plain line feeds. One pass in place:
// QString::replace() moves the tail once per match, which is quadratic on a large CRLF body.
QString normaliseLineBreaks(QString text) {
    const qsizetype first = text.indexOf(u'\r');
    if (first < 0) {
        return text;
    }
    QChar *data = text.data();
    const qsizetype size = text.size();
    qsizetype out = first;
    for (qsizetype i = first; i < size; ++i) {
        if (data[i] == u'\r' && i + 1 < size && data[i + 1] == u'\n') {
            continue;
        }
        data[out++] = data[i];
    }
    text.truncate(out);
    return text;
}

std::optional<QByteArray> charsetName(const MimePart &part) {
    auto charset = part.contentType().parameter("charset");
    if (!charset) {
        return std::nullopt;
    }
    QByteArray name = charset->trimmed().toLatin1().toLower();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

// The charset step of the lenient path: bad bytes become U+FFFD, the rest keeps its meaning.
QString decodeCharsetLenient(const std::optional<QByteArray> &name, QByteArrayView bytes) {
    if (!name) {
        return decodeUtf8OrLatin1(bytes);
    }
    const std::optional<Charset> charset = Charset::lookup(*name);
    if (!charset) {
        return decodeUtf8Lenient(bytes);
    }
    if (charset->isUtf8Compatible()) {
        // "utf-8" or "us-ascii" on bytes that are not: UTF-8 text with a few broken bytes keeps its
        // characters; text with no UTF-8 in it at all is the usual mislabelled Windows text.
        bool malformed = false;
        QString text = decodeUtf8Lenient(bytes, &malformed);
        if (!malformed || hasUtf8Sequence(bytes)) {
            return text;
        }
        return Charset::windows1252().decodeLenient(bytes);
    }
    return charset->decodeLenient(bytes);
}

// Base64 never puts a blank between two characters of a line; written text does all the time.
bool hasWordsOnALine(QByteArrayView body) {
    for (qsizetype i = 1; i + 1 < body.size(); ++i) {
        if (isBlank(body[i]) && !isBlank(body[i - 1]) && body[i - 1] != '\n' && body[i + 1] != '\r' &&
            body[i + 1] != '\n' && !isBlank(body[i + 1])) {
            return true;
        }
    }
    return false;
}

// Whether the bytes are well-formed text in the charset (UTF-8 when none is declared or known).
bool isTextIn(const std::optional<QByteArray> &name, QByteArrayView bytes) {
    const std::optional<Charset> charset = name ? Charset::lookup(*name) : std::nullopt;
    try {
        charset.value_or(Charset::utf8()).decodeStrict(bytes);
        return true;
    } catch (const core::FormatError &) {
        return false;
    }
}

struct BodySearch {
    MimeTextReader::Bodies unnamed;
    MimeTextReader::Bodies named;
};

void findBodiesIn(const MimePart &part, BodySearch &search) {
    if (part.isAttachment()) {
        return;  // an attached part is a file, and so is whatever it holds
    }
    // A part without Content-Type is text/plain; the parser already gives it that default.
    if (part.contentType().type() == "text") {
        const QByteArray subtype = part.contentType().subtype();
        const bool named = !MimeTextReader::fileName(part).isEmpty();
        MimeTextReader::Bodies &bodies = named ? search.named : search.unnamed;
        if (subtype == "plain" && !bodies.plain) {
            bodies.plain = &part;
        } else if (subtype == "html" && !bodies.html) {
            bodies.html = &part;
        }
        return;
    }
    for (const auto &child : part.children()) {
        findBodiesIn(child, search);
    }
}

// The Content-IDs an HTML body refers to ("cid:" URLs), without angle brackets and in lower case.
QSet<QString> referencedContentIds(const QString &html) {
    QSet<QString> ids;
    // A colon is rare in text and fast to find; a case-blind search for the whole word is slow on a large body.
    for (qsizetype colon = html.indexOf(u':', 3); colon >= 0; colon = html.indexOf(u':', colon + 1)) {
        if (QStringView(html).sliced(colon - 3, 3).compare(u"cid", Qt::CaseInsensitive) != 0) {
            continue;
        }
        const qsizetype from = colon + 1;
        qsizetype end = from;
        while (end < html.size()) {
            const QChar c = html[end];
            if (c == u'"' || c == u'\'' || c == u')' || c == u'>' || c == u'<' || c.isSpace()) {
                break;
            }
            ++end;
        }
        const QString url = html.sliced(from, end - from);
        ids.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(url.toUtf8())).toLower());
        colon = end - 1;  // the next search starts after the address
    }
    return ids;
}

std::optional<QString> contentId(const MimePart &part) {
    const auto value = part.headers().value("Content-ID");
    if (!value) {
        return std::nullopt;
    }
    QByteArrayView id = QByteArrayView(*value).trimmed();
    if (id.startsWith('<')) {
        id = id.sliced(1);
    }
    if (id.endsWith('>')) {
        id.chop(1);
    }
    return QString::fromLatin1(id.trimmed()).toLower();
}

struct FileRule {
    const MimePart *plainBody = nullptr;
    const MimePart *htmlBody = nullptr;
    QSet<QString> shownIds;  // inline images the HTML body shows
};

// Media types that are files whether or not the sender named them.
bool isFileType(const QByteArray &type) {
    return type == "application" || type == "image" || type == "audio" || type == "video";
}

bool isFile(const MimePart &part, const QString &name, const FileRule &rule) {
    if (part.isAttachment()) {
        return true;
    }
    if (part.isMultipart() || &part == rule.plainBody || &part == rule.htmlBody) {
        return false;
    }
    const QByteArray type = part.contentType().type();
    if (name.isEmpty() && (!isFileType(type) || !part.children().empty())) {
        return false;
    }
    if (type == "image" && !rule.shownIds.isEmpty()) {
        const auto id = contentId(part);
        return !(id && rule.shownIds.contains(*id));
    }
    return true;
}

void collectAttachments(const MimePart &part, const FileRule &rule, QList<domain::MailAttachment> &found) {
    const QString name = MimeTextReader::fileName(part);
    if (isFile(part, name, rule)) {
        found.append(domain::MailAttachment{name, part.partNumber()});
    }
    for (const auto &child : part.children()) {
        collectAttachments(child, rule, found);
    }
}

// Below this a body's memory is not worth the extra pass that giving it back takes.
constexpr qsizetype kReleaseFrom = 1024 * 1024;

// Whether `target` lies under `part` inside multiparts only. A body inside an encapsulated message is part of
// that message's bytes, which may be read again as a file.
bool onlyMultipartsAbove(const MimePart &part, const MimePart *target) {
    for (const MimePart &child : part.children()) {
        if (&child == target) {
            return true;
        }
        if (child.isMultipart() && onlyMultipartsAbove(child, target)) {
            return true;
        }
    }
    return false;
}

// What may become of a body's bytes: given back only when large and read by nobody after its text.
MimeTextReader::BodyMemory memoryOf(const MimeMessage &message, const MimePart *body,
                                    MimeTextReader::BodyMemory wanted) {
    using BodyMemory = MimeTextReader::BodyMemory;
    if (wanted == BodyMemory::keep || !body || body->body().size() < kReleaseFrom || contentId(*body) ||
        (body != &message.root() && !onlyMultipartsAbove(message.root(), body))) {
        return BodyMemory::keep;
    }
    return BodyMemory::release;
}

std::optional<QString> decodedBody(const MimePart *part,
                                   MimeTextReader::BodyMemory memory = MimeTextReader::BodyMemory::keep) {
    return part ? std::optional<QString>(MimeTextReader::decodeText(*part, memory)) : std::nullopt;
}

}  // namespace

MimeTextReader::Reading MimeTextReader::read(const MimeMessage &message, BodyMemory memory) {
    const Bodies bodies = findBodies(message.root());
    FileRule rule;
    rule.plainBody = bodies.plain;
    rule.htmlBody = bodies.html;
    Reading reading;
    reading.plainText = decodedBody(rule.plainBody, memoryOf(message, rule.plainBody, memory));
    reading.html = decodedBody(rule.htmlBody, memoryOf(message, rule.htmlBody, memory));
    if (reading.html) {
        rule.shownIds = referencedContentIds(*reading.html);
    }
    collectAttachments(message.root(), rule, reading.attachments);
    return reading;
}

std::optional<QString> MimeTextReader::plainText(const MimeMessage &message) {
    return decodedBody(findBodies(message.root()).plain);
}

std::optional<QString> MimeTextReader::html(const MimeMessage &message) {
    return decodedBody(findBodies(message.root()).html);
}

MimeTextReader::Bodies MimeTextReader::findBodies(const MimePart &root) {
    BodySearch search;
    findBodiesIn(root, search);
    // A named text part is a file beside a real body, and the body itself only where there is none.
    const bool hasUnnamed = search.unnamed.plain || search.unnamed.html;
    return hasUnnamed ? search.unnamed : search.named;
}

QString MimeTextReader::decodeText(const MimePart &part, BodyMemory memory) {
    try {
        return decodeStandard(part, memory);
    } catch (const core::FormatError &) {
        return decodeLenient(part);
    }
}

QString MimeTextReader::decodeStandard(const MimePart &part, BodyMemory memory) {
    const TransferEncoding encoding = part.transferEncoding();
    const std::optional<QByteArray> name = charsetName(part);
    const QByteArrayView body = part.body();
    const auto toText = memory == BodyMemory::release ? decodeBodyTextReleasing : decodeBodyText;

    // An unknown transfer encoding leaves the bytes as received; they are still text in their charset.
    const bool identity = encoding == TransferEncoding::identity || encoding == TransferEncoding::unknown;
    const TransferEncoding transfer = identity ? TransferEncoding::identity : encoding;
    if (!name) {
        // No charset: UTF-8, or ISO-8859-1 when an unencoded body is not UTF-8.
        return toText(body, transfer, identity ? TextCharset::utf8OrLatin1 : TextCharset::utf8);
    }
    const std::optional<Charset> charset = Charset::lookup(*name);
    if (charset && charset->isUtf8()) {
        return toText(body, transfer, TextCharset::utf8);
    }
    if (charset && charset->isLatin1()) {
        return toText(body, transfer, TextCharset::latin1);
    }
    if (charset && charset->isAscii()) {
        return toText(body, transfer, TextCharset::ascii);
    }

    // Other charsets convert the decoded bytes as a whole.
    QByteArray decoded;
    if (encoding == TransferEncoding::base64) {
        decoded = decodeBase64Strict(body);
    } else if (encoding == TransferEncoding::quotedPrintable) {
        decoded = decodeQuotedPrintableStrict(body);
    }
    const QByteArrayView bytes = identity ? body : QByteArrayView(decoded);
    if (!charset) {
        // A charset nobody knows: UTF-8 is the likeliest, with its bad bytes replaced.
        return normaliseLineBreaks(decodeUtf8Lenient(bytes));
    }
    return normaliseLineBreaks(charset->decodeStrict(bytes));
}

QString MimeTextReader::decodeLenient(const MimePart &part) {
    const std::optional<QByteArray> name = charsetName(part);
    const TransferEncoding encoding = part.transferEncoding();
    const QByteArray bytes = decodeTransferLenient(encoding, part.body());
    if (encoding == TransferEncoding::base64 && hasWordsOnALine(part.body()) && !isTextIn(name, bytes)) {
        // Labelled base64 but written out as text: what "decodes" is noise, the body itself is the message.
        return normaliseLineBreaks(decodeCharsetLenient(name, part.body()));
    }
    return normaliseLineBreaks(decodeCharsetLenient(name, bytes));
}

QList<domain::MailAttachment> MimeTextReader::attachments(const MimeMessage &message) {
    return read(message).attachments;
}

QString MimeTextReader::fileName(const MimePart &part) {
    if (part.disposition()) {
        if (auto name = part.disposition()->parameter("filename")) {
            return *name;
        }
    }
    if (auto name = part.contentType().parameter("name")) {
        return *name;
    }
    return QString();
}

QByteArray MimeTextReader::contentBytes(const MimePart &part) {
    return decodeTransferLenient(part.transferEncoding(), part.body());
}

qsizetype MimeTextReader::contentSize(const MimePart &part) {
    return decodedTransferSize(part.transferEncoding(), part.body());
}

}  // namespace qm::data::mime
