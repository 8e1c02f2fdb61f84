/*
 * Reads and writes the date-time text of mail headers. parseMailDate first cuts the text into at
 * most 16 tokens, dropping nested comments, blanks, line breaks and commas. It then classifies
 * each token by its shape rather than its position: a digit-led token with a colon is the time, a
 * signed token is a numeric zone, bare digits are a day or year, a known prefix is a month or day
 * name, and the rest may name a zone. The pieces are checked together, built at the stated offset
 * and turned into local time. formatMailDate writes the fixed RFC 5322 layout with the time's own
 * offset.
 */
#include "data/mime/mail_date.h"

#include <QList>
#include <QTimeZone>

#include <array>
#include <cstdio>

namespace qm::data::mime {

namespace {

constexpr std::array<const char *, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<const char *, 7> kDays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// A zone name and its offset from UTC in minutes, as the parsing code returns it.
struct NamedZone {
    const char *name;
    int minutes;
};
constexpr NamedZone kZones[] = {{"ut", 0},        {"utc", 0},       {"gmt", 0},       {"z", 0},
                                {"est", -5 * 60}, {"edt", -4 * 60}, {"cst", -6 * 60}, {"cdt", -5 * 60},
                                {"mst", -7 * 60}, {"mdt", -6 * 60}, {"pst", -8 * 60}, {"pdt", -7 * 60}};

// False for an empty token, so an empty time piece is refused.
bool allDigits(QByteArrayView token) {
    if (token.isEmpty()) {
        return false;
    }
    for (const char c : token) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Decimal value of an all-digit token; -1 once it passes 100000, so a long run of digits cannot
// overflow int.
int toNumber(QByteArrayView digits) {
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        if (value > 100000) {
            return -1;
        }
    }
    return value;
}

// Month 1 to 12 from the first three letters in any case, so "June" and "JUNE" both give 6; 0 for
// anything else.
int monthFromName(QByteArrayView token) {
    if (token.size() < 3) {
        return 0;
    }
    const QByteArray prefix = token.first(3).toByteArray().toLower();
    for (int m = 0; m < 12; ++m) {
        if (prefix == kMonths[m]) {
            return m + 1;
        }
    }
    return 0;
}

bool isDayName(QByteArrayView token) {
    if (token.size() < 3) {
        return false;
    }
    const QByteArray prefix = token.first(3).toByteArray().toLower();
    for (const char *day : kDays) {
        if (prefix == day) {
            return true;
        }
    }
    return false;
}

// "14:07", "14:07:09", "9:5"
bool parseTime(QByteArrayView token, int &hour, int &minute, int &second) {
    // Splitting at every ':' keeps empty pieces, so "14::07" or "14:" fails the digit check.
    QList<QByteArrayView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= token.size(); ++i) {
        if (i == token.size() || token[i] == ':') {
            pieces.append(token.sliced(start, i - start));
            start = i + 1;
        }
    }
    if (pieces.size() < 2 || pieces.size() > 3) {
        return false;
    }
    for (const auto &piece : pieces) {
        // Each piece must be one or two digits; ranges are checked later by QTime, so "25:00"
        // parses here and is refused there.
        if (!allDigits(piece) || piece.size() > 2) {
            return false;
        }
    }
    hour = toNumber(pieces[0]);
    minute = toNumber(pieces[1]);
    second = pieces.size() == 3 ? toNumber(pieces[2]) : 0;
    return true;
}

// "+0200", "-0000", "+02:00", "+2"
std::optional<int> parseNumericZone(QByteArrayView token) {
    // A numeric zone needs a sign and at least one more byte; colons anywhere after the sign are
    // ignored.
    if (token.size() < 2 || (token[0] != '+' && token[0] != '-')) {
        return std::nullopt;
    }
    const int sign = token[0] == '-' ? -1 : 1;
    QByteArray digits;
    for (const char c : token.sliced(1)) {
        if (c == ':') {
            continue;
        }
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        digits.append(c);
    }
    int hours = 0;
    int minutes = 0;
    // Four digits are HHMM, and one or two are hours only: "+0530" gives 330, "+2" gives 120,
    // "+02:00" gives 120; three or five digits are refused.
    if (digits.size() == 4) {
        hours = toNumber(QByteArrayView(digits).first(2));
        minutes = toNumber(QByteArrayView(digits).sliced(2));
    } else if (digits.size() <= 2 && !digits.isEmpty()) {
        hours = toNumber(digits);
    } else {
        return std::nullopt;
    }
    if (hours > 23 || minutes > 59) {
        return 0;  // out of range: treated as UTC rather than losing the date
    }
    return sign * (hours * 60 + minutes);
}

std::optional<int> parseNamedZone(QByteArrayView token) {
    // Names compare in lower case; "CEST" matches no entry and is not one letter, so it gives
    // none.
    const QByteArray name = token.toByteArray().toLower();
    for (const auto &zone : kZones) {
        if (name == zone.name) {
            return zone.minutes;
        }
    }
    // Military zones are too ambiguous in practice; RFC 5322 says to read them as -0000.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z' && name[0] != 'j') {
        return 0;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QDateTime> parseMailDate(QByteArrayView text) {
    // Tokens: split at blanks and commas, comments removed.
    QList<QByteArrayView> tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // At most 16 tokens are taken; anything after them is ignored.
    while (i < n && tokens.size() < 16) {
        const char c = text[i];
        // A comment runs to its matching ')', counting nested pairs; an unclosed '(' swallows the
        // rest of the text.
        if (c == '(') {
            int depth = 1;
            ++i;
            while (i < n && depth > 0) {
                depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
                ++i;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            ++i;
            continue;
        }
        const qsizetype start = i;
        // A token ends at a blank, line break, comma or '(' and always holds at least one byte, so
        // token[0] below is valid.
        while (i < n && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n' && text[i] != ',' &&
               text[i] != '(') {
            ++i;
        }
        tokens.append(text.sliced(start, i - start));
    }

    int day = -1;
    int month = 0;
    int year = -1;
    int hour = -1;
    int minute = 0;
    int second = 0;
    std::optional<int> zone;
    for (const auto &token : tokens) {
        // Only the first digit-led token with a colon is the time, and a malformed one makes the
        // whole date unreadable; a later such token matches nothing below and is ignored.
        if (token.contains(':') && hour < 0 && (token[0] >= '0' && token[0] <= '9')) {
            if (!parseTime(token, hour, minute, second)) {
                return std::nullopt;
            }
            continue;
        }
        // Only the first signed token sets the zone; an unreadable one leaves it empty, so a later
        // zone name may still fill it.
        if (token[0] == '+' || token[0] == '-') {
            if (!zone) {
                zone = parseNumericZone(token);
            }
            continue;
        }
        if (allDigits(token)) {
            const int value = toNumber(token);
            if (value < 0) {
                return std::nullopt;
            }
            // A number is the year if it has three or more digits, comes after both day and month,
            // or exceeds 31 after the day; else the first is the day. "3 Jun 2025" and "Jun 3
            // 2025" give day 3, year 2025; "3 Jun 95" gives 1995, "3 Jun 25" 2025, "3 Jun 125"
            // 2025.
            if (token.size() >= 3 || (day >= 0 && month > 0) || (day >= 0 && year < 0 && value > 31)) {
                if (year < 0) {
                    year = value;
                    if (token.size() <= 2) {
                        year += value < 50 ? 2000 : 1900;
                    } else if (token.size() == 3) {
                        year += 1900;
                    }
                }
            } else if (day < 0) {
                day = value;
            }
            continue;
        }
        if (const int m = monthFromName(token); m > 0 && month == 0 && !isDayName(token)) {
            month = m;
            continue;
        }
        if (isDayName(token)) {
            continue;
        }
        if (!zone) {
            if (auto named = parseNamedZone(token)) {
                zone = named;
                continue;
            }
            // "GMT+0200" and the like.
            if (token.size() > 3 && token.first(3).toByteArray().toLower() == "gmt") {
                // "GMT+0200" reads "+0200" as 120 minutes; an unreadable rest leaves no zone, and
                // the token is still consumed.
                zone = parseNumericZone(token.sliced(3));
                continue;
            }
        }
    }
    // Day, month, year and time are required; seconds and zone are not.
    if (day < 1 || month < 1 || year < 0 || hour < 0) {
        return std::nullopt;
    }
    // Second 60 becomes 59 because QTime refuses 60.
    if (second == 60) {
        second = 59;  // leap second
    }
    // QDate and QTime refuse impossible values such as 31 February or hour 25.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // QTimeZone takes seconds: "+0200" is 120 minutes, that is 7200 seconds; with no zone the
    // offset is 0.
    const QDateTime stamp(date, time, QTimeZone(zone.value_or(0) * 60));
    if (!stamp.isValid()) {
        return std::nullopt;
    }
    return stamp.toLocalTime();
}

QByteArray formatMailDate(const QDateTime &time) {
    const QDate date = time.date();
    const QTime clock = time.time();
    // offsetFromUtc is in seconds, so a zone of -05:30 gives offset -330, written "-0530".
    const int offset = time.offsetFromUtc() / 60;
    const int absolute = offset < 0 ? -offset : offset;
    static constexpr const char *kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char *kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[64];
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the -1 into the name table; years
    // print with at least four digits.
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", kDayNames[date.dayOfWeek() - 1],
                  date.day(), kMonthNames[date.month() - 1], date.year(), clock.hour(), clock.minute(), clock.second(),
                  offset < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return QByteArray(buffer);
}

}  // namespace qm::data::mime
