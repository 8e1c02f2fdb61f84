#include "domain/mailto_link.h"

#include "domain/email_address.h"

#include <QByteArray>

#include <algorithm>

namespace qm::domain::mailto {

namespace {

const QString kScheme = QStringLiteral("mailto:");

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// "%XX" becomes its byte, everything else its own UTF-8; the bytes are then read as UTF-8 with every invalid
// sequence replaced. A "%" without two hex digits stays as it is; "+" is a plus sign, not a space.
QString percentDecoded(QStringView raw) {
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'%' && i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 && hexValue(raw[i + 2]) >= 0) {
            bytes += char(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
            i += 2;
            continue;
        }
        // A lone surrogate cannot be UTF-8: let the decoder replace it.
        const QChar c = raw[i];
        if (c.isSurrogate()) {
            if (c.isHighSurrogate() && i + 1 < raw.size() && raw[i + 1].isLowSurrogate()) {
                bytes += raw.mid(i, 2).toUtf8();
                ++i;
            } else {
                bytes += "\xEF\xBF\xBD";
            }
            continue;
        }
        bytes += QString(c).toUtf8();
    }
    return QString::fromUtf8(bytes);
}

bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

// A header keeps no line break: controls become blanks.
QString headerText(QString text, qsizetype limit) {
    for (QChar &c : text) {
        if (isControl(c))
            c = u' ';
    }
    return text.left(limit);
}

// Lines end with a single line feed; other controls but the tab go.
QString bodyText(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n' || c == u'\t' || !isControl(c)) {
            out += c;
        }
    }
    // Cut between two halves of a character would leave a lone surrogate.
    qsizetype length = std::min(out.size(), maxBodyLength);
    if (length > 0 && length < out.size() && out[length - 1].isHighSurrogate())
        --length;
    return out.left(length);
}

// One address of a to, cc or bcc list, or none when it cannot be a plain address: an address carrying a field
// ("a@b.org?attach=...", "a@b.org&from=..."), a line break or any other control, white space, a comment or
// a quoted part is dropped. "Name <a@b.org>" gives the address.
std::optional<QString> plainAddress(QString piece) {
    piece = piece.trimmed();
    const qsizetype open = piece.lastIndexOf(u'<');
    if (piece.endsWith(u'>') && open >= 0)
        piece = piece.mid(open + 1, piece.size() - open - 2).trimmed();
    if (piece.isEmpty())
        return std::nullopt;
    for (const QChar c : piece) {
        if (isControl(c) || c.isSpace() || c == u'?' || c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'(' ||
            c == u')' || c == u'\\' || c == u';' || c == u':')
            return std::nullopt;
    }
    if (!EmailAddress::isValid(piece))
        return std::nullopt;
    return piece;
}

// A Message-ID of the form <left@right>, nothing else.
std::optional<QString> messageId(const QString &text) {
    const QString id = text.trimmed();
    if (id.size() < 5 || id.size() > maxMessageIdLength || !id.startsWith(u'<') || !id.endsWith(u'>'))
        return std::nullopt;
    const QStringView inner = QStringView(id).mid(1, id.size() - 2);
    if (inner.count(u'@') != 1 || inner.startsWith(u'@') || inner.endsWith(u'@'))
        return std::nullopt;
    for (const QChar c : inner) {
        if (isControl(c) || c.isSpace() || c == u'<' || c == u'>' || c == u'"' || c == u'\\' || c == u',')
            return std::nullopt;
    }
    return id;
}

struct Reading {
    ComposeDraft draft;
    qsizetype recipients = 0;
    bool subjectSeen = false;
    bool bodySeen = false;
    bool inReplyToSeen = false;

    void addAddresses(QStringList &list, QStringView rawValue) {
        // Separators are read after decoding: RFC 6068 lets a comma be written as "%2C".
        for (const QString &piece : percentDecoded(rawValue).split(u',', Qt::SkipEmptyParts)) {
            if (recipients >= maxRecipients)
                return;
            if (const auto address = plainAddress(piece)) {
                list.append(*address);
                ++recipients;
            }
        }
    }

    void addField(QStringView rawField) {
        const qsizetype equals = rawField.indexOf(u'=');
        if (equals <= 0)
            return;
        const QString name = percentDecoded(rawField.left(equals)).toLower();
        const QStringView rawValue = rawField.mid(equals + 1);
        if (name == u"to") {
            addAddresses(draft.to, rawValue);
        } else if (name == u"cc") {
            addAddresses(draft.cc, rawValue);
        } else if (name == u"bcc") {
            addAddresses(draft.bcc, rawValue);
        } else if (name == u"subject" && !subjectSeen) {
            subjectSeen = true;
            draft.subject = headerText(percentDecoded(rawValue), maxSubjectLength);
        } else if (name == u"body" && !bodySeen) {
            bodySeen = true;
            draft.body = bodyText(percentDecoded(rawValue));
        } else if (name == u"in-reply-to" && !inReplyToSeen) {
            inReplyToSeen = true;
            draft.inReplyTo = messageId(percentDecoded(rawValue));
        }
        // Anything else (attach, attachment, from, sender, reply-to, headers of any name) is dropped.
    }
};

}  // namespace

bool isMailtoLink(QStringView text) {
    return text.trimmed().startsWith(kScheme, Qt::CaseInsensitive);
}

std::optional<ComposeDraft> readDraft(QStringView link) {
    link = link.trimmed();
    if (link.size() > maxLinkLength || !link.startsWith(kScheme, Qt::CaseInsensitive))
        return std::nullopt;
    QStringView rest = link.mid(kScheme.size());
    // A fragment is no part of the message.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest = rest.left(hash);

    Reading reading;
    const qsizetype question = rest.indexOf(u'?');
    reading.addAddresses(reading.draft.to, question < 0 ? rest : rest.left(question));
    if (question >= 0) {
        for (const QStringView field : rest.mid(question + 1).split(u'&', Qt::SkipEmptyParts))
            reading.addField(field);
    }
    return reading.draft;
}

}  // namespace qm::domain::mailto
