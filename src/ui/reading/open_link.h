#pragma once

#include <QUrl>

namespace qm::ui::reading {

// Hands a link clicked in a message to the system (browser or mail program) when it is an http, https or
// mailto link; anything else is ignored. A refusal by the system is logged, never shown.
void openLink(const QUrl &url);

}  // namespace qm::ui::reading
