#pragma once

#include "data/mime/outgoing_part.h"
#include "domain/models/compose_draft.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <functional>
#include <utility>

namespace qm::data::mime {

// What a composed message takes from the world: the time for its Date header and the random bits for
// its identifiers. Tests pin both.
struct ComposeContext {
    QDateTime now;                    // current local time when invalid
    std::function<quint64()> random;  // 64 random bits per call; the system generator when empty
};

// Turns a draft into one complete MIME message from the draft's sender name and the given address:
// multipart/mixed holding a multipart/alternative pair (plain text, then HTML built from the same text) and one
// base64 part per attachment. A draft whose body already holds its signature gets none added. Stateless.
class MimeComposer {
public:
    OutgoingPart compose(const domain::ComposeDraft &draft, const QString &fromAddress, const QString &signature) const;
    OutgoingPart compose(const domain::ComposeDraft &draft, const QString &fromAddress, const QString &signature,
                         const ComposeContext &context) const;

    static QString plainBody(const domain::ComposeDraft &draft, const QString &signature);
    static QString htmlBody(const domain::ComposeDraft &draft, const QString &signature);
    // A body's own text and the signature under its last "-- " line; the signature is empty without one.
    static std::pair<QString, QString> splitSignature(const QString &body);
    // HTML-escapes the text and turns each line feed into "<br>".
    static QString toHtml(QStringView text);

    // Media type for an attachment by its extension; application/octet-stream when unknown.
    static QByteArray mediaTypeFor(QStringView fileName);
    // 18 characters of the identifier alphabet, 6 random bits each.
    static QByteArray randomIdentifier(const std::function<quint64()> &random);
    // A text/<subtype> part in UTF-8: 7bit when every character is ASCII and every long line can be broken
    // at a blank, quoted-printable otherwise.
    static OutgoingPart textPart(QByteArrayView subtype, const QString &text);
};

inline const MimeComposer mimeComposer{};

}  // namespace qm::data::mime
