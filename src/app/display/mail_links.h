#pragma once

#include <QUrl>

#include <optional>

namespace qm::app::display {

// The address to hand to the system's browser for a link clicked in a message, or none when the system gets
// nothing. Only http and https links go to the browser; scripts, files, data, telephone numbers and relative
// links never open, and mailto links open our own composer (isMailLink).
std::optional<QUrl> launchableLink(const QUrl &url);

// Whether a clicked link is a mailto link, which our composer opens with the mailto rules (domain/mailto_link.h).
bool isMailLink(const QUrl &url);

}  // namespace qm::app::display
