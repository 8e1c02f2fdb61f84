// ENVELOPE, BODYSTRUCTURE and date-time, after RFC 3501 section 9.

#include "data/imap/response_grammar.h"

#include <QTimeZone>

namespace qm::data::imap::detail {
namespace {

// env-from etc. = "(" 1*address ")" / nil
QList<Address> parseAddressList(Cursor &c) {
    QList<Address> list;
    // NIL yields an empty list, which the caller cannot tell apart from a list with no addresses.
    if (c.skipNil()) {
        return list;
    }
    Nesting outer(c);
    c.expect('(');
    while (c.peek() == '(') {
        Nesting inner(c);
        c.expect('(');
        Address address;
        // Each address is four nstrings in the fixed order name, adl, mailbox, host; a NIL field
        // stays an empty optional.
        address.name = c.nstring();
        c.sp();
        address.adl = c.nstring();
        c.sp();
        address.mailbox = c.nstring();
        c.sp();
        address.host = c.nstring();
        c.expect(')');
        list.append(std::move(address));
        // Some servers put a space between addresses.
        if (c.peek() == ' ' && c.peekAt(1) == '(') {
            c.sp();
        }
    }
    c.expect(')');
    return list;
}

// body-fld-param = "(" string SP string *(SP string SP string) ")" / nil
QList<BodyFldParam> parseParams(Cursor &c) {
    QList<BodyFldParam> params;
    if (c.skipNil()) {
        return params;
    }
    Nesting nesting(c);
    c.expect('(');
    // An empty "()" is accepted, although the grammar asks for at least one pair.
    if (c.skip(')')) {
        return params;
    }
    // Pairs are separated by single spaces; the first byte that is not a space must be the closing
    // parenthesis.
    do {
        BodyFldParam param;
        param.name = c.string();
        c.sp();
        param.value = c.string();
        params.append(std::move(param));
    } while (c.skip(' '));
    c.expect(')');
    return params;
}

// body-fld-dsp = "(" string SP body-fld-param ")" / nil
std::optional<BodyFldDsp> parseDisposition(Cursor &c) {
    if (c.skipNil()) {
        return std::nullopt;
    }
    Nesting nesting(c);
    c.expect('(');
    BodyFldDsp disposition;
    disposition.type = c.string();
    c.sp();
    disposition.params = parseParams(c);
    c.expect(')');
    return disposition;
}

// body-fld-lang = nstring / "(" string *(SP string) ")"
QList<QByteArray> parseLanguage(Cursor &c) {
    QList<QByteArray> languages;
    // Without a parenthesis, the language is one nstring, and NIL gives an empty list.
    if (c.peek() != '(') {
        if (auto single = c.nstring()) {
            languages.append(std::move(*single));
        }
        return languages;
    }
    Nesting nesting(c);
    c.expect('(');
    do {
        languages.append(c.string());
    } while (c.skip(' '));
    c.expect(')');
    return languages;
}

// body-extension = nstring / number / "(" body-extension *(SP body-extension) ")"
BodyExtension parseExtension(Cursor &c) {
    BodyExtension extension;
    // The first byte decides the kind: '(' is a list parsed recursively, a digit a number,
    // anything else an nstring; NIL leaves the kind nil with empty fields.
    const char first = c.peek();
    if (first == '(') {
        Nesting nesting(c);
        c.expect('(');
        extension.kind = BodyExtension::Kind::list;
        do {
            extension.list.push_back(parseExtension(c));
        } while (c.skip(' '));
        c.expect(')');
    } else if (first >= '0' && first <= '9') {
        extension.kind = BodyExtension::Kind::number;
        extension.number = c.number64();
    } else if (auto string = c.nstring()) {
        extension.kind = BodyExtension::Kind::string;
        extension.string = std::move(*string);
    }
    return extension;
}

// The tail shared by body-ext-1part (after body-fld-md5) and body-ext-mpart (after body-fld-param):
// [SP body-fld-dsp [SP body-fld-lang [SP body-fld-loc *(SP body-extension)]]]
void parseExtensionTail(Cursor &c, BodyStructure &body) {
    // Fields can only be missing from the end: parsing stops at the first absent space, so a
    // server that sends a disposition but no language leaves language empty and location absent.
    if (!c.skip(' ')) {
        return;
    }
    body.disposition = parseDisposition(c);
    if (!c.skip(' ')) {
        return;
    }
    body.language = parseLanguage(c);
    if (!c.skip(' ')) {
        return;
    }
    body.location = c.nstring();
    while (c.skip(' ')) {
        body.extensions.push_back(parseExtension(c));
    }
}

// media types and body-fld-enc are strings; a few servers send NIL for an unknown one.
QByteArray stringOrNil(Cursor &c) {
    // NIL becomes an empty QByteArray, so an unknown type reads as empty rather than absent.
    return c.nstring().value_or(QByteArray());
}

// body-fields = body-fld-param SP body-fld-id SP body-fld-desc SP body-fld-enc SP body-fld-octets
void parseBodyFields(Cursor &c, BodyStructure &body) {
    body.params = parseParams(c);
    c.sp();
    body.id = c.nstring();
    c.sp();
    body.description = c.nstring();
    c.sp();
    body.encoding = stringOrNil(c);
    c.sp();
    body.octets = c.number64();
}

bool equalsUpper(const QByteArray &value, QByteArrayView upper) {
    return QByteArrayView(value).compare(upper, Qt::CaseInsensitive) == 0;
}

void parseBodyType1Part(Cursor &c, BodyStructure &body) {
    body.type = stringOrNil(c);
    c.sp();
    body.subtype = stringOrNil(c);
    c.sp();
    parseBodyFields(c, body);
    // The type decides what follows body-fields: TEXT adds a line count, and MESSAGE with a
    // parenthesised envelope adds envelope, nested body and line count; other types go straight to
    // the extension data.
    if (equalsUpper(body.type, "TEXT")) {
        // body-type-text: SP body-fld-lines
        c.sp();
        body.lines = c.number64();
    } else if (equalsUpper(body.type, "MESSAGE") && c.peek() == ' ' && c.peekAt(1) == '(') {
        // body-type-msg: SP envelope SP body SP body-fld-lines (message/rfc822, and message/global where a
        // server describes it the same way)
        c.sp();
        body.envelope = parseEnvelope(c);
        c.sp();
        body.parts.push_back(parseBody(c));
        c.sp();
        body.lines = c.number64();
    }
    // body-ext-1part = body-fld-md5 [SP body-fld-dsp ...]
    if (c.skip(' ')) {
        body.md5 = c.nstring();
        parseExtensionTail(c, body);
    }
}

void parseBodyTypeMpart(Cursor &c, BodyStructure &body) {
    // A multipart never sends its type, so it is set here; children follow back to back or with a
    // space between.
    body.type = "MULTIPART";
    while (c.peek() == '(') {
        body.parts.push_back(parseBody(c));
        if (c.peek() == ' ' && c.peekAt(1) == '(') {
            c.sp();
        }
    }
    // One space always separates the last child from the subtype.
    c.sp();
    body.subtype = stringOrNil(c);
    // body-ext-mpart = body-fld-param [SP body-fld-dsp ...]
    if (c.skip(' ')) {
        body.params = parseParams(c);
        parseExtensionTail(c, body);
    }
}

// Returns 1 to 12 for an English month abbreviation in any case, and 0 for anything else, which
// parseDateTime rejects.
int monthNumber(QByteArrayView name) {
    static constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (name.compare(kMonths[i], Qt::CaseInsensitive) == 0) {
            return i + 1;
        }
    }
    return 0;
}

// Reads exactly `count` decimal digits starting at `from`, or returns -1 if any is missing or not
// a digit; digits("1996", 0, 2) gives 19.
int digits(QByteArrayView text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

Envelope parseEnvelope(Cursor &c) {
    Nesting nesting(c);
    c.expect('(');
    Envelope envelope;
    envelope.date = c.nstring();
    c.sp();
    envelope.subject = c.nstring();
    // The six address lists follow the subject in this fixed order, each after one space.
    for (QList<Address> *list :
         {&envelope.from, &envelope.sender, &envelope.replyTo, &envelope.to, &envelope.cc, &envelope.bcc}) {
        c.sp();
        *list = parseAddressList(c);
    }
    c.sp();
    envelope.inReplyTo = c.nstring();
    c.sp();
    envelope.messageId = c.nstring();
    c.expect(')');
    return envelope;
}

BodyStructure parseBody(Cursor &c) {
    Nesting nesting(c);
    c.expect('(');
    BodyStructure body;
    // A '(' right after the opening parenthesis starts the first child of a multipart; a single
    // part starts with its type string.
    if (c.peek() == '(') {
        parseBodyTypeMpart(c, body);
    } else {
        parseBodyType1Part(c, body);
    }
    c.expect(')');
    return body;
}

// date-time = DQUOTE date-day-fixed "-" date-month "-" date-year SP time SP zone DQUOTE
QDateTime parseDateTime(QByteArrayView text) {
    // A 26-byte text with a leading space is the fixed-width form of a one-digit day; dropping the
    // space leaves 25 bytes.
    if (text.size() == 26 && text[0] == ' ') {
        text = text.sliced(1);  // date-day-fixed: a space before a one-digit day
    }
    // From here, 25 bytes must be a one-digit day followed by '-', and 26 bytes a two-digit day;
    // any other length is rejected.
    if (text.size() == 25 && text[0] >= '0' && text[0] <= '9' && text[1] == '-') {
        // A one-digit day without its space: accepted, as a few servers send it.
    } else if (text.size() != 26) {
        return {};
    }
    const qsizetype dayDigits = text.size() == 25 ? 1 : 2;
    const int day = digits(text, 0, dayDigits);
    const QByteArrayView rest = text.sliced(dayDigits);
    // rest: "-Jul-1996 02:44:25 -0700"
    if (day < 0 || rest[0] != '-' || rest[4] != '-' || rest[9] != ' ' || rest[12] != ':' || rest[15] != ':' ||
        rest[18] != ' ' || (rest[19] != '+' && rest[19] != '-')) {
        return {};
    }
    // Fields sit at fixed offsets of that 24-byte layout: month at 1, year at 5, hours, minutes
    // and seconds at 10, 13 and 16, zone sign at 19, zone hours and minutes at 20 and 22.
    const int month = monthNumber(rest.sliced(1, 3));
    const int year = digits(rest, 5, 4);
    const int hour = digits(rest, 10, 2);
    const int minute = digits(rest, 13, 2);
    const int second = digits(rest, 16, 2);
    const int zoneHours = digits(rest, 20, 2);
    const int zoneMinutes = digits(rest, 22, 2);
    if (month == 0 || year < 0 || hour < 0 || minute < 0 || second < 0 || zoneHours < 0 || zoneMinutes < 0) {
        return {};
    }
    // QDate and QTime reject values such as 31 February or hour 24; of the zone, only the minutes
    // are bounded.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid() || zoneMinutes > 59) {
        return {};
    }
    // Seconds east of UTC: "-0700" gives -(7 * 3600 + 0) = -25200.
    const int offset = (rest[19] == '-' ? -1 : 1) * (zoneHours * 3600 + zoneMinutes * 60);
    return QDateTime(date, time, QTimeZone(offset));
}

}  // namespace qm::data::imap::detail
