/*
 * Maps each mail action to the icon, 0xRRGGBB colour and localized label it is drawn with, and to
 * the name the swipe-settings picker lists. of() looks at the thread, so the read and pin toggles
 * show the state they would bring about. name() has no thread, so it joins both states of a
 * toggle. Both end in the grey barred entry for none.
 */
#include "app/inbox/action_visual.h"

#include "core/theme/theme_tokens.h"

namespace qm::app {

using domain::MailAction;

namespace {

namespace tokens = core::theme::tokens;
// The colours come from the theme tokens once, as constants, so every visual of an action shares
// its theme colour.
constexpr quint32 green = tokens::hexOf(tokens::actionArchive);
constexpr quint32 red = tokens::hexOf(tokens::actionDelete);
constexpr quint32 indigo = tokens::hexOf(tokens::actionRead);
constexpr quint32 amber = tokens::hexOf(tokens::actionPin);
constexpr quint32 grey = tokens::hexOf(tokens::actionNone);

// Joins the two states of a toggle with " / ", the first state before the slash.
QString bothStates(const QString &first, const QString &second) {
    return first + QStringLiteral(" / ") + second;
}

}  // namespace

ActionVisual ActionVisual::of(MailAction action, const domain::MailThread &thread,
                              const l10n::AppLocalizations &texts) {
    switch (action) {
        case MailAction::archive:
            return {ActionIcon::archiveOutlined, green, texts.actionArchive()};
        case MailAction::delete_:
            return {ActionIcon::deleteOutlined, red, texts.actionDelete()};
        case MailAction::toggleRead:
            // A thread with unread mail offers mark read; otherwise it offers mark unread. Both
            // use the same indigo.
            return thread.hasUnread()
                       ? ActionVisual{ActionIcon::markEmailReadOutlined, indigo, texts.actionMarkRead()}
                       : ActionVisual{ActionIcon::markEmailUnreadOutlined, indigo, texts.actionMarkUnread()};
        case MailAction::togglePin:
            // A pinned thread shows the outlined pin with unpin, and an unpinned one the filled
            // pin with pin.
            return thread.isPinned() ? ActionVisual{ActionIcon::pushPinOutlined, amber, texts.actionUnpin()}
                                     : ActionVisual{ActionIcon::pushPinFilled, amber, texts.actionPin()};
        case MailAction::none:
            break;
    }
    // Reached for none and for any value the switch does not list.
    return {ActionIcon::blocked, grey, texts.actionNothing()};
}

QString ActionVisual::name(MailAction action, const l10n::AppLocalizations &texts) {
    switch (action) {
        case MailAction::archive:
            return texts.actionArchive();
        case MailAction::delete_:
            return texts.actionDelete();
        case MailAction::toggleRead:
            return bothStates(texts.actionMarkRead(), texts.actionMarkUnread());
        case MailAction::togglePin:
            return bothStates(texts.actionPin(), texts.actionUnpin());
        case MailAction::none:
            break;
    }
    return texts.actionNothing();
}

}  // namespace qm::app
