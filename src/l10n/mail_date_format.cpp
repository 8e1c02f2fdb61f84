#include "l10n/mail_date_format.h"

#include <QTimeZone>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <array>
#include <memory>

namespace qm::l10n {

namespace {

enum class Skeleton { time, monthDay, numericDate, weekdayDate };

constexpr std::array<const char16_t *, 4> kSkeletons{u"Hm", u"MMMd", u"yMd", u"yMMMEd"};

// One formatter per language and skeleton, built on first use. Formatters are not shareable between threads;
// the client formats on its one event-loop thread, and a test thread gets its own set.
class Formatters {
public:
    static Formatters &instance() {
        thread_local Formatters formatters;
        return formatters;
    }

    // Formats the wall-clock fields of `local`; std::nullopt when ICU has no pattern for the language.
    std::optional<QString> format(Language language, Skeleton skeleton, const QDateTime &local) {
        icu::SimpleDateFormat *formatter = get(language, skeleton);
        if (!formatter) {
            return std::nullopt;
        }
        // The formatter runs in UTC over the local wall time, so Qt alone decides what "local" means and the
        // result does not depend on ICU's idea of the system zone.
        const QDateTime wall(local.date(), local.time(), QTimeZone::utc());
        icu::UnicodeString out;
        formatter->format(static_cast<UDate>(wall.toMSecsSinceEpoch()), out);
        return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
    }

    icu::SimpleDateFormat *get(Language language, Skeleton skeleton) {
        auto &slot = m_formats[static_cast<std::size_t>(language)][static_cast<std::size_t>(skeleton)];
        if (!slot) {
            slot = build(language, skeleton);
        }
        return slot.get();
    }

private:
    static std::unique_ptr<icu::SimpleDateFormat> build(Language language, Skeleton skeleton) {
        const icu::Locale locale(languageCode(language).toLatin1().constData());
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator{
            icu::DateTimePatternGenerator::createInstance(locale, status)};
        if (U_FAILURE(status) || !generator) {
            return nullptr;
        }
        const icu::UnicodeString pattern =
            generator->getBestPattern(icu::UnicodeString(kSkeletons[static_cast<std::size_t>(skeleton)]), status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
        return format;
    }

    std::array<std::array<std::unique_ptr<icu::SimpleDateFormat>, kSkeletons.size()>, kSupportedLanguages.size()>
        m_formats;
};

QString format(Language language, Skeleton skeleton, const QDateTime &local) {
    if (auto text = Formatters::instance().format(language, skeleton, local)) {
        return *text;
    }
    // Without CLDR data for the language: an unambiguous numeric form rather than nothing.
    switch (skeleton) {
        case Skeleton::time:
            return local.toString(QStringLiteral("HH:mm"));
        case Skeleton::monthDay:
            return local.toString(QStringLiteral("MM-dd"));
        case Skeleton::numericDate:
        case Skeleton::weekdayDate:
            return local.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return {};
}

}  // namespace

QString MailDateFormat::shortDate(const std::optional<QDateTime> &date, Language language, const QDateTime &now) {
    if (!date || !date->isValid()) {
        return {};
    }
    const QDateTime local = date->toLocalTime();
    const QDate today = now.toLocalTime().date();
    if (local.date() == today) {
        return format(language, Skeleton::time, local);
    }
    if (local.date().year() == today.year()) {
        return format(language, Skeleton::monthDay, local);
    }
    return format(language, Skeleton::numericDate, local);
}

QString MailDateFormat::longDate(const std::optional<QDateTime> &date, Language language) {
    if (!date || !date->isValid()) {
        return {};
    }
    const QDateTime local = date->toLocalTime();
    return format(language, Skeleton::weekdayDate, local) + u' ' + format(language, Skeleton::time, local);
}

void MailDateFormat::preload() {
    for (const Language language : kSupportedLanguages) {
        for (std::size_t s = 0; s < kSkeletons.size(); ++s) {
            Formatters::instance().get(language, static_cast<Skeleton>(s));
        }
    }
}

}  // namespace qm::l10n
