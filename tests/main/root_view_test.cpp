/*
 * Tests the mail app's root window on a graph from AppGraphTest: language, title and layout
 * direction chosen from the system's preferred languages, rendering again on a locale change, the
 * notice and navigation hosts it installs, wrapping of screens by the desktop integration, the
 * route the splash leads to, and a theme that follows a switchable light/dark setting. makeRoot
 * builds each root with callbacks that read the fixture's fields, so a test sets m_languages,
 * m_shellReady or the appearance and then builds or signals the root.
 */
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "main/quillmar_mail_app.h"
#include "support/app_graph.h"
#include "support/await.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/notice_bar.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using qm::core::theme::Brightness;
using qm::l10n::Language;
using qm::main::QuillmarMailApp;

namespace {

// The system's light/dark setting, switched by the test.
class SwitchableAppearance : public qm::ui::SystemAppearance {
public:
    explicit SwitchableAppearance(Brightness initial) : m_current(initial) {}
    Brightness current() const override { return m_current; }
    // Emitting changed is what makes a running root restyle; changing the field alone would only
    // affect the next call to current().
    void set(Brightness brightness) {
        m_current = brightness;
        emit changed(brightness);
    }

private:
    Brightness m_current;
};

class RootViewTest : public qm::test::AppGraphTest {
protected:
    // preferredLanguages reads m_languages on every call, so a later change is seen whenever the
    // root asks again. Splash pauses end at once without animation, and integration counts each
    // screen it is handed and returns it unchanged.
    std::unique_ptr<QuillmarMailApp> makeRoot(Brightness brightness = Brightness::light) {
        QuillmarMailApp::Options options;
        options.preferredLanguages = [this] { return m_languages; };
        auto appearance = std::make_unique<SwitchableAppearance>(brightness);
        // The root owns the appearance; the raw pointer kept here stays valid only while the root
        // built last is alive.
        m_appearance = appearance.get();
        options.appearance = std::move(appearance);
        options.splash.animate = false;
        options.splash.pause = [](std::chrono::milliseconds) { return QCoro::sleepFor(0ms); };
        options.shellReady = m_shellReady;
        options.integration = [this](QWidget *screen) {
            ++m_wrapped;
            return screen;
        };
        return std::make_unique<QuillmarMailApp>(graph(), std::move(options));
    }

    QStringList m_languages;
    SwitchableAppearance *m_appearance = nullptr;
    bool m_shellReady = false;
    int m_wrapped = 0;
};

TEST_F(RootViewTest, TitleAndDirectionFollowTheSystemsPreferredLanguages) {
    struct Case {
        QStringList preferred;
        Language language;
        QString title;
        Qt::LayoutDirection direction;
    };
    const QString arabicTitle = QStringLiteral("بريد كويلمار");
    // The first supported entry wins, as en-GB after fr; with no supported entry, or an empty
    // list, the root falls back to Arabic, which lays out right to left.
    const Case cases[] = {
        {{QStringLiteral("fr"), QStringLiteral("en-GB")},
         Language::en,
         QStringLiteral("Quillmar Mail"),
         Qt::LeftToRight},
        {{QStringLiteral("fr-FR")}, Language::ar, arabicTitle, Qt::RightToLeft},
        {{QStringLiteral("ar-EG"), QStringLiteral("en-US")}, Language::ar, arabicTitle, Qt::RightToLeft},
        {{}, Language::ar, arabicTitle, Qt::RightToLeft},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preferred.join(u',').toStdString());
        m_languages = c.preferred;
        auto root = makeRoot();
        EXPECT_EQ(root->language(), c.language);
        EXPECT_EQ(root->windowTitle(), c.title);
        // The application-wide direction is checked as well as the router's own.
        EXPECT_EQ(QApplication::layoutDirection(), c.direction);
        EXPECT_EQ(root->router().layoutDirection(), c.direction);
        // Code below the UI reads the language from its cell.
        EXPECT_EQ(m_graph->read(qm::app::uiLanguageProvider), c.language);
    }
}

TEST_F(RootViewTest, LanguageChangeOfTheSystemRendersAgainWithoutRestart) {
    m_languages = {QStringLiteral("en-US")};
    auto root = makeRoot();
    root->show();
    const QString taglineEn = qm::l10n::AppLocalizations::of(Language::en).tagline();
    const QString taglineAr = qm::l10n::AppLocalizations::of(Language::ar).tagline();
    auto taglineShown = [&](const QString &text) {
        for (auto *label : root->findChildren<QLabel *>())
            if (label->text() == text)
                return true;
        return false;
    };
    EXPECT_TRUE(taglineShown(taglineEn));

    m_languages = {QStringLiteral("ar-SA")};
    // A LocaleChange event sent straight to the root makes it ask for the preferred languages
    // again; without it the new m_languages would never be read.
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(root.get(), &change);

    EXPECT_EQ(root->language(), Language::ar);
    EXPECT_EQ(root->windowTitle(), QStringLiteral("بريد كويلمار"));
    EXPECT_EQ(root->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(taglineShown(taglineAr));
    // The English tagline must be gone, not merely joined by the Arabic one.
    EXPECT_FALSE(taglineShown(taglineEn));
}

TEST_F(RootViewTest, InstallsItsHostsAndRemovesThemWhenItGoes) {
    {
        auto root = makeRoot();
        EXPECT_EQ(qm::app::messengerKey().current(), &root->notices());
        EXPECT_EQ(qm::ui::rootNavigatorKey().current(), &root->router());
        EXPECT_EQ(root->router().location(), QStringLiteral("/"));
        EXPECT_TRUE(qm::app::showNotice(qm::app::Notice{QStringLiteral("Email sent"), 4s, std::nullopt}));
        EXPECT_EQ(root->notices().text(), QStringLiteral("Email sent"));
    }
    EXPECT_EQ(qm::app::messengerKey().current(), nullptr);
    EXPECT_EQ(qm::ui::rootNavigatorKey().current(), nullptr);
    EXPECT_FALSE(qm::app::showNotice(qm::app::Notice{QStringLiteral("lost"), 4s, std::nullopt}));
}

TEST_F(RootViewTest, ScreensAreWrappedOnlyWhenTheDesktopShellIsReady) {
    for (const bool ready : {false, true}) {
        SCOPED_TRACE(ready);
        m_shellReady = ready;
        m_wrapped = 0;
        auto root = makeRoot();
        // With the shell ready, this start and push wrap two screens in all; without the shell
        // nothing is wrapped.
        root->router().push(QStringLiteral("/add-account"));
        EXPECT_EQ(m_wrapped, ready ? 2 : 0);
    }
}

TEST_F(RootViewTest, SplashLeadsToTheRouteTheStoredAccountsCallFor) {
    auto root = makeRoot();
    // Waiting for any location other than / avoids depending on the splash's timing; with no
    // stored account it leads to /login.
    ASSERT_TRUE(qm::test::waitUntil([&] { return root->router().location() != QStringLiteral("/"); }));
    EXPECT_EQ(root->router().location(), QStringLiteral("/login"));

    graph().read(qm::app::accountRepositoryProvider)->save(qm::test::account(QStringLiteral("ana@example.org")));
    // makeGraph builds a new graph, so the next root starts over and is expected to find the
    // account saved through the old one and lead to /home.
    makeGraph();
    root = makeRoot();
    ASSERT_TRUE(qm::test::waitUntil([&] { return root->router().location() != QStringLiteral("/"); }));
    EXPECT_EQ(root->router().location(), QStringLiteral("/home"));
}

TEST_F(RootViewTest, LookFollowsTheSystemsDarkAndLightSettingWhileRunning) {
    const QColor lightWindow = qm::ui::toQColor(qm::core::theme::tokens::light.background);
    const QColor darkWindow = qm::ui::toQColor(qm::core::theme::tokens::dark.background);
    auto root = makeRoot(Brightness::dark);
    root->show();
    EXPECT_EQ(root->brightness(), Brightness::dark);
    EXPECT_EQ(root->palette().color(QPalette::Window), darkWindow);

    // Switching the running root to light changes its window palette and the current screen's Base
    // color to the light tokens, without building a new root.
    m_appearance->set(Brightness::light);
    EXPECT_EQ(root->brightness(), Brightness::light);
    EXPECT_EQ(root->palette().color(QPalette::Window), lightWindow);
    EXPECT_EQ(root->router().currentWidget()->palette().color(QPalette::Base),
              qm::ui::toQColor(qm::core::theme::tokens::light.surface));

    m_appearance->set(Brightness::dark);
    EXPECT_EQ(root->palette().color(QPalette::Window), darkWindow);
    // Switching back also restores the application-wide style sheet of the dark theme.
    EXPECT_EQ(qApp->styleSheet(), qm::ui::AppTheme::dark().styleSheet());
}

}  // namespace
