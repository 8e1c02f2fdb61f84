#include "app/display/text_links.h"

namespace qm::app::display {

namespace {

bool startsWithNoCase(QStringView text, qsizetype at, QStringView lowerWord) {
    return text.mid(at, lowerWord.size()).compare(lowerWord, Qt::CaseInsensitive) == 0;
}

// Characters that end an address in running text.
bool endsAddress(QChar c) {
    return c.isSpace() || c == u'<' || c == u'>' || c == u'"' || c == u'`' || c.category() == QChar::Other_Control;
}

}  // namespace

QList<TextLink> findTextLinks(QStringView text) {
    QList<TextLink> links;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        const bool candidate = (c == u'h' || c == u'H' || c == u'm' || c == u'M') &&
                               (i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == u'@'));
        qsizetype scheme = 0;
        if (candidate) {
            if (startsWithNoCase(text, i, u"https://")) {
                scheme = 8;
            } else if (startsWithNoCase(text, i, u"http://")) {
                scheme = 7;
            } else if (startsWithNoCase(text, i, u"mailto:")) {
                scheme = 7;
            }
        }
        if (scheme == 0) {
            ++i;
            continue;
        }
        qsizetype end = i + scheme;
        while (end < text.size() && !endsAddress(text[end])) {
            ++end;
        }
        // Sentence punctuation after an address is the sentence's; a ")" is the address's only when it closes a
        // "(" inside it.
        while (end > i + scheme) {
            const QChar last = text[end - 1];
            if (QStringView(u".,;:!?'*").contains(last)) {
                --end;
                continue;
            }
            if (last == u')') {
                const QStringView inside = text.mid(i, end - i);
                if (inside.count(u'(') < inside.count(u')')) {
                    --end;
                    continue;
                }
            }
            break;
        }
        if (end > i + scheme) {
            links.append(TextLink{i, end - i, text.mid(i, end - i).toString()});
        }
        // Scanning resumes at the trimmed end, so dropped punctuation is read again as ordinary
        // text.
        i = end;
    }
    return links;
}

}  // namespace qm::app::display
