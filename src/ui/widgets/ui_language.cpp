#include "ui/widgets/ui_language.h"

namespace qm::ui {

namespace {

// Arabic until the root view decides: the language chosen when the system names none of the supported ones.
l10n::Language g_language = l10n::kSupportedLanguages.front();

}  // namespace

l10n::Language uiLanguage() {
    return g_language;
}

void setUiLanguage(l10n::Language language) {
    g_language = language;
}

const l10n::AppLocalizations &uiTexts() {
    return l10n::AppLocalizations::of(g_language);
}

}  // namespace qm::ui
