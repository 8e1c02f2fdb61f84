/*
 * Derives what SMTP submission needs from an outgoing message. envelopeOf reads From, To, Cc and
 * Bcc into an envelope and refuses any address holding a control byte, space, DEL or an angle
 * bracket. dataPayload turns the rendered text into the DATA body: it drops the Bcc field and its
 * continuation lines, ends each line with CR LF, doubles a leading dot and appends the terminator.
 */
#include "data/smtp/smtp_message.h"

#include "core/errors/errors.h"
#include "data/mime/address_list.h"

namespace qm::data::smtp {

namespace {

// The name is matched case-insensitively as a prefix. "bcc :x" matches; "Bcc" alone (no room for a
// colon) and "Bcc-Extra: x" do not.
bool isFieldName(QByteArrayView line, QByteArrayView name) {
    if (line.size() <= name.size() || line.first(name.size()).compare(name, Qt::CaseInsensitive) != 0) {
        return false;
    }
    // "Bcc:" or, in older syntax, "Bcc :"; a longer name such as "Bcc-Extra:" is another field.
    QByteArrayView rest = line.sliced(name.size());
    while (!rest.isEmpty() && (rest.front() == ' ' || rest.front() == '\t')) {
        rest = rest.sliced(1);
    }
    return !rest.isEmpty() && rest.front() == ':';
}

bool isContinuation(QByteArrayView line) {
    return !line.isEmpty() && (line.front() == ' ' || line.front() == '\t');
}

// Folded header values are joined by removing their line breaks; the continuation's leading
// whitespace stays.
QByteArray unfolded(const QByteArray &value) {
    QByteArray out = value;
    out.replace("\r\n", "");
    out.replace('\n', "");
    return out;
}

QByteArray checkedAddress(const QString &email) {
    const QByteArray address = email.toUtf8();
    for (const char c : address) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes up to 0x20 cover NUL, tab, CR, LF and space; UTF-8 bytes of 0x80 and above pass.
        if (b <= ' ' || b == 127 || c == '<' || c == '>') {
            throw core::FormatError(QStringLiteral("Address unusable in an SMTP command"));
        }
    }
    return address;
}

QList<QByteArray> addressesOf(const mime::OutgoingPart &message, QByteArrayView field) {
    QList<QByteArray> out;
    if (const auto value = message.header(field)) {
        for (const auto &person : mime::parseAddressList(QByteArrayView(unfolded(*value)))) {
            // Parsed entries without an email are skipped rather than refused.
            if (!person.email.isEmpty()) {
                out.append(checkedAddress(person.email));
            }
        }
    }
    return out;
}

}  // namespace

SmtpEnvelope envelopeOf(const mime::OutgoingPart &message) {
    SmtpEnvelope envelope;
    const QList<QByteArray> from = addressesOf(message, "From");
    if (from.isEmpty()) {
        throw core::FormatError(QStringLiteral("Message without a From address"));
    }
    // Only the first From address becomes the sender; any further ones are ignored here.
    envelope.mailFrom = from.first();
    for (const QByteArrayView field : {QByteArrayView("To"), QByteArrayView("Cc"), QByteArrayView("Bcc")}) {
        envelope.recipients += addressesOf(message, field);
    }
    return envelope;
}

QByteArray dataPayload(QByteArrayView rendered) {
    QByteArray out;
    // Slack for the added CRs, doubled dots and the terminator, to avoid regrowing.
    out.reserve(rendered.size() + rendered.size() / 64 + 8);
    bool inHeader = true;
    bool skipping = false;  // inside the Bcc field
    qsizetype start = 0;
    while (start < rendered.size()) {
        qsizetype end = rendered.indexOf('\n', start);
        const qsizetype next = end < 0 ? rendered.size() : end + 1;
        if (end < 0) {
            end = rendered.size();
        }
        QByteArrayView line = rendered.sliced(start, end - start);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        start = next;

        // The header ends at the first empty line. After it, skipping is never set again, so a
        // body line starting "Bcc:" is kept.
        if (inHeader) {
            if (line.isEmpty()) {
                inHeader = false;
                skipping = false;
            } else if (skipping && isContinuation(line)) {
                continue;
            } else {
                skipping = isFieldName(line, "Bcc");
                if (skipping) {
                    continue;
                }
            }
        }
        // Dot-stuffing: ".x" is sent as "..x" and a lone "." as "..", so no line of the message
        // ends DATA early.
        if (line.startsWith('.')) {
            out.append('.');
        }
        out.append(line.data(), line.size());
        out.append("\r\n");
    }
    // Input ending in a newline adds no empty line, since the loop stops at the end: "A\r\n"
    // becomes "A\r\n.\r\n", and "A" alone becomes the same.
    out.append(".\r\n");
    return out;
}

}  // namespace qm::data::smtp
