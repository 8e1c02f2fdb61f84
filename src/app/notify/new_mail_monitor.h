#pragma once

#include "core/graph/graph.h"
#include "data/mail/mail_watcher.h"
#include "data/notify/new_mail_notification.h"
#include "data/notify/notification_service.h"
#include "domain/models/mail_account.h"
#include "domain/models/new_mail_notice.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace qm::app {

// Keeps one watcher per signed-in account and counts the mail that arrived since the user last looked. Each
// batch of new mail refreshes a shown message list in the background and raises one notification.
class NewMailMonitor : public graph::Controller<int> {
public:
    // Follows the account list from now on; the count starts at 0.
    int build(graph::Ref ref) override;

    // The user looked at the window.
    void clearCount() { setState(0); }
    // Notifications are written in English until the desktop layer hands over the UI language's texts.
    void setTexts(const l10n::AppLocalizations &texts);
    // After a new password was stored for a watched address: the watcher starts over with it.
    QCoro::Task<> restart(QString email);

    // Watched addresses, in the order their watchers were added.
    QStringList watchedAccounts() const;
    // Null when the address has no watcher.
    const data::mail::MailWatcher *watcherFor(const QString &email) const;

    // The texts of new-mail notifications in one language.
    static data::notify::NewMailTexts textsOf(const l10n::AppLocalizations &texts);

private:
    struct Entry {
        QString email;
        std::unique_ptr<data::mail::MailWatcher> watcher;
    };

    QCoro::Task<> synchronize(QList<domain::MailAccount> accounts);
    // Reads the password and starts a watcher, unless the address got one meanwhile or left the list.
    QCoro::Task<> watch(domain::MailAccount account);
    std::unique_ptr<data::mail::MailWatcher> take(const QString &email);
    void onNewMail(const QList<domain::NewMailNotice> &notices);

    std::vector<Entry> m_watchers;
    data::notify::NewMailTexts m_texts;
};

// The new-mail count, held by the monitor.
extern const graph::ControllerCell<NewMailMonitor> newMailMonitorProvider;
// The desktop notifications of the platform; not ready until the desktop layer initialised it.
extern const graph::StateCell<std::shared_ptr<data::notify::NotificationService>> notificationServiceProvider;
// The watchers' renewal, back-off and command time limits; tests shorten them.
extern const graph::StateCell<data::mail::MailWatcherTimings> mailWatcherTimingsProvider;

}  // namespace qm::app
