/*
 * Holds the mail window's key table and the helpers that look up an entry and write out its keys.
 * The table is built once, on the first call, and returned by reference. shortcutFor scans it in
 * order and returns the first entry of an action, so for next and previous that is the window's J
 * or K, not the list's arrows. shortcutActionOf maps thread actions onto entries, keysText renders
 * all of an entry's sequences in platform notation, and withKeys appends that to a label.
 */
#include "ui/inbox/shortcut_table.h"

#include <QStringList>

namespace qm::ui::inbox {

using L = l10n::AppLocalizations;

const QList<Shortcut> &shortcutTable() {
    // Forward is Ctrl+Shift+F: it pairs with Ctrl+R and Ctrl+Shift+R, while Ctrl+L means "go to the address
    // field" almost everywhere else. Pin is S, next to the other single letters (J, K, U, V).
    static const QList<Shortcut> table{
        {ShortcutAction::newEmail, {QKeySequence(Qt::CTRL | Qt::Key_N)}, &L::newEmail},
        {ShortcutAction::reply, {QKeySequence(Qt::CTRL | Qt::Key_R)}, &L::reply},
        {ShortcutAction::replyAll, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)}, &L::replyAll},
        {ShortcutAction::forward, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}, &L::forward},
        {ShortcutAction::print, {QKeySequence(Qt::CTRL | Qt::Key_P)}, &L::print},
        {ShortcutAction::archive, {QKeySequence(Qt::CTRL | Qt::Key_E)}, &L::actionArchive},
        {ShortcutAction::delete_, {QKeySequence(Qt::Key_Delete)}, &L::actionDelete},
        {ShortcutAction::move, {QKeySequence(Qt::Key_V)}, &L::moveToFolder},
        {ShortcutAction::toggleRead, {QKeySequence(Qt::Key_U)}, &L::toggleReadState},
        {ShortcutAction::togglePin, {QKeySequence(Qt::Key_S)}, &L::togglePinned},
        {ShortcutAction::next, {QKeySequence(Qt::Key_J)}, &L::nextConversation},
        {ShortcutAction::next, {QKeySequence(Qt::Key_Down)}, &L::nextConversation, ShortcutBinding::list},
        {ShortcutAction::previous, {QKeySequence(Qt::Key_K)}, &L::previousConversation},
        {ShortcutAction::previous, {QKeySequence(Qt::Key_Up)}, &L::previousConversation, ShortcutBinding::list},
        {ShortcutAction::open, {QKeySequence(Qt::Key_Return)}, &L::openConversation, ShortcutBinding::list},
        {ShortcutAction::search, {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_Slash)}, &L::searchMail},
        {ShortcutAction::escape, {QKeySequence(Qt::Key_Escape)}, &L::clearSearchOrBack},
        {ShortcutAction::refresh, {QKeySequence(Qt::Key_F5)}, &L::refresh},
        {ShortcutAction::help, {QKeySequence(Qt::Key_Question), QKeySequence(Qt::Key_F1)}, &L::keyboardShortcuts},
        {ShortcutAction::quit, {QKeySequence(Qt::CTRL | Qt::Key_Q)}, &L::quit},
    };
    return table;
}

const Shortcut &shortcutFor(ShortcutAction action) {
    for (const Shortcut &shortcut : shortcutTable()) {
        if (shortcut.action == action)
            return shortcut;
    }
    // Each ShortcutAction value has at least one row in the table, so the loop always returns; a
    // new enumerator without a row reaches this and the behaviour is undefined.
    Q_UNREACHABLE();
}

ShortcutAction shortcutActionOf(domain::MailAction action) {
    switch (action) {
        case domain::MailAction::archive:
            return ShortcutAction::archive;
        case domain::MailAction::delete_:
            return ShortcutAction::delete_;
        case domain::MailAction::togglePin:
            return ShortcutAction::togglePin;
        case domain::MailAction::toggleRead:
        // toggleRead and none both end at the toggleRead entry, as does any value outside these
        // cases.
        case domain::MailAction::none:
            break;
    }
    return ShortcutAction::toggleRead;
}

bool isTypingKey(const QKeySequence &keys) {
    // Only a single combination; a multi-chord sequence never counts as typing.
    if (keys.count() != 1)
        return false;
    const QKeyCombination combination = keys[0];
    // Any modifier besides Shift or the keypad flag rules the key out: Ctrl+F and Alt+V do not
    // type.
    if (combination.keyboardModifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return false;
    const int key = combination.key();
    // Printable ASCII only: V, / and Shift+/ (?) count, while Delete, F5 and Escape lie outside
    // the range; letters beyond ASCII have key codes above it and do not count either.
    return key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde;
}

QString keysText(const Shortcut &shortcut) {
    QStringList parts;
    for (const QKeySequence &keys : shortcut.keys)
        parts.append(keys.toString(QKeySequence::NativeText));
    // Left-to-right isolate: "Ctrl+Shift+R" keeps its order inside an Arabic sentence.
    return QChar(0x2066) + parts.join(QStringLiteral(", ")) + QChar(0x2069);
}

QString withKeys(const QString &label, ShortcutAction action) {
    // Only the keys of the first entry for the action: "Archive" with archive gives "Archive
    // (Ctrl+E)", the key text isolated left to right inside the parentheses.
    return label + QStringLiteral(" (") + keysText(shortcutFor(action)) + QLatin1Char(')');
}

}  // namespace qm::ui::inbox
