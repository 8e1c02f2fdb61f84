#include "app/display/mail_direction.h"

#include "l10n/text_direction.h"

#include <array>

namespace qm::app::display {

namespace {

// Tag names compare in ASCII only, as HTML does.
bool startsWithNoCase(QStringView text, qsizetype at, QStringView lowerWord) {
    if (at + lowerWord.size() > text.size()) {
        return false;
    }
    for (qsizetype k = 0; k < lowerWord.size(); ++k) {
        char16_t c = text[at + k].unicode();
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        if (c != lowerWord[k].unicode()) {
            return false;
        }
    }
    return true;
}

// Position of the first `ch` at or after a position, remembering the last answer: scans move forward, so each
// character is looked at about once even when many openers share one (or no) closer.
class NextChar {
public:
    NextChar(QStringView text, QChar ch) : m_text(text), m_ch(ch) {}

    qsizetype from(qsizetype pos) {
        if (m_searchedFrom >= 0 && pos >= m_searchedFrom && (m_found < 0 || pos <= m_found)) {
            return m_found;
        }
        m_searchedFrom = pos;
        m_found = m_text.indexOf(m_ch, pos);
        return m_found;
    }

private:
    QStringView m_text;
    QChar m_ch;
    qsizetype m_searchedFrom = -1;
    qsizetype m_found = -1;
};

constexpr std::array<QStringView, 3> kHiddenBlocks{u"style", u"script", u"head"};

// Replaces each <style…>…</style>, <script…>…</script> and <head…>…</head> (shortest body, tag names in any
// case; "<header>" opens a head block too, as a plain pattern match does) by a space.
QString stripHiddenBlocks(QStringView html) {
    QString out;
    out.reserve(html.size());
    NextChar nextGt(html, u'>');
    // Per block name: the smallest body start from which no closing tag exists.
    std::array<qsizetype, kHiddenBlocks.size()> noCloseFrom;
    noCloseFrom.fill(html.size() + 1);
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        if (html[i] == u'<') {
            bool replaced = false;
            for (std::size_t b = 0; b < kHiddenBlocks.size() && !replaced; ++b) {
                const QStringView name = kHiddenBlocks[b];
                if (!startsWithNoCase(html, i + 1, name)) {
                    continue;
                }
                const qsizetype gt = nextGt.from(i + 1 + name.size());
                if (gt < 0 || gt + 1 >= noCloseFrom[b]) {
                    break;
                }
                const qsizetype bodyStart = gt + 1;
                qsizetype close = -1;
                for (qsizetype at = html.indexOf(u"</", bodyStart); at >= 0; at = html.indexOf(u"</", at + 1)) {
                    if (startsWithNoCase(html, at + 2, name) && at + 2 + name.size() < n &&
                        html[at + 2 + name.size()] == u'>') {
                        close = at;
                        break;
                    }
                }
                if (close < 0) {
                    noCloseFrom[b] = bodyStart;
                    break;
                }
                out += u' ';
                i = close + 2 + name.size() + 1;
                replaced = true;
            }
            if (replaced) {
                continue;
            }
        }
        out += html[i];
        ++i;
    }
    return out;
}

// Replaces each tag (<…>) and character entity (&…;) by a space.
QString stripTagsAndEntities(QStringView text) {
    QString out;
    out.reserve(text.size());
    NextChar nextGt(text, u'>');
    NextChar nextSemicolon(text, u';');
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'<') {
            if (const qsizetype gt = nextGt.from(i + 1); gt >= 0) {
                out += u' ';
                i = gt + 1;
                continue;
            }
        } else if (c == u'&' && i + 1 < n && text[i + 1] != u';') {
            if (const qsizetype semicolon = nextSemicolon.from(i + 2); semicolon >= 0) {
                out += u' ';
                i = semicolon + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

QString htmlVisibleText(QStringView html) {
    return stripTagsAndEntities(stripHiddenBlocks(html));
}

Qt::LayoutDirection mailDirection(const domain::MailDetail &mail, Qt::LayoutDirection fallback) {
    if (mail.plainText && !mail.plainText->trimmed().isEmpty()) {
        return l10n::textDirection(*mail.plainText, fallback);
    }
    return l10n::textDirection(htmlVisibleText(mail.html.value_or(QString())), fallback);
}

}  // namespace qm::app::display
