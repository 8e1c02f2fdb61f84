#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qm::domain {

// What a draft was started as.
enum class DraftKind { newMessage, reply, forward };

// A file to send. The bytes are immutable and shared by every copy of the draft that holds them.
struct DraftAttachment {
    QString name;  // file name without its folder, as shown and as sent
    std::shared_ptr<const QByteArray> bytes;

    qsizetype size() const { return bytes ? bytes->size() : 0; }

    friend bool operator==(const DraftAttachment &a, const DraftAttachment &b) {
        if (a.name != b.name) {
            return false;
        }
        if (a.bytes == b.bytes) {
            return true;
        }
        return a.size() == b.size() && (a.size() == 0 || *a.bytes == *b.bytes);
    }
};

// The message replied to or forwarded, quoted under the new text.
struct QuotedMessage {
    QString header;               // attribution line of a reply, or header block of a forward
    QString text;                 // plain text of the quoted message
    std::optional<QString> html;  // its HTML, when it had one

    friend bool operator==(const QuotedMessage &, const QuotedMessage &) = default;
};

// A message being written. Every change makes a new draft.
struct ComposeDraft {
    DraftKind kind = DraftKind::newMessage;
    std::optional<QString> from;
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;  // lines separated by a single line feed
    QList<DraftAttachment> attachments;
    std::optional<QuotedMessage> quoted;
    std::optional<QString> inReplyTo;   // Message-ID of the message replied to, exactly as read
    std::optional<QString> references;  // its References header, exactly as read
    // The name shown beside the sender's address; none or empty sends the address alone.
    std::optional<QString> senderName;
    // The body already ends with the signature the composer showed (and the user may have edited): sending
    // adds none.
    bool signatureInBody = false;

    // The fields a copy may replace; kind, quoted, inReplyTo and references always carry over.
    struct Changes {
        std::optional<QString> from = std::nullopt;
        std::optional<QStringList> to = std::nullopt;
        std::optional<QStringList> cc = std::nullopt;
        std::optional<QStringList> bcc = std::nullopt;
        std::optional<QString> subject = std::nullopt;
        std::optional<QString> body = std::nullopt;
        std::optional<QList<DraftAttachment>> attachments = std::nullopt;
    };
    ComposeDraft copyWith(const Changes &changes) const;

    // to, then cc, then bcc; duplicates kept.
    QStringList allRecipients() const;
    qint64 attachmentsSize() const;

    // The empty new-message draft every "compose" entry point opens with.
    static const ComposeDraft &emptyNewMessage();

    friend bool operator==(const ComposeDraft &, const ComposeDraft &) = default;
};

}  // namespace qm::domain
