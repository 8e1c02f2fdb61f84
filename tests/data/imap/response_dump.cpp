/*
 * Renders parsed IMAP structures as one-line text so tests can compare a whole parse against a
 * single expected string. Strings are printed quoted and escaped, absent optionals as NIL and
 * lists in parentheses through the small helpers at the top. The public dump overloads build on
 * those helpers and on each other: the Response one visits its variant and calls the Envelope and
 * BodyStructure dumps, which recurse into nested parts and messages.
 */
#include "response_dump.h"

namespace qm::data::imap::test {
namespace {

// Quote and backslash get a backslash; bytes below 0x20 or from 0x7f up become \x with two
// lowercase hex digits, so a tab prints as \x09 and byte 0xd9 as \xd9. The cast to unsigned keeps
// high bytes from turning into negative numbers.
QByteArray str(const QByteArray &bytes) {
    QByteArray out = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\').append(c);
        } else if (u < 0x20 || u >= 0x7f) {
            out.append("\\x").append(QByteArray::number(u, 16).rightJustified(2, '0'));
        } else {
            out.append(c);
        }
    }
    return out.append('"');
}

// NIL is printed without quotes, so an absent value and an empty string ("") stay distinguishable.
QByteArray nstr(const std::optional<QByteArray> &bytes) {
    return bytes ? str(*bytes) : QByteArray("NIL");
}

// An empty list prints as ().
QByteArray list(const QList<QByteArray> &items) {
    return "(" + items.join(' ') + ")";
}

QByteArray cond(RespCond c) {
    switch (c) {
        case RespCond::ok:
            return "ok";
        case RespCond::no:
            return "no";
        case RespCond::bad:
            return "bad";
        case RespCond::preauth:
            return "preauth";
        case RespCond::bye:
            return "bye";
    }
    // Reached only for a value outside the named enumerators.
    return "?";
}

// A code prints as its atom plus a kind-specific payload: =number for numeric kinds, the list
// appended directly for list kinds, and otherwise raw text only when it is non-empty; e.g. atom
// UIDNEXT with number 2 and text "ok" gives [UIDNEXT=2] "ok". Without a code only the quoted text
// remains.
QByteArray respText(const RespText &t) {
    QByteArray out;
    if (t.code) {
        using Kind = RespTextCode::Kind;
        const auto &c = *t.code;
        out += "[" + c.atom;
        switch (c.kind) {
            case Kind::uidNext:
            case Kind::uidValidity:
            case Kind::unseen:
                out += "=" + QByteArray::number(c.number);
                break;
            case Kind::highestModSeq:
                out += "=" + QByteArray::number(c.modSeq);
                break;
            case Kind::badCharset:
            case Kind::capability:
            case Kind::permanentFlags:
                out += list(c.list);
                break;
            case Kind::other:
                out += c.raw.isEmpty() ? QByteArray() : " raw=" + str(c.raw);
                break;
            default:
                out += c.raw.isEmpty() ? QByteArray() : " raw=" + str(c.raw);
                break;
        }
        out += "] ";
    }
    return out + str(t.text);
}

QByteArray addresses(const QList<Address> &list) {
    // Empty lists print as NIL, as IMAP sends them; each address prints its four fields in order:
    // name, adl, mailbox, host.
    if (list.isEmpty()) {
        return "NIL";
    }
    QByteArray out = "(";
    for (const auto &a : list) {
        out += "(" + nstr(a.name) + " " + nstr(a.adl) + " " + nstr(a.mailbox) + " " + nstr(a.host) + ")";
    }
    return out + ")";
}

QByteArray params(const QList<BodyFldParam> &ps) {
    QByteArray out = "(";
    for (const auto &p : ps) {
        // A space goes before every entry but the first, which out.size() > 1 detects once
        // anything follows the opening parenthesis; e.g. charset=utf-8 and name=a give
        // (charset="utf-8" name="a").
        out += (out.size() > 1 ? " " : "") + p.name + "=" + str(p.value);
    }
    return out + ")";
}

// Recurses through nested lists, so (1 "x" NIL) prints back as (1 "x" NIL).
QByteArray extension(const BodyExtension &e) {
    switch (e.kind) {
        case BodyExtension::Kind::nil:
            return "NIL";
        case BodyExtension::Kind::string:
            return str(e.string);
        case BodyExtension::Kind::number:
            return QByteArray::number(e.number);
        case BodyExtension::Kind::list: {
            QList<QByteArray> items;
            for (const auto &item : e.list) {
                items.append(extension(item));
            }
            return list(items);
        }
    }
    return "?";
}

// Ranges as sent, "a:b" or "a", with a count so that a huge range shows what it holds without expanding.
QByteArray uidSet(const UidSet &set) {
    // E.g. ranges 1:3 and 7 print as 1:3,7 followed by # and the set's count.
    QList<QByteArray> parts;
    for (const auto &range : set.ranges()) {
        parts.append(range.first == range.last
                         ? QByteArray::number(range.first)
                         : QByteArray::number(range.first) + ":" + QByteArray::number(range.last));
    }
    return parts.join(',') + "#" + QByteArray::number(set.count());
}

}  // namespace

// Prints the ten envelope fields in wire order, with a label on each field from the address lists
// on.
QByteArray dump(const Envelope &e) {
    return "env(" + nstr(e.date) + " " + nstr(e.subject) + " from=" + addresses(e.from) +
           " sender=" + addresses(e.sender) + " reply-to=" + addresses(e.replyTo) + " to=" + addresses(e.to) +
           " cc=" + addresses(e.cc) + " bcc=" + addresses(e.bcc) + " in-reply-to=" + nstr(e.inReplyTo) +
           " id=" + nstr(e.messageId) + ")";
}

// Multiparts print their children, then their params only when there are any; single parts always
// print params, even (), then id, description, encoding and octets, a message part's envelope and
// parts, lines and MD5. The extension fields shared by both follow, each only when present.
QByteArray dump(const BodyStructure &b) {
    // The type is printed as stored, so a multipart shows whatever type the parser gave it, such
    // as MULTIPART in the tests.
    QByteArray out = "(" + b.type + "/" + b.subtype;
    if (b.isMultipart()) {
        for (const auto &part : b.parts) {
            out += " " + dump(part);
        }
        if (!b.params.isEmpty()) {
            out += " params=" + params(b.params);
        }
    } else {
        out += " params=" + params(b.params);
        if (b.id) {
            out += " id=" + str(*b.id);
        }
        if (b.description) {
            out += " desc=" + str(*b.description);
        }
        out += " enc=" + b.encoding + " octets=" + QByteArray::number(b.octets);
        if (b.envelope) {
            out += " " + dump(*b.envelope);
        }
        for (const auto &part : b.parts) {
            out += " " + dump(part);
        }
        if (b.lines) {
            out += " lines=" + QByteArray::number(*b.lines);
        }
        if (b.md5) {
            out += " md5=" + str(*b.md5);
        }
    }
    if (b.disposition) {
        // No space separates the disposition type from its params, e.g.
        // dsp=attachment(filename="report.pdf").
        out += " dsp=" + b.disposition->type + params(b.disposition->params);
    }
    if (!b.language.isEmpty()) {
        out += " lang=" + list(b.language);
    }
    if (b.location) {
        out += " loc=" + str(*b.location);
    }
    for (const auto &e : b.extensions) {
        out += " ext=" + extension(e);
    }
    return out + ")";
}

// std::visit with if constexpr picks the printer for each alternative; the final else catches
// every alternative not named above and prints its name and raw bytes.
QByteArray dump(const Response &response) {
    return std::visit(
        [](const auto &r) -> QByteArray {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, TaggedResponse>) {
                return "tagged " + r.tag + " " + cond(r.status) + " " + respText(r.text);
            } else if constexpr (std::is_same_v<T, ContinueReq>) {
                return "continue " + respText(r.text);
            } else if constexpr (std::is_same_v<T, UntaggedStatus>) {
                return "status " + cond(r.status) + " " + respText(r.text);
            } else if constexpr (std::is_same_v<T, CapabilityData>) {
                return "capability " + list(r.capabilities);
            } else if constexpr (std::is_same_v<T, MailboxList>) {
                // Prints the decoded name together with the raw name as received, and NIL for a
                // missing delimiter.
                return QByteArray(r.lsub ? "lsub " : "list ") + list(r.attributes) + " " +
                       (r.delimiter ? str(QByteArray(1, *r.delimiter)) : QByteArray("NIL")) + " " +
                       str(r.name.toUtf8()) + " raw=" + str(r.rawName);
            } else if constexpr (std::is_same_v<T, SearchData>) {
                QList<QByteArray> numbers;
                for (const auto n : r.numbers) {
                    numbers.append(QByteArray::number(n));
                }
                // MODSEQ is appended only when present.
                return "search " + list(numbers) + (r.modSeq ? " modseq=" + QByteArray::number(*r.modSeq) : "");
            } else if constexpr (std::is_same_v<T, FlagsData>) {
                return "flags " + list(r.flags);
            } else if constexpr (std::is_same_v<T, ExistsData>) {
                return "exists " + QByteArray::number(r.count);
            } else if constexpr (std::is_same_v<T, RecentData>) {
                return "recent " + QByteArray::number(r.count);
            } else if constexpr (std::is_same_v<T, ExpungeData>) {
                return "expunge " + QByteArray::number(r.sequence);
            } else if constexpr (std::is_same_v<T, StatusData>) {
                QByteArray out = "status-data " + str(r.name.toUtf8());
                for (const auto &[name, value] : r.items) {
                    out += " " + name + "=" + QByteArray::number(value);
                }
                return out;
            } else if constexpr (std::is_same_v<T, FetchData>) {
                const MsgAtt &a = r.items;
                QByteArray out = "fetch " + QByteArray::number(r.sequence);
                if (a.uid) {
                    out += " uid=" + QByteArray::number(*a.uid);
                }
                if (a.flags) {
                    out += " flags=" + list(*a.flags);
                }
                if (a.internalDate) {
                    // An INTERNALDATE that did not parse into a valid time is shown as invalid:
                    // followed by its raw text.
                    out += " internaldate=" + (a.internalDateTime.isValid()
                                                   ? a.internalDateTime.toString(Qt::ISODate).toUtf8()
                                                   : "invalid:" + str(*a.internalDate));
                }
                if (a.rfc822Size) {
                    out += " size=" + QByteArray::number(*a.rfc822Size);
                }
                if (a.modSeq) {
                    out += " modseq=" + QByteArray::number(*a.modSeq);
                }
                if (a.envelope) {
                    out += " " + dump(*a.envelope);
                }
                if (a.body) {
                    out += " body=" + dump(*a.body);
                }
                for (const auto &s : a.sections) {
                    out += " [" + s.section + "]";
                    // A partial fetch's origin prints as <n> after the section, as in [...]<0>.
                    if (s.origin) {
                        out += "<" + QByteArray::number(*s.origin) + ">";
                    }
                    out += "=" + nstr(s.data);
                }
                return out;
            } else if constexpr (std::is_same_v<T, VanishedData>) {
                // The word earlier is shown only when the response carried it.
                return QByteArray("vanished ") + (r.earlier ? "earlier " : "") + uidSet(r.uids);
            } else if constexpr (std::is_same_v<T, EsearchData>) {
                QByteArray out = "esearch tag=" + str(r.tag) + (r.uid ? " uid" : "");
                if (r.all) {
                    out += " all=" + uidSet(*r.all);
                }
                // Appends name=value only for the optionals that hold a value.
                const auto number = [&out](const char *name, const auto &value) {
                    if (value) {
                        out += QByteArray(" ") + name + "=" + QByteArray::number(*value);
                    }
                };
                number("min", r.min);
                number("max", r.max);
                number("count", r.count);
                number("modseq", r.modSeq);
                return out;
            } else {
                return "other " + r.name + " " + str(r.raw);
            }
        },
        response);
}

}  // namespace qm::data::imap::test
