#pragma once

#include "domain/models/mail_detail.h"

#include <QCryptographicHash>
#include <QString>
#include <QStringList>

namespace qm::services::testing {

// One line that stands for what opening a message shows: both texts, every file with its size and every
// inline part, each text or content as its length and a short hash. Names are percent-encoded so that the
// line stays one line whatever the sender wrote.
inline QString openDigest(const domain::MailDetail &detail) {
    const auto hashOf = [](QByteArrayView bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12));
    };
    const auto text = [&](const std::optional<QString> &value) {
        return value ? QString::number(value->size()) + u':' + hashOf(value->toUtf8()) : QStringLiteral("none");
    };
    const auto escaped = [](const QString &value) { return QString::fromLatin1(value.toUtf8().toPercentEncoding()); };
    QStringList files;
    for (const auto &attachment : detail.attachments) {
        files.append(escaped(attachment.fileName) + u'@' + attachment.fetchId + u'#' +
                     QString::number(detail.attachmentSizes.value(attachment.fetchId, -1)));
    }
    QStringList inlineParts;
    for (const auto &part : detail.inlineParts) {
        inlineParts.append(escaped(part.contentId) + u'|' + escaped(part.mediaType) + u'#' +
                           QString::number(part.bytes->size()) + u':' + hashOf(*part.bytes));
    }
    return QStringLiteral("plain=") + text(detail.plainText) + QStringLiteral(" html=") + text(detail.html) +
           QStringLiteral(" files=") + files.join(u';') + QStringLiteral(" inline=") + inlineParts.join(u';');
}

}  // namespace qm::services::testing
