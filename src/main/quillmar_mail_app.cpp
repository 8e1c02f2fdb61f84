/*
 * Builds the root widget: a router filling the window, plus a notice bar, a router and a composer,
 * each installed on its global key. The constructor resolves and applies the UI language and theme
 * before any route is added or visited. It then lets the wrapper decorate screens when the shell
 * is ready, registers the routes and navigates to "/". Locale changes re-resolve the language, and
 * appearance changes re-apply the theme. The destructor uninstalls each key and removes the
 * toolkit translator it installed.
 */
#include "main/quillmar_mail_app.h"

#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "core/async/spawn.h"
#include "main/app_main.h"
#include "ui/compose/compose_launcher.h"
#include "ui/dialogs/signature_dialog.h"
#include "ui/dialogs/swipe_settings_dialog.h"
#include "ui/login/login_screen.h"
#include "ui/login/sign_in_again.h"
#include "ui/reading/reading_pane.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/notice_bar.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVBoxLayout>

namespace qm::main {

QuillmarMailApp::QuillmarMailApp(graph::Graph &graph, Options options, QWidget *parent)
    : QWidget(parent),
      m_graph(graph),
      m_options(std::move(options)),
      m_router(new ui::Router(this)),
      m_notices(nullptr),
      m_language(l10n::kSupportedLanguages.front()),
      m_brightness(core::theme::Brightness::light) {
    // Unset appearance falls back to the platform watcher, so m_options.appearance is non-null
    // from here on.
    if (!m_options.appearance)
        m_options.appearance = ui::createSystemAppearance();
    // The language and the look come first: every screen reads them when it is built.
    applyLanguage(resolveLanguage());
    applyTheme(m_options.appearance->current());
    connect(m_options.appearance.get(), &ui::SystemAppearance::changed, this,
            [this](core::theme::Brightness brightness) { applyTheme(brightness); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_router);
    m_notices = new ui::NoticeBar(this);
    // Each install is matched by an uninstall in the destructor, which runs before these objects
    // are destroyed.
    app::messengerKey().install(m_notices);
    ui::rootNavigatorKey().install(m_router);
    m_composer = std::make_unique<ui::ComposeLauncher>();
    app::composerKey().install(m_composer.get());

    // Both are required. An integration wrapper given while the shell is not ready is ignored.
    if (m_options.shellReady && m_options.integration)
        m_router->setWrapper(m_options.integration);
    addRoutes();
    // Runs before the first navigation to "/".
    ui::askToSignInAgain(m_graph);
    m_router->go(QStringLiteral("/"));
}

// The translator is removed from the application before the unique_ptr deletes it, so no deleted
// translator stays installed.
QuillmarMailApp::~QuillmarMailApp() {
    app::composerKey().uninstall(m_composer.get());
    app::messengerKey().uninstall(m_notices);
    ui::rootNavigatorKey().uninstall(m_router);
    if (m_toolkitTexts)
        QCoreApplication::removeTranslator(m_toolkitTexts.get());
}

// The route factories capture the graph pointer and copies of the options, never this. Each call
// builds a new screen.
void QuillmarMailApp::addRoutes() {
    graph::Graph *graph = &m_graph;
    const ui::SplashScreen::Options splash = m_options.splash;
    m_router->addRoute(QStringLiteral("/"), [graph, splash](ui::Router &router) -> QWidget * {
        return new ui::SplashScreen(*graph, router, splash);
    });
    m_router->addRoute(QStringLiteral("/login"), [graph](ui::Router &router) -> QWidget * {
        return new ui::LoginScreen(*graph, router, ui::LoginMode::firstSignIn);
    });
    ui::InboxScreen::Options inbox = m_options.inbox;
    // Seams the caller left unset get the real reading pane, the dialogs and the quit action.
    // Tests can override any one of them.
    if (!inbox.readingPane)
        inbox.readingPane = [graph](QWidget *parent, std::function<void()> close) -> QWidget * {
            return new ui::ReadingPane(*graph, std::move(close), parent);
        };
    if (!inbox.openSwipeSettings)
        inbox.openSwipeSettings = [graph](QWidget *parent) { ui::openSwipeSettingsDialog(*graph, parent); };
    if (!inbox.openSignature)
        inbox.openSignature = [graph](QWidget *parent) { ui::openSignatureDialog(*graph, parent); };
    if (!inbox.quit)
        inbox.quit = [graph] { core::spawn(quitApplication(*graph), QStringLiteral("App"), QStringLiteral("Quit")); };
    m_router->addRoute(QStringLiteral("/home"), [graph, inbox](ui::Router &router) -> QWidget * {
        return new ui::InboxScreen(*graph, router, inbox);
    });
    m_router->addRoute(QStringLiteral("/add-account"), [graph](ui::Router &router) -> QWidget * {
        return new ui::LoginScreen(*graph, router, ui::LoginMode::addAccount);
    });
}

l10n::Language QuillmarMailApp::resolveLanguage() const {
    // The options hook replaces the system's list, e.g. for tests.
    const QStringList preferred =
        m_options.preferredLanguages ? m_options.preferredLanguages() : QLocale::system().uiLanguages();
    return l10n::resolveLanguage(preferred);
}

// The language is stored, published to the graph, applied as the layout direction and used to set
// the window title. It is then matched by the toolkit's translator.
void QuillmarMailApp::applyLanguage(l10n::Language language) {
    m_language = language;
    m_graph.controller(app::uiLanguageProvider).set(language);
    QApplication::setLayoutDirection(l10n::isRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(app::uiTexts(m_graph).appTitle());

    // The toolkit's own texts (standard buttons, editing menus) in the same language, where they are installed.
    if (m_toolkitTexts)
        QCoreApplication::removeTranslator(m_toolkitTexts.get());
    // A fresh translator is made each time. If loading fails, it is dropped, so m_toolkitTexts is
    // non-null only while it is installed.
    m_toolkitTexts = std::make_unique<QTranslator>();
    if (m_toolkitTexts->load(QStringLiteral("qtbase_") + l10n::languageCode(language),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_toolkitTexts.get());
    else
        m_toolkitTexts.reset();
}

void QuillmarMailApp::applyTheme(core::theme::Brightness brightness) {
    m_brightness = brightness;
    // The cast yields null unless the application is a QApplication, in which case the theme is
    // skipped.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        ui::AppTheme::of(brightness).apply(*application);
}

void QuillmarMailApp::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange) {
        const l10n::Language next = resolveLanguage();
        // Only a locale change that resolves to another supported language does any work. E.g. a
        // switch between two locales that both resolve to the current language changes nothing.
        if (next != m_language) {
            applyLanguage(next);
            // Every window builds its texts again in the new language.
            QEvent change(QEvent::LanguageChange);
            for (QWidget *window : QApplication::topLevelWidgets())
                QCoreApplication::sendEvent(window, &change);
        }
    }
    QWidget::changeEvent(event);
}

}  // namespace qm::main
