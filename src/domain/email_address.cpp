#include "domain/email_address.h"

#include "domain/pattern_space.h"

namespace qm::domain {

namespace {

constexpr qsizetype maxLength = 254;

bool isAddressChar(char16_t c) {
    return c != u'@' && !isPatternSpace(c);
}

}  // namespace

QString EmailAddress::normalize(const QString &text) {
    return text.trimmed().toLower();
}

bool EmailAddress::isValid(const QString &text) {
    const QString address = normalize(text);
    if (address.size() > maxLength) {
        return false;
    }
    // Same as ^[^\s@]+@[^\s@]+\.[^\s@]{2,}$ in UTF-16 units: exactly one "@" with something before it, and
    // after it a dot that has at least one character before it and at least two after it.
    const qsizetype at = address.indexOf(u'@');
    if (at < 1) {
        return false;
    }
    const QStringView domain = QStringView(address).mid(at + 1);
    for (qsizetype i = 0; i < address.size(); ++i) {
        if (i != at && !isAddressChar(address.at(i).unicode())) {
            return false;
        }
    }
    const qsizetype dot = domain.indexOf(u'.', 1);
    return dot >= 1 && domain.size() - dot - 1 >= 2;
}

}  // namespace qm::domain
