#pragma once

#include <QUrl>

namespace qm::ui::reading {

// Opens a link clicked in a message: an http or https link in the system's browser, a mailto link in our own
// composer (never the system's mail program, which might attach files the link names); anything else is
// ignored. A refusal by the system is logged, never shown.
void openLink(const QUrl &url);

}  // namespace qm::ui::reading
