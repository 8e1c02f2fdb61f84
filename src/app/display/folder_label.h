#pragma once

#include "domain/models/mail_folder.h"
#include "l10n/app_localizations.h"

#include <QString>

namespace qm::app::display {

// Display name of a folder in the interface language: a fixed name by role, or the server's own name for a
// folder without a role. The Junk folder is "Spam" whatever the server calls it.
QString labelFor(const domain::MailFolder &folder, const l10n::AppLocalizations &texts);

}  // namespace qm::app::display
