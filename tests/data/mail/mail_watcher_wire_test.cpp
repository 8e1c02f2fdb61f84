// What a real server won't do on demand, scripted on the wire: announce a count change that brings no message
// above the last one reported, drop the connection while the watcher is busy on it.

#include "core/errors/errors.h"
#include "core/logging/app_logger.h"
#include "data/mail/mail_watcher.h"
#include "support/await.h"
#include "support/scripted_server.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace qm;
using namespace qm::data;
using namespace std::chrono_literals;
using test::ScriptedServer;

namespace {

// Logged in, INBOX selected with UIDNEXT 5 (the baseline), idling.
const QString kIdling = QStringLiteral(R"(
    S: * OK [CAPABILITY IMAP4rev1 IDLE] ready
    C: A1 LOGIN "u@quillmar.test" "pw"
    S: A1 OK [CAPABILITY IMAP4rev1 IDLE] logged in
    C: A2 SELECT "INBOX"
    S: * 4 EXISTS
    S: * OK [UIDNEXT 5] next
    S: A2 OK [READ-WRITE] selected
    C: A3 IDLE
    S: + idling
)");

struct Watch {
    QList<QList<domain::NewMailNotice>> reports;
    bool failNextReport = false;
    QList<std::chrono::milliseconds> delays;
    int idles = 0;
    mail::MailWatcher watcher;

    explicit Watch(const ScriptedServer &server, mail::MailWatcherTimings timings = {})
        : watcher(
              mail::ImapConnector([] {
                  imap::ConnectionOptions options;
                  options.ssl = ScriptedServer::clientConfiguration();
                  return options;
              }()),
              [&] {
                  domain::MailAccount account;
                  account.email = QStringLiteral("u@quillmar.test");
                  account.incoming = {server.host(), server.port(), domain::ConnectionSecurity::ssl};
                  return account;
              }(),
              QStringLiteral("pw"),
              [this](QList<domain::NewMailNotice> notices) {
                  if (std::exchange(failNextReport, false)) {
                      throw core::StateError(QStringLiteral("report refused"));
                  }
                  reports.append(notices);
              },
              timings) {
        QObject::connect(&watcher, &mail::MailWatcher::reconnectScheduled,
                         [this](std::chrono::milliseconds delay) { delays.append(delay); });
        QObject::connect(&watcher, &mail::MailWatcher::idling, [this] { ++idles; });
        watcher.start();
    }
};

// A count change during IDLE makes the watcher look for new mail. "5:*" with nothing above 4 still answers
// with the newest message, UID 4, which is not new.
const QString kFetchNothingNew = QStringLiteral(R"(
    S: * 4 EXISTS
    C: DONE
    S: A3 OK idle done
    C: A4 UID FETCH 5:* (UID ENVELOPE)
    S: * 4 FETCH (UID 4 ENVELOPE ("Mon, 1 Dec 2025 09:00:00 +0000" "old" (("Noor" NIL "noor" "quillmar.test")) NIL NIL NIL NIL NIL NIL "<old@q>"))
    S: A4 OK fetched
    C: A5 IDLE
    S: + idling
    C: DONE
    S: A5 OK idle done
    C: A6 LOGOUT
    S: * BYE bye
    S: A6 OK done
    X
)");

bool idlingAfterTheCheck(const ScriptedServer &server, const Watch &watch) {
    return server.received().contains(QStringLiteral("A5 IDLE")) && watch.watcher.isIdling();
}

TEST(MailWatcherWireTest, AFetchAboveTheNewestUidReportsNothing) {
    ScriptedServer server(kIdling + kFetchNothingNew, {ScriptedServer::Tls::implicit});
    Watch watch(server);
    ASSERT_TRUE(test::waitUntil([&] { return idlingAfterTheCheck(server, watch); }));
    test::await(watch.watcher.stop());
    EXPECT_TRUE(server.waitFinished());
    EXPECT_TRUE(watch.reports.isEmpty());
    EXPECT_TRUE(watch.delays.isEmpty());
}

TEST(MailWatcherWireTest, ALossWhileBusySchedulesOneReconnect) {
    // Dropped while ending IDLE: the failing command and the connection's own loss event both ask for a
    // reconnect, and only one is scheduled.
    const QString dropped = kIdling + QStringLiteral(R"(
        S: * 4 EXISTS
        C: DONE
        X
    )");
    ScriptedServer server(dropped, {ScriptedServer::Tls::implicit});
    server.addScript(kIdling + kFetchNothingNew);
    mail::MailWatcherTimings timings;
    timings.firstBackoff = 300ms;
    Watch watch(server, timings);
    ASSERT_TRUE(test::waitUntil([&] { return idlingAfterTheCheck(server, watch); }));
    EXPECT_EQ(watch.idles, 2);
    EXPECT_EQ(watch.delays, QList<std::chrono::milliseconds>{300ms});
    EXPECT_EQ(server.connections(), 2);
    test::await(watch.watcher.stop());
    EXPECT_TRUE(server.waitFinished());
    EXPECT_TRUE(watch.reports.isEmpty());
}

TEST(MailWatcherWireTest, AnyFailureOfACycleIsLoggedAndEndsInAReconnect) {
    // The report of UID 5 fails with an error that is neither network, time-out nor refusal: the watcher logs
    // it, logs out, backs off and watches again on a new connection, from the UID it had reached.
    const QString failingReport = kIdling + QStringLiteral(R"(
        S: * 5 EXISTS
        C: DONE
        S: A3 OK idle done
        C: A4 UID FETCH 5:* (UID ENVELOPE)
        S: * 5 FETCH (UID 5 ENVELOPE ("Mon, 1 Dec 2025 09:00:00 +0000" "new" (("Noor" NIL "noor" "quillmar.test")) NIL NIL NIL NIL NIL NIL "<new@q>"))
        S: A4 OK fetched
        C: A5 LOGOUT
        S: * BYE bye
        S: A5 OK done
        X
    )");
    const QString watchingAgain = QStringLiteral(R"(
        S: * OK [CAPABILITY IMAP4rev1 IDLE] ready
        C: A1 LOGIN "u@quillmar.test" "pw"
        S: A1 OK [CAPABILITY IMAP4rev1 IDLE] logged in
        C: A2 SELECT "INBOX"
        S: * 5 EXISTS
        S: * OK [UIDNEXT 6] next
        S: A2 OK [READ-WRITE] selected
        C: A3 IDLE
        S: + idling
        C: DONE
        S: A3 OK idle done
        C: A4 LOGOUT
        S: * BYE bye
        S: A4 OK done
        X
    )");
    ScriptedServer server(failingReport, {ScriptedServer::Tls::implicit});
    server.addScript(watchingAgain);
    std::vector<core::LogRecord> records;
    core::AppLogger::setSink([&](const core::LogRecord &r) { records.push_back(r); });
    mail::MailWatcherTimings timings;
    timings.firstBackoff = 300ms;
    int reports = 0;
    {
        Watch watch(server, timings);
        watch.failNextReport = true;  // set before anything arrived from the server
        // Nothing is fetched on the new connection: nothing arrived above UID 5, whatever SELECT counts.
        ASSERT_TRUE(test::waitUntil([&] { return watch.idles == 2 && server.connections() == 2; }));
        EXPECT_EQ(watch.delays, QList<std::chrono::milliseconds>{300ms});
        reports = int(watch.reports.size());
        test::await(watch.watcher.stop());
    }
    core::AppLogger::setSink({});
    EXPECT_TRUE(server.waitFinished());
    EXPECT_EQ(reports, 0) << "UID 5 was taken before its report failed and is not reported again";
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].channel, QStringLiteral("QM.MailWatcher"));
    EXPECT_EQ(records[0].errorType, QStringLiteral("StateError"));
}

}  // namespace
