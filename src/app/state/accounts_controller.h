#pragma once

#include "core/graph/graph.h"
#include "domain/models/mail_account.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm::app {

// Holds the signed-in accounts (in sign-in order, one per e-mail). Empty until restore() at start.
class AccountsController : public graph::Controller<QList<domain::MailAccount>> {
public:
    QList<domain::MailAccount> build(graph::Ref ref) override;

    // Reads the stored accounts into the list; yields whether there is any. Never fails on stored text that
    // cannot be read: what can be read is restored, and the rest is kept aside by the repository.
    bool restore();
    // After a successful sign-in (account and password already stored): appends it and shows it.
    void signedIn(const domain::MailAccount &account);
    // Closes the account's IMAP session, forgets the password, then the stored entry, then drops it from the
    // list; stops at the first failure.
    // Yields whether any account remains.
    QCoro::Task<bool> signOut(domain::MailAccount account);
    // Exact, case-sensitive lookup.
    std::optional<domain::MailAccount> byEmail(const QString &email) const;
};

// Which account is shown: its e-mail, or none for the unified view. Derived again whenever the account list
// changes (the only account, or none), and set by sign-in and the folder pane.
class ActiveAccountController : public graph::Controller<std::optional<QString>> {
public:
    std::optional<QString> build(graph::Ref ref) override;
    void set(std::optional<QString> email) { setState(std::move(email)); }
};

}  // namespace qm::app
