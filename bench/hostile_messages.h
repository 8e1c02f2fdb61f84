#pragma once

// Large and hostile messages for the reading benchmarks and the side-by-side comparison, each built from a
// size so that growth shows. Sizes count the whole message roughly.

#include "data/mime/transfer_encoding.h"

#include <QByteArray>
#include <QString>

namespace qm::bench {

inline constexpr qsizetype kMiB = 1024 * 1024;

// Text of UTF-8 lines ("é", "€", Arabic) with CR LF line ends, about `size` bytes.
inline QByteArray textLines(qsizetype size) {
    const QByteArray line =
        QStringLiteral(u"Quarterly numbers: café 3 € — مرحبا بالعالم — and some plain words to fill a line.\r\n")
            .toUtf8();
    QByteArray text;
    text.reserve(size + line.size());
    while (text.size() < size) {
        text += line;
    }
    return text;
}

inline QByteArray pseudoRandomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return bytes;
}

// One text/plain body, sent 8bit with CR LF line ends.
inline QByteArray crlfTextMessage(qsizetype size) {
    return "From: a@example.com\r\nSubject: long\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n" +
           textLines(size);
}

// One text/plain body in base64; `size` counts the encoded body.
inline QByteArray base64TextMessage(qsizetype size) {
    return "From: a@example.com\r\nSubject: long\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           data::mime::encodeBase64Lines(textLines(size / 4 * 3));
}

// A short text and one base64 file; `size` counts the encoded file.
inline QByteArray base64AttachmentMessage(qsizetype size) {
    return "From: a@example.com\r\nSubject: file\r\nContent-Type: multipart/mixed; boundary=\"b-1\"\r\n\r\n"
           "--b-1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe file.\r\n"
           "--b-1\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
           "Content-Disposition: attachment; filename=\"data.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           data::mime::encodeBase64Lines(pseudoRandomBytes(size / 4 * 3, 5)) + "--b-1--\r\n";
}

// A short text part, then a quoted-printable HTML body whose closing boundary never comes.
inline QByteArray unclosedBoundaryMessage(qsizetype size) {
    return "From: a@example.com\r\nContent-Type: multipart/alternative; boundary=\"b-1\"\r\n\r\n"
           "--b-1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the HTML.\r\n"
           "--b-1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
           data::mime::encodeQuotedPrintable(textLines(size / 2));
}

// A text part and `count` small named files.
inline QByteArray manyAttachmentsMessage(int count) {
    QByteArray raw =
        "From: a@example.com\r\nContent-Type: multipart/mixed; boundary=\"b-1\"\r\n\r\n"
        "--b-1\r\nContent-Type: text/plain\r\n\r\nMany files.\r\n";
    raw.reserve(raw.size() + qsizetype(count) * 150);
    for (int i = 0; i < count; ++i) {
        raw += "--b-1\r\nContent-Type: application/pdf; name=\"f" + QByteArray::number(i) +
               ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n";
    }
    raw += "--b-1--\r\n";
    return raw;
}

// A header line of `size` name characters that never reaches a colon, then a short body.
inline QByteArray colonlessHeaderMessage(qsizetype size) {
    return "From: a@example.com\r\nSubject: odd\r\nX-" + QByteArray(size, 'a') + "\r\n\r\nThe text.\r\n";
}

}  // namespace qm::bench
