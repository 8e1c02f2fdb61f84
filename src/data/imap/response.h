#pragma once

#include "data/imap/body_structure.h"
#include "data/imap/envelope.h"
#include "data/imap/uid_set.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace qm::data::imap {

// The condition of a status response: resp-cond-state (OK, NO, BAD), resp-cond-auth (PREAUTH) and
// resp-cond-bye (BYE).
enum class RespCond { ok, no, bad, preauth, bye };

// resp-text-code: the bracketed code in front of a status text. The codes the client acts on are typed;
// every code keeps its atom (upper-cased) and the raw bytes after it, so unknown ones are not lost.
struct RespTextCode {
    enum class Kind {
        alert,
        badCharset,
        capability,
        closed,
        highestModSeq,
        noModSeq,
        parse,
        permanentFlags,
        readOnly,
        readWrite,
        tryCreate,
        uidNext,
        uidValidity,
        unseen,
        other,
    };
    Kind kind = Kind::other;
    QByteArray atom;
    QByteArray raw;  // everything between the atom (and its space) and "]"
    // BADCHARSET charsets, CAPABILITY capabilities or PERMANENTFLAGS flags
    QList<QByteArray> list;
    // UIDNEXT, UIDVALIDITY or UNSEEN
    quint32 number = 0;
    // HIGHESTMODSEQ
    quint64 modSeq = 0;

    friend bool operator==(const RespTextCode &, const RespTextCode &) = default;
};

// resp-text = ["[" resp-text-code "]" SP] text
struct RespText {
    std::optional<RespTextCode> code;
    QByteArray text;

    friend bool operator==(const RespText &, const RespText &) = default;
};

// response-tagged: the completion of a command.
struct TaggedResponse {
    QByteArray tag;
    RespCond status = RespCond::ok;  // ok, no or bad
    RespText text;

    friend bool operator==(const TaggedResponse &, const TaggedResponse &) = default;
};

// continue-req = "+" SP (resp-text / base64)
struct ContinueReq {
    RespText text;

    friend bool operator==(const ContinueReq &, const ContinueReq &) = default;
};

// "* OK/NO/BAD/PREAUTH/BYE ..."
struct UntaggedStatus {
    RespCond status = RespCond::ok;
    RespText text;

    friend bool operator==(const UntaggedStatus &, const UntaggedStatus &) = default;
};

// capability-data
struct CapabilityData {
    QList<QByteArray> capabilities;

    friend bool operator==(const CapabilityData &, const CapabilityData &) = default;
};

// mailbox-list of a LIST or LSUB response.
struct MailboxList {
    bool lsub = false;
    QList<QByteArray> attributes;   // mbx-list-flags as sent ("\HasNoChildren", "\Sent")
    std::optional<char> delimiter;  // NIL: a flat namespace
    QByteArray rawName;             // the mailbox as sent, modified UTF-7
    QString name;                   // decoded; "INBOX" in any case becomes "INBOX"

    bool hasAttribute(QByteArrayView attribute) const;

    friend bool operator==(const MailboxList &, const MailboxList &) = default;
};

// "* SEARCH" with its numbers (UIDs for UID SEARCH) in the order sent; CONDSTORE may add a MODSEQ.
struct SearchData {
    QList<quint32> numbers;
    std::optional<quint64> modSeq;

    friend bool operator==(const SearchData &, const SearchData &) = default;
};

// "* FLAGS (...)": the flags defined in the selected mailbox.
struct FlagsData {
    QList<QByteArray> flags;

    friend bool operator==(const FlagsData &, const FlagsData &) = default;
};

struct ExistsData {
    quint32 count = 0;
    friend bool operator==(const ExistsData &, const ExistsData &) = default;
};

struct RecentData {
    quint32 count = 0;
    friend bool operator==(const RecentData &, const RecentData &) = default;
};

struct ExpungeData {
    quint32 sequence = 0;
    friend bool operator==(const ExpungeData &, const ExpungeData &) = default;
};

// "* STATUS mailbox (...)"
struct StatusData {
    QByteArray rawName;
    QString name;
    QList<std::pair<QByteArray, quint64>> items;  // upper-cased item names with their numbers

    friend bool operator==(const StatusData &, const StatusData &) = default;
};

// One BODY[section]<origin> item (also RFC822, RFC822.HEADER and RFC822.TEXT, as sections "", "HEADER"
// and "TEXT"). The section text is kept as sent, e.g. "1.2", "HEADER.FIELDS (SUBJECT)".
struct BodySection {
    QByteArray section;
    std::optional<quint32> origin;
    std::optional<QByteArray> data;  // NIL: none

    friend bool operator==(const BodySection &, const BodySection &) = default;
};

// msg-att of a FETCH response: each item the server sent; items it did not send stay empty.
struct MsgAtt {
    std::optional<quint32> uid;
    std::optional<QList<QByteArray>> flags;
    std::optional<QByteArray> internalDate;  // date-time as sent
    QDateTime internalDateTime;              // the same parsed; invalid when it does not follow the grammar
    std::optional<quint64> rfc822Size;
    std::optional<Envelope> envelope;
    std::optional<BodyStructure> body;  // BODYSTRUCTURE or BODY
    QList<BodySection> sections;
    std::optional<quint64> modSeq;
    // An item could not be read and was left out (and, when it could not even be skipped, the items after it).
    bool damaged = false;

    // The data of a BODY[section] item (exact section text, any case), if sent.
    const BodySection *section(QByteArrayView name) const;

    friend bool operator==(const MsgAtt &, const MsgAtt &) = default;
};

// "* n FETCH (...)"
struct FetchData {
    quint32 sequence = 0;
    MsgAtt items;

    friend bool operator==(const FetchData &, const FetchData &) = default;
};

// "* VANISHED [(EARLIER)] uid-set": expunged UIDs once QRESYNC is on. EARLIER answers a request (a SELECT or
// FETCH with VANISHED); without it the UIDs left just now and EXISTS went down by their number.
struct VanishedData {
    bool earlier = false;
    UidSet uids;

    friend bool operator==(const VanishedData &, const VanishedData &) = default;
};

// "* ESEARCH [(TAG "x")] [UID] *(SP name SP value)": the results asked for with RETURN. ALL is a UID (or
// sequence) set; MIN, MAX, COUNT numbers; MODSEQ the highest of the matches.
struct EsearchData {
    QByteArray tag;
    bool uid = false;
    std::optional<UidSet> all;
    std::optional<quint32> min;
    std::optional<quint32> max;
    std::optional<quint32> count;
    std::optional<quint64> modSeq;

    friend bool operator==(const EsearchData &, const EsearchData &) = default;
};

// Any other untagged response (ENABLED, ID, NAMESPACE, ...): its name and the raw bytes after it.
struct OtherData {
    QByteArray name;
    QByteArray raw;

    friend bool operator==(const OtherData &, const OtherData &) = default;
};

using Response =
    std::variant<TaggedResponse, ContinueReq, UntaggedStatus, CapabilityData, MailboxList, SearchData, FlagsData,
                 ExistsData, RecentData, ExpungeData, StatusData, FetchData, VanishedData, EsearchData, OtherData>;

}  // namespace qm::data::imap
