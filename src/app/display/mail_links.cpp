/*
 * Sorts links clicked in a message: only valid absolute http or https URLs are returned for
 * launching, and mailto links are recognised separately.
 */
#include "app/display/mail_links.h"

namespace qm::app::display {

std::optional<QUrl> launchableLink(const QUrl &url) {
    if (!url.isValid() || url.isRelative()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        return url;
    }
    return std::nullopt;
}

bool isMailLink(const QUrl &url) {
    return url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
}

}  // namespace qm::app::display
