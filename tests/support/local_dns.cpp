/*
 * Starts a dnsmasq server on a random loopback address and returns from the constructor only once
 * it answers lookups; the destructor stops it. The constructor picks an address, launches dnsmasq
 * with only the test's records and local domains, then polls it with `answers`. After five failed
 * addresses it throws with the last attempt's output. `answers` runs its own event loop, so no
 * application loop needs to be running.
 */
#include "support/local_dns.h"

#include <QDnsLookup>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <stdexcept>

namespace qm::test {

namespace {

// The server answers once a lookup of a name it serves comes back (NXDOMAIN counts), or not within `ms`.
bool answers(const QHostAddress &address, const QString &domain, int ms) {
    // NXDOMAIN for this probe name still proves the server listens, because the served domains are
    // answered locally.
    QDnsLookup lookup(QDnsLookup::A, QStringLiteral("ready-check.") + domain, address);
    QEventLoop loop;
    QObject::connect(&lookup, &QDnsLookup::finished, &loop, &QEventLoop::quit);
    // The timer and the finished signal both quit the loop, whichever comes first; isFinished
    // tells which one did.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    lookup.lookup();
    loop.exec();
    return lookup.isFinished() &&
           (lookup.error() == QDnsLookup::NoError || lookup.error() == QDnsLookup::NotFoundError);
}

}  // namespace

LocalDns::LocalDns(const QStringList &records, const QStringList &domains) {
    // Each attempt takes a fresh random address, so an address already taken costs only one
    // attempt.
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto *random = QRandomGenerator::global();
        // bounded's upper end is exclusive: the second octet is 100–199 and the others 1–249.
        m_address = QHostAddress(QStringLiteral("127.%1.%2.%3")
                                     .arg(random->bounded(100, 200))
                                     .arg(random->bounded(1, 250))
                                     .arg(random->bounded(1, 250)));
        QStringList args{"--keep-in-foreground",
                         "--conf-file=/dev/null",
                         "--no-resolv",
                         "--no-hosts",
                         "--no-poll",
                         "--bind-interfaces",
                         "--listen-address=" + m_address.toString(),
                         "--port=53",
                         "--pid-file=",
                         "--user=root",
                         "--log-facility=-"};
        for (const QString &domain : domains) {
            args << "--local=/" + domain + "/";
        }
        args << records;
        // Merged channels put dnsmasq's log into readAll, which becomes the error text below.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("dnsmasq"), args);
        if (!m_process.waitForStarted(5000)) {
            throw std::runtime_error("dnsmasq did not start (install dnsmasq-base)");
        }
        // A lookup before the server listens fails at once: ask again until it answers, for five seconds.
        for (int wait = 0; wait < 50 && m_process.state() == QProcess::Running; ++wait) {
            // With no domains given, the probe asks under "test".
            if (answers(m_address, domains.value(0, QStringLiteral("test")), 500)) {
                return;
            }
            QEventLoop pause;
            QTimer::singleShot(100, &pause, &QEventLoop::quit);
            pause.exec();
        }
        // Killed and reaped so that m_process can start again on the next attempt.
        m_process.kill();
        m_process.waitForFinished(2000);
        m_output = m_process.readAll();
    }
    // Only the last attempt's output is kept in the message.
    throw std::runtime_error("dnsmasq did not answer: " + m_output.toStdString());
}

LocalDns::~LocalDns() {
    // A polite stop first; kill only if dnsmasq is still there after two seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(2000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

}  // namespace qm::test
