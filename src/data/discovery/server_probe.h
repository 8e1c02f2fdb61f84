#pragma once

#include "domain/models/server_endpoint.h"

#include <QSslConfiguration>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace qm::data::discovery {

enum class MailProtocol { imap, smtp };

// What a server looks like before any credential is sent to it.
enum class ProbeResult {
    secure,              // greeted us over TLS with a certificate valid for the host
    hostNotFound,        // the name does not resolve
    refused,             // nothing listens on the port
    wrongService,        // something answers on the port, but not this protocol
    unreachable,         // no answer to the TCP connect within the limit, or another socket failure
    securityMismatch,    // the server does not speak the chosen security (TLS or STARTTLS) on this port
    certificateInvalid,  // TLS works, but the certificate is not valid for the host (or not trusted)
};

struct ProbeSettings {
    // Whom TLS trusts; the peer is always verified against the host name.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The TCP connect, and then each later step (greeting, handshake, STARTTLS answer).
    std::chrono::milliseconds stepTimeout{10'000};
};

// Connects to the endpoint, reads the greeting and, for STARTTLS endpoints, upgrades; then hangs up. It never
// logs in, so a host can be checked before it is trusted with a password. Plain text is never accepted: a
// STARTTLS endpoint that does not offer the upgrade is a security mismatch.
QCoro::Task<ProbeResult> probeServer(domain::ServerEndpoint endpoint, MailProtocol protocol, ProbeSettings settings);

}  // namespace qm::data::discovery
