#include "data/mime/mime_parser.h"

#include "data/mime/lexical.h"

#include <cstring>
#include <utility>
#include <vector>

namespace qm::data::mime {

MimeMessage MimeParser::parse(QByteArray raw) {
    MimeMessage message;
    MimePart &root = *message.m_root;
    root.m_source = std::move(raw);
    qsizetype begin = 0;
    // An mbox separator line ("From sender date") is not a header.
    const QByteArrayView source(root.m_source);
    if (source.startsWith("From ")) {
        const qsizetype lf = source.indexOf('\n');
        begin = lf < 0 ? source.size() : lf + 1;
    }
    parseEntity(root, begin, source.size(), 0, false);
    assignNumbers(root, true, QString());
    message.buildIndex(root);
    return message;
}

void MimeParser::parseEntity(MimePart &part, qsizetype begin, qsizetype end, int depth, bool inDigest) {
    const QByteArrayView entity = QByteArrayView(part.m_source).sliced(begin, end - begin);
    part.m_begin = begin;
    part.m_end = end;
    const HeaderBounds bounds = findHeaderBounds(entity);
    part.m_headers = parseHeaderBlock(entity.first(bounds.headerEnd));
    part.m_bodyBegin = begin + bounds.bodyStart;

    const QByteArray defaultType = inDigest ? "message/rfc822" : "text/plain";
    if (const auto contentType = part.m_headers.value("Content-Type")) {
        part.m_contentType = parseParameterizedValue(*contentType);
        part.m_hasContentType = true;
        const QByteArray &value = part.m_contentType.value;
        const qsizetype slash = value.indexOf('/');
        if (slash <= 0 || slash == value.size() - 1) {
            part.m_contentType.value = defaultType;  // unreadable type: the default, parameters kept
        }
    } else {
        part.m_contentType.value = defaultType;
    }
    if (const auto disposition = part.m_headers.value("Content-Disposition")) {
        part.m_disposition = parseParameterizedValue(*disposition);
    }

    if (depth >= kMaxDepth) {
        return;  // too deep: kept whole, shown flat
    }
    if (part.isMultipart()) {
        splitMultipart(part, depth);
        return;
    }
    const QByteArray media = part.m_contentType.value;
    if ((media == "message/rfc822" || media == "message/global") &&
        part.transferEncoding() == TransferEncoding::identity) {
        MimePart inner;
        inner.m_source = part.m_source;
        parseEntity(inner, part.m_bodyBegin, part.m_end, depth + 1, false);
        part.m_children.push_back(std::move(inner));
    }
}

void MimeParser::splitMultipart(MimePart &part, int depth) {
    const auto boundaryParameter = part.m_contentType.parameter("boundary");
    if (!boundaryParameter || boundaryParameter->isEmpty()) {
        return;
    }
    const QByteArray delimiter = "--" + boundaryParameter->toUtf8();
    const bool digest = part.m_contentType.subtype() == "digest";
    const QByteArrayView source(part.m_source);
    const qsizetype bodyBegin = part.m_bodyBegin;
    const qsizetype end = part.m_end;

    std::vector<std::pair<qsizetype, qsizetype>> ranges;  // where each child lies
    qsizetype childBegin = -1;  // start of the current child's content, -1 before the first delimiter
    qsizetype from = bodyBegin;
    while (from < end) {
        const qsizetype hit = source.sliced(from, end - from).indexOf(delimiter);
        if (hit < 0) {
            break;
        }
        const qsizetype at = from + hit;
        from = at + 1;
        // A delimiter starts a line.
        if (at > bodyBegin && source[at - 1] != '\n') {
            continue;
        }
        qsizetype after = at + delimiter.size();
        const bool closing = after + 2 <= end && source.sliced(after, 2) == "--";
        if (closing) {
            after += 2;
        } else if (after < end && !isBlank(source[after]) && source[after] != '\r' && source[after] != '\n') {
            continue;  // a longer boundary that merely starts with ours
        }
        // The line break before the delimiter belongs to it.
        qsizetype contentEnd = at;
        if (contentEnd > bodyBegin && source[contentEnd - 1] == '\n') {
            --contentEnd;
            if (contentEnd > bodyBegin && source[contentEnd - 1] == '\r') {
                --contentEnd;
            }
        }
        if (childBegin >= 0) {
            ranges.emplace_back(childBegin, std::max(childBegin, contentEnd));
        }
        if (closing) {
            childBegin = -1;
            break;  // the rest is epilogue
        }
        // The child starts after the rest of the delimiter line.
        const void *lf = std::memchr(source.data() + after, '\n', size_t(end - after));
        childBegin = lf ? static_cast<const char *>(lf) - source.data() + 1 : end;
        from = childBegin;
    }
    if (childBegin >= 0) {
        // No closing delimiter: the last part runs to the end.
        ranges.emplace_back(childBegin, end);
    }
    // Every child parsed where it stays: a message of many parts never moves them as the list grows.
    part.m_children.resize(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        MimePart &child = part.m_children[i];
        child.m_source = part.m_source;
        parseEntity(child, ranges[i].first, ranges[i].second, depth + 1, digest);
    }
}

void MimeParser::assignNumbers(MimePart &part, bool isMessageRoot, const QString &prefix) {
    // For a message's top entity `prefix` is the number of the part holding the message ("" at the top);
    // otherwise the parent has set this part's own number already.
    QString childPrefix = part.m_partNumber;
    if (isMessageRoot) {
        if (part.isMultipart()) {
            part.m_partNumber = prefix.isEmpty() ? QStringLiteral("TEXT") : prefix + QStringLiteral(".TEXT");
            childPrefix = prefix;
        } else {
            part.m_partNumber = prefix.isEmpty() ? QStringLiteral("1") : prefix + QStringLiteral(".1");
        }
    }
    if (part.isMultipart()) {
        int index = 1;
        for (auto &child : part.m_children) {
            child.m_partNumber =
                childPrefix.isEmpty() ? QString::number(index) : childPrefix + u'.' + QString::number(index);
            ++index;
            assignNumbers(child, false, QString());
        }
    } else {
        for (auto &child : part.m_children) {
            // The message inside a message/rfc822 part: numbered under that part.
            assignNumbers(child, true, part.m_partNumber);
        }
    }
}

}  // namespace qm::data::mime
