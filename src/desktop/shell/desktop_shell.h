#pragma once

#include "desktop/startup/startup_registration.h"
#include "l10n/app_localizations.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace qm::desktop {

// Brings a window to the front: out of the minimised state, shown, raised and given the focus.
void raiseWindow(QWidget *window);

// The client as a tray application: the main window's size, title and close-to-tray, the tray icon with its
// tooltip and menu, start with the system, and the way out. One per process, made by the entry before the UI.
class DesktopShell : public QObject {
    Q_OBJECT
public:
    struct Options {
        // makeStartupRegistration() when null.
        std::unique_ptr<StartupRegistration> startup;
        // The tray icon file; "data/branding/tray_icon.ico" beside the executable when empty.
        QString trayIcon;
        // Ends the event loop with the exit code; QCoreApplication::exit when unset.
        std::function<void(int)> exit;
        // The texts' language until setLanguage() passes on the UI-language cell (the tray exists before it);
        // the first supported one when unset.
        std::optional<l10n::Language> language;
        // Whether the desktop shows tray icons now; QSystemTrayIcon::isSystemTrayAvailable when unset. Asked
        // each time the window would hide, since a tray host may come and go.
        std::function<bool()> trayAvailable;
    };

    explicit DesktopShell(Options options = {}, QObject *parent = nullptr);
    ~DesktopShell() override;

    // Texts, tray icon and menu; the start-with-system state is read in the background and checks the menu entry
    // when it arrives. The window, attached later, stays hidden when startMinimized.
    void init(bool startMinimized);
    bool initialized() const { return m_initialized; }

    // Where the window's place (size, position, maximised) is kept between starts.
    struct PlaceStore {
        std::function<QByteArray()> load;
        std::function<void(const QByteArray &)> save;
    };
    void setPlaceStore(PlaceStore store) { m_place = std::move(store); }

    // The main window: where it was last time, else 1280 by 800 centred; at least 480 by 560. Closing hides it
    // while a tray shows the way back, and minimises it otherwise. Shown and focused unless the shell was
    // initialised to start minimised (then only minimised when there is no tray to bring it back from).
    void attachWindow(QWidget *window);
    QWidget *window() const { return m_window; }

    // Shows the window, restores it when minimised, raises and focuses it.
    void showWindow();
    // Awaits the work set by setBeforeQuit (the outbox being sent, itself bounded), then removes the tray icon,
    // closes the window and ends the event loop with 0. A second call while quitting does nothing.
    QCoro::Task<> quit();
    bool quitting() const { return m_quitting; }

    // "Quillmar Mail", or "Quillmar Mail — 3 new" in the shell's language.
    void setUnreadCount(int count);
    // The texts of the tray, its menu and the window title; the UI language's, set by the desktop integration
    // from its cell (the first supported language until then).
    void setLanguage(l10n::Language language);
    // Run by the tray's "New email" once the window is shown.
    void setComposeAction(std::function<void()> action) { m_compose = std::move(action); }
    void setBeforeQuit(std::function<QCoro::Task<>()> work) { m_beforeQuit = std::move(work); }

    // Enables start with the system when disabled and the reverse, then reads the state again, in the
    // background. A failure is logged and leaves the previous state in the menu.
    void toggleStartup();
    bool startsWithSystem() const { return m_startsWithSystem; }

    const l10n::AppLocalizations &texts() const { return *m_texts; }
    QSystemTrayIcon *tray() const { return m_tray; }
    QMenu *menu() const { return m_menu; }

Q_SIGNALS:
    // Quit began: the outbox is being sent.
    void quitStarted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void compose();
    void readStartup();
    void keepPlace();

    Options m_options;
    std::shared_ptr<StartupRegistration> m_startup;
    const l10n::AppLocalizations *m_texts;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    QPointer<QWidget> m_window;
    std::function<void()> m_compose;
    std::function<QCoro::Task<>()> m_beforeQuit;
    PlaceStore m_place;
    bool m_initialized = false;
    bool m_startMinimized = false;
    bool m_startsWithSystem = false;
    bool m_quitting = false;
    int m_unread = 0;
};

// The tray tooltip for a new-mail count.
QString trayTooltip(const l10n::AppLocalizations &texts, int count);

}  // namespace qm::desktop
