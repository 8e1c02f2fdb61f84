#pragma once

#include "data/smtp/smtp_reply.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>

class QSslSocket;

namespace qm::data::net {
class SocketWake;
}

namespace qm::data::smtp {

// One SMTP connection: a TLS-capable socket, a line buffer and a deadline on every wait. Every await
// resumes on socket activity and re-checks its condition; a closed socket or a socket error fails the
// wait with IoError, a passed deadline with TimeoutError. Destroying the connection aborts the socket.
//
// Waits do not use QCoro's signal awaiter: it resumes through queued calls that stay posted after it has
// resumed once, so a signal that fires twice (or a signal racing its time-out) resumes a finished wait.
// Here one pending wake at most is posted, and only while a wait is suspended (net::SocketWake).
class SmtpConnection : public QObject {
public:
    explicit SmtpConnection(const QSslConfiguration &tls, QObject *parent = nullptr);
    ~SmtpConnection() override;

    // TCP connect, then (implicitTls) the TLS handshake, all within `limit`.
    QCoro::Task<> open(QString host, quint16 port, bool implicitTls, std::chrono::milliseconds limit);
    // Upgrades the open connection to TLS. Bytes the server sent after its go-ahead, before the handshake,
    // are refused: they would be read as if they had come over TLS.
    QCoro::Task<> startTls(std::chrono::milliseconds limit);

    void sendLine(const QByteArray &line);
    void sendRaw(const QByteArray &bytes);
    // Waits until everything sent so far has left for the network (the limit restarts with each write).
    QCoro::Task<> flush(std::chrono::milliseconds limit);

    // The next complete reply. The limit counts from the last progress in writing our own data, so a large
    // message that is still uploading does not run out of time; a silent server does.
    QCoro::Task<SmtpReply> readReply(std::chrono::milliseconds limit);

    // Graceful close: flushes what is queued, then waits (bounded) for the socket to close.
    QCoro::Task<> close(std::chrono::milliseconds limit);
    void abort();

private:
    void activity();
    void takeIncoming();
    bool takeLine(QByteArray &line);
    QCoro::Task<> waitFor(std::function<bool()> ready, std::chrono::milliseconds limit, bool writesExtend,
                          const char *what);

    QSslSocket *m_socket;
    net::SocketWake *m_wake;
    QByteArray m_buffer;
    std::exception_ptr m_failure;
    bool m_wrote = false;  // set by write progress, cleared by the waiter that reads it
};

}  // namespace qm::data::smtp
