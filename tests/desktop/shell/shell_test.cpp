/*
 * Tests the tray shell on its own, with no mail graph. makeShell builds a DesktopShell whose
 * startup registration writes into a temporary folder, whose exit callback records codes and whose
 * tray availability follows the trayShown flag; the language is set before init(). Each test calls
 * init() and then attachWindow(), and drives the shell through tray activations, menu actions
 * found by object name, close events and quit(). The tests check window visibility, size and saved
 * placement, the menu and tooltip texts per language, the startup toggle with its failure logging,
 * and how quit waits on its before-quit task.
 */
#include "desktop/shell/desktop_shell.h"

#include "core/async/shared_result.h"
#include "core/logging/app_logger.h"
#include "desktop/startup/xdg_autostart_registration.h"
#include "l10n/language.h"
#include "support/await.h"

#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;

QString tray(QSystemTrayIcon *icon) {
    // After quit the shell has no tray, and a null icon reads as an empty tooltip.
    return icon ? icon->toolTip() : QString();
}

// The tray menu as a panel lists it: key and text of each entry, "-" for a separator.
QStringList entries(QMenu *menu) {
    QStringList list;
    for (QAction *action : menu->actions())
        list.append(action->isSeparator() ? QStringLiteral("-")
                                          : action->objectName() + QLatin1Char('=') + action->text());
    return list;
}

// Finds a menu entry by its object name and returns nullptr when none matches.
QAction *entry(QMenu *menu, const QString &key) {
    for (QAction *action : menu->actions())
        if (action->objectName() == key)
            return action;
    return nullptr;
}

// Turns the gate into the Task<> that setBeforeQuit expects; the task finishes once the gate is
// set.
QCoro::Task<> waitFor(std::shared_ptr<core::SharedResult<bool>> gate) {
    auto waiting = gate->wait();
    co_await std::move(waiting);
}

// A shell over an XDG autostart entry in a folder of the test's own, with the exit recorded.
class ShellTest : public ::testing::Test {
protected:
    std::unique_ptr<DesktopShell> makeShell(const QString &language = QStringLiteral("en-US"),
                                            std::unique_ptr<StartupRegistration> startup = {}) {
        DesktopShell::Options options;
        // By default the startup entry goes into the test's folder, with an executable path that
        // contains a space.
        options.startup = startup ? std::move(startup)
                                  : std::make_unique<XdgAutostartRegistration>(QStringLiteral("/opt/q m/quillmar_mail"),
                                                                               m_dir.path());
        options.trayIcon = QStringLiteral(QM_TEST_SOURCE_DIR "/assets/branding/tray_icon.ico");
        options.exit = [this](int code) { exitCodes.push_back(code); };
        // Read each time the shell asks, so a test can change trayShown after the shell has been
        // built.
        options.trayAvailable = [this] { return trayShown; };
        auto shell = std::make_unique<DesktopShell>(std::move(options));
        // As the desktop integration does from the UI-language cell.
        shell->setLanguage(l10n::resolveLanguage(QStringList{language}));
        return shell;
    }

    QTemporaryDir m_dir;
    QWidget window;
    std::vector<int> exitCodes;
    bool trayShown = true;
};

TEST_F(ShellTest, StartedMinimizedTheWindowStaysHiddenUntilTheTrayIsClicked) {
    auto shell = makeShell();
    shell->init(true);
    ASSERT_TRUE(shell->initialized());
    shell->attachWindow(&window);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(shell->tray()->isVisible());
    // With no saved place the window gets the default size 1280x800 and a minimum of 480x560.
    EXPECT_EQ(window.size(), QSize(1280, 800));
    EXPECT_EQ(window.minimumSize(), QSize(480, 560));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quillmar Mail"));

    // A context click only opens the menu; a left click shows the window.
    Q_EMIT shell->tray()->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(window.isVisible());
    Q_EMIT shell->tray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ShellTest, StartedNormallyTheWindowShowsAndClosingOnlyHidesIt) {
    auto shell = makeShell();
    shell->init(false);
    window.showMinimized();
    shell->attachWindow(&window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized()) << "a minimised window is restored at start";

    // close() returns false because the shell ignores the close event and only hides the window.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(shell->tray()->isVisible());
    EXPECT_TRUE(exitCodes.empty()) << "closing must not end the process";

    window.setWindowState(Qt::WindowMinimized);
    // The open entry both shows the window and restores it from the minimised state.
    entry(shell->menu(), QStringLiteral("open"))->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(ShellTest, WithoutATrayTheWindowMinimisesInsteadOfHiding) {
    // Hidden with no tray icon, the client would run on with no way back to it and no Quit.
    const struct {
        const char *name;
        bool startMinimized;
    } cases[] = {{"started normally, then closed", false}, {"started minimised", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, shadowing the fixture's window.
        QWidget window;
        // The flag is set before makeShell; exitCodes is shared by both cases and must still be
        // empty after each.
        trayShown = false;
        auto shell = makeShell();
        shell->init(c.startMinimized);
        shell->attachWindow(&window);
        if (!c.startMinimized) {
            EXPECT_FALSE(window.close());
        }
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isMinimized());
        EXPECT_TRUE(exitCodes.empty());

        // A tray host appears: closing hides behind it again.
        trayShown = true;
        // Availability is read again when the window is closed, so now close hides the window.
        shell->showWindow();
        EXPECT_FALSE(window.close());
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(ShellTest, TheWindowComesBackWhereItWasLeft) {
    QByteArray kept;
    const QRect place(QPoint(40, 30), QSize(900, 640));
    {
        QWidget first;
        auto shell = makeShell();
        // The place store is a pair of getter and setter over kept, standing in for persistent
        // settings.
        shell->setPlaceStore({[&] { return kept; }, [&](const QByteArray &p) { kept = p; }});
        shell->init(false);
        shell->attachWindow(&first);
        EXPECT_EQ(first.size(), QSize(1280, 800)) << "nothing kept yet: the default size";
        first.setGeometry(place);
        // Closing writes the window's geometry through the setter.
        first.close();
        ASSERT_FALSE(kept.isEmpty()) << "closing keeps the place";
    }
    QWidget second;
    auto shell = makeShell();
    shell->setPlaceStore({[&] { return kept; }, [&](const QByteArray &p) { kept = p; }});
    shell->init(false);
    shell->attachWindow(&second);
    EXPECT_EQ(second.size(), place.size());
    EXPECT_EQ(second.geometry().topLeft(), place.topLeft());

    // A place Qt cannot read falls back to the default.
    kept = QByteArray("not a place");
    QWidget third;
    auto another = makeShell();
    another->setPlaceStore({[&] { return kept; }, [&](const QByteArray &p) { kept = p; }});
    another->init(false);
    another->attachWindow(&third);
    EXPECT_EQ(third.size(), QSize(1280, 800));
}

TEST_F(ShellTest, ComposeFromTheTrayShowsTheWindowFirst) {
    auto shell = makeShell();
    shell->init(true);
    shell->attachWindow(&window);
    std::vector<bool> visibleWhenComposing;
    // Records whether the window was already visible when the compose action ran.
    shell->setComposeAction([&] { visibleWhenComposing.push_back(window.isVisible()); });
    entry(shell->menu(), QStringLiteral("compose"))->trigger();
    EXPECT_EQ(visibleWhenComposing, std::vector<bool>{true});
}

TEST_F(ShellTest, MenuAndTooltipInTheUiLanguage) {
    struct Case {
        const char *language;
        QStringList menu;
        QString none;
        QString twelve;
    };
    const QString en = QStringLiteral("Quillmar Mail");
    const QString ar = QStringLiteral("بريد كويلمار");
    const QStringList arabicMenu = {QStringLiteral("open=فتح بريد كويلمار"),
                                    QStringLiteral("compose=رسالة جديدة"),
                                    QStringLiteral("-"),
                                    QStringLiteral("startup=التشغيل مع النظام"),
                                    QStringLiteral("-"),
                                    QStringLiteral("quit=خروج")};
    const std::vector<Case> cases = {
        {"en-GB",
         {QStringLiteral("open=Open Quillmar Mail"), QStringLiteral("compose=New email"), QStringLiteral("-"),
          QStringLiteral("startup=Start with the system"), QStringLiteral("-"), QStringLiteral("quit=Quit")},
         en,
         en + QStringLiteral(" — 12 new")},
        {"ar-EG", arabicMenu, ar, ar + QStringLiteral(" — 12 جديدة")},
        // Hebrew by its deprecated code is compared as "he": unsupported, so the first supported language.
        {"iw-IL", arabicMenu, ar, ar + QStringLiteral(" — 12 جديدة")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        auto shell = makeShell(QString::fromLatin1(c.language));
        shell->init(true);
        EXPECT_EQ(entries(shell->menu()), c.menu);
        // Every separator in the menu must be disabled.
        for (QAction *action : shell->menu()->actions()) {
            if (action->isSeparator()) {
                EXPECT_FALSE(action->isEnabled());
            }
        }
        EXPECT_EQ(tray(shell->tray()), c.none);
        shell->setUnreadCount(12);
        EXPECT_EQ(tray(shell->tray()), c.twelve);
        // A count of zero returns the tooltip to the bare name.
        shell->setUnreadCount(0);
        EXPECT_EQ(tray(shell->tray()), c.none);
    }
}

TEST_F(ShellTest, StartupToggledTwiceReturnsToTheFirstState) {
    auto shell = makeShell();
    shell->init(true);
    // The XDG registration writes its entry under autostart/ in the test folder.
    const QString entryFile = m_dir.filePath(QStringLiteral("autostart/quillmar-mail.desktop"));
    QAction *startup = entry(shell->menu(), QStringLiteral("startup"));
    ASSERT_TRUE(startup->isCheckable());
    EXPECT_FALSE(startup->isChecked());

    // The toggle completes asynchronously, so the state is polled until it changes.
    shell->toggleStartup();
    ASSERT_TRUE(test::waitUntil([&] { return shell->startsWithSystem(); }));
    EXPECT_TRUE(QFile::exists(entryFile));
    EXPECT_TRUE(entry(shell->menu(), QStringLiteral("startup"))->isChecked());

    shell->toggleStartup();
    ASSERT_TRUE(test::waitUntil([&] { return !shell->startsWithSystem(); }));
    EXPECT_FALSE(QFile::exists(entryFile));
    EXPECT_FALSE(entry(shell->menu(), QStringLiteral("startup"))->isChecked());
}

TEST_F(ShellTest, StartupStateIsReadAtStart) {
    // The entry is enabled beforehand by a separate registration, so the shell can only learn of
    // it by reading the state in init().
    XdgAutostartRegistration registration(QStringLiteral("/opt/quillmar_mail"), m_dir.path());
    test::await(registration.enable());
    auto shell = makeShell();
    shell->init(true);
    ASSERT_TRUE(test::waitUntil([&] { return shell->startsWithSystem(); }));
    EXPECT_TRUE(entry(shell->menu(), QStringLiteral("startup"))->isChecked());
}

TEST_F(ShellTest, FailedToggleIsLoggedAndKeepsTheMenuAsItWas) {
    // The configuration folder is a file: the entry cannot be written.
    QFile blocker(m_dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::vector<core::LogRecord> logs;
    core::AppLogger::setSink([&](const core::LogRecord &r) { logs.push_back(r); });
    auto shell = makeShell(QStringLiteral("en"), std::make_unique<XdgAutostartRegistration>(
                                                     QStringLiteral("/opt/quillmar_mail"), blocker.fileName()));
    shell->init(true);
    // The click checks the entry by itself before the change is tried.
    entry(shell->menu(), QStringLiteral("startup"))->trigger();
    ASSERT_TRUE(test::waitUntil([&] {
        return std::any_of(logs.begin(), logs.end(), [](const core::LogRecord &r) {
            return r.message == QStringLiteral("Changing start with the system failed");
        });
    }));
    // The sink is cleared before logs is searched, so no further record can be appended while it
    // is being read.
    core::AppLogger::setSink({});
    const auto failure = std::find_if(logs.begin(), logs.end(), [](const core::LogRecord &r) {
        return r.message == QStringLiteral("Changing start with the system failed");
    });
    EXPECT_EQ(failure->channel, QStringLiteral("QM.DesktopShell"));
    EXPECT_EQ(failure->errorType, QStringLiteral("IoError"));
    EXPECT_FALSE(shell->startsWithSystem());
    EXPECT_FALSE(entry(shell->menu(), QStringLiteral("startup"))->isChecked());
}

TEST_F(ShellTest, QuitWaitsForTheWorkBeforeItThenEndsWithZero) {
    auto shell = makeShell();
    shell->init(false);
    shell->attachWindow(&window);
    // Quit's before-quit step waits on this gate until the test sets it.
    auto gate = std::make_shared<core::SharedResult<bool>>();
    shell->setBeforeQuit([gate] { return waitFor(gate); });
    auto quitting = shell->quit();
    // quitting() is true as soon as quit() starts, and the tooltip shows the sending notice.
    EXPECT_TRUE(shell->quitting());
    EXPECT_EQ(tray(shell->tray()), QStringLiteral("Quillmar Mail — Sending your mail before quitting…"));
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(exitCodes.empty()) << "nothing ends while the outbox is sent";
    EXPECT_TRUE(window.isVisible());
    // A second quit() while the first is still waiting returns at once and adds no exit code.
    test::await(shell->quit());  // a second quit does nothing
    gate->set(true);
    test::await(std::move(quitting));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    // After the quit finishes the tray is gone, the window is hidden and the single exit code is
    // 0.
    EXPECT_EQ(shell->tray(), nullptr);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace qm::desktop
