/*
 * A mailto link goes to requestMailto in its fully encoded form. Anything else passes through
 * launchableLink, which gives no target for links to ignore. A desktop open that fails only leaves
 * an error in the log.
 */
#include "ui/reading/open_link.h"

#include "app/compose/compose_requests.h"
#include "app/display/mail_links.h"
#include "core/errors/errors.h"
#include "core/logging/app_logger.h"

#include <QDesktopServices>

namespace qm::ui::reading {

void openLink(const QUrl &url) {
    if (app::display::isMailLink(url)) {
        app::requestMailto(url.toString(QUrl::FullyEncoded));
        return;
    }
    const auto target = app::display::launchableLink(url);
    if (!target) {
        return;
    }
    if (!QDesktopServices::openUrl(*target)) {
        static const core::AppLogger log(QStringLiteral("ReadingPane"));
        log.error(QStringLiteral("Could not open link"), core::IoError(QStringLiteral("No handler took the link")));
    }
}

}  // namespace qm::ui::reading
