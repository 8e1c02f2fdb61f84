/*
 * Defines the one UI-language cell and looks up the text set for the language it holds.
 */
#include "app/shell/ui_language.h"

namespace qm::app {

const graph::ControllerCell<UiLanguageController> uiLanguageProvider;

const l10n::AppLocalizations &uiTexts(graph::Graph &graph) {
    return l10n::AppLocalizations::of(graph.read(uiLanguageProvider));
}

}  // namespace qm::app
