#include "desktop/shell/desktop_shell.h"

#include "app/shell/message_host.h"
#include "core/async/spawn.h"
#include "core/errors/errors.h"
#include "core/logging/app_logger.h"
#include "core/theme/desktop_tokens.h"
#include "l10n/language.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

namespace qm::desktop {

namespace {

const QString area = QStringLiteral("DesktopShell");

namespace tokens = core::theme::desktop;

// The registration is shared with the work on it, so that a shell gone meanwhile does not take it away from
// under a suspended call.
QCoro::Task<bool> isEnabled(std::shared_ptr<StartupRegistration> startup) {
    auto reading = startup->isEnabled();
    const bool enabled = co_await std::move(reading);
    co_return enabled;
}

// Changes the registration, then answers the state read back.
QCoro::Task<bool> setEnabled(std::shared_ptr<StartupRegistration> startup, bool enable) {
    auto changing = enable ? startup->enable() : startup->disable();
    co_await std::move(changing);
    auto reading = startup->isEnabled();
    const bool enabled = co_await std::move(reading);
    co_return enabled;
}

QString defaultTrayIcon() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/branding/tray_icon.ico");
}

}  // namespace

QString trayTooltip(const l10n::AppLocalizations &texts, int count) {
    if (count < 1)
        return texts.appTitle();
    return texts.appTitle() + QStringLiteral(" — ") + texts.trayNewCount(count);
}

DesktopShell::DesktopShell(Options options, QObject *parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_startup(std::move(m_options.startup)),
      m_texts(&l10n::AppLocalizations::of(m_options.language.value_or(l10n::kSupportedLanguages.front()))) {
    if (!m_startup)
        m_startup = makeStartupRegistration();
    if (!m_options.exit)
        m_options.exit = [](int code) { QCoreApplication::exit(code); };
    if (!m_options.trayAvailable)
        m_options.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

DesktopShell::~DesktopShell() {
    delete m_menu;
}

void DesktopShell::init(bool startMinimized) {
    m_startMinimized = startMinimized;
    // A hidden window must not end the process: the tray keeps it alive.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    const QString iconFile = m_options.trayIcon.isEmpty() ? defaultTrayIcon() : m_options.trayIcon;
    QIcon icon(iconFile);
    m_tray = new QSystemTrayIcon(icon, this);
    m_tray->setToolTip(m_texts->appTitle());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The context menu opens by itself; other reasons are ignored.
        if (reason == QSystemTrayIcon::Trigger)
            showWindow();
    });
    buildMenu();
    m_tray->show();
    readStartup();
    m_initialized = true;
}

void DesktopShell::attachWindow(QWidget *window) {
    m_window = window;
    window->installEventFilter(this);
    window->setWindowState(window->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    window->setMinimumSize(tokens::windowMinWidth, tokens::windowMinHeight);
    const QByteArray kept = m_place.load ? m_place.load() : QByteArray();
    // restoreGeometry brings a place on a screen that is gone back onto one that is there.
    if (kept.isEmpty() || !window->restoreGeometry(kept)) {
        window->resize(tokens::windowWidth, tokens::windowHeight);
        if (QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), window->size());
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    window->setWindowTitle(m_texts->appTitle());
    if (!m_startMinimized)
        showWindow();
    else if (!m_options.trayAvailable())
        // Hidden with no tray icon there would be no way back to the window.
        window->showMinimized();
}

void DesktopShell::keepPlace() {
    if (m_window && m_place.save)
        m_place.save(m_window->saveGeometry());
}

void raiseWindow(QWidget *window) {
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void DesktopShell::showWindow() {
    if (!m_window || m_quitting)
        return;
    raiseWindow(m_window);
}

void DesktopShell::setUnreadCount(int count) {
    m_unread = count;
    if (m_tray && !m_quitting)
        m_tray->setToolTip(trayTooltip(*m_texts, count));
}

void DesktopShell::setLanguage(l10n::Language language) {
    m_texts = &l10n::AppLocalizations::of(language);
    if (m_window)
        m_window->setWindowTitle(m_texts->appTitle());
    if (m_tray && !m_quitting) {
        m_tray->setToolTip(trayTooltip(*m_texts, m_unread));
        buildMenu();
    }
}

void DesktopShell::buildMenu() {
    auto *menu = new QMenu();
    auto add = [&](const char *key, const QString &text) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(key));
        return action;
    };
    connect(add("open", m_texts->trayOpen()), &QAction::triggered, this, [this] { showWindow(); });
    connect(add("compose", m_texts->newEmail()), &QAction::triggered, this, [this] { compose(); });
    menu->addSeparator()->setEnabled(false);
#ifdef Q_OS_WIN
    const QString startupText = m_texts->startWithWindows();
#else
    const QString startupText = m_texts->startWithSystem();
#endif
    QAction *startup = add("startup", startupText);
    startup->setCheckable(true);
    startup->setChecked(m_startsWithSystem);
    connect(startup, &QAction::triggered, this, [this] { toggleStartup(); });
    menu->addSeparator()->setEnabled(false);
    connect(add("quit", m_texts->quit()), &QAction::triggered, this,
            [this] { core::spawn(quit(), area, QStringLiteral("Quit")); });

    // The new menu replaces the old one; the old one may be the sender of the action running now.
    if (m_tray)
        m_tray->setContextMenu(menu);
    if (m_menu)
        m_menu->deleteLater();
    m_menu = menu;
}

void DesktopShell::compose() {
    showWindow();
    if (m_compose)
        m_compose();
}

void DesktopShell::readStartup() {
    core::spawnFor(
        this, isEnabled(m_startup),
        [this](bool enabled) {
            m_startsWithSystem = enabled;
            buildMenu();
        },
        [] {}, area, QStringLiteral("Reading start with the system"));
}

void DesktopShell::toggleStartup() {
    // Also after a failure the menu is built again: the entry's check mark went with the click and must show the
    // kept state.
    core::spawnFor(
        this, setEnabled(m_startup, !m_startsWithSystem),
        [this](bool enabled) {
            m_startsWithSystem = enabled;
            buildMenu();
        },
        [this] { buildMenu(); }, area, QStringLiteral("Changing start with the system"));
}

QCoro::Task<> DesktopShell::quit() {
    if (m_quitting)
        co_return;
    QPointer<DesktopShell> self(this);
    m_quitting = true;
    Q_EMIT quitStarted();
    if (m_beforeQuit) {
        auto work = m_beforeQuit();
        // Mail still going out is shown while it goes; with nothing to send, the client just ends.
        if (!work.isReady()) {
            const QString sending = m_texts->sendingBeforeQuit();
            if (m_tray)
                m_tray->setToolTip(m_texts->appTitle() + QStringLiteral(" — ") + sending);
            if (m_window && m_window->isVisible())
                app::showNotice({sending, std::chrono::hours(1), std::nullopt});
        }
        co_await std::move(work);
        if (!self)
            co_return;
    }
    if (m_tray) {
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
    }
    // The window's owner destroys it once the event loop has ended.
    if (m_window) {
        if (m_window->isVisible())
            keepPlace();
        m_window->removeEventFilter(this);
        m_window->close();
    }
    m_options.exit(0);
}

bool DesktopShell::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Close && !m_quitting) {
        // Closing keeps the client running for the mail watch: hidden behind the tray icon, or minimised when
        // the desktop shows no tray, so that the window and its Quit stay reachable.
        event->ignore();
        keepPlace();
        if (m_options.trayAvailable())
            m_window->hide();
        else
            m_window->showMinimized();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qm::desktop
