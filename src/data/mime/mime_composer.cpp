/*
 * Builds the outgoing MIME tree for a draft. compose writes the top-level headers, then a
 * multipart/mixed message. That message holds one multipart/alternative part, with plain text and
 * HTML renderings of the same draft, followed by one base64 part per attachment. Each text part is
 * sent as 7bit when possible and as quoted-printable otherwise. Boundaries and the Message-Id come
 * from randomIdentifier, driven by the random source the context may supply; boundaries are
 * redrawn until no text body contains them. The helpers keep header values on one line or fold
 * them near column 78 with CR LF and a blank.
 */
#include "data/mime/mime_composer.h"

#include "core/theme/send_tokens.h"
#include "data/mime/encoded_words.h"
#include "data/mime/header_parameters.h"
#include "data/mime/lexical.h"
#include "data/mime/mail_date.h"
#include "data/mime/transfer_encoding.h"

#include <QRandomGenerator>

#include <algorithm>
#include <optional>

namespace qm::data::mime {

namespace {

using domain::ComposeDraft;
using domain::DraftKind;

// Holds 64 characters, so each 6 bits of a random number pick one.
constexpr char kIdentifierAlphabet[] = "0123456789_abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Body lines are kept to 76 characters, and header items are folded before they would pass column
// 78.
constexpr int kMaxTextLine = 76;
constexpr int kFoldAt = 78;

// Drops trailing whitespace only; leading blanks and inner line breaks stay.
QString trimEnd(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) {
        --end;
    }
    return text.first(end);
}

// An address goes into a header as one line: control characters (CR, LF above all) are dropped.
QByteArray headerSafeAddress(const QString &address) {
    QByteArray out;
    const QByteArray utf8 = address.trimmed().toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b != 127) {
            out.append(c);
        }
    }
    return out;
}

// A structured value taken from elsewhere (In-Reply-To, References): line breaks become spaces.
QByteArray headerSafeText(const QString &text) {
    // Unlike headerSafeAddress, control bytes turn into spaces instead of vanishing, so ids on
    // separate lines stay apart: "<a>\n<b>" becomes "<a> <b>".
    QByteArray out = text.toUtf8();
    for (char &c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) {
            c = ' ';
        }
    }
    return out.trimmed();
}

// Joins items with `separator`, starting a continuation line before an item that would pass column 78.
QByteArray foldList(const QList<QByteArray> &items, QByteArrayView separator, int nameLength) {
    QByteArray out;
    // The column counts the header name and ": ", so "To" starts at 4.
    qsizetype column = nameLength + 2;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QByteArray &item = items[i];
        if (i > 0) {
            const QByteArrayView sep = separator.trimmed();  // "," or ";" or ""
            out.append(sep.data(), sep.size());
            column += sep.size();
            // Folding happens only between items: at column 70 the comma makes 71, and 71 + 1 + 12
            // = 84 > 78 for a 12-byte item, so CR LF and one blank go in and the column restarts
            // at 1; an item longer than a line is never split.
            if (column + 1 + item.size() > kFoldAt) {
                out.append("\r\n ");
                column = 1;
            } else {
                out.append(' ');
                column += 1;
            }
        }
        out.append(item);
        column += item.size();
    }
    return out;
}

QByteArray addressListHeader(const QStringList &addresses, int nameLength) {
    QList<QByteArray> items;
    for (const auto &address : addresses) {
        QByteArray safe = headerSafeAddress(address);
        // Addresses that end up empty are left out, so no empty item or doubled comma appears.
        if (!safe.isEmpty()) {
            items.append(std::move(safe));
        }
    }
    return foldList(items, ",", nameLength);
}

QByteArray spaceSeparatedHeader(const QByteArray &value, int nameLength) {
    // Runs of whitespace collapse, so each id is one item.
    return foldList(value.simplified().split(' '), "", nameLength);
}

// LF without a CR before it becomes CR LF.
QByteArray toCrlf(const QByteArray &bytes) {
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 32 + 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // An existing CR LF and a lone CR are both kept, so "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
            out.append('\r');
        }
        out.append(bytes[i]);
    }
    return out;
}

// 7bit body with every line of more than 76 characters broken after the last blank among its first 76.
// None when the text is not plain printable ASCII lines, or a long line has no blank to break at:
// quoted-printable keeps such text exact.
std::optional<QByteArray> sevenBitBody(const QByteArray &crlf) {
    QByteArray out;
    out.reserve(crlf.size() + crlf.size() / 64 + 2);
    qsizetype lineStart = 0;
    const qsizetype size = crlf.size();
    // The <= lets the text after the last CR LF, even when empty, be handled as the last line.
    while (lineStart <= size) {
        qsizetype lineEnd = crlf.indexOf("\r\n", lineStart);
        const bool last = lineEnd < 0;
        if (last) {
            lineEnd = size;
        }
        for (qsizetype i = lineStart; i < lineEnd; ++i) {
            const auto b = static_cast<unsigned char>(crlf[i]);
            // Any byte above 126, or any control byte other than tab (a lone CR included), sends
            // the whole text to quoted-printable.
            if (b > 126 || (b < 32 && b != '\t')) {
                return std::nullopt;
            }
        }
        QByteArrayView line = QByteArrayView(crlf).sliced(lineStart, lineEnd - lineStart);
        while (line.size() > kMaxTextLine) {
            qsizetype cut = -1;
            // Finds the last blank at index 75 or below and keeps it at the end of the first line:
            // an 80-character line whose last such blank is at index 70 becomes 71 characters, CR
            // LF, then 9.
            for (qsizetype i = kMaxTextLine - 1; i >= 0; --i) {
                if (isBlank(line[i])) {
                    cut = i;
                    break;
                }
            }
            if (cut < 0) {
                return std::nullopt;
            }
            out.append(line.first(cut + 1));
            out.append("\r\n");
            line = line.sliced(cut + 1);
        }
        out.append(line);
        if (last) {
            break;
        }
        out.append("\r\n");
        lineStart = lineEnd + 2;
    }
    return out;
}

// "Name <address>" for the From header. A plain ASCII name is an atom run, or a quoted string when it holds a
// special; any other name becomes RFC 2047 words (letters, digits and !*+-/ only, as a phrase allows).
QByteArray mailboxHeader(const QString &name, const QString &address, int nameLength) {
    const QByteArray addr = headerSafeAddress(address);
    QString phrase;
    // Control characters in the name become spaces and runs collapse, so the name cannot break the
    // header line.
    for (const QChar c : name) {
        phrase.append(c.unicode() < 32 || c.unicode() == 127 ? u' ' : c);
    }
    phrase = phrase.simplified();
    // Without a name, or without a usable address, only the bare address is written.
    if (phrase.isEmpty() || addr.isEmpty()) {
        return addr;
    }
    // A name holding "=?" or any character above 126 goes through encoded words; an ASCII name is
    // quoted only when it holds a special.
    bool ascii = !phrase.contains(u"=?");
    bool special = false;
    for (const QChar c : phrase) {
        if (c.unicode() > 126) {
            ascii = false;
        }
        if (QStringView(u"()<>[]:;@\\,.\"").contains(c)) {
            special = true;
        }
    }
    QByteArray out;
    if (ascii) {
        out = phrase.toLatin1();
        // Backslashes and quotes are escaped before quoting: Doe, "J" becomes "Doe, \"J\"".
        if (special) {
            out.replace('\\', "\\\\").replace('"', "\\\"");
            out = '"' + out + '"';
        }
    } else {
        out = encodeUnstructuredHeader(phrase, nameLength);
    }
    // The address goes on a line of its own when the name's last line leaves no room for it.
    const qsizetype lastBreak = out.lastIndexOf("\r\n");
    // The column is where the name ends: header name, ": " and name when unfolded, else the bytes
    // after the last break. With From and a 60-byte name it is 66, and a 15-byte address needs 66
    // + 3 + 15 = 84 > 78, so it moves to a folded line.
    const qsizetype column = lastBreak < 0 ? nameLength + 2 + out.size() : out.size() - lastBreak - 2;
    out.append(column + 3 + addr.size() > kFoldAt ? "\r\n <" : " <");
    out.append(addr);
    out.append('>');
    return out;
}

QByteArray messageIdDomain(const QString &fromAddress) {
    // Takes the part after the last '@', cleaned of control bytes, angle brackets and spaces; with
    // no '@' or nothing left it is "localhost".
    const qsizetype at = fromAddress.lastIndexOf(u'@');
    QByteArray domain = at >= 0 ? headerSafeAddress(fromAddress.sliced(at + 1)) : QByteArray();
    domain.replace('>', "").replace('<', "").replace(' ', "");
    return domain.isEmpty() ? QByteArray("localhost") : domain;
}

// A random identifier that no delimiter line of `contents` could be confused with.
QByteArray uniqueIdentifier(const std::function<quint64()> &random, const QList<QByteArrayView> &contents,
                            QByteArrayView other) {
    // Draws until the id differs from `other` and "--id" occurs in none of `contents`.
    for (;;) {
        QByteArray id = MimeComposer::randomIdentifier(random);
        const QByteArray delimiter = "--" + id;
        const bool clash = id == other || std::any_of(contents.begin(), contents.end(),
                                                      [&](QByteArrayView c) { return c.contains(delimiter); });
        if (!clash) {
            return id;
        }
    }
}

// Example: "attachment" with filename="a.txt" and size=3 gives attachment;CRLF
// filename="a.txt";CRLF size=3, each continuation starting with one blank.
QByteArray parameterList(const QByteArray &value, const QList<QByteArray> &parameters) {
    // Each parameter on its own continuation line keeps long names within the line limits.
    QByteArray out = value;
    for (const auto &parameter : parameters) {
        out.append(";\r\n ");
        out.append(parameter);
    }
    return out;
}

}  // namespace

OutgoingPart MimeComposer::compose(const ComposeDraft &draft, const QString &fromAddress,
                                   const QString &signature) const {
    // Uses a default context, so the system generator and the current time are used.
    return compose(draft, fromAddress, signature, ComposeContext{});
}

OutgoingPart MimeComposer::compose(const ComposeDraft &draft, const QString &fromAddress, const QString &signature,
                                   const ComposeContext &context) const {
    // An empty random function or an invalid time in the context falls back to the system
    // generator and the clock.
    const std::function<quint64()> random =
        context.random ? context.random : [] { return QRandomGenerator::system()->generate64(); };
    const QDateTime now = context.now.isValid() ? context.now : QDateTime::currentDateTime();

    OutgoingPart message;
    // Both headers are written only for replies; References is the draft's references with the
    // replied-to id appended, or that id alone. 11 and 10 are the lengths of the header names.
    if (draft.inReplyTo) {
        const QByteArray inReplyTo = headerSafeText(*draft.inReplyTo);
        message.setHeader("In-Reply-To", spaceSeparatedHeader(inReplyTo, 11));
        QByteArray references;
        if (draft.references) {
            references = headerSafeText(*draft.references);
        }
        references = (references + ' ' + inReplyTo).trimmed();
        message.setHeader("References", spaceSeparatedHeader(references, 10));
    }
    // Each numeric argument is the header name's length, from which the helpers count the starting
    // column.
    message.setHeader("From", mailboxHeader(draft.senderName.value_or(QString()), fromAddress, 4));
    if (!draft.to.isEmpty()) {
        message.setHeader("To", addressListHeader(draft.to, 2));
    }
    if (!draft.cc.isEmpty()) {
        message.setHeader("Cc", addressListHeader(draft.cc, 2));
    }
    if (!draft.bcc.isEmpty()) {
        message.setHeader("Bcc", addressListHeader(draft.bcc, 3));
    }
    message.setHeader("Date", formatMailDate(now));
    // 18 random characters, '@' and the sender's domain, in angle brackets.
    message.setHeader("Message-Id", '<' + randomIdentifier(random) + '@' + messageIdDomain(fromAddress) + '>');
    message.setHeader("Subject", encodeUnstructuredHeader(draft.subject, 7));
    message.setHeader("MIME-Version", "1.0");
    OutgoingPart plain = textPart("plain", plainBody(draft, signature));
    OutgoingPart html = textPart("html", htmlBody(draft, signature));
    // Base64 has no "-", so only the text parts could hold a delimiter line; a boundary never seen in them
    // is safe for both multiparts.
    const QList<QByteArrayView> texts = {plain.body(), html.body()};
    const QByteArray mixedBoundary = uniqueIdentifier(random, texts, {});
    message.setHeader("Content-Type", "multipart/mixed; boundary=\"" + mixedBoundary + '"');
    message.setBoundary(mixedBoundary);

    OutgoingPart alternative;
    // Checked against the same bodies, and it must also differ from the mixed boundary.
    const QByteArray alternativeBoundary = uniqueIdentifier(random, texts, mixedBoundary);
    alternative.setHeader("Content-Type", "multipart/alternative; boundary=\"" + alternativeBoundary + '"');
    alternative.setBoundary(alternativeBoundary);
    // Plain text goes before HTML because in multipart/alternative the last part is the richest.
    alternative.addChild(std::move(plain));
    alternative.addChild(std::move(html));
    message.addChild(std::move(alternative));

    for (const auto &attachment : draft.attachments) {
        OutgoingPart part;
        const QByteArray mediaType = mediaTypeFor(attachment.name);
        QList<QByteArray> typeParameters;
        // Only text/ attachments declare a charset, fixed to utf-8.
        if (mediaType.startsWith("text/")) {
            typeParameters.append("charset=\"utf-8\"");
        }
        // The file name goes into both Content-Type name and Content-Disposition filename, in
        // whichever form encodeParameter picks.
        typeParameters += encodeParameter("name", attachment.name);
        part.setHeader("Content-Type", parameterList(mediaType, typeParameters));
        QList<QByteArray> dispositionParameters = encodeParameter("filename", attachment.name);
        dispositionParameters.append("size=" + QByteArray::number(attachment.size()));
        part.setHeader("Content-Disposition", parameterList("attachment", dispositionParameters));
        part.setHeader("Content-Transfer-Encoding", "base64");
        // An attachment without bytes still gets its headers and an empty body.
        part.setBody(attachment.bytes ? encodeBase64Lines(*attachment.bytes) : QByteArray());
        message.addChild(std::move(part));
    }
    return message;
}

QString MimeComposer::plainBody(const ComposeDraft &draft, const QString &signature) {
    // The signature goes under a "-- " line only when the draft does not already carry it; quoted
    // text follows verbatim for a forward, or with "> " before every line, empty ones included,
    // for a reply.
    QString text = trimEnd(draft.body);
    const QString trimmedSignature = draft.signatureInBody ? QString() : signature.trimmed();
    if (!trimmedSignature.isEmpty()) {
        text += QStringLiteral("\n\n-- \n") + trimmedSignature;
    }
    if (draft.quoted) {
        text += QStringLiteral("\n\n") + draft.quoted->header + u'\n';
        if (draft.kind == DraftKind::forward) {
            text += draft.quoted->text;
        } else {
            QStringList lines = draft.quoted->text.split(u'\n');
            for (auto &line : lines) {
                line.prepend(QStringLiteral("> "));
            }
            text += lines.join(u'\n');
        }
    }
    return text;
}

std::pair<QString, QString> MimeComposer::splitSignature(const QString &body) {
    // The last "-- " line starts the signature, as readers that hide signatures expect.
    const QString delimiter = QStringLiteral("-- \n");
    // Example: "Hi\n-- \nBob" finds the delimiter at 2, skips 5 characters and gives {"Hi",
    // "Bob"}; a body starting with "-- \n" gives an empty own part, and no delimiter gives the
    // whole body and an empty signature.
    qsizetype at = body.lastIndexOf(u'\n' + delimiter);
    qsizetype skip = delimiter.size() + 1;
    if (at < 0 && body.startsWith(delimiter)) {
        at = 0;
        skip = delimiter.size();
    }
    if (at < 0) {
        return {body, QString()};
    }
    return {body.first(at), body.sliced(at + skip)};
}

QString MimeComposer::htmlBody(const ComposeDraft &draft, const QString &signature) {
    QString text = trimEnd(draft.body);
    QString trimmedSignature = signature.trimmed();
    // A signature already in the body is split out again so the HTML can style it; otherwise the
    // separate signature is used.
    if (draft.signatureInBody) {
        auto [own, signed_] = splitSignature(text);
        text = trimEnd(own);
        trimmedSignature = signed_.trimmed();
    }
    // One face per line: a 7bit part breaks long lines at blanks, which inside a quoted name would spoil it.
    const QString faces = QString::fromLatin1(core::theme::tokens::sendFontStack).replace(u',', QStringLiteral(",\n"));
    QString html = QStringLiteral("<div style=\"font-family:") + faces + QStringLiteral("\"><div dir=\"auto\">") +
                   toHtml(text) + QStringLiteral("</div>");
    if (!trimmedSignature.isEmpty()) {
        html += QStringLiteral("<br><div dir=\"auto\" style=\"color:#556074\">-- <br>") + toHtml(trimmedSignature) +
                QStringLiteral("</div>");
    }
    if (draft.quoted) {
        html += QStringLiteral("<br><div dir=\"auto\">") + toHtml(draft.quoted->header) + QStringLiteral("</div>");
        html +=
            QStringLiteral("<blockquote style=\"margin:0 0 0 .8ex;border-left:2px solid #c7cbd6;padding-left:1ex\">");
        // Quoted HTML is inserted as given; only plain quoted text is escaped.
        html += draft.quoted->html ? *draft.quoted->html : toHtml(draft.quoted->text);
        html += QStringLiteral("</blockquote>");
    }
    return html + QStringLiteral("</div>");
}

QString MimeComposer::toHtml(QStringView text) {
    // Escapes & < > " ' and '/', and turns each newline into <br>: "a<b\n" becomes "a&lt;b<br>".
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                out += QStringLiteral("&amp;");
                break;
            case u'<':
                out += QStringLiteral("&lt;");
                break;
            case u'>':
                out += QStringLiteral("&gt;");
                break;
            case u'"':
                out += QStringLiteral("&quot;");
                break;
            case u'\'':
                out += QStringLiteral("&#39;");
                break;
            case u'/':
                out += QStringLiteral("&#47;");
                break;
            case u'\n':
                out += QStringLiteral("<br>");
                break;
            default:
                out += c;
        }
    }
    return out;
}

QByteArray MimeComposer::mediaTypeFor(QStringView fileName) {
    // The extension is what follows the last dot, in lower case: "Photo.JPG" gives image/jpeg,
    // while "a.tar.gz", "README" and "x." give application/octet-stream.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || dot == fileName.size() - 1) {
        return "application/octet-stream";
    }
    const QString extension = fileName.sliced(dot + 1).toString().toLower();
    struct Entry {
        const char16_t *extension;
        const char *type;
    };
    static constexpr Entry kTypes[] = {
        {u"txt", "text/plain"},
        {u"html", "text/html"},
        {u"vcf", "text/vcard"},
        {u"jpg", "image/jpeg"},
        {u"jpeg", "image/jpeg"},
        {u"png", "image/png"},
        {u"webp", "image/webp"},
        {u"pdf", "application/pdf"},
        {u"doc", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {u"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {u"ppt", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {u"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {u"xls", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {u"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {u"mp3", "audio/mp3"},
        {u"mp4", "video/mp4"},
        {u"zip", "application/zip"},
    };
    for (const auto &entry : kTypes) {
        if (extension == QStringView(entry.extension)) {
            return entry.type;
        }
    }
    return "application/octet-stream";
}

QByteArray MimeComposer::randomIdentifier(const std::function<quint64()> &random) {
    // 18 characters of 6 bits each: one 64-bit draw yields 10 characters and its 4 leftover bits
    // are dropped, so each identifier takes two draws.
    QByteArray id(18, Qt::Uninitialized);
    quint64 bits = 0;
    int available = 0;
    for (char &c : id) {
        if (available < 6) {
            bits = random();
            available = 64;
        }
        c = kIdentifierAlphabet[bits & 63];
        bits >>= 6;
        available -= 6;
    }
    return id;
}

OutgoingPart MimeComposer::textPart(QByteArrayView subtype, const QString &text) {
    OutgoingPart part;
    part.setHeader("Content-Type", "text/" + subtype.toByteArray() + "; charset=\"utf-8\"");
    const QByteArray crlf = toCrlf(text.toUtf8());
    // 7bit is tried first; non-ASCII, control bytes or a long line with no blank make it fail, and
    // then the same CR LF text is sent as quoted-printable.
    if (auto sevenBit = sevenBitBody(crlf)) {
        part.setHeader("Content-Transfer-Encoding", "7bit");
        part.setBody(std::move(*sevenBit));
    } else {
        part.setHeader("Content-Transfer-Encoding", "quoted-printable");
        part.setBody(encodeQuotedPrintable(crlf));
    }
    return part;
}

}  // namespace qm::data::mime
