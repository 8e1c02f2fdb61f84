// The splash and the login screen rendered on a real X server (Xvfb) in English with the light look and in Arabic
// with the dark look. The pictures stay in the build folder (screenshots/); the checks are that each shows
// something and that the Arabic login is the English one mirrored.

#include "app/shell/ui_language.h"
#include "app/state/service_cells.h"
#include "browser_step.h"
#include "core/theme/theme_tokens.h"
#include "l10n/language.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/screenshots.h"
#include "ui/login/foreign_servers_step.h"
#include "ui/login/login_screen.h"
#include "ui/splash/splash_screen.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/router.h"

#include "support/xvfb.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <memory>

namespace qm::test {
namespace {

using l10n::Language;

constexpr QSize kWindow(960, 820);

// Where each part of the login form sits in the screen, by object name.
using Layout = QHash<QString, QRect>;

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        graph::GraphOptions options;
        options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(
            std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("preferences.json")))));
        options.overrides.push_back(app::credentialStoreProvider.overrideWithValue(
            std::make_shared<data::storage::CredentialStore>(credentialService())));
        m_graph = std::make_unique<graph::Graph>(std::move(options));
    }

    // A router window of a fixed size on the X server showing `path`, once it is exposed.
    std::unique_ptr<ui::Router> show(const QString &path) {
        auto router = std::make_unique<ui::Router>();
        graph::Graph *graph = m_graph.get();
        ui::SplashScreen::Options splash;
        splash.animate = false;
        // The splash stays: restoring never ends while the picture is taken.
        splash.restore = []() -> QCoro::Task<bool> {
            co_await QCoro::sleepFor(std::chrono::hours{1});
            co_return false;
        };
        router->addRoute(QStringLiteral("/"), [graph, splash](ui::Router &r) -> QWidget * {
            return new ui::SplashScreen(*graph, r, splash);
        });
        router->addRoute(QStringLiteral("/login"), [graph](ui::Router &r) -> QWidget * {
            return new ui::LoginScreen(*graph, r, ui::LoginMode::firstSignIn);
        });
        router->resize(kWindow);
        router->go(path);
        router->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(router.get()));
        QTest::qWait(50);
        return router;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<graph::Graph> m_graph;
};

Layout loginLayout(QWidget &screen) {
    Layout layout;
    for (const char *name : {"brandMark", "heading", "loginForm", "emailField", "passwordField", "primaryButton"}) {
        auto *w = screen.findChild<QWidget *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        if (w) {
            layout.insert(QString::fromLatin1(name), QRect(w->mapTo(&screen, QPoint(0, 0)), w->size()));
        }
    }
    // The field icons are tool buttons inside the line edits, in the order of their actions.
    for (const char *field : {"emailField", "passwordField"}) {
        auto *edit = screen.findChild<QLineEdit *>(QString::fromLatin1(field));
        const auto buttons = edit->findChildren<QToolButton *>();
        for (QToolButton *b : buttons) {
            if (b->defaultAction()) {
                layout.insert(b->defaultAction()->objectName(), QRect(b->mapTo(&screen, QPoint(0, 0)), b->size()));
            }
        }
    }
    return layout;
}

TEST_F(ScreenshotTest, SplashAndLoginInEnglishLightAndArabicDark) {
    QHash<QString, Layout> layouts;
    int width = 0;
    for (const auto &look : kLooks) {
        SCOPED_TRACE(look.name);
        applyLook(*m_graph, look.language, look.brightness);

        auto splash = show(QStringLiteral("/"));
        const QImage splashShot = splash->grab().toImage();
        EXPECT_TRUE(splashShot.save(shotPath(QStringLiteral("splash-") + look.name)));
        expectNotBlank(splashShot);
        splash.reset();

        auto login = show(QStringLiteral("/login"));
        QWidget &screen = *login->currentScreen();
        screen.findChild<QLineEdit *>(QStringLiteral("emailField"))->setText(QStringLiteral("name@example.com"));
        screen.findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("password"));
        QTest::qWait(20);
        const QImage loginShot = login->grab().toImage();
        EXPECT_TRUE(loginShot.save(shotPath(QStringLiteral("login-") + look.name)));
        expectNotBlank(loginShot);
        layouts.insert(look.name, loginLayout(screen));
        width = screen.width();

        // The servers typed by hand, under "Other settings".
        screen.findChild<QPushButton *>(QStringLiteral("otherSettingsLink"))->click();
        QTest::qWait(20);
        const QImage manualShot = login->grab().toImage();
        EXPECT_TRUE(manualShot.save(shotPath(QStringLiteral("login-other-settings-") + look.name)));
        expectNotBlank(manualShot);
    }

    // Arabic mirrors the form: a part at x in English sits at width - x - w. The address field reads left to
    // right in both, yet its at-sign stands on the leading side, like the password's lock.
    const Layout en = layouts.value("en-light");
    const Layout ar = layouts.value("ar-dark");
    ASSERT_FALSE(en.isEmpty());
    for (auto it = en.cbegin(); it != en.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(ar.contains(it.key()));
        const QRect e = it.value();
        const QRect a = ar.value(it.key());
        EXPECT_EQ(a.size().width(), e.width());
        EXPECT_NEAR(a.x(), width - e.x() - e.width(), 1);
    }
    EXPECT_LT(en.value("lock").x(), en.value("togglePassword").x());
    EXPECT_GT(ar.value("lock").x(), ar.value("togglePassword").x());
}

TEST_F(ScreenshotTest, LoginWaitingInTheBrowser) {
    graph::GraphOptions options;
    options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(
        std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("preferences.json")))));
    addBrowserSignIn(options, std::make_shared<data::storage::CredentialStore>(credentialService()),
                     std::chrono::seconds{60});
    m_graph = std::make_unique<graph::Graph>(std::move(options));
    for (const auto &look : kLooks) {
        SCOPED_TRACE(look.name);
        applyLook(*m_graph, look.language, look.brightness);
        auto login = show(QStringLiteral("/login"));
        auto &screen = *qobject_cast<ui::LoginScreen *>(login->currentScreen());
        screen.findChild<QLineEdit *>(QStringLiteral("emailField"))->setText(QStringLiteral("name@example.com"));
        screen.findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("password"));
        screen.submit();
        auto *cancel = screen.findChild<QPushButton *>(QStringLiteral("cancelBrowserButton"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->isVisible(); }, 10'000));
        QTest::qWait(50);
        const QImage shot = login->grab().toImage();
        EXPECT_TRUE(shot.save(shotPath(QStringLiteral("login-browser-") + look.name)));
        expectNotBlank(shot);
        cancel->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.busy(); }, 10'000));
    }
}

// The question before the password goes to servers of another domain, as the sign-in asks it.
TEST_F(ScreenshotTest, LoginAskingAboutServersOfAnotherDomain) {
    for (const auto &look : kLooks) {
        SCOPED_TRACE(look.name);
        applyLook(*m_graph, look.language, look.brightness);
        auto login = show(QStringLiteral("/login"));
        QWidget &screen = *login->currentScreen();
        screen.findChild<QLineEdit *>(QStringLiteral("emailField"))->setText(QStringLiteral("name@example.com"));
        screen.findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("password"));
        auto *step = screen.findChild<ui::ForeignServersStep *>();
        ASSERT_TRUE(step);
        auto asking = ui::ForeignServersStep::ask(
            step, {QStringLiteral("imap.mailhost.example.net"), QStringLiteral("smtp.mailhost.example.net")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return step->isVisible(); }, 5'000));
        QTest::qWait(50);
        const QImage shot = login->grab().toImage();
        EXPECT_TRUE(shot.save(shotPath(QStringLiteral("login-foreign-servers-") + look.name)));
        expectNotBlank(shot);
        screen.findChild<QPushButton *>(QStringLiteral("declineServersButton"))->click();
        EXPECT_FALSE(await(std::move(asking)));
    }
}

}  // namespace
}  // namespace qm::test

int main(int argc, char **argv) {
    return qm::test::runOnXvfb(argc, argv);
}
