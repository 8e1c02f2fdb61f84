#include "domain/mail_classifier.h"

#include "domain/pattern_space.h"

#include <array>
#include <string_view>

namespace qm::domain {

namespace {

// What an ECMAScript "." refuses without the dotAll flag.
bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// Case-insensitive matching of an ASCII pattern folds ASCII letters only: no other character upper-cases to
// one of them under ECMAScript's non-Unicode rule (so the long s or the Kelvin sign do not count as s or k).
char16_t foldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// ^(no-?reply|do-?not-?reply|notifications?|alerts?|mailer-daemon|postmaster|bounces?|daemon|system|automated?
//   |cron|root)([+._-].*)?$ , case-insensitive, with every optional part spelled out.
constexpr std::array<std::u16string_view, 20> automatedWords = {
    u"noreply",       u"no-reply", u"donotreply", u"do-notreply",   u"donot-reply", u"do-not-reply", u"notification",
    u"notifications", u"alert",    u"alerts",     u"mailer-daemon", u"postmaster",  u"bounce",       u"bounces",
    u"daemon",        u"system",   u"automate",   u"automated",     u"cron",        u"root",
};

bool startsWithFolded(QStringView text, std::u16string_view word) {
    if (text.size() < qsizetype(word.size())) {
        return false;
    }
    for (size_t k = 0; k < word.size(); ++k) {
        if (foldAscii(text[qsizetype(k)].unicode()) != word[k]) {
            return false;
        }
    }
    return true;
}

// Empty, or one of "+._-" followed by anything but a line break.
bool isTagSuffix(QStringView rest) {
    if (rest.isEmpty()) {
        return true;
    }
    const char16_t first = rest.front().unicode();
    if (first != u'+' && first != u'.' && first != u'_' && first != u'-') {
        return false;
    }
    for (const QChar c : rest.sliced(1)) {
        if (isLineTerminator(c.unicode())) {
            return false;
        }
    }
    return true;
}

std::optional<QString> trimmedLower(const HeaderLookup &headers, QStringView name) {
    if (!headers) {
        return std::nullopt;
    }
    auto value = headers(name);
    if (!value) {
        return std::nullopt;
    }
    return value->trimmed().toLower();
}

bool isPresent(const HeaderLookup &headers, QStringView name) {
    return headers && headers(name).has_value();
}

bool equals(const std::optional<QString> &value, QLatin1StringView text) {
    return value && *value == text;
}

}  // namespace

MailCategory MailClassifier::classify(const QString &senderEmail, const HeaderLookup &headers) {
    const auto precedence = trimmedLower(headers, u"Precedence");
    // List headers outrank everything: a list that also says auto-generated is still a list.
    if (isPresent(headers, u"List-Unsubscribe") || isPresent(headers, u"List-Id")) {
        return MailCategory::newsletters;
    }
    if (equals(precedence, QLatin1StringView("bulk")) || equals(precedence, QLatin1StringView("list"))) {
        return MailCategory::newsletters;
    }
    const auto autoSubmitted = trimmedLower(headers, u"Auto-Submitted");
    if (autoSubmitted && *autoSubmitted != QLatin1StringView("no")) {
        return MailCategory::notifications;
    }
    if (equals(precedence, QLatin1StringView("junk"))) {
        return MailCategory::notifications;
    }
    const qsizetype at = senderEmail.indexOf(u'@');
    const QStringView localPart = at < 0 ? QStringView(senderEmail) : QStringView(senderEmail).first(at);
    if (isAutomatedLocalPart(localPart)) {
        return MailCategory::notifications;
    }
    return MailCategory::people;
}

bool MailClassifier::isAutomatedLocalPart(QStringView localPart) {
    for (const auto word : automatedWords) {
        if (startsWithFolded(localPart, word) && isTagSuffix(localPart.sliced(qsizetype(word.size())))) {
            return true;
        }
    }
    return false;
}

QStringList MailClassifier::parseIds(const std::optional<QString> &value) {
    return value ? parseIds(QStringView(*value)) : QStringList{};
}

// The matches of /<[^<>\s]+>/g. A failed attempt at a "<" cannot be followed by a match starting before the
// character that stopped it, so the scan resumes there and stays linear.
QStringList MailClassifier::parseIds(QStringView value) {
    QStringList ids;
    qsizetype i = 0;
    const qsizetype n = value.size();
    while (i < n) {
        if (value[i] != u'<') {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n) {
            const char16_t c = value[end].unicode();
            if (c == u'<' || c == u'>' || isPatternSpace(c)) {
                break;
            }
            ++end;
        }
        if (end < n && value[end] == u'>' && end > i + 1) {
            ids.append(value.sliced(i, end + 1 - i).toString());
            i = end + 1;
        } else {
            i = end;
        }
    }
    return ids;
}

}  // namespace qm::domain
