#pragma once

#include "domain/models/mail_action.h"
#include "domain/models/mail_thread.h"
#include "l10n/app_localizations.h"

#include <QString>
#include <QtGlobal>

namespace qm::app {

// The image roles of the actions; the UI maps each to its picture.
enum class ActionIcon {
    archiveOutlined,          // archive box
    deleteOutlined,           // waste bin
    markEmailReadOutlined,    // envelope marked read
    markEmailUnreadOutlined,  // envelope marked unread
    pushPinOutlined,
    pushPinFilled,
    blocked,  // barred circle
};

// How an action looks on a swipe background, a row button or the toolbar. The colour is 0xRRGGBB: this layer
// has no GUI types.
struct ActionVisual {
    ActionIcon icon = ActionIcon::blocked;
    quint32 color = 0;
    QString label;

    // As the action applies to this thread: the two-state actions show the state they would bring about.
    static ActionVisual of(domain::MailAction action, const domain::MailThread &thread,
                           const l10n::AppLocalizations &texts);
    // The name in the swipe-settings picker; the two-state actions name both states.
    static QString name(domain::MailAction action, const l10n::AppLocalizations &texts);

    friend bool operator==(const ActionVisual &, const ActionVisual &) = default;
};

}  // namespace qm::app
