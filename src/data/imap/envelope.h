#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace qm::data::imap {

// address = "(" addr-name SP addr-adl SP addr-mailbox SP addr-host ")". Every field is an nstring, so NIL
// stays distinguishable from "". A group is framed by an address whose host is NIL: with a mailbox it opens
// the group (the mailbox is the group's name), without one it closes it.
struct Address {
    std::optional<QByteArray> name;
    std::optional<QByteArray> adl;
    std::optional<QByteArray> mailbox;
    std::optional<QByteArray> host;

    bool isGroupStart() const { return !host && mailbox; }
    bool isGroupEnd() const { return !host && !mailbox; }

    friend bool operator==(const Address &, const Address &) = default;
};

// envelope: the header fields as the server parsed them. Texts are the raw bytes the server sent (RFC 2047
// words are not decoded here). A NIL address list is an empty list.
struct Envelope {
    std::optional<QByteArray> date;
    std::optional<QByteArray> subject;
    QList<Address> from;
    QList<Address> sender;
    QList<Address> replyTo;
    QList<Address> to;
    QList<Address> cc;
    QList<Address> bcc;
    std::optional<QByteArray> inReplyTo;
    std::optional<QByteArray> messageId;

    friend bool operator==(const Envelope &, const Envelope &) = default;
};

}  // namespace qm::data::imap
