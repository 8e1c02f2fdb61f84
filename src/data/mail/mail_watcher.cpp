/*
 * Keeps one IDLE connection on INBOX and reports messages that arrive on it. connectNow logs in,
 * selects INBOX, catches up from the last UID seen and enters IDLE. EXISTS notices, the renew
 * timer, the silence timer and network changes all go through leaveIdleAndReturn, which ends IDLE,
 * fetches when asked to and idles again. m_busy and m_idling keep two of these off the connection
 * at once, and m_missedEvent holds a count change for afterBusy to replay. Each coroutine captures
 * m_epoch and a QPointer before awaiting and quits once close has raised the epoch or the watcher
 * is gone; failures go through cycleFailed to a reconnect with growing back-off.
 */
#include "data/mail/mail_watcher.h"

#include "core/async/spawn.h"
#include "core/errors/errors.h"
#include "core/errors/failure_kind.h"
#include "core/logging/app_logger.h"
#include "data/imap/command.h"
#include "data/imap/select_result.h"
#include "data/mime/encoded_words.h"

#include <QNetworkInformation>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace qm::data::mail {

namespace {

const QString kArea = QStringLiteral("MailWatcher");

// Network and time-out failures and refusals (a login refused after a password change) are the ordinary life
// of a long-lived connection; anything else is worth a log record before the watcher backs off all the same.
bool ordinary(const std::exception_ptr &error) {
    const auto kind = core::failureKind(error);
    return kind == core::FailureKind::transient || kind == core::FailureKind::refused;
}

// Text for the first real address of From. Group markers are skipped. A decoded, trimmed display
// name wins when it is not blank; otherwise mailbox@host, or the bare mailbox when there is no
// host (mailbox "a", host "b" gives "a@b"). An empty From gives an empty string.
QString senderText(const imap::Envelope &envelope) {
    for (const auto &address : envelope.from) {
        if (address.isGroupStart() || address.isGroupEnd()) {
            continue;
        }
        if (address.name) {
            const QString name = mime::decodeEncodedWords(QByteArrayView(*address.name)).trimmed();
            if (!name.isEmpty()) {
                return name;
            }
        }
        const QString mailbox = QString::fromUtf8(address.mailbox.value_or(QByteArray()));
        const QString host = QString::fromUtf8(address.host.value_or(QByteArray()));
        // Only the first non-group address is ever used: the loop returns here.
        return host.isEmpty() ? mailbox : mailbox + QLatin1Char('@') + host;
    }
    return {};
}

// LOGOUT (after ending IDLE, which a LOGOUT cannot interrupt), then close; ordinary failures are ignored.
// Owns the connection, so it may outlive the watcher.
QCoro::Task<> closeConnection(imap::ConnectionPtr connection, bool idling) {
    try {
        // DONE is sent only while the connection can still carry it, and a core::Error from it is
        // swallowed so that closeQuietly still runs.
        if (idling && connection->isUsable()) {
            co_await connection->done();
        }
    } catch (const core::Error &) {
        // Closing anyway.
    }
    co_await ImapConnector::closeQuietly(std::move(connection));
}

}  // namespace

// Password-only accounts: the secret carries no token source.
MailWatcher::MailWatcher(ImapConnector connector, domain::MailAccount account, QString password, Report report,
                         MailWatcherTimings timings, QObject *parent)
    : MailWatcher(std::move(connector), std::move(account), LoginSecret{std::move(password), nullptr},
                  std::move(report), timings, parent) {}

MailWatcher::MailWatcher(ImapConnector connector, domain::MailAccount account, LoginSecret secret, Report report,
                         MailWatcherTimings timings, QObject *parent)
    : QObject(parent),
      m_connector([&] {
          // The watch connection's own time limit per command.
          auto options = connector.options();
          // The options are copied and given the watch connection's own command limit, and the
          // watcher builds its own connector from them.
          options.responseTimeout = timings.commandTimeout;
          return ImapConnector(std::move(options));
      }()),
      m_account(std::move(account)),
      m_secret(std::move(secret)),
      m_report(std::move(report)),
      m_timings(timings),
      m_backoff(timings.firstBackoff) {
    // Repeating, unlike the other two timers: it is started once IDLE runs and refreshes IDLE
    // every renewInterval until close stops it.
    m_renewTimer.setInterval(m_timings.renewInterval);
    connect(&m_renewTimer, &QTimer::timeout, this, [this] { core::spawn(renew(), kArea, QStringLiteral("Renew")); });
    // Single-shot: each scheduled reconnect fires once, and reconnectLater sets its delay each
    // time.
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] { start(); });
    // Single-shot and restarted by every byte received while idling, so it fires only after
    // idleSilence of quiet.
    m_silenceTimer.setSingleShot(true);
    m_silenceTimer.setInterval(m_timings.idleSilence);
    connect(&m_silenceTimer, &QTimer::timeout, this,
            [this] { core::spawn(renew(), kArea, QStringLiteral("Link check")); });
    // Where the system tells about its network, a wake-up or a new network reconnects at once.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        const auto *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    // Losing the network triggers nothing; only its return or a change does.
                    if (reachability != QNetworkInformation::Reachability::Disconnected) {
                        networkChanged();
                    }
                });
        connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { networkChanged(); });
    }
}

// Waiting to reconnect: the pending timer is cancelled and the back-off starts again from
// firstBackoff. Idling and not busy: the link is checked through renew. While connecting or busy,
// nothing is done, since that cycle ends in IDLE or in a reconnect anyway.
void MailWatcher::networkChanged() {
    if (m_stopped) {
        return;
    }
    if (m_reconnectTimer.isActive()) {
        m_reconnectTimer.stop();
        m_backoff = m_timings.firstBackoff;
        start();
    } else if (m_idling && !m_busy) {
        core::spawn(renew(), kArea, QStringLiteral("Link check"));
    }
}

// Any byte from the server during IDLE shows the link alive; a long silence has it checked.
void MailWatcher::startIdleWatch() {
    // The silence timer restarts at every call. The received subscription is made once per
    // connection, because close clears it.
    m_silenceTimer.start();
    if (!m_receivedSubscription && m_connection) {
        m_receivedSubscription = QObject::connect(m_connection.get(), &imap::Connection::received, this, [this] {
            // Bytes that arrive while busy must not restart the timer that leaveIdleAndReturn
            // stopped.
            if (m_idling) {
                m_silenceTimer.start();
            }
        });
    }
}

MailWatcher::~MailWatcher() {
    // Set first, so no coroutine still running counts as current and no reconnect is scheduled
    // afterwards.
    m_stopped = true;
    m_reconnectTimer.stop();
    core::spawn(close(), kArea, QStringLiteral("Close"));
}

void MailWatcher::start() {
    core::spawn(connectNow(), kArea, QStringLiteral("Connect"));
}

QCoro::Task<> MailWatcher::stop() {
    m_stopped = true;
    m_reconnectTimer.stop();
    co_await close();
}

// The epoch is taken before the first await. After each await, a deleted watcher or a newer epoch
// ends the attempt.
QCoro::Task<> MailWatcher::connectNow() {
    if (m_stopped) {
        co_return;
    }
    QPointer<MailWatcher> self(this);
    const quint64 epoch = m_epoch;
    emit connecting();
    std::exception_ptr failure;
    try {
        auto opened = co_await m_connector.connect(m_account.incoming, m_account.loginName(), m_secret);
        if (!self || !current(epoch)) {
            // A connection that opened for a stale attempt is closed, not kept.
            co_await closeConnection(std::move(opened), false);
            co_return;
        }
        m_connection = std::move(opened);
        imap::Connection *connection = m_connection.get();
        m_lostSubscription = QObject::connect(
            connection, &imap::Connection::lost, this,
            [this, epoch] {
                // A loss reported for an older connection is ignored.
                if (current(epoch)) {
                    reconnectLater();
                }
            },
            Qt::QueuedConnection);

        auto select = imap::Command("SELECT").mailbox(u"INBOX");
        const auto selected = co_await connection->execute(std::move(select));
        if (!self || !current(epoch)) {
            co_return;
        }
        // Count changes from here on are news; the count that SELECT itself reports is not (what arrived
        // while disconnected is fetched below). Queued: the handler starts commands, which must not run inside
        // the connection's own reading.
        m_existsSubscription = QObject::connect(
            connection, &imap::Connection::existsReceived, this, [this, epoch] { onExists(epoch); },
            Qt::QueuedConnection);
        // A missing UIDNEXT counts as 1, so the baseline is 0. Example: first connection, UIDNEXT
        // 120, gives m_lastUid 119. A later connection with UIDNEXT 125 finds 119 < 124 and
        // fetches 120:* before idling.
        const qint64 uidNext = imap::SelectResult::of(selected).uidNext.value_or(1);
        if (!m_baselineTaken) {
            // What is already there at the first connection is never reported.
            m_lastUid = std::max<qint64>(uidNext - 1, 0);
            m_baselineTaken = true;
        } else if (m_lastUid < uidNext - 1) {
            co_await fetchFresh(connection);
            if (!self || !current(epoch)) {
                co_return;
            }
        }
        // The back-off resets only once SELECT and the catch-up have succeeded.
        m_backoff = m_timings.firstBackoff;
        co_await connection->idle();
        if (!self || !current(epoch)) {
            co_return;
        }
        m_idling = true;
        m_renewTimer.start();
        startIdleWatch();
        emit idling();
        // An EXISTS that came after the subscription but before IDLE found m_idling false and was
        // recorded; it is replayed here.
        afterBusy();
    } catch (...) {
        failure = std::current_exception();
    }
    // The error is handled only when the watcher still exists; cycleFailed then checks the epoch.
    if (failure && self) {
        cycleFailed(failure, epoch);
    }
}

QCoro::Task<> MailWatcher::renew() {
    // Busy or not idling means another cycle owns the connection, and that cycle ends in IDLE
    // again itself.
    if (!m_connection || m_busy || !m_idling) {
        co_return;
    }
    // DONE is limited to probeTimeout, so a silent dead link fails within that time and
    // reconnects.
    co_await leaveIdleAndReturn(false, m_timings.probeTimeout);
}

QCoro::Task<> MailWatcher::checkNewMail() {
    if (!m_connection || m_busy || !m_idling) {
        // Recorded for afterBusy instead of being lost.
        m_missedEvent = true;
        co_return;
    }
    m_missedEvent = false;
    co_await leaveIdleAndReturn(true);
}

// Ends IDLE, fetches what is new when asked to, and idles again; busy throughout. A failure reconnects later.
QCoro::Task<> MailWatcher::leaveIdleAndReturn(bool fetch, std::optional<std::chrono::milliseconds> doneTimeout) {
    QPointer<MailWatcher> self(this);
    const quint64 epoch = m_epoch;
    imap::Connection *connection = m_connection.get();
    // Set before the first await, so renew, checkNewMail and networkChanged calls made meanwhile
    // back off. The silence timer stops because this cycle expects no IDLE traffic.
    m_busy = true;
    m_idling = false;
    m_silenceTimer.stop();
    std::exception_ptr failure;
    try {
        co_await connection->done(doneTimeout);
        if (!self || !current(epoch)) {
            co_return;
        }
        if (fetch) {
            co_await fetchFresh(connection);
            if (!self || !current(epoch)) {
                co_return;
            }
        }
        co_await connection->idle();
        if (!self || !current(epoch)) {
            co_return;
        }
        m_idling = true;
        m_busy = false;
        startIdleWatch();
        afterBusy();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        cycleFailed(failure, epoch);
    }
}

QCoro::Task<> MailWatcher::fetchFresh(imap::Connection *connection) {
    QPointer<MailWatcher> self(this);
    const quint64 epoch = m_epoch;
    // Example: m_lastUid 119 asks for "120:*".
    const qint64 from = m_lastUid + 1;
    auto command = imap::Command("UID FETCH").syntax(QByteArray::number(from) + ":*").syntax("(UID ENVELOPE)");
    const auto result = co_await connection->execute(std::move(command));
    if (!self || !current(epoch)) {
        co_return;
    }
    QList<domain::NewMailNotice> notices;
    qint64 highest = m_lastUid;
    for (const auto &response : result.untagged) {
        const auto *fetch = std::get_if<imap::FetchData>(&response);
        // "n:*" above the newest UID still returns the newest message: keep only what is above the last UID.
        if (!fetch || !fetch->items.uid || qint64(*fetch->items.uid) <= m_lastUid || !fetch->items.envelope) {
            continue;
        }
        const qint64 uid = *fetch->items.uid;
        // A UID seen twice in one response gives one notice.
        const bool seen = std::any_of(notices.cbegin(), notices.cend(), [uid](const auto &n) { return n.uid == uid; });
        if (seen) {
            continue;
        }
        const auto &envelope = *fetch->items.envelope;
        domain::NewMailNotice notice;
        notice.account = m_account.email;
        notice.uid = uid;
        notice.sender = senderText(envelope);
        if (envelope.subject) {
            notice.subject = mime::decodeEncodedWords(QByteArrayView(*envelope.subject));
        }
        notices.append(std::move(notice));
        highest = std::max(highest, uid);
    }
    // m_lastUid moves only when something is reported. Entries without an envelope neither count
    // nor advance it.
    if (notices.isEmpty()) {
        co_return;
    }
    // Updated before m_report runs, so each UID is reported once.
    m_lastUid = highest;
    m_report(std::move(notices));
}

void MailWatcher::onExists(quint64 epoch) {
    // Queued EXISTS signals from a closed connection are dropped here.
    if (!current(epoch)) {
        return;
    }
    core::spawn(checkNewMail(), kArea, QStringLiteral("New-mail check"));
}

// Whatever ended the cycle, the watcher backs off and tries again: it never gives up.
void MailWatcher::cycleFailed(const std::exception_ptr &error, quint64 epoch) {
    // A failure from an older connection is ignored: a close already happened for it.
    if (!current(epoch)) {
        return;
    }
    if (!ordinary(error)) {
        core::AppLogger(kArea).error(QStringLiteral("Watch cycle failed"), error);
    }
    m_busy = false;
    reconnectLater();
}

// A count change that arrived while the connection was busy would otherwise wait for the next one.
void MailWatcher::afterBusy() {
    // exchange clears the flag, so each missed change is replayed once. The replay is queued and
    // carries the epoch, so a close in between drops it.
    if (std::exchange(m_missedEvent, false)) {
        QMetaObject::invokeMethod(
            this, [this, epoch = m_epoch] { onExists(epoch); }, Qt::QueuedConnection);
    }
}

void MailWatcher::reconnectLater() {
    // The close runs even when a reconnect is already pending or the watcher is stopped.
    core::spawn(close(), kArea, QStringLiteral("Close"));
    // The active-timer check keeps a lost signal and a failed cycle from scheduling two reconnects
    // and doubling the back-off twice.
    if (m_stopped || m_reconnectTimer.isActive()) {
        return;
    }
    const auto delay = m_backoff;
    // The current delay is used before it grows: at 80 s, 80 < 150 doubles to 160; 160 is not
    // below doublingLimit, so the next delay is maxBackoff.
    m_backoff = m_backoff < m_timings.doublingLimit ? m_backoff * 2 : m_timings.maxBackoff;
    m_reconnectTimer.start(delay);
    emit reconnectScheduled(delay);
}

QCoro::Task<> MailWatcher::close() {
    m_renewTimer.stop();
    m_silenceTimer.stop();
    QObject::disconnect(m_existsSubscription);
    QObject::disconnect(m_lostSubscription);
    QObject::disconnect(m_receivedSubscription);
    m_existsSubscription = {};
    m_lostSubscription = {};
    m_receivedSubscription = {};
    // Raised before any await, so every coroutine begun on this connection finds itself stale at
    // its next check. Signals already queued are dropped through their epoch check.
    ++m_epoch;
    const bool wasIdling = std::exchange(m_idling, false);
    m_busy = false;
    m_missedEvent = false;
    // Moved out first, so m_connection is null at once and renew and checkNewMail return straight
    // away.
    if (auto connection = std::move(m_connection)) {
        co_await closeConnection(std::move(connection), wasIdling);
    }
}

}  // namespace qm::data::mail
