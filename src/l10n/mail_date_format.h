#pragma once

#include "l10n/language.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm::l10n {

// Dates of mail as the lists and the reading pane show them, from the CLDR data of the interface language.
// Arabic dates keep the locale's own digits and direction marks. Compared and shown in local time.
class MailDateFormat {
public:
    // For lists: the time ("14:05") for a date of today, month and day ("Mar 5") earlier this year, otherwise
    // a numeric date with year ("3/5/2024"). No date gives "". `now` is the current local time.
    static QString shortDate(const std::optional<QDateTime> &date, Language language,
                             const QDateTime &now = QDateTime::currentDateTime());
    // For the reading pane and reply headers: weekday, date and time ("Tue, Mar 5, 2024 14:05"). No date gives "".
    static QString longDate(const std::optional<QDateTime> &date, Language language);

    // Builds the formatters of every language ahead of the first list (see initializeDateFormatting).
    static void preload();
};

}  // namespace qm::l10n
