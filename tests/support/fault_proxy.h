#pragma once

// A loopback TLS proxy between the client and the real servers of the mail stack (mail_stack.h) that places
// one fault at a chosen command. The client side is TLS with the stack's own certificate (so the client
// trusts it through MailStack::sslConfiguration()), the server side is TLS to the stack's implicit-TLS port.
// Runs on the Qt event loop like everything else.
//
//   FaultProxy proxy(FaultProxy::Protocol::imap, {.kind = Fault::resetAfter, .command = "APPEND"});
//   account.incoming = {proxy.host(), proxy.port(), ConnectionSecurity::ssl};
//   ... the first APPEND reaches Dovecot, its tagged answer never reaches the client ...
//
// The fault is placed at a client command: the Nth command line of a connection (`line`, from 1) or the nth
// (`occurrence`) command whose name starts the line (IMAP: after the tag; "UID MOVE" works) or, for SMTP,
// "." for the end of the message data. Literals (IMAP) and message data (SMTP) are never taken for commands.
// It fires on the first `times` connections where it matches; later connections pass through untouched.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <memory>

namespace qm::test {

enum class Fault {
    none,
    resetBefore,  // both connections reset before the command is forwarded
    resetAfter,   // the command is forwarded; both connections reset before its answer reaches the client
    stall,        // the command is forwarded; nothing more flows either way, nothing is closed
    cutLiteral,   // the command's own literal, or else the first literal of its answer, stops halfway: reset
    garbage,      // the command's answer (IMAP: its tagged line; SMTP: its first line) is replaced by garbage
    delay,        // from the command on, every chunk either way is held back by `delay`
};

struct FaultPlan {
    Fault kind = Fault::none;
    int line = 0;        // the Nth command line of a connection, when not 0
    QByteArray command;  // else the command's name, matched case-insensitively
    int occurrence = 1;  // the how-manieth such command of the connection
    int times = 1;       // on how many connections the fault fires
    std::chrono::milliseconds delay{200};
};

class FaultProxy : public QTcpServer {
public:
    enum class Protocol { imap, smtp };

    // Forwards to the mail stack's implicit-TLS port of the protocol.
    explicit FaultProxy(Protocol protocol, FaultPlan plan = {});
    ~FaultProxy() override;

    // A new plan for connections accepted from now on.
    void setPlan(FaultPlan plan);

    QString host() const;
    quint16 port() const { return serverPort(); }

    // How often the fault fired, and how many client connections were accepted.
    int fired() const { return m_fired; }
    int connections() const { return m_connections; }

    // The open links go silent both ways without closing, as a link that dropped without a word.
    void blackhole();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    class Link;
    friend class Link;

    bool claimFault();

    Protocol m_protocol;
    FaultPlan m_plan;
    quint16 m_upstreamPort;
    int m_fired = 0;
    int m_connections = 0;
    std::vector<std::unique_ptr<Link>> m_links;
};

}  // namespace qm::test
