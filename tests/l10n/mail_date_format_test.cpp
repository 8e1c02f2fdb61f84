/*
 * Checks how a message date is shown in English and Arabic. shortDate gives only the time when the
 * date falls on the same local calendar day as "now", month and day within the same year, a
 * numeric date with the year for any other year, and empty text for a missing or invalid date.
 * longDate gives weekday, date and time. ScopedTimeZone swaps the process time zone for one test,
 * so that the conversion of dates from other zones to local time can be checked.
 */
#include "l10n/mail_date_format.h"
#include "l10n/date_formatting.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

using namespace qm::l10n;

namespace {

// Builds a date in local time, so its meaning follows the process time zone at the moment of the
// call.
QDateTime local(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// Arabic keeps its locale's own digits and right-to-left marks (U+200F) around the separators.
TEST(MailDateFormat, ShortDateTodayThisYearEarlier) {
    // A fixed "now" keeps the results independent of the real clock.
    const QDateTime now = local(2024, 3, 5, 16, 30);
    struct Case {
        const char *name;
        std::optional<QDateTime> date;
        QString english;
        QString arabic;
    };
    // Days are compared by calendar date, not by elapsed hours. A message one minute before
    // midnight of the previous day already shows month and day, and a time later than "now" on the
    // same day still shows the time.
    const std::vector<Case> cases = {
        {"today: the time", local(2024, 3, 5, 14, 5), "14:05", QStringLiteral("١٤:٠٥")},
        {"today at midnight", local(2024, 3, 5, 0, 0), "00:00", QStringLiteral("٠٠:٠٠")},
        {"later today (clock skew)", local(2024, 3, 5, 23, 59), "23:59", QStringLiteral("٢٣:٥٩")},
        {"yesterday: month and day", local(2024, 3, 4, 23, 59), "Mar 4", QStringLiteral("٤ مارس")},
        {"earlier this year", local(2024, 1, 20, 9, 0), "Jan 20", QStringLiteral("٢٠ يناير")},
        {"later this year", local(2024, 11, 2, 9, 0), "Nov 2", QStringLiteral("٢ نوفمبر")},
        {"last year: numeric with year", local(2023, 12, 31, 23, 59), "12/31/2023",
         QStringLiteral("٣١\u200F/١٢\u200F/٢٠٢٣")},
        {"same day of another year", local(2023, 3, 5, 14, 5), "3/5/2023", QStringLiteral("٥\u200F/٣\u200F/٢٠٢٣")},
        {"next year", local(2025, 1, 1, 0, 0), "1/1/2025", QStringLiteral("١\u200F/١\u200F/٢٠٢٥")},
        {"no date", std::nullopt, "", ""},
        {"invalid date", QDateTime(), "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MailDateFormat::shortDate(c.date, Language::en, now), c.english) << c.name;
        EXPECT_EQ(MailDateFormat::shortDate(c.date, Language::ar, now), c.arabic) << c.name;
    }
}

// Ten minutes after midnight, a message five minutes before midnight is already in the previous
// year, so it gets the numeric form with the year.
TEST(MailDateFormat, ShortDateAcrossNewYear) {
    const QDateTime now = local(2024, 1, 1, 0, 10);
    EXPECT_EQ(MailDateFormat::shortDate(local(2023, 12, 31, 23, 55), Language::en, now), "12/31/2023");
    EXPECT_EQ(MailDateFormat::shortDate(local(2024, 1, 1, 0, 5), Language::en, now), "00:05");
}

TEST(MailDateFormat, LongDate) {
    struct Case {
        const char *name;
        std::optional<QDateTime> date;
        QString english;
        QString arabic;
    };
    const std::vector<Case> cases = {
        {"weekday, date and time", local(2024, 3, 5, 14, 5), "Tue, Mar 5, 2024 14:05",
         QStringLiteral("الثلاثاء، ٥ مارس ٢٠٢٤ ١٤:٠٥")},
        {"no date", std::nullopt, "", ""},
    };
    initializeDateFormatting();  // warming up first changes nothing
    for (const auto &c : cases) {
        EXPECT_EQ(MailDateFormat::longDate(c.date, Language::en), c.english) << c.name;
        EXPECT_EQ(MailDateFormat::longDate(c.date, Language::ar), c.arabic) << c.name;
    }
}

// Sets the process's time zone for one test and restores it.
class ScopedTimeZone {
public:
    // Whether TZ was set at all is recorded separately, because an unset variable and an empty one
    // are different states, and the destructor must bring back the right one.
    explicit ScopedTimeZone(const char *zone)
        : m_previous(qgetenv("TZ")), m_hadPrevious(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // tzset makes the C library read TZ again. Without it, local-time conversion would keep
        // using the previous zone.
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_hadPrevious) {
            qputenv("TZ", m_previous);
        } else {
            // When TZ was unset before the test, it is removed again rather than set to an empty
            // value.
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

TEST(MailDateFormat, DatesFromOtherZonesShowInLocalTime) {
    const ScopedTimeZone tokyo("Asia/Tokyo");  // UTC+9, no daylight saving
    // 23:30 UTC on 5 March is 08:30 on 6 March in Tokyo: today there, not "Mar 5".
    const QDateTime sent(QDate(2024, 3, 5), QTime(23, 30), QTimeZone::utc());
    // Built after the zone is switched, so this "now" is midday in the UTC+9 zone.
    const QDateTime now = local(2024, 3, 6, 12, 0);
    // The UTC time is 08:30 on the next local day, which matches "now", so only the time is shown.
    EXPECT_EQ(MailDateFormat::shortDate(sent, Language::en, now), "08:30");
    EXPECT_EQ(MailDateFormat::longDate(sent, Language::en), "Wed, Mar 6, 2024 08:30");
    // A "now" given in another zone is compared by its local date too.
    const QDateTime nowInUtc(QDate(2024, 3, 6), QTime(1, 0), QTimeZone::utc());  // 10:00 on 6 March in Tokyo
    // Measured in UTC, the message lies on the previous day and would get month and day. Both
    // dates are converted to local time first, which puts them on the same day.
    EXPECT_EQ(MailDateFormat::shortDate(sent, Language::en, nowInUtc), "08:30");
}

}  // namespace
