#pragma once

#include "core/graph/graph.h"
#include "l10n/app_localizations.h"
#include "l10n/language.h"

namespace qm::app {

// The language the interface is shown in: one cell for the whole application. The root view sets it from the
// system's preferred languages before it builds any screen, and again when they change; code below the UI
// (thread actions, message actions, the outbox, the monitor's texts) reads it here.
class UiLanguageController : public graph::Controller<l10n::Language> {
public:
    // Arabic until the root view decides: the language chosen when the system names none of the supported ones.
    l10n::Language build(graph::Ref) override { return l10n::kSupportedLanguages.front(); }
    void set(l10n::Language language) { setState(language); }
};

extern const graph::ControllerCell<UiLanguageController> uiLanguageProvider;

// The text set of the graph's UI language.
const l10n::AppLocalizations &uiTexts(graph::Graph &graph);

}  // namespace qm::app
