/*
 * Declares the hover toolbar: a frame with one button per entry of kActions. Clicks go to
 * onAction, together with the thread given to the latest showFor, until clear drops that thread.
 */
#pragma once

#include "domain/models/mail_action.h"
#include "domain/models/mail_thread.h"
#include "l10n/app_localizations.h"

#include <QFrame>
#include <QList>

#include <functional>
#include <optional>

class QToolButton;

namespace qm::ui::inbox {

// Four compact buttons floating over the hovered row's end side: archive, delete, read/unread and pin.
class HoverToolbar : public QFrame {
public:
    explicit HoverToolbar(QWidget *parent);

    void showFor(const domain::MailThread &thread, const l10n::AppLocalizations &texts);
    void clear();
    const std::optional<domain::MailThread> &thread() const { return m_thread; }

    // Set by the owner. While it is empty, clicks do nothing.
    std::function<void(const domain::MailThread &, domain::MailAction)> onAction;

private:
    // This order is the buttons' order in the row, and it indexes m_buttons.
    static constexpr domain::MailAction kActions[] = {domain::MailAction::archive, domain::MailAction::delete_,
                                                      domain::MailAction::toggleRead, domain::MailAction::togglePin};
    QList<QToolButton *> m_buttons;
    // Set by showFor and reset by clear; it is empty while the toolbar is hidden through clear.
    std::optional<domain::MailThread> m_thread;
};

}  // namespace qm::ui::inbox
