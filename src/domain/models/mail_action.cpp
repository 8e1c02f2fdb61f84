/*
 * Maps mail actions to and from their stored names. Parsing tries each entry of allMailActions
 * against mailActionName, so both directions use one list of names.
 */
#include "domain/models/mail_action.h"

namespace qm::domain {

QString mailActionName(MailAction action) {
    switch (action) {
        case MailAction::archive:
            return QStringLiteral("archive");
        case MailAction::delete_:
            return QStringLiteral("delete");
        case MailAction::toggleRead:
            return QStringLiteral("toggleRead");
        case MailAction::togglePin:
            return QStringLiteral("togglePin");
        case MailAction::none:
            break;
    }
    // Reached for none and for any value outside the enumerators.
    return QStringLiteral("none");
}

// Matching is case-sensitive: "Archive" yields the fallback, while "none" yields MailAction::none.
MailAction parseMailAction(const std::optional<QString> &text, MailAction fallback) {
    if (text) {
        for (const MailAction action : allMailActions) {
            if (mailActionName(action) == *text) {
                return action;
            }
        }
    }
    return fallback;
}

}  // namespace qm::domain
