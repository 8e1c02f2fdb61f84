#pragma once

#include "core/graph/graph.h"
#include "core/theme/theme_tokens.h"
#include "l10n/language.h"
#include "ui/inbox/inbox_screen.h"
#include "ui/splash/splash_screen.h"
#include "ui/theme/system_appearance.h"
#include "ui/widgets/router.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QTranslator;

namespace qm::ui {
class NoticeBar;
class ComposeLauncher;
}  // namespace qm::ui

namespace qm::main {

// The root view: the router with the four routes on the root navigator, the notice bar as the message host, the
// title, the light and dark looks following the system, and the UI language from the system's preferred
// languages (Arabic, the first supported language, when none is supported; right to left in Arabic).
class QuillmarMailApp : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The system's preferred languages, most preferred first; QLocale::system().uiLanguages() when unset.
        std::function<QStringList()> preferredLanguages;
        // Whether the desktop shell finished initialising: only then is every routed screen wrapped by
        // `integration` (the desktop integration layer); otherwise screens are shown as they are.
        bool shellReady = false;
        ui::Router::Wrapper integration;
        // The system's light/dark setting; the platform's watcher when unset.
        std::unique_ptr<ui::SystemAppearance> appearance;
        // Passed to the splash screen (tests shorten its clock).
        ui::SplashScreen::Options splash;
        // The mail window's seams: the reading pane and the two settings dialogs.
        ui::InboxScreen::Options inbox;
    };

    QuillmarMailApp(graph::Graph &graph, Options options, QWidget *parent = nullptr);
    ~QuillmarMailApp() override;

    ui::Router &router() const { return *m_router; }
    ui::NoticeBar &notices() const { return *m_notices; }
    l10n::Language language() const { return m_language; }
    core::theme::Brightness brightness() const { return m_brightness; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void addRoutes();
    void applyLanguage(l10n::Language language);
    void applyTheme(core::theme::Brightness brightness);
    l10n::Language resolveLanguage() const;

    graph::Graph &m_graph;
    Options m_options;
    ui::Router *m_router;
    ui::NoticeBar *m_notices;
    std::unique_ptr<QTranslator> m_toolkitTexts;
    std::unique_ptr<ui::ComposeLauncher> m_composer;
    l10n::Language m_language;
    core::theme::Brightness m_brightness;
};

}  // namespace qm::main
