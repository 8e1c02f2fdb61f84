#pragma once

#include <QUrl>

#include <optional>

namespace qm::app::display {

// The address to hand to the system for a link clicked in a message, or none when the link is ignored. Only
// http, https and mailto links open; scripts, files, data, telephone numbers and relative links never do.
// A mailto link keeps only the fields a message may fill in (to, cc, bcc, subject, body, in-reply-to): some
// mail programs attach files named by "attach" or "attachment", which would let a message send the reader's
// files away.
std::optional<QUrl> launchableLink(const QUrl &url);

}  // namespace qm::app::display
