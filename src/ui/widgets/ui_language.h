#pragma once

#include "l10n/app_localizations.h"
#include "l10n/language.h"

namespace qm::ui {

// The language the interface is shown in. The root view sets it from the system's preferred languages before it
// builds any screen, and again when they change; it then sends QEvent::LanguageChange to every window, so a
// screen reads its texts from uiTexts() when it is built and again in changeEvent(LanguageChange).
l10n::Language uiLanguage();
void setUiLanguage(l10n::Language language);

// The text set of the UI language.
const l10n::AppLocalizations &uiTexts();

}  // namespace qm::ui
