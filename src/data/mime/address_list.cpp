/*
 * Reads an address list in a single left-to-right scan, filling one Mailbox at a time from words,
 * quoted strings, an angle address and comments. finish() turns the mailbox into a MailPerson when
 * it is closed by a comma, a semicolon, a second angle address, words after an angle address, or
 * the end of the text. With an angle address, the address comes from inside the brackets and the
 * name from the phrase. Without one, the space-free words form the address and the first comment
 * gives the name. Group names are dropped at the colon.
 */
#include "data/mime/address_list.h"

#include "data/mime/charset.h"
#include "data/mime/encoded_words.h"

namespace qm::data::mime {

namespace {

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isSpecial(QChar c) {
    return c == u'(' || c == u')' || c == u'<' || c == u'>' || c == u',' || c == u';' || c == u':' || c == u'"' ||
           isSpace(c);
}

// The mailbox being read: the words before an angle address (or the address itself), an optional angle
// address, and the first comment (the display name of the old "addr (Name)" form).
struct Mailbox {
    QString phrase;   // words as shown: quoted strings unquoted, single spaces between words
    QString compact;  // the same words without any spaces, for an address written without brackets
    bool hasWords = false;
    bool hasAngle = false;
    QString angle;
    bool hasComment = false;
    QString comment;

    void addWord(const QString &word, bool spaced) {
        // A space goes in only where whitespace or a comment separated the words. Example: "a . b"
        // gives phrase "a . b" and compact "a.b".
        if (hasWords && spaced) {
            phrase += u' ';
        }
        phrase += word;
        compact += word;
        hasWords = true;
    }
    bool isEmpty() const { return !hasWords && !hasAngle; }
};

std::optional<QString> nameFrom(const QString &text) {
    // RFC 2047 words are decoded and the result trimmed; a blank name gives none.
    QString name = decodeEncodedWords(QStringView(text)).trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

QString cleanAddress(QStringView text) {
    QString address;
    address.reserve(text.size());
    for (const QChar c : text) {
        if (!isSpace(c)) {
            address += c;
        }
    }
    // Obsolete route: "<@relay1,@relay2:user@host>".
    if (address.startsWith(u'@')) {
        const qsizetype colon = address.indexOf(u':');
        if (colon >= 0) {
            address = address.sliced(colon + 1);
        }
    }
    return address;
}

}  // namespace

QList<domain::MailPerson> parseAddressList(QStringView text) {
    QList<domain::MailPerson> persons;
    Mailbox box;
    bool spaceBefore = false;

    auto finish = [&] {
        if (box.hasAngle) {
            const QString address = cleanAddress(box.angle);
            // Empty brackets still give a person when words precede them; a bare "<>" gives
            // nobody.
            if (!address.isEmpty() || box.hasWords) {
                persons.append(domain::MailPerson{address, nameFrom(box.phrase)});
            }
        } else if (box.hasWords) {
            std::optional<QString> name;
            if (box.hasComment) {
                name = nameFrom(box.comment);
            }
            // Example: "u@h (X)" gives address "u@h" with name "X".
            persons.append(domain::MailPerson{box.compact, name});
        }
        box = Mailbox{};
        spaceBefore = false;
    };

    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (isSpace(c)) {
            spaceBefore = true;
            ++i;
            continue;
        }
        if (c == u',' || c == u';') {
            finish();
            ++i;
            continue;
        }
        if (c == u':') {
            // Group name: what came before is not a mailbox. Members follow, up to ';'.
            box = Mailbox{};
            spaceBefore = false;
            ++i;
            continue;
        }
        if (c == u'(') {
            // Nested parentheses are counted and a backslash takes the next character literally.
            // An unclosed comment runs to the end of the text, and only a mailbox's first comment
            // is kept.
            int depth = 1;
            const qsizetype start = ++i;
            QString comment;
            while (i < n && depth > 0) {
                if (text[i] == u'\\' && i + 1 < n) {
                    comment += text[i + 1];
                    i += 2;
                    continue;
                }
                if (text[i] == u'(') {
                    ++depth;
                } else if (text[i] == u')') {
                    if (--depth == 0) {
                        break;
                    }
                }
                comment += text[i];
                ++i;
            }
            Q_UNUSED(start);
            // At an unclosed comment this steps past the end, and the loop stops.
            ++i;  // past ')'
            if (!box.hasComment) {
                box.hasComment = true;
                box.comment = comment;
            }
            spaceBefore = true;
            continue;
        }
        if (c == u'<') {
            if (box.hasAngle) {
                finish();  // "A <a@x> B <b@y>" without a comma
            }
            const qsizetype start = ++i;
            // An unclosed '<' takes the rest of the text as the address.
            while (i < n && text[i] != u'>') {
                ++i;
            }
            box.hasAngle = true;
            box.angle = text.sliced(start, i - start).toString();
            ++i;  // past '>'
            spaceBefore = true;
            continue;
        }
        if (c == u'>' || c == u')') {
            ++i;  // stray closer
            continue;
        }
        if (box.hasAngle) {
            finish();  // words after an angle address begin the next mailbox
        }
        // The quotes are dropped and a backslash takes the next character. CR and LF of folded
        // lines are removed, and spaces inside stay, since the string is added as a single word.
        if (c == u'"') {
            QString word;
            ++i;
            while (i < n && text[i] != u'"') {
                if (text[i] == u'\\' && i + 1 < n) {
                    ++i;
                }
                if (text[i] != u'\r' && text[i] != u'\n') {
                    word += text[i];
                }
                ++i;
            }
            ++i;  // past the closing quote
            box.addWord(word, spaceBefore);
            spaceBefore = false;
            continue;
        }
        const qsizetype start = i;
        while (i < n && !isSpecial(text[i])) {
            ++i;
        }
        box.addWord(text.sliced(start, i - start).toString(), spaceBefore);
        spaceBefore = false;
    }
    finish();
    return persons;
}

QList<domain::MailPerson> parseAddressList(QByteArrayView raw) {
    // The raw bytes are decoded to text first, then parsed as above.
    return parseAddressList(QStringView(decodeUtf8OrLatin1(raw)));
}

}  // namespace qm::data::mime
