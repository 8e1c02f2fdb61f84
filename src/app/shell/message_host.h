#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace qm::app {

// A button on a notice, such as "Undo" or "Open".
struct NoticeAction {
    QString label;
    std::function<void()> onPressed;
};

// One transient notice ("snack bar") at the bottom of the main window.
struct Notice {
    QString text;
    std::chrono::milliseconds duration{4000};
    std::optional<NoticeAction> action;
};

// The surface that shows notices. The UI implements it; code below the UI (thread actions, message actions, the
// outbox) reaches it through messengerKey(); the UI language is the graph's uiLanguageProvider.
class MessageHost {
public:
    virtual ~MessageHost() = default;

    // Shows the notice at once; a newer notice replaces the one shown.
    virtual void show(const Notice &notice) = 0;
    // Hides the notice shown, if any.
    virtual void hide() = 0;
};

// The process-wide handle of the message host. The root view installs its host and removes it when it goes;
// until then current() is null and callers show nothing.
class MessengerKey {
public:
    MessageHost *current() const { return m_host; }
    void install(MessageHost *host) { m_host = host; }
    // Removes the host only if it is still the installed one.
    void uninstall(MessageHost *host) {
        if (m_host == host)
            m_host = nullptr;
    }

private:
    MessageHost *m_host = nullptr;
};

MessengerKey &messengerKey();

// Shows a notice when a host is installed; returns whether one was.
bool showNotice(const Notice &notice);

}  // namespace qm::app
