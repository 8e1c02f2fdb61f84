#include "l10n/date_formatting.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <memory>

namespace qm::l10n {

void initializeDateFormatting() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    for (const char *language : {"en", "ar"}) {
        UErrorCode status = U_ZERO_ERROR;
        // Creating a generator loads the locale's calendar data into ICU's cache.
        std::unique_ptr<icu::DateTimePatternGenerator> generator{
            icu::DateTimePatternGenerator::createInstance(icu::Locale(language), status)};
        if (U_SUCCESS(status) && generator) {
            status = U_ZERO_ERROR;
            generator->getBestPattern(icu::UnicodeString(u"yMMMEd"), status);
        }
    }
}

}  // namespace qm::l10n
