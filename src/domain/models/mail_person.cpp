/*
 * Derives display text for a person. The label is the trimmed name when it has visible characters
 * and the address otherwise. The initials are up to two upper-case characters taken from the name
 * or from the address's local part.
 */
#include "domain/models/mail_person.h"

#include <QChar>
#include <QStringList>

namespace qm::domain {

namespace {

bool hasText(const std::optional<QString> &name) {
    return name && !name->trimmed().isEmpty();
}

// Takes the first code point of a non-empty piece, joining a surrogate pair into one.
QString firstCodePoint(const QString &piece) {
    const char32_t c = piece.at(0).isHighSurrogate() && piece.size() > 1
                           ? QChar::surrogateToUcs4(piece.at(0), piece.at(1))
                           : piece.at(0).unicode();
    return QString::fromUcs4(&c, 1);
}

}  // namespace

QString MailPerson::label() const {
    return hasText(name) ? name->trimmed() : email;
}

QString MailPerson::initials() const {
    QString source = hasText(name) ? *name : email.section(u'@', 0, 0);
    // Keep letters, digits and plain spaces, by code point so that characters beyond U+FFFF count as one.
    QString kept;
    kept.reserve(source.size());
    for (const char32_t c : source.toUcs4()) {
        const bool keep = c == U' ' || QChar::isLetter(c) || QChar::isDigit(c);
        const char32_t out = keep ? c : U' ';
        kept.append(QString::fromUcs4(&out, 1));
    }
    // Every other character became a space, so "anne-marie.dupont" splits into anne, marie and
    // dupont, and the first and last give "AD".
    const QStringList pieces = kept.simplified().split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        // Reached when the source has no letter or digit at all, for example a name made only of
        // punctuation.
        return QStringLiteral("?");
    }
    QString result = firstCodePoint(pieces.first());
    if (pieces.size() > 1) {
        result += firstCodePoint(pieces.last());
    }
    return result.toUpper();
}

}  // namespace qm::domain
