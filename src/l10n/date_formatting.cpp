/*
 * Runs MailDateFormat::preload once per process; later calls return at the flag.
 */
#include "l10n/date_formatting.h"

#include "l10n/mail_date_format.h"

namespace qm::l10n {

void initializeDateFormatting() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    MailDateFormat::preload();
}

}  // namespace qm::l10n
