#pragma once

#include "data/imap/connection.h"
#include "data/mail/imap_connector.h"
#include "domain/models/mail_account.h"
#include "domain/models/new_mail_notice.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace qm::data::mail {

// Every wait of the watcher; tests shorten them.
struct MailWatcherTimings {
    // Keeps the server from ending an idle connection (servers may drop one after 30 minutes).
    std::chrono::milliseconds renewInterval{240'000};
    std::chrono::milliseconds firstBackoff{5'000};
    // The back-off doubles while below this, then jumps to maxBackoff: 5, 10, ... 160, 300, 300 s.
    std::chrono::milliseconds doublingLimit{150'000};
    std::chrono::milliseconds maxBackoff{300'000};
    // Each command on the watch connection (SELECT, IDLE, DONE, FETCH).
    std::chrono::milliseconds commandTimeout{30'000};
    // While idling, this long without a byte from the server has the link checked (IDLE ended and begun
    // again), and the check's answer is awaited this long. Together with TCP keep-alive on the socket, a
    // dead link is noticed within a minute: 40 + 15 s at most when the link swallows everything silently.
    std::chrono::milliseconds idleSilence{40'000};
    std::chrono::milliseconds probeTimeout{15'000};
};

// Keeps its own IMAP connection on an account's INBOX in IDLE and reports messages that arrive after the
// first connection, each once, as one list per batch. Any failure of a cycle (connect, renew, new-mail check)
// ends in a reconnect with a growing back-off; it never gives up and never reports errors to the user (failures
// other than network, time-out and refusals are logged). Browsing uses the session pool, so the two never block each
// other.
class MailWatcher : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(QList<domain::NewMailNotice>)>;

    MailWatcher(ImapConnector connector, domain::MailAccount account, QString password, Report report,
                MailWatcherTimings timings = {}, QObject *parent = nullptr);
    MailWatcher(ImapConnector connector, domain::MailAccount account, LoginSecret secret, Report report,
                MailWatcherTimings timings = {}, QObject *parent = nullptr);
    ~MailWatcher() override;

    // Connects without waiting for it; failures lead to a later reconnect.
    void start();
    // Ends the watcher for good: no timer fires and no connection is opened afterwards.
    QCoro::Task<> stop();

    // The system's network came back or changed: a watcher waiting to reconnect does so at once (with a fresh
    // back-off); an idling one checks its link. Called on the system's reachability changes.
    void networkChanged();

    bool isBusy() const { return m_busy; }
    bool isIdling() const { return m_idling; }
    bool isStopped() const { return m_stopped; }

Q_SIGNALS:
    // Diagnostics for the owner and tests: an attempt begins, IDLE runs, a reconnect is scheduled.
    void connecting();
    void idling();
    void reconnectScheduled(std::chrono::milliseconds delay);

private:
    QCoro::Task<> connectNow();
    QCoro::Task<> renew();
    QCoro::Task<> checkNewMail();
    QCoro::Task<> leaveIdleAndReturn(bool fetch, std::optional<std::chrono::milliseconds> doneTimeout = {});
    void startIdleWatch();
    QCoro::Task<> fetchFresh(imap::Connection *connection);
    void onExists(quint64 epoch);
    void cycleFailed(const std::exception_ptr &error, quint64 epoch);
    void afterBusy();
    void reconnectLater();
    QCoro::Task<> close();
    bool current(quint64 epoch) const { return epoch == m_epoch && !m_stopped; }

    ImapConnector m_connector;
    domain::MailAccount m_account;
    LoginSecret m_secret;
    Report m_report;
    MailWatcherTimings m_timings;

    imap::ConnectionPtr m_connection;
    QMetaObject::Connection m_existsSubscription;
    QMetaObject::Connection m_lostSubscription;
    QMetaObject::Connection m_receivedSubscription;
    QTimer m_silenceTimer;
    QTimer m_renewTimer;
    QTimer m_reconnectTimer;
    std::chrono::milliseconds m_backoff;
    qint64 m_lastUid = 0;
    bool m_baselineTaken = false;
    bool m_stopped = false;
    bool m_busy = false;
    bool m_idling = false;
    // A count change arrived while the connection was not idling; checked as soon as it is again.
    bool m_missedEvent = false;
    // Grows at every close, so work begun on an earlier connection can tell it is stale.
    quint64 m_epoch = 0;
};

}  // namespace qm::data::mail
