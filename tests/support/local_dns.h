#pragma once

// A DNS server of our own on loopback (Debian's dnsmasq) answering only the records a test gives: SRV, MX and
// address records for test domains. Clients reach it through their resolver setting (QDnsLookup's nameserver,
// which always asks port 53, so each server takes a random address of 127.0.0.0/8 to itself).
//
//   LocalDns dns({"--srv-host=_imaps._tcp.example.test,127.0.0.2,993",
//                 "--address=/autoconfig.example.test/127.0.0.5"});
//   settings.nameserver = dns.address();
//
// Names of the served domains that have no record get NXDOMAIN; nothing is forwarded anywhere.

#include <QHostAddress>
#include <QProcess>
#include <QStringList>

namespace qm::test {

class LocalDns {
public:
    // `records` are dnsmasq options (--srv-host, --mx-host, --address, ...); `domains` are answered locally.
    explicit LocalDns(const QStringList &records, const QStringList &domains = {QStringLiteral("test")});
    ~LocalDns();
    LocalDns(const LocalDns &) = delete;
    LocalDns &operator=(const LocalDns &) = delete;

    QHostAddress address() const { return m_address; }

private:
    QHostAddress m_address;
    QProcess m_process;
    QByteArray m_output;
};

}  // namespace qm::test
