/*
 * Runs one mail watcher per listed account and turns each batch of new-mail notices into a higher
 * count, a background refresh of a loaded message list and one desktop notification. Every change
 * of the account list starts synchronize, which first stops and drops the watchers of addresses no
 * longer listed, then calls watch for each listed address without one, awaiting each step in turn.
 * watch reads the login secret, checks once more that the monitor is mounted and the address still
 * listed and unwatched, and only then stores and starts the watcher. On disposal the watchers are
 * handed to a detached task that stops them one after another.
 */
#include "app/notify/new_mail_monitor.h"

#include "app/inbox/inbox_cells.h"
#include "app/state/service_cells.h"
#include "core/async/spawn.h"
#include "core/errors/errors.h"
#include "core/errors/failure_kind.h"

#ifdef Q_OS_WIN
#include "data/notify/platform/windows/tray_notifications.h"
#else
#include "data/notify/platform/linux/freedesktop_notifications.h"
#endif

#include <algorithm>
#include <utility>

namespace qm::app {

using data::mail::MailWatcher;
using data::notify::NewMailNotification;
using data::notify::NotificationService;
using domain::MailAccount;
using domain::NewMailNotice;

namespace {

const QString kArea = QStringLiteral("NewMailMonitor");

// Picks the notification backend at compile time: the tray facility on Windows, freedesktop
// notifications elsewhere.
std::unique_ptr<data::notify::NotificationFacility> platformFacility() {
#ifdef Q_OS_WIN
    // The tray icon belongs to the desktop shell, which overrides this cell with a facility over it.
    return std::make_unique<data::notify::TrayNotifications>(nullptr);
#else
    return std::make_unique<data::notify::FreedesktopNotifications>();
#endif
}

// Owns the watchers, so they can finish logging out after the monitor is gone.
QCoro::Task<> stopAll(std::vector<std::unique_ptr<MailWatcher>> watchers) {
    // Each stop is awaited before the next begins; the watchers are destroyed together when the
    // task ends.
    for (auto &watcher : watchers) {
        auto stopping = watcher->stop();
        co_await std::move(stopping);
    }
}

// Holds the service while the platform answers, even if the graph drops it meanwhile.
QCoro::Task<> showNotification(std::shared_ptr<NotificationService> service, NewMailNotification notification) {
    auto showing = service->show(notification.title, notification.body, notification.payload);
    co_await std::move(showing);
}

// QString comparison is case-sensitive, so the same address in another letter case counts as a
// different account.
bool listed(const QList<MailAccount> &accounts, const QString &email) {
    return std::any_of(accounts.begin(), accounts.end(), [&](const MailAccount &a) { return a.email == email; });
}

}  // namespace

const graph::ControllerCell<NewMailMonitor> newMailMonitorProvider;

// Each graph gets its own service; the shared pointer lets showNotification keep it alive past
// disposal.
const graph::StateCell<std::shared_ptr<NotificationService>> notificationServiceProvider{
    [](graph::Ref) { return std::make_shared<NotificationService>(platformFacility()); }};

const graph::StateCell<data::mail::MailWatcherTimings> mailWatcherTimingsProvider{
    [](graph::Ref) { return data::mail::MailWatcherTimings{}; }};

data::notify::NewMailTexts NewMailMonitor::textsOf(const l10n::AppLocalizations &texts) {
    // Text sets live as long as the process.
    const l10n::AppLocalizations *set = &texts;
    // The title for new emails depends on the count, so it stays a function over the set and is
    // formatted only when a notification is built.
    return {texts.appTitle(), texts.unknownSender(), texts.noSubject(),
            [set](int count) { return set->newEmailsTitle(count); }};
}

int NewMailMonitor::build(graph::Ref ref) {
    // English serves until setTexts is called; texts set before build are kept because newEmails
    // is then already filled.
    if (!m_texts.newEmails) {
        m_texts = textsOf(l10n::AppLocalizations::of(l10n::Language::en));
    }
    // The watchers leave m_watchers at once, so nothing reaches them through the monitor any more,
    // and stopAll takes ownership to stop them after it is gone.
    ref.onDispose([this] {
        std::vector<std::unique_ptr<MailWatcher>> watchers;
        for (auto &entry : m_watchers) {
            watchers.push_back(std::move(entry.watcher));
        }
        m_watchers.clear();
        core::spawn(stopAll(std::move(watchers)), kArea, QStringLiteral("Stopping watchers"));
    });
    // Each change spawns its own synchronize, so two runs may overlap; watch checks watcherFor
    // again after its await, which keeps an address from getting two watchers.
    ref.listen(
        accountsProvider,
        [this](const std::optional<QList<MailAccount>> &, const QList<MailAccount> &accounts) {
            core::spawn(synchronize(accounts), kArea, QStringLiteral("Following the accounts"));
        },
        true);
    // The state is the new-mail count, zero after every build.
    return 0;
}

void NewMailMonitor::setTexts(const l10n::AppLocalizations &texts) {
    m_texts = textsOf(texts);
}

QStringList NewMailMonitor::watchedAccounts() const {
    QStringList emails;
    for (const auto &entry : m_watchers) {
        emails.append(entry.email);
    }
    return emails;
}

const MailWatcher *NewMailMonitor::watcherFor(const QString &email) const {
    for (const auto &entry : m_watchers) {
        if (entry.email == email) {
            return entry.watcher.get();
        }
    }
    return nullptr;
}

std::unique_ptr<MailWatcher> NewMailMonitor::take(const QString &email) {
    // Hands the watcher to the caller, who decides when to stop it; null when the address has
    // none.
    for (auto it = m_watchers.begin(); it != m_watchers.end(); ++it) {
        if (it->email == email) {
            auto watcher = std::move(it->watcher);
            m_watchers.erase(it);
            return watcher;
        }
    }
    return nullptr;
}

// With watchers for a and b and the list [b, c], a is taken out and stopped, b is left alone, and
// c gets a new watcher.
QCoro::Task<> NewMailMonitor::synchronize(QList<MailAccount> accounts) {
    auto self = keepAlive();
    // Addresses are collected first because take erases from m_watchers, which would break a loop
    // running over it.
    QStringList gone;
    for (const auto &entry : m_watchers) {
        if (!listed(accounts, entry.email)) {
            gone.append(entry.email);
        }
    }
    for (const QString &email : gone) {
        std::unique_ptr<MailWatcher> watcher = take(email);
        if (watcher) {
            auto stopping = watcher->stop();
            co_await std::move(stopping);
        }
        // After any await the monitor may be disposed; its onDispose has already handed the
        // watchers off, so nothing more is done.
        if (!self->mounted()) {
            co_return;
        }
    }
    for (const MailAccount &account : accounts) {
        if (watcherFor(account.email)) {
            continue;
        }
        auto watching = watch(account);
        co_await std::move(watching);
        if (!self->mounted()) {
            co_return;
        }
    }
}

QCoro::Task<> NewMailMonitor::watch(MailAccount account) {
    auto self = keepAlive();
    // The password, or for accounts that sign in with OAuth their tokens.
    const auto tokens = read(oauthTokensProvider);
    std::optional<data::mail::LoginSecret> password;
    // Failures of other kinds leave watch, end the synchronize that awaits it, and leave the later
    // accounts of that run unwatched.
    try {
        auto reading = tokens->secretFor(account.email);
        password = co_await std::move(reading);
    } catch (const std::exception &error) {
        // An unreachable or refusing secure store is like a missing password: the account is not watched.
        const auto kind = core::failureKind(error);
        if (kind != core::FailureKind::transient && kind != core::FailureKind::storage) {
            throw;
        }
    }
    // These checks come after the await because each can change while the secret is read; no
    // secret means no watcher.
    if (!self->mounted() || !password || watcherFor(account.email)) {
        co_return;
    }
    // Signed out while the password was read: a watcher now would outlive the account.
    if (!controller(accountsProvider).byEmail(account.email)) {
        co_return;
    }
    // The callback holds only a weak reference, so a watcher reporting after the monitor is gone
    // does not keep it alive or call into it.
    std::weak_ptr<ControllerBase> weak = weak_from_this();
    auto report = [this, weak](QList<NewMailNotice> notices) {
        const auto alive = weak.lock();
        if (alive && alive->mounted()) {
            onNewMail(notices);
        }
    };
    auto watcher = std::make_unique<MailWatcher>(*read(imapConnectorProvider), account, *password, std::move(report),
                                                 read(mailWatcherTimingsProvider));
    // The pointer is taken before the move, and start runs only once the entry is stored, so
    // watcherFor already sees the watcher.
    MailWatcher *started = watcher.get();
    m_watchers.push_back({account.email, std::move(watcher)});
    started->start();
}

// The old watcher is stopped and destroyed before the secret is read again, so the address never
// has two watchers; an unwatched address is not started here.
QCoro::Task<> NewMailMonitor::restart(QString email) {
    auto self = keepAlive();
    std::unique_ptr<MailWatcher> old = take(email);
    if (!old) {
        co_return;
    }
    auto stopping = old->stop();
    co_await std::move(stopping);
    old.reset();
    if (!self->mounted()) {
        co_return;
    }
    // Looked up again because the account may have been signed out while the old watcher stopped.
    const std::optional<MailAccount> account = controller(accountsProvider).byEmail(email);
    if (!account) {
        co_return;
    }
    auto watching = watch(*account);
    co_await std::move(watching);
}

void NewMailMonitor::onNewMail(const QList<NewMailNotice> &notices) {
    if (notices.isEmpty()) {
        return;
    }
    // The count adds up across batches: batches of 3 and then 2 notices raise it from 0 to 5,
    // until clearCount sets it back to 0.
    setState(state() + static_cast<int>(notices.size()));
    // Only a list someone has loaded needs the new mail; building one here would load it for nobody.
    if (graph().exists(messageListProvider)) {
        core::spawn(controller(messageListProvider).refreshInBackground(), kArea,
                    QStringLiteral("Refreshing the list"));
    }
    // One notification per batch, whatever its size, written with the texts current at that
    // moment.
    core::spawn(
        showNotification(read(notificationServiceProvider), data::notify::newMailNotification(notices, m_texts)), kArea,
        QStringLiteral("Showing a notification"));
}

}  // namespace qm::app
