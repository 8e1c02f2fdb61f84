/*
 * Parses and builds the parameter lists of headers such as Content-Type and Content-Disposition.
 * splitParameters cuts raw text into the lower-cased leading token and name/value pairs.
 * parseParameterizedValue then groups RFC 2231 sections by base name and hands each group to
 * decodeExtended for percent-decoding and charset conversion. Plain values get their RFC 2047
 * words decoded, and the order in which names first appear is kept. encodeParameter goes the other
 * way, choosing a quoted string or percent-encoded UTF-8 pieces.
 */
#include "data/mime/header_parameters.h"

#include "data/mime/charset.h"
#include "data/mime/encoded_words.h"
#include "data/mime/lexical.h"

#include <algorithm>
#include <map>

namespace qm::data::mime {

namespace {

// One name=value pair as split from the header, before RFC 2231 sections of the same base name are
// merged.
struct RawParameter {
    QByteArray name;   // lower case as written, may carry "*N" and "*"
    QByteArray value;  // unquoted
    bool quoted = false;
};

// Splits at semicolons outside quoted strings, unquoting values as it goes.
QList<RawParameter> splitParameters(QByteArrayView raw, QByteArray &leading) {
    QList<RawParameter> parameters;
    const qsizetype n = raw.size();
    qsizetype i = 0;
    // Everything before the first ';' is the leading token; with no ';' at all the whole text is
    // the token and no parameters follow.
    while (i < n && raw[i] != ';') {
        ++i;
    }
    // Example: " Text/Plain (body) ; charset=utf-8" gives the leading token "text/plain".
    leading = raw.first(i).trimmed().toByteArray().toLower();
    // Drop a trailing comment from the leading token, e.g. "text/plain (body)".
    if (const qsizetype paren = leading.indexOf('('); paren >= 0) {
        leading = leading.first(paren).trimmed();
    }
    // Each pass starts on a ';' or at the end, and the ++i steps over it; a segment without '='
    // hits continue while standing on its closing ';', which the next pass skips.
    while (i < n) {
        ++i;  // past ';'
        const qsizetype nameStart = i;
        while (i < n && raw[i] != '=' && raw[i] != ';') {
            ++i;
        }
        if (i >= n || raw[i] == ';') {
            continue;  // no "=": not a parameter
        }
        RawParameter parameter;
        parameter.name = raw.sliced(nameStart, i - nameStart).trimmed().toByteArray().toLower();
        ++i;  // past '='
        while (i < n && isBlank(raw[i])) {
            ++i;
        }
        // Inside quotes a backslash makes the next byte literal, so "a\"b" yields a"b; the quoted
        // value is not trimmed; a missing closing quote takes the rest of the text as the value.
        if (i < n && raw[i] == '"') {
            parameter.quoted = true;
            ++i;
            while (i < n && raw[i] != '"') {
                if (raw[i] == '\\' && i + 1 < n) {
                    ++i;
                }
                parameter.value.append(raw[i]);
                ++i;
            }
            // Skip the closing quote and anything up to the next separator.
            while (i < n && raw[i] != ';') {
                ++i;
            }
        } else {
            // A bare value runs to the next ';' and is trimmed, so "size = 12 " gives name "size"
            // and value "12".
            const qsizetype valueStart = i;
            while (i < n && raw[i] != ';') {
                ++i;
            }
            parameter.value = raw.sliced(valueStart, i - valueStart).trimmed().toByteArray();
        }
        // An empty name, as in "; =x", drops the pair.
        if (!parameter.name.isEmpty()) {
            parameters.append(std::move(parameter));
        }
    }
    return parameters;
}

// A '%' followed by two hex digits becomes that byte; any other '%' is copied, so "a%zzb" stays
// "a%zzb".
QByteArray percentDecode(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int byte = text[i] == '%' && i + 2 < text.size() ? hexPair(text[i + 1], text[i + 2]) : -1;
        if (byte >= 0) {
            out.append(char(byte));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// One RFC 2231 piece: its index from "*N", whether a trailing '*' marks it percent-encoded, and
// its raw value.
struct Section {
    int index = 0;
    bool encoded = false;
    QByteArray value;
};

QString decodeExtended(std::vector<Section> sections) {
    // The sort is stable, so repeated indexes keep the order they were written in; gaps in the
    // numbering are not filled, and the present pieces are just joined.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Section &a, const Section &b) { return a.index < b.index; });
    QByteArray charset;
    QByteArray bytes;
    bool first = true;
    for (const auto &section : sections) {
        QByteArrayView value = section.value;
        // Only the first section after sorting may carry charset'language'value; the language is
        // discarded, and without two quotes the whole value is data and no charset is set.
        if (section.encoded && first) {
            // charset'language'value
            const qsizetype q1 = value.indexOf('\'');
            const qsizetype q2 = q1 >= 0 ? value.indexOf('\'', q1 + 1) : -1;
            if (q2 >= 0) {
                charset = value.first(q1).toByteArray();
                value = value.sliced(q2 + 1);
            }
        }
        first = false;
        // For name*0*=utf-8''a%20b and name*1=c the bytes are "a b" and then "c", giving "a bc".
        bytes += section.encoded ? percentDecode(value) : value.toByteArray();
    }
    // The bytes are decoded once, after joining, so a multibyte character split across sections
    // stays whole; when lookup finds no charset, decodeUtf8OrLatin1 is used.
    if (const auto known = Charset::lookup(charset)) {
        return known->decodeLenient(bytes);
    }
    return decodeUtf8OrLatin1(bytes);
}

}  // namespace

// Returns the first parameter whose name matches without regard to ASCII case.
std::optional<QString> ParameterizedValue::parameter(QByteArrayView name) const {
    for (const auto &p : parameters) {
        if (sameName(p.name, name)) {
            return p.value;
        }
    }
    return std::nullopt;
}

QByteArray ParameterizedValue::type() const {
    // Without a slash, type() is the whole value and subtype() is empty; "text/plain" gives "text"
    // and "plain".
    const qsizetype slash = value.indexOf('/');
    return slash < 0 ? value : value.first(slash).trimmed();
}

QByteArray ParameterizedValue::subtype() const {
    const qsizetype slash = value.indexOf('/');
    return slash < 0 ? QByteArray() : value.sliced(slash + 1).trimmed();
}

ParameterizedValue parseParameterizedValue(QByteArrayView raw) {
    ParameterizedValue result;
    const QList<RawParameter> rawParameters = splitParameters(raw, result.value);

    // Group RFC 2231 sections by base name, keeping the order names first appear in.
    QList<QByteArray> order;
    std::map<QByteArray, QString> plain;
    std::map<QByteArray, std::vector<Section>> extended;
    for (const auto &p : rawParameters) {
        // A name without '*' is plain: only its first occurrence is kept, with RFC 2047 words
        // decoded.
        const qsizetype star = p.name.indexOf('*');
        if (star < 0) {
            if (!plain.count(p.name) && !extended.count(p.name)) {
                order.append(p.name);
            }
            if (!plain.count(p.name)) {
                plain[p.name] = decodeEncodedWords(QByteArrayView(p.value));
            }
            continue;
        }
        // "title*" is encoded section 0, "title*0" is plain section 0 and "title*1*" is encoded
        // section 1; "title*x", "*0" and negative indexes are dropped.
        const QByteArray base = p.name.first(star);
        QByteArrayView rest = QByteArrayView(p.name).sliced(star + 1);  // "", "N", "N*"
        Section section;
        section.encoded = rest.isEmpty() || rest.endsWith('*');
        if (rest.endsWith('*')) {
            rest.chop(1);
        }
        bool numeric = true;
        section.index = rest.isEmpty() ? 0 : rest.toInt(&numeric);
        if (!numeric || base.isEmpty() || section.index < 0) {
            continue;
        }
        section.value = p.value;
        if (!plain.count(base) && !extended.count(base)) {
            order.append(base);
        }
        extended[base].push_back(std::move(section));
    }
    // A name with any RFC 2231 section takes that decoded form even if a plain value came too, and
    // each name is output once, at its first position.
    for (const auto &name : order) {
        if (auto it = extended.find(name); it != extended.end()) {
            result.parameters.append({name, decodeExtended(it->second)});
        } else {
            result.parameters.append({name, plain[name]});
        }
    }
    return result;
}

QList<QByteArray> encodeParameter(QByteArrayView name, QStringView value) {
    // A value that looks like an RFC 2047 word would be decoded by readers: it takes the RFC 2231 form.
    bool plain = value.size() <= 900 && !value.contains(u"=?");
    // Any control character, non-ASCII character, quote or backslash also forces the RFC 2231
    // form: a"b becomes name*=utf-8''a%22b.
    for (const QChar c : value) {
        if (c.unicode() < 32 || c.unicode() > 126 || c == u'"' || c == u'\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        return {name.toByteArray() + "=\"" + value.toLatin1() + '"'};
    }
    // RFC 2231: percent-encode everything outside attr-char; split so that each piece stays short.
    const QByteArray utf8 = value.toUtf8();
    QList<QByteArray> chunks;
    QByteArray chunk;
    constexpr qsizetype kChunk = 60;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const bool attrChar = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                              QByteArrayView("!#$&+-.^_`|~").contains(char(b));
        // Do not start a new chunk inside a UTF-8 sequence.
        const bool continuation = (b & 0xC0) == 0x80;
        // A new chunk starts once the current one holds 60 or more encoded characters, but never
        // before a UTF-8 continuation byte, so a chunk may run a few escapes past 60 and each
        // decodes to whole characters.
        if (chunk.size() >= kChunk && !continuation) {
            chunks.append(chunk);
            chunk.clear();
        }
        if (attrChar) {
            chunk.append(char(b));
        } else {
            chunk.append('%');
            chunk.append(kHexDigits[b >> 4]);
            chunk.append(kHexDigits[b & 15]);
        }
    }
    chunks.append(chunk);
    // One chunk gives name*=utf-8''...; more give name*0*=utf-8''..., name*1*=..., with the
    // charset only on piece 0.
    if (chunks.size() == 1) {
        return {name.toByteArray() + "*=utf-8''" + chunks.first()};
    }
    QList<QByteArray> pieces;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        pieces.append(name.toByteArray() + '*' + QByteArray::number(i) + '*' + '=' + (i == 0 ? "utf-8''" : "") +
                      chunks[i]);
    }
    return pieces;
}

}  // namespace qm::data::mime
