#pragma once

#include "core/handle/process_handle.h"

#include <QString>
#include <QtGlobal>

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

// Names one showing of a notice, so that whoever showed it can take it away again without touching a newer
// notice that has replaced it. Unique for the life of the process, over every host.
struct NoticeId {
    quint64 value = 0;

    // A fresh identity; hosts give one to every notice they show.
    static NoticeId next();
    friend bool operator==(NoticeId, NoticeId) = default;
};

// The surface that shows notices. The UI implements it; code below the UI (thread actions, message actions, the
// outbox) reaches it through messengerKey(); the UI language is the graph's uiLanguageProvider.
class MessageHost {
public:
    virtual ~MessageHost() = default;

    // Shows the notice at once under a fresh identity (NoticeId::next()), which it returns; a newer notice
    // replaces the one shown.
    virtual NoticeId show(const Notice &notice) = 0;
    // Hides the notice with this identity if it is still the one shown; otherwise nothing happens.
    virtual void hide(NoticeId id) = 0;
};

// The process-wide handle of the message host. The root view installs its host and removes it when it goes;
// until then current() is null and callers show nothing.
using MessengerKey = core::ProcessHandle<MessageHost>;

MessengerKey &messengerKey();

// Shows a notice when a host is installed; its identity, or none when no host was installed.
std::optional<NoticeId> showNotice(const Notice &notice);
// Hides that notice if the installed host still shows it.
void hideNotice(NoticeId id);

}  // namespace qm::app
