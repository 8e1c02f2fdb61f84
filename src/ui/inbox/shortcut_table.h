#pragma once

#include "domain/models/mail_action.h"
#include "l10n/app_localizations.h"

#include <QKeySequence>
#include <QList>
#include <QString>

namespace qm::ui::inbox {

enum class ShortcutAction {
    newEmail,
    reply,
    replyAll,
    forward,
    print,
    archive,
    delete_,
    move,
    toggleRead,
    togglePin,
    next,
    previous,
    open,
    search,
    escape,
    refresh,
    help,
    quit,
};

// Who reacts to an entry's keys: the mail window binds them, or the focused list handles them itself (arrows,
// Enter), so binding them on the window would take them from every other widget.
enum class ShortcutBinding { window, list };

struct Shortcut {
    ShortcutAction action;
    QList<QKeySequence> keys;
    QString (l10n::AppLocalizations::*text)() const;
    ShortcutBinding binding = ShortcutBinding::window;
};

// Every key of the mail window, in the order the help lists them.
const QList<Shortcut> &shortcutTable();
const Shortcut &shortcutFor(ShortcutAction action);

// The entry of a thread action (archive, delete, read/unread, pin).
ShortcutAction shortcutActionOf(domain::MailAction action);

// A key without Ctrl or Alt that types a character: it must not act while a text field has the focus.
bool isTypingKey(const QKeySequence &keys);
// The keys as the keyboard labels them ("Ctrl+Shift+R, /"), kept left to right inside right-to-left text.
QString keysText(const Shortcut &shortcut);
// "Archive (Ctrl+E)": a button's tooltip that says its key.
QString withKeys(const QString &label, ShortcutAction action);

}  // namespace qm::ui::inbox
