// Responses, response codes and FETCH items, after the formal syntax of RFC 3501 section 9.

#include "data/imap/response_grammar.h"

#include "data/imap/modified_utf7.h"

#include <limits>

namespace qm::data::imap::detail {
namespace {

QString mailboxName(const QByteArray &raw) {
    // INBOX is case-insensitive and never encoded.
    if (raw.compare("INBOX", Qt::CaseInsensitive) == 0) {
        return QStringLiteral("INBOX");
    }
    return decodeModifiedUtf7(raw);
}

// Raw bytes from `start` up to (not including) the next "]", which stays unread.
QByteArray untilBracket(Cursor &c, qsizetype start) {
    while (c.peek() != ']') {
        if (c.peek() == '\r' || c.peek() == '\n' || c.peek() == '\0') {
            c.fail("expected \"]\"");
        }
        c.advance();
    }
    return c.data().sliced(start, c.pos() - start).toByteArray();
}

struct CodeName {
    const char *atom;
    RespTextCode::Kind kind;
};
constexpr CodeName kCodes[] = {
    {"ALERT", RespTextCode::Kind::alert},
    {"BADCHARSET", RespTextCode::Kind::badCharset},
    {"CAPABILITY", RespTextCode::Kind::capability},
    {"CLOSED", RespTextCode::Kind::closed},
    {"HIGHESTMODSEQ", RespTextCode::Kind::highestModSeq},
    {"NOMODSEQ", RespTextCode::Kind::noModSeq},
    {"PARSE", RespTextCode::Kind::parse},
    {"PERMANENTFLAGS", RespTextCode::Kind::permanentFlags},
    {"READ-ONLY", RespTextCode::Kind::readOnly},
    {"READ-WRITE", RespTextCode::Kind::readWrite},
    {"TRYCREATE", RespTextCode::Kind::tryCreate},
    {"UIDNEXT", RespTextCode::Kind::uidNext},
    {"UIDVALIDITY", RespTextCode::Kind::uidValidity},
    {"UNSEEN", RespTextCode::Kind::unseen},
};

// resp-text-code
RespTextCode parseRespTextCode(Cursor &c) {
    RespTextCode code;
    code.atom = c.keyword();
    for (const auto &known : kCodes) {
        if (code.atom == known.atom) {
            code.kind = known.kind;
        }
    }
    const bool hasArguments = c.skip(' ');
    const qsizetype start = c.pos();
    using Kind = RespTextCode::Kind;
    switch (code.kind) {
        case Kind::badCharset:
            // "BADCHARSET" [SP "(" astring *(SP astring) ")"]
            if (hasArguments) {
                Nesting nesting(c);
                c.expect('(');
                do {
                    code.list.append(c.astring());
                } while (c.skip(' '));
                c.expect(')');
            }
            break;
        case Kind::capability:
            // capability-data = "CAPABILITY" *(SP capability)
            if (hasArguments) {
                do {
                    code.list.append(c.atom().toByteArray());
                } while (c.skip(' '));
            }
            break;
        case Kind::permanentFlags:
            // "PERMANENTFLAGS" SP "(" [flag-perm *(SP flag-perm)] ")"
            if (!hasArguments) {
                c.fail("expected a space");
            }
            code.list = c.flagList();
            break;
        case Kind::uidNext:
        case Kind::uidValidity:
        case Kind::unseen:
            if (!hasArguments) {
                c.fail("expected a space");
            }
            code.number = c.nzNumber();
            break;
        case Kind::highestModSeq:
            // "HIGHESTMODSEQ" SP mod-sequence-value (0 is not a valid one, but a server that has none yet
            // sometimes says so; it reads as "nothing known")
            if (!hasArguments) {
                c.fail("expected a space");
            }
            code.modSeq = c.number64();
            break;
        default:
            // atom [SP 1*<any TEXT-CHAR except "]">]
            if (hasArguments) {
                untilBracket(c, start);
            }
            break;
    }
    code.raw = c.data().sliced(start, c.pos() - start).toByteArray();
    c.expect(']');
    return code;
}

// resp-text = ["[" resp-text-code "]" SP] text. The space and the text may be missing ("* OK [READ-WRITE]").
// A bracket that does not open a well-formed code ("NO [Gmail]/Trash is gone") is read as part of the text:
// the status itself still counts, only the code is lost.
RespText parseRespText(Cursor &c) {
    RespText respText;
    const qsizetype start = c.pos();
    if (c.skip('[')) {
        try {
            respText.code = parseRespTextCode(c);
            if (c.atLineEnd()) {
                return respText;
            }
            c.sp();
        } catch (const ParseError &) {
            respText.code.reset();
            c.skipTo(start);
        }
    }
    respText.text = c.text();
    return respText;
}

std::optional<RespCond> respCond(QByteArrayView keyword) {
    if (keyword == "OK") {
        return RespCond::ok;
    }
    if (keyword == "NO") {
        return RespCond::no;
    }
    if (keyword == "BAD") {
        return RespCond::bad;
    }
    if (keyword == "PREAUTH") {
        return RespCond::preauth;
    }
    if (keyword == "BYE") {
        return RespCond::bye;
    }
    return std::nullopt;
}

// status text after "OK"/"NO"/...: SP resp-text, where a bare "* OK" is taken as an empty text.
RespText parseStatusText(Cursor &c) {
    if (c.atLineEnd()) {
        return {};
    }
    c.sp();
    return parseRespText(c);
}

// mailbox-list = "(" [mbx-list-flags] ")" SP (DQUOTE QUOTED-CHAR DQUOTE / nil) SP mailbox
//                [SP mbox-list-extended]
MailboxList parseMailboxList(Cursor &c, bool lsub) {
    MailboxList list;
    list.lsub = lsub;
    c.sp();
    list.attributes = c.flagList();
    c.sp();
    if (!c.skipNil()) {
        const qsizetype at = c.pos();
        const QByteArray delimiter = c.quoted();
        if (delimiter.size() != 1) {
            c.failAt(at, "a hierarchy delimiter is one character");
        }
        list.delimiter = delimiter[0];
    }
    c.sp();
    list.rawName = c.astring();
    list.name = mailboxName(list.rawName);
    if (c.skip(' ')) {
        c.skipValue();  // RFC 5258 extended data, not used
    }
    return list;
}

// "SEARCH" *(SP nz-number) [SP "(" "MODSEQ" SP mod-sequence-value ")"]
SearchData parseSearch(Cursor &c) {
    SearchData search;
    while (c.skip(' ')) {
        if (c.atLineEnd()) {
            break;  // a trailing space, as some servers send
        }
        if (c.peek() == '(') {
            Nesting nesting(c);
            c.expect('(');
            if (!c.skipKeyword("MODSEQ")) {
                c.fail("expected MODSEQ");
            }
            c.sp();
            search.modSeq = c.number64();
            c.expect(')');
            break;
        }
        search.numbers.append(c.nzNumber());
    }
    return search;
}

// sequence-set of UIDs: (seq-number / seq-range) *("," ...). "*" (the largest UID in use) is kept as the
// largest possible one: in a set of gone UIDs it only ever widens what the client drops.
quint32 seqNumber(Cursor &c) {
    if (c.skip('*')) {
        return std::numeric_limits<quint32>::max();
    }
    return c.nzNumber();
}

UidSet parseUidSet(Cursor &c) {
    UidSet set;
    do {
        const quint32 first = seqNumber(c);
        set.add(first, c.skip(':') ? seqNumber(c) : first);
    } while (c.skip(','));
    return set;
}

// "VANISHED" [SP "(EARLIER)"] SP known-uids
VanishedData parseVanished(Cursor &c) {
    VanishedData vanished;
    c.sp();
    if (c.peek() == '(') {
        Nesting nesting(c);
        c.expect('(');
        if (!c.skipKeyword("EARLIER")) {
            c.fail("expected EARLIER");
        }
        c.expect(')');
        c.sp();
        vanished.earlier = true;
    }
    vanished.uids = parseUidSet(c);
    return vanished;
}

// "ESEARCH" [search-correlator] [SP "UID"] *(SP search-return-data)
EsearchData parseEsearch(Cursor &c) {
    EsearchData esearch;
    if (!c.skip(' ') || c.atLineEnd()) {
        return esearch;
    }
    if (c.peek() == '(') {
        // search-correlator = SP "(" "TAG" SP tag-string ")"
        Nesting nesting(c);
        c.expect('(');
        if (!c.skipKeyword("TAG")) {
            c.fail("expected TAG");
        }
        c.sp();
        esearch.tag = c.string();
        c.expect(')');
        if (!c.skip(' ') || c.atLineEnd()) {
            return esearch;
        }
    }
    if (c.skipKeyword("UID")) {
        esearch.uid = true;
        if (!c.skip(' ') || c.atLineEnd()) {
            return esearch;
        }
    }
    do {
        if (c.atLineEnd()) {
            break;
        }
        const QByteArray name = c.keyword();
        c.sp();
        if (name == "ALL") {
            esearch.all = parseUidSet(c);
        } else if (name == "MIN") {
            esearch.min = c.nzNumber();
        } else if (name == "MAX") {
            esearch.max = c.nzNumber();
        } else if (name == "COUNT") {
            esearch.count = c.number();
        } else if (name == "MODSEQ") {
            esearch.modSeq = c.number64();
        } else {
            c.skipValue();  // an extension's return data
        }
    } while (c.skip(' '));
    return esearch;
}

// "STATUS" SP mailbox SP "(" [status-att-list] ")"
StatusData parseStatus(Cursor &c) {
    StatusData status;
    c.sp();
    status.rawName = c.astring();
    status.name = mailboxName(status.rawName);
    c.sp();
    Nesting nesting(c);
    c.expect('(');
    if (!c.skip(')')) {
        do {
            QByteArray item = c.keyword();
            c.sp();
            status.items.append({std::move(item), c.number64()});
        } while (c.skip(' '));
        c.expect(')');
    }
    return status;
}

// The name of a msg-att item up to "[" or the space: "UID", "BODY", "RFC822.SIZE".
QByteArray fetchItemName(Cursor &c) {
    const qsizetype start = c.pos();
    while (c.peek() != '[' && c.peek() != ' ' && c.peek() != ')' && c.peek() != '\r' && c.peek() != '\0') {
        c.advance();
    }
    if (c.pos() == start) {
        c.fail("expected a FETCH item");
    }
    return c.data().sliced(start, c.pos() - start).toByteArray().toUpper();
}

// section = "[" [section-spec] "]", kept as its raw text; header-list strings may hold "]".
QByteArray parseSection(Cursor &c) {
    c.expect('[');
    const qsizetype start = c.pos();
    while (c.peek() != ']') {
        if (c.peek() == '"') {
            c.quoted();
        } else if (c.peek() == '\r' || c.peek() == '\n' || c.peek() == '\0') {
            c.fail("expected \"]\"");
        } else {
            c.advance();
        }
    }
    const QByteArray section = c.data().sliced(start, c.pos() - start).toByteArray();
    c.expect(']');
    return section;
}

void parseBodySection(Cursor &c, MsgAtt &att) {
    BodySection section;
    section.section = parseSection(c);
    if (c.skip('<')) {
        section.origin = c.number();
        c.expect('>');
    }
    c.sp();
    section.data = c.nstring();
    att.sections.append(std::move(section));
}

void parseMsgAttItem(Cursor &c, MsgAtt &att) {
    const QByteArray name = fetchItemName(c);
    if (name == "BODY" && c.peek() == '[') {
        parseBodySection(c, att);
        return;
    }
    if (c.peek() == '[') {
        // BINARY[...] and other sectioned items the client does not ask for
        parseSection(c);
        if (c.skip('<')) {
            c.number();
            c.expect('>');
        }
        c.sp();
        c.skipValue();
        return;
    }
    c.sp();
    if (name == "UID") {
        att.uid = c.nzNumber();
    } else if (name == "FLAGS") {
        att.flags = c.flagList();
    } else if (name == "INTERNALDATE") {
        att.internalDate = c.quoted();
        att.internalDateTime = parseDateTime(*att.internalDate);
    } else if (name == "RFC822.SIZE") {
        att.rfc822Size = c.number64();
    } else if (name == "ENVELOPE") {
        att.envelope = parseEnvelope(c);
    } else if (name == "BODYSTRUCTURE" || name == "BODY") {
        att.body = parseBody(c);
    } else if (name == "RFC822" || name == "RFC822.HEADER" || name == "RFC822.TEXT") {
        BodySection section;
        section.section = name == "RFC822" ? QByteArray() : name.sliced(7);
        section.data = c.nstring();
        att.sections.append(std::move(section));
    } else if (name == "MODSEQ") {
        Nesting nesting(c);
        c.expect('(');
        att.modSeq = c.number64();
        c.expect(')');
    } else {
        c.skipValue();
    }
}

// msg-att = "(" (msg-att-dynamic / msg-att-static) *(SP (msg-att-dynamic / msg-att-static)) ")"
MsgAtt parseMsgAtt(Cursor &c) {
    MsgAtt att;
    Nesting nesting(c);
    c.expect('(');
    if (c.skip(')')) {
        return att;
    }
    do {
        const qsizetype start = c.pos();
        try {
            parseMsgAttItem(c, att);
        } catch (const ParseError &) {
            // One unreadable item (a broken ENVELOPE) costs that item, not the message or the whole answer:
            // skipped as a value of any shape, or, when even that fails, with everything after it.
            att.damaged = true;
            c.skipTo(start);
            try {
                fetchItemName(c);
                if (c.peek() == '[') {
                    parseSection(c);
                }
                c.sp();
                c.skipValue();
            } catch (const ParseError &) {
                c.skipTo(c.data().size() - 2);
                return att;
            }
        }
    } while (c.skip(' '));
    c.expect(')');
    return att;
}

// The rest of a response the client does not read, kept raw.
OtherData otherData(Cursor &c, const QByteArray &keyword) {
    OtherData other;
    other.name = keyword;
    c.skip(' ');
    const qsizetype start = c.pos();
    other.raw = c.data().sliced(start, c.data().size() - 2 - start).toByteArray();
    c.skipTo(c.data().size() - 2);
    return other;
}

Response parseNumbered(Cursor &c) {
    const quint32 number = c.number();
    c.sp();
    const QByteArray keyword = c.keyword();
    if (keyword == "EXISTS") {
        return ExistsData{number};
    }
    if (keyword == "RECENT") {
        return RecentData{number};
    }
    if (keyword == "EXPUNGE") {
        return ExpungeData{number};
    }
    if (keyword == "FETCH") {
        c.sp();
        FetchData fetch;
        fetch.sequence = number;
        fetch.items = parseMsgAtt(c);
        return fetch;
    }
    // Responses this client does not know are to be ignored, not taken for a broken server.
    return otherData(c, keyword);
}

Response parseUntagged(Cursor &c) {
    c.expect('*');
    c.sp();
    if (c.peek() >= '0' && c.peek() <= '9') {
        return parseNumbered(c);
    }
    const QByteArray keyword = c.keyword();
    if (const auto cond = respCond(keyword)) {
        return UntaggedStatus{*cond, parseStatusText(c)};
    }
    if (keyword == "CAPABILITY") {
        CapabilityData data;
        while (c.skip(' ')) {
            if (c.atLineEnd()) {
                break;
            }
            data.capabilities.append(c.atom().toByteArray());
        }
        return data;
    }
    if (keyword == "LIST" || keyword == "LSUB") {
        return parseMailboxList(c, keyword == "LSUB");
    }
    if (keyword == "SEARCH") {
        return parseSearch(c);
    }
    if (keyword == "FLAGS") {
        c.sp();
        return FlagsData{c.flagList()};
    }
    if (keyword == "STATUS") {
        return parseStatus(c);
    }
    if (keyword == "VANISHED") {
        return parseVanished(c);
    }
    if (keyword == "ESEARCH") {
        return parseEsearch(c);
    }
    return otherData(c, keyword);
}

// tag = 1*<any ASTRING-CHAR except "+">
QByteArray parseTag(Cursor &c) {
    const qsizetype start = c.pos();
    const QByteArrayView tag = c.astringAtom();
    if (tag.contains('+')) {
        c.failAt(start, "a tag may not hold \"+\"");
    }
    return tag.toByteArray();
}

}  // namespace

Response parseResponse(Cursor &c) {
    Response response;
    if (c.peek() == '+') {
        c.expect('+');
        ContinueReq req;
        // "+" alone is common enough to accept.
        if (!c.atLineEnd()) {
            c.sp();
            req.text = parseRespText(c);
        }
        response = std::move(req);
    } else if (c.peek() == '*') {
        response = parseUntagged(c);
    } else {
        TaggedResponse tagged;
        tagged.tag = parseTag(c);
        c.sp();
        const qsizetype at = c.pos();
        const auto cond = respCond(c.keyword());
        if (!cond || *cond == RespCond::preauth || *cond == RespCond::bye) {
            c.failAt(at, "expected OK, NO or BAD");
        }
        tagged.status = *cond;
        tagged.text = parseStatusText(c);
        response = std::move(tagged);
    }
    c.crlf();
    return response;
}

}  // namespace qm::data::imap::detail
