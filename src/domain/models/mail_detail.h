#pragma once

#include "domain/models/mail_person.h"
#include "domain/models/mail_summary.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qm::domain {

// An attachment part of an opened message.
struct MailAttachment {
    QString fileName;  // empty when the part has none
    QString fetchId;   // the part's IMAP body-structure number, such as "2" or "1.2"

    friend bool operator==(const MailAttachment &, const MailAttachment &) = default;
};

// A part that the HTML body refers to by its Content-ID ("cid:" addresses), usually an inline image.
struct InlinePart {
    QString contentId;                        // without the angle brackets
    QString mediaType;                        // "image/png", in lower case
    std::shared_ptr<const QByteArray> bytes;  // decoded content
};

// One opened message.
struct MailDetail {
    MailSummary summary;  // with isSeen set
    QString folderPath;   // the folder it was opened in
    QList<MailPerson> to;
    QList<MailPerson> cc;
    QList<MailPerson> replyTo;
    std::optional<QString> html;
    std::optional<QString> plainText;
    QList<MailAttachment> attachments;        // in body-structure order
    std::optional<QString> messageIdHeader;   // raw Message-ID value, for reply headers
    std::optional<QString> referencesHeader;  // raw References value
    QHash<QString, qint64> attachmentSizes;   // decoded size by fetchId
    QList<InlinePart> inlineParts;            // leaf parts with a Content-ID, in tree order
    bool readPartly = false;                  // reading ran out of time: files or inline parts are missing
};

}  // namespace qm::domain
