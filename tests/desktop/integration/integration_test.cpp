/*
 * Tests DesktopIntegration on a graph without accounts. The graph is built with overrides: a
 * preference store in a temporary folder, an update controller whose state only the test sets, and
 * a notification facility that captures the click handler. The fixture builds a DesktopShell that
 * records exit codes instead of quitting, plus a router that fills the window and whose screens
 * the integration wraps; the update banner is found inside that wrapped screen. The tests cover
 * the tray tooltip count, notification clicks, composing from the tray, and the update banner's
 * phases and language. They also cover the blocking dialog for a required update, and pictures of
 * the banner in two looks.
 */
#include "desktop/integration/desktop_integration.h"

#include "app/compose/composer_launcher.h"
#include "app/notify/new_mail_monitor.h"
#include "app/opener/mail_opener.h"
#include "app/shell/ui_language.h"
#include "app/update/update_cells.h"
#include "desktop/integration/update_banner.h"
#include "desktop/startup/xdg_autostart_registration.h"
#include "domain/models/mail_open_request.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/router.h"

#include "support/app_graph.h"
#include "support/await.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using domain::UpdatePhase;
using domain::UpdateState;

// Notifications that keep the click handler so that the test can click.
class ClickableFacility : public data::notify::NotificationFacility {
public:
    // Both pointers lead to fixture fields that must outlive the facility. initialize writes the
    // display name and the click handler into them so the test can read and call them.
    explicit ClickableFacility(ActivationHandler *handler, QString *channel) : m_handler(handler), m_channel(channel) {}
    QCoro::Task<bool> initialize(data::notify::NotificationIdentity identity, ActivationHandler onActivated) override {
        *m_channel = identity.displayName;
        *m_handler = std::move(onActivated);
        co_return true;
    }
    QCoro::Task<> show(data::notify::Notification) override { co_return; }

private:
    ActivationHandler *m_handler;
    QString *m_channel;
};

// Update states set by the test; no check goes out.
class HeldUpdates : public app::UpdateController {
public:
    // Returns an empty state, so the update phase changes only through setState from the test or
    // through the controller's own install attempt.
    UpdateState build(graph::Ref) override { return {}; }
};

class RecordingComposer : public app::ComposerLauncher {
public:
    // Records each draft instead of opening a window, so the test can compare what the tray asked
    // for.
    QCoro::Task<> open(graph::Graph &, domain::ComposeDraft draft) override {
        drafts.push_back(draft);
        co_return;
    }
    std::vector<domain::ComposeDraft> drafts;
};

// The default url is plain http on a host outside the trusted list, so every install attempt here
// ends in UpdatePhase::failed. required picks a minimum of 0.8.0 rather than 0.7.0 for release
// 0.8.1.
UpdateState offered(UpdatePhase phase, bool required, const QString &url = QStringLiteral("http://elsewhere.test/x")) {
    domain::AppRelease release;
    release.version = QStringLiteral("0.8.1");
    release.minimum = required ? QStringLiteral("0.8.0") : QStringLiteral("0.7.0");
    release.url = url;
    return {phase, release, required};
}

// The integration over a graph without accounts, a shell with its window, and a router as the root navigator.
class IntegrationTest : public test::AppGraphTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_store = std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("preferences.json")));
        graph::GraphOptions options;
        options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(m_store));
        options.overrides.push_back(
            app::updateControllerProvider.overrideWith([] { return std::make_shared<HeldUpdates>(); }));
        options.overrides.push_back(
            app::notificationServiceProvider.overrideWithValue(std::make_shared<data::notify::NotificationService>(
                std::make_unique<ClickableFacility>(&click, &channel))));
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        // English is set before the shell and integration exist, so the expected English texts
        // hold from the first check.
        m_graph->controller(app::uiLanguageProvider).set(l10n::Language::en);

        DesktopShell::Options shellOptions;
        shellOptions.startup = std::make_unique<XdgAutostartRegistration>(QStringLiteral("/q"), m_dir.path());
        // Records the code rather than quitting, so a test can check that nothing tried to exit.
        shellOptions.exit = [this](int code) { exitCodes.push_back(code); };
        shellOptions.trayAvailable = [] { return true; };
        shell = std::make_unique<DesktopShell>(std::move(shellOptions));
        shell->init(true);

        router = new ui::Router(&window);
        // As in the root view: the router fills the window.
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router);
        router->addRoute(QStringLiteral("/"), [](ui::Router &) { return new QLabel(QStringLiteral("screen")); });
        integration = std::make_unique<DesktopIntegration>(graph(), *shell);
        // The wrapper is set before go, so the first screen is already wrapped by the integration.
        router->setWrapper([this](QWidget *screen) { return integration->wrap(screen); });
        router->go(QStringLiteral("/"));
        ui::rootNavigatorKey().install(router);
        app::composerKey().install(&composer);
        shell->attachWindow(&window);
    }
    void TearDown() override {
        // The keys point at the fixture's composer and router, so they are uninstalled before
        // those members are destroyed.
        app::composerKey().uninstall(&composer);
        ui::rootNavigatorKey().uninstall(router);
        integration.reset();
    }

    UpdateBanner *banner() const { return window.findChild<UpdateBanner *>(); }
    void setUpdate(const UpdateState &state) { graph().controller(app::updateControllerProvider).setState(state); }
    QList<UpdateRequiredDialog *> dialogs() const { return window.findChildren<UpdateRequiredDialog *>(); }

    // Empty until the facility's initialize stores the handler.
    data::notify::NotificationFacility::ActivationHandler click;
    QString channel;
    std::vector<int> exitCodes;
    RecordingComposer composer;
    QWidget window;
    ui::Router *router = nullptr;
    std::unique_ptr<DesktopShell> shell;
    std::unique_ptr<DesktopIntegration> integration;
};

TEST_F(IntegrationTest, NewMailWhileHiddenCountsInTheTooltipUntilTheWindowIsActivated) {
    ASSERT_FALSE(window.isVisible());
    // Three new mails while the window is hidden show in the tooltip. Activating the window resets
    // the monitor to 0, and the count then leaves the tooltip.
    graph().controller(app::newMailMonitorProvider).setState(3);
    EXPECT_EQ(shell->tray()->toolTip(), QStringLiteral("Quillmar Mail — 3 new"));
    shell->showWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::waitUntil([&] { return graph().read(app::newMailMonitorProvider) == 0; }));
    EXPECT_EQ(shell->tray()->toolTip(), QStringLiteral("Quillmar Mail"));
}

TEST_F(IntegrationTest, NotificationsAreInitialisedOnceAndAClickOpensItsMail) {
    // Notifications are initialised asynchronously; the handler is present once that has happened.
    ASSERT_TRUE(test::waitUntil([&] { return bool(click); }));
    EXPECT_TRUE(integration->notificationsInitialized());
    ASSERT_FALSE(window.isVisible());

    // An unreadable payload only brings the window forward.
    click(QString());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(graph().controller(app::mailOpenerProvider).pending().has_value());

    window.hide();
    const domain::MailOpenRequest request{QStringLiteral("alice@quillmar.test"), 7};
    // toPayload produces the text a click carries; the opener should end up with an equal request.
    click(request.toPayload());
    EXPECT_TRUE(window.isVisible());
    // Not signed in here: the opener keeps the request until the account is.
    ASSERT_TRUE(test::waitUntil([&] { return graph().controller(app::mailOpenerProvider).pending() == request; }));
}

TEST_F(IntegrationTest, NewEmailFromTheTrayOpensAnEmptyNewMessage) {
    window.hide();
    QAction *compose = nullptr;
    // The compose action is found by its object name, not by its text, which changes with the
    // language.
    for (QAction *action : shell->menu()->actions())
        if (action->objectName() == QStringLiteral("compose"))
            compose = action;
    ASSERT_NE(compose, nullptr);
    compose->trigger();
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return composer.drafts.size() == 1; }));
    const domain::ComposeDraft &draft = composer.drafts[0];
    // An empty draft of the new-message kind, with no recipients or text taken from elsewhere.
    EXPECT_EQ(draft, domain::ComposeDraft{});
    EXPECT_EQ(draft.kind, domain::DraftKind::newMessage);
}

TEST_F(IntegrationTest, BannerFollowsThePhasesAndTryAgainAfterAFailedInstall) {
    ASSERT_NE(banner(), nullptr);
    EXPECT_TRUE(banner()->isHidden());

    struct Case {
        UpdatePhase phase;
        QString message;
        QString button;
        bool progress;
    };
    const std::vector<Case> cases = {
        {UpdatePhase::available, QStringLiteral("Quillmar Mail 0.8.1 is available."), QStringLiteral("Update now"),
         false},
        {UpdatePhase::downloading, QStringLiteral("Downloading the update…"), QString(), true},
        {UpdatePhase::failed, QStringLiteral("The update could not be installed."), QStringLiteral("Try again"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        setUpdate(offered(c.phase, false));
        EXPECT_FALSE(banner()->isHidden());
        EXPECT_EQ(banner()->message(), c.message);
        EXPECT_EQ(banner()->buttonText(), c.button);
        EXPECT_EQ(banner()->showsProgress(), c.progress);
    }

    // Arabic texts once the language changes.
    graph().controller(app::uiLanguageProvider).set(l10n::Language::ar);
    // After the language cell changes, the banner receives a LanguageChange event; the tray's
    // texts are checked without one.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&window, &change);
    EXPECT_EQ(banner()->message(), QStringLiteral("تعذّر تثبيت التحديث."));
    EXPECT_EQ(banner()->buttonText(), QStringLiteral("حاول مرة أخرى"));
    // The tray follows the same cell.
    EXPECT_EQ(&shell->texts(), &l10n::AppLocalizations::of(l10n::Language::ar));
    graph().controller(app::uiLanguageProvider).set(l10n::Language::en);
    EXPECT_EQ(&shell->texts(), &l10n::AppLocalizations::of(l10n::Language::en));

    // "Try again" runs the installation: an address outside the trusted hosts fails it again, and nothing quits.
    setUpdate(offered(UpdatePhase::available, false));
    // The untrusted url makes the install fail, which brings back the "Try again" text without any
    // exit code.
    banner()->button()->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return graph().read(app::updateControllerProvider).phase == UpdatePhase::failed; }));
    EXPECT_EQ(banner()->buttonText(), QStringLiteral("Try again"));
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_TRUE(dialogs().isEmpty()) << "a release that is not required never blocks";
}

TEST_F(IntegrationTest, RequiredUpdateBlocksWithOneDialogThatStaysAfterAFailure) {
    setUpdate(offered(UpdatePhase::available, true));
    ASSERT_EQ(dialogs().size(), 1);
    UpdateRequiredDialog *dialog = dialogs()[0];
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->text(), QStringLiteral("This version of Quillmar Mail is no longer supported. Please update to "
                                             "keep using it."));
    // With no close button and both reject and close ignored, the update button is the only way
    // out.
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(banner()->isHidden()) << "the banner stays behind the dialog";

    // No way out but the update.
    dialog->reject();
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());

    // The same state again is no new transition.
    setUpdate(offered(UpdatePhase::available, true));
    EXPECT_EQ(dialogs().size(), 1);

    // The install fails on the untrusted url; the dialog must stay visible and no second dialog
    // may appear.
    dialog->button()->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return graph().read(app::updateControllerProvider).phase == UpdatePhase::failed; }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(banner()->buttonText(), QStringLiteral("Try again"));
    EXPECT_EQ(dialogs().size(), 1);
}

TEST_F(IntegrationTest, BannerMirrorsInArabicAndIsPictured) {
    // Pictures for a person to look at, beside the test program.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    struct Look {
        l10n::Language language;
        core::theme::Brightness brightness;
        const char *file;
    };
    const Look looks[] = {{l10n::Language::en, core::theme::Brightness::light, "update-banner-en-light.png"},
                          {l10n::Language::ar, core::theme::Brightness::dark, "update-banner-ar-dark.png"}};
    setUpdate(offered(UpdatePhase::available, false));
    // A fixed size gives both pictures the same frame.
    window.resize(720, 160);
    shell->showWindow();
    for (const auto &look : looks) {
        SCOPED_TRACE(look.file);
        const bool rtl = l10n::isRightToLeft(look.language);
        graph().controller(app::uiLanguageProvider).set(look.language);
        // The layout direction is set by hand next to the language, because the check below
        // depends on it.
        QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ui::AppTheme::of(look.brightness).apply(*qApp);
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&window, &change);
        // Lets the layout and style changes take effect before the window is grabbed.
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().toImage().save(folder + QLatin1Char('/') + QString::fromLatin1(look.file)));
        // The button ends the strip: on the right in English, on the left in Arabic.
        const int button = banner()->button()->mapTo(&window, QPoint()).x();
        const int message = banner()->findChild<QLabel *>()->mapTo(&window, QPoint()).x();
        EXPECT_EQ(button < message, rtl);
    }
    // QApplication is shared with the tests that follow, so the direction, theme and language are
    // put back.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    ui::AppTheme::of(core::theme::Brightness::light).apply(*qApp);
    graph().controller(app::uiLanguageProvider).set(l10n::Language::en);
}

}  // namespace
}  // namespace qm::desktop
