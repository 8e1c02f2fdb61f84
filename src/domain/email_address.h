#pragma once

#include <QString>

namespace qm::domain {

// Checks and normalises what the user types as an e-mail address.
class EmailAddress {
public:
    // Trimmed and lower-cased.
    static QString normalize(const QString &text);
    // The normalised text has at most 254 characters and the form local@domain.tld: no white space, one "@",
    // and a dot in the domain followed by at least two characters.
    static bool isValid(const QString &text);
};

}  // namespace qm::domain
