#pragma once

#include "data/mime/header_list.h"
#include "data/mime/header_parameters.h"
#include "data/mime/transfer_encoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qm::data::mime {

// One entity of a parsed message. Parts share the message's bytes; a part only records where its own
// header block and body lie in them.
class MimePart {
public:
    const HeaderList &headers() const { return m_headers; }
    // The Content-Type as declared, or the default of its context (text/plain; message/rfc822 in a digest).
    const ParameterizedValue &contentType() const { return m_contentType; }
    bool hasContentType() const { return m_hasContentType; }
    const std::optional<ParameterizedValue> &disposition() const { return m_disposition; }

    // "text/plain", "multipart/mixed", ... in lower case.
    QByteArray mediaType() const { return m_contentType.value; }
    bool isMultipart() const { return m_contentType.type() == "multipart"; }
    bool isAttachment() const { return m_disposition && m_disposition->value == "attachment"; }

    // The Content-Transfer-Encoding header, trimmed and in lower case; empty when absent.
    QByteArray transferEncodingName() const;
    TransferEncoding transferEncoding() const { return transferEncodingFromName(transferEncodingName()); }

    // The section number IMAP gives this part: "1", "1.2", "3.1" for a part inside an attached message.
    // A multipart that is a message's top entity has none of its own; it carries "TEXT" (or "N.TEXT").
    const QString &partNumber() const { return m_partNumber; }

    // Body bytes, still transfer-encoded (for a multipart: everything between its header and its end).
    QByteArrayView body() const;
    // Header block and body together, as received.
    QByteArrayView raw() const;

    // Sub-parts: the parts of a multipart, or the one encapsulated message of a message/rfc822 part.
    const std::vector<MimePart> &children() const { return m_children; }

private:
    friend class MimeParser;

    QByteArray m_source;  // the whole message, shared
    qsizetype m_begin = 0;
    qsizetype m_bodyBegin = 0;
    qsizetype m_end = 0;
    HeaderList m_headers;
    ParameterizedValue m_contentType;
    bool m_hasContentType = false;
    std::optional<ParameterizedValue> m_disposition;
    QString m_partNumber;
    std::vector<MimePart> m_children;
};

// A parsed message: its top entity holds the message headers. The part tree lives on the heap, so moving a
// message keeps every part where it was; the message is built once and never copied.
class MimeMessage {
public:
    MimeMessage();
    MimeMessage(MimeMessage &&) noexcept = default;
    MimeMessage &operator=(MimeMessage &&) noexcept = default;
    MimeMessage(const MimeMessage &) = delete;
    MimeMessage &operator=(const MimeMessage &) = delete;

    const MimePart &root() const { return *m_root; }
    const HeaderList &headers() const { return m_root->headers(); }
    QByteArrayView raw() const { return m_root->raw(); }
    // The part with that IMAP section number, or null: the first in tree order when a broken message repeats
    // one. Every look-up goes through one index built with the tree, so many look-ups stay linear.
    const MimePart *findPart(QStringView partNumber) const;

private:
    friend class MimeParser;
    void buildIndex(const MimePart &part);

    std::unique_ptr<MimePart> m_root;
    QHash<QString, const MimePart *> m_index;
};

}  // namespace qm::data::mime
