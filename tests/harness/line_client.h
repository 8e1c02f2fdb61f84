#pragma once

// A minimal line-oriented client for the harness tests: just enough IMAP and SMTP to prove the servers,
// not a model of the client's own protocol code. Waits spin a local loop with a deadline.

#include "support/await.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>

namespace qm::test {

class LineClient {
public:
    explicit LineClient(const QSslConfiguration &config) {
        m_socket.setSslConfiguration(config);
        QObject::connect(&m_socket, &QSslSocket::sslErrors,
                         [this](const QList<QSslError> &errors) { m_sslErrors += errors; });
    }

    // Implicit TLS. False when the handshake fails (see sslErrors()).
    bool connectTls(const QString &host, quint16 port, const QString &verifyName = {}) {
        m_socket.connectToHostEncrypted(host, port, verifyName.isEmpty() ? host : verifyName);
        return waitEncrypted();
    }

    bool connectPlain(const QString &host, quint16 port) {
        m_socket.connectToHost(host, port);
        return waitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState || failed(); }) && !failed();
    }

    bool startTls(const QString &verifyName) {
        m_socket.setPeerVerifyName(verifyName);
        m_socket.startClientEncryption();
        return waitEncrypted();
    }

    void send(const QByteArray &line) { m_socket.write(line + "\r\n"); }

    // One line without its CRLF; empty when the connection closed or nothing came in time.
    QByteArray readLine() {
        waitUntil([&] { return m_socket.canReadLine() || m_socket.state() == QAbstractSocket::UnconnectedState; });
        if (!m_socket.canReadLine()) {
            return {};
        }
        QByteArray line = m_socket.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) {
            line.chop(1);
        }
        return line;
    }

    // IMAP: sends "tag command" and returns every line up to and including the tagged one.
    QList<QByteArray> imap(const QByteArray &tag, const QByteArray &command) {
        send(tag + ' ' + command);
        QList<QByteArray> lines;
        for (QByteArray line = readLine(); !line.isEmpty(); line = readLine()) {
            lines.append(line);
            if (line.startsWith(tag + ' ')) {
                break;
            }
        }
        return lines;
    }

    // SMTP: the lines of one (multi-line) reply.
    QList<QByteArray> smtpReply() {
        QList<QByteArray> lines;
        for (QByteArray line = readLine(); !line.isEmpty(); line = readLine()) {
            lines.append(line);
            if (line.size() < 4 || line[3] != '-') {
                break;
            }
        }
        return lines;
    }

    QList<QByteArray> smtp(const QByteArray &command) {
        send(command);
        return smtpReply();
    }

    bool waitDisconnected() {
        return waitUntil([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; });
    }

    bool isEncrypted() const { return m_socket.isEncrypted(); }
    QList<QSslError> sslErrors() const { return m_sslErrors; }

private:
    bool failed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }

    bool waitEncrypted() {
        waitUntil([&] { return m_socket.isEncrypted() || failed(); });
        return m_socket.isEncrypted();
    }

    QSslSocket m_socket;
    QList<QSslError> m_sslErrors;
};

// The reply code of an SMTP reply ("250"), or an empty array.
inline QByteArray smtpCode(const QList<QByteArray> &reply) {
    return reply.isEmpty() ? QByteArray() : reply.last().left(3);
}

}  // namespace qm::test
