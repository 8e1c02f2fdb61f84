/*
 * Tests `MailWatcher` against the shared mail stack. Old mail is only a baseline, and new mail is
 * reported once. IDLE renewals must not report again, and mail delivered while disconnected is
 * reported as one batch. Reconnect delays follow a back-off that a network change cuts short. Stop
 * ends everything, and a link that goes silent is detected. Each test builds a `Watch`, which
 * records reports, scheduled reconnect delays, connection attempts and IDLE entries from the
 * watcher's callback and signals. Tests wait on these counters with time limits, and `settle`
 * keeps events running for checks that something does not happen.
 */
#include "data/mail/mail_watcher.h"
#include "data/mail/imap_test_support.h"
#include "support/await.h"
#include "support/fault_proxy.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using namespace qm::data;
using namespace std::chrono_literals;
using domain::NewMailNotice;

namespace {

// A header block and body with CRLF line ends, with the empty line separating the two.
QByteArray message(const QByteArray &from, const QByteArray &subject) {
    return "From: " + from + "\r\nTo: someone@quillmar.test\r\nSubject: " + subject + "\r\n\r\nbody\r\n";
}

// Keeps events spinning for a while, for checks that something does NOT happen.
void settle(std::chrono::milliseconds period) {
    // The predicate is never true, so events run for the whole period.
    test::waitUntil([] { return false; }, period);
}

// A watcher on a fixture user with the reports and scheduled reconnects it produced.
struct Watch {
    // One entry per callback call, each entry being one reported batch.
    QList<QList<NewMailNotice>> reports;
    // Delays from `reconnectScheduled`, in the order the watcher scheduled them.
    QList<std::chrono::milliseconds> delays;
    int attempts = 0;
    int idles = 0;
    std::unique_ptr<mail::MailWatcher> watcher;

    // An endpoint, when given, replaces only the incoming server. The signals are connected before
    // `start()`, so the first attempt and IDLE are counted. The lambdas capture `this`, so a
    // `Watch` must stay where it was built.
    Watch(const QString &user, mail::MailWatcherTimings timings, std::optional<domain::ServerEndpoint> endpoint = {}) {
        auto &stack = test::MailStack::shared();
        auto account = test::fixtureAccount(user);
        if (endpoint) {
            account.incoming = *endpoint;
        }
        watcher = std::make_unique<mail::MailWatcher>(
            mail::ImapConnector(test::fixtureOptions()), account, stack.password(user),
            [this](QList<NewMailNotice> notices) { reports.append(notices); }, timings);
        QObject::connect(watcher.get(), &mail::MailWatcher::reconnectScheduled,
                         [this](std::chrono::milliseconds delay) { delays.append(delay); });
        QObject::connect(watcher.get(), &mail::MailWatcher::connecting, [this] { ++attempts; });
        QObject::connect(watcher.get(), &mail::MailWatcher::idling, [this] { ++idles; });
        watcher->start();
    }
    // Stops a watcher still running, so no callback reaches this `Watch` after it is destroyed.
    ~Watch() {
        if (watcher && !watcher->isStopped()) {
            test::await(watcher->stop());
        }
    }
};

QList<qint64> uids(const QList<NewMailNotice> &notices) {
    QList<qint64> result;
    for (const auto &notice : notices) {
        result.append(notice.uid);
    }
    return result;
}

TEST(MailWatcherTest, OldMailIsTheBaselineAndANewMessageIsReportedOnce) {
    auto &stack = test::MailStack::shared();
    const QString user = QStringLiteral("alice");
    for (int i = 0; i < 3; ++i) {
        stack.seed(user, QStringLiteral("INBOX"), message("old@quillmar.test", "old"));
    }
    // The three old messages are already in the INBOX before the watcher starts, so the first
    // report must not include them.
    Watch watch(user, {});
    ASSERT_TRUE(test::waitUntil([&] { return watch.idles == 1; }, 20s));

    stack.seed(user, QStringLiteral("INBOX"),
               message("\"  Dana Fox  \" <dana@quillmar.test>", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?="));
    ASSERT_TRUE(test::waitUntil([&] { return !watch.reports.isEmpty(); }, 20s));
    ASSERT_EQ(watch.reports.size(), 1);
    ASSERT_EQ(watch.reports[0].size(), 1);
    const auto &notice = watch.reports[0][0];
    // The three old messages take UIDs 1 to 3, so the first new one is expected as 4. Its sender
    // loses the quotes and surrounding spaces, and the encoded subject arrives decoded.
    EXPECT_EQ(notice.uid, 4);
    EXPECT_EQ(notice.account, stack.user(user).email);
    EXPECT_EQ(notice.sender, QStringLiteral("Dana Fox"));
    EXPECT_EQ(notice.subject, QStringLiteral("Grüße"));

    // The next batch holds only the next message.
    stack.seed(user, QStringLiteral("INBOX"), message("\"   \" <blank@quillmar.test>", "second"));
    ASSERT_TRUE(test::waitUntil([&] { return watch.reports.size() == 2; }, 20s));
    // A second look after 500 ms checks that message 4 was not reported again.
    settle(500ms);
    ASSERT_EQ(watch.reports.size(), 2);
    ASSERT_EQ(uids(watch.reports[1]), QList<qint64>{5});
    // A blank display name falls back to the address.
    EXPECT_EQ(watch.reports[1][0].sender, QStringLiteral("blank@quillmar.test"));
    EXPECT_TRUE(watch.delays.isEmpty());
}

TEST(MailWatcherTest, RenewalsKeepWatchingWithoutReportingAgain) {
    auto &stack = test::MailStack::shared();
    const QString user = QStringLiteral("carol");
    mail::MailWatcherTimings timings;
    // With renewals every 100 ms, the 600 ms waits cover several renewals on each side of the
    // delivery.
    timings.renewInterval = 100ms;
    Watch watch(user, timings);
    ASSERT_TRUE(test::waitUntil([&] { return watch.idles == 1; }, 20s));
    settle(600ms);
    stack.seed(user, QStringLiteral("INBOX"), message("x@quillmar.test", "during renewals"));
    ASSERT_TRUE(test::waitUntil([&] { return watch.reports.size() == 1; }, 20s));
    settle(600ms);
    EXPECT_EQ(watch.reports.size(), 1);
    EXPECT_TRUE(watch.delays.isEmpty());
    // One attempt and no scheduled reconnects show the renewals never opened a new connection.
    EXPECT_EQ(watch.attempts, 1);
}

TEST(MailWatcherTest, MailDuringALostConnectionIsReportedAsOneListAfterReconnecting) {
    auto &stack = test::MailStack::shared();
    const QString user = QStringLiteral("bob");
    stack.seed(user, QStringLiteral("INBOX"), message("old@quillmar.test", "old"));
    mail::MailWatcherTimings timings;
    // Long enough for three deliveries before the reconnect.
    timings.firstBackoff = 4s;
    Watch watch(user, timings);
    ASSERT_TRUE(test::waitUntil([&] { return watch.idles == 1; }, 20s));

    // Killing Bob's sessions drops the watcher's connection, and a reconnect is then scheduled 4 s
    // later.
    ASSERT_GT(stack.killImapSessions(user), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !watch.delays.isEmpty(); }, 10s));
    for (const char *subject : {"one", "two", "three"}) {
        stack.seed(user, QStringLiteral("INBOX"), message("news@quillmar.test", subject));
    }
    // Still one attempt here means the reconnect had not begun before all three deliveries.
    ASSERT_EQ(watch.attempts, 1) << "the deliveries took longer than the back-off";

    ASSERT_TRUE(test::waitUntil([&] { return watch.idles == 2; }, 20s));
    ASSERT_EQ(watch.reports.size(), 1);
    // The old message holds UID 1, so the three delivered during the loss are 2, 3 and 4, reported
    // together in one batch.
    EXPECT_EQ(uids(watch.reports[0]), (QList<qint64>{2, 3, 4}));
    EXPECT_EQ(watch.reports[0][2].subject, QStringLiteral("three"));
    // One loss, one scheduled reconnect.
    EXPECT_EQ(watch.delays, QList<std::chrono::milliseconds>{4s});

    // The successful reconnect reset the back-off.
    stack.killImapSessions(user);
    ASSERT_TRUE(test::waitUntil([&] { return watch.delays.size() == 2; }, 10s));
    // Still 4 s rather than 8 s, after a successful reconnect in between.
    EXPECT_EQ(watch.delays[1], 4s);
}

TEST(MailWatcherTest, FailedConnectionsBackOffUpToTheMaximum) {
    mail::MailWatcherTimings timings;
    timings.firstBackoff = 5ms;
    timings.doublingLimit = 150ms;
    timings.maxBackoff = 300ms;
    const domain::ServerEndpoint refusing{QStringLiteral("127.0.0.1"), test::closedPort(),
                                          domain::ConnectionSecurity::ssl};
    Watch watch(QStringLiteral("alice"), timings, refusing);
    // Every attempt fails at the closed port, so reconnect delays keep accumulating until eight
    // are recorded.
    ASSERT_TRUE(test::waitUntil([&] { return watch.delays.size() >= 8; }, 20s));
    // Doubling from 5 ms gives 5, 10, 20, 40, 80 and 160. 160 is past the 150 ms doubling limit,
    // so the next delay is the 300 ms maximum rather than 320, and it then stays there.
    const QList<std::chrono::milliseconds> expected{5ms, 10ms, 20ms, 40ms, 80ms, 160ms, 300ms, 300ms};
    EXPECT_EQ(watch.delays.mid(0, 8), expected);
    EXPECT_EQ(watch.reports.size(), 0);
}

TEST(MailWatcherTest, StopEndsWatchingAndReconnecting) {
    auto &stack = test::MailStack::shared();
    const QString user = QStringLiteral("carol");
    mail::MailWatcherTimings timings;
    timings.renewInterval = 50ms;
    timings.firstBackoff = 50ms;
    Watch watch(user, timings);
    ASSERT_TRUE(test::waitUntil([&] { return watch.idles == 1; }, 20s));
    test::await(watch.watcher->stop());
    // Once `stop()` is awaited the watcher no longer idles.
    EXPECT_FALSE(watch.watcher->isIdling());

    stack.seed(user, QStringLiteral("INBOX"), message("late@quillmar.test", "after stop"));
    stack.killImapSessions(user);
    settle(1s);
    // The message and the killed session after stop bring no report, no reconnect and no new
    // attempt.
    EXPECT_TRUE(watch.reports.isEmpty());
    EXPECT_TRUE(watch.delays.isEmpty());
    EXPECT_EQ(watch.attempts, 1);

    // Stopped while a reconnect is pending: it never fires.
    mail::MailWatcherTimings fast;
    fast.firstBackoff = 100ms;
    const domain::ServerEndpoint refusing{QStringLiteral("127.0.0.1"), test::closedPort(),
                                          domain::ConnectionSecurity::ssl};
    Watch failing(user, fast, refusing);
    // A 100 ms back-off is pending when `stop()` is called, and 500 ms later neither another
    // attempt nor another delay has appeared.
    ASSERT_TRUE(test::waitUntil([&] { return failing.delays.size() == 1; }, 10s));
    test::await(failing.watcher->stop());
    settle(500ms);
    EXPECT_EQ(failing.attempts, 1);
    EXPECT_EQ(failing.delays.size(), 1);
}

// Through a proxy that can make the link go silent both ways without closing it, as a link that died.
domain::ServerEndpoint through(const test::FaultProxy &proxy) {
    return {proxy.host(), int(proxy.port()), domain::ConnectionSecurity::ssl};
}

TEST(MailWatcherTest, ALinkThatDiesSilentlyDuringIdleIsNoticedAndMailStillArrives) {
    auto &stack = test::MailStack::shared();
    const QString user = QStringLiteral("carol");
    test::FaultProxy proxy(test::FaultProxy::Protocol::imap);
    mail::MailWatcherTimings timings;  // shortened; the shipped ones notice within a minute
    timings.idleSilence = 400ms;
    timings.probeTimeout = 400ms;
    timings.firstBackoff = 200ms;
    Watch watch(user, timings, through(proxy));
    ASSERT_TRUE(test::waitUntil([&] { return watch.idles == 1; }, 20s));

    // The link goes silent without closing, so only the watcher's own silence and probe limits can
    // find it dead.
    proxy.blackhole();
    stack.seed(user, QStringLiteral("INBOX"), message("late@quillmar.test", "after the link died"));
    ASSERT_TRUE(test::waitUntil([&] { return watch.reports.size() == 1; }, 20s));
    EXPECT_EQ(watch.reports[0][0].subject, QStringLiteral("after the link died"));
    EXPECT_FALSE(watch.delays.isEmpty()) << "found dead and reconnected";
    // Two connections or more through the proxy show that the new mail came over a fresh
    // connection.
    EXPECT_GE(proxy.connections(), 2);
}

TEST(MailWatcherTest, ANetworkChangeEndsTheBackOffAtOnce) {
    test::FaultPlan refuseFirst;  // the first connection is reset at its first command
    refuseFirst.kind = test::Fault::resetBefore;
    refuseFirst.line = 1;
    test::FaultProxy proxy(test::FaultProxy::Protocol::imap, refuseFirst);
    mail::MailWatcherTimings timings;
    timings.firstBackoff = 10min;  // far beyond the test: only the network change can bring the reconnect
    Watch watch(QStringLiteral("carol"), timings, through(proxy));
    // The first connection is reset, so one reconnect is scheduled 10 minutes out and no IDLE has
    // begun.
    ASSERT_TRUE(test::waitUntil([&] { return watch.delays.size() == 1; }, 20s));
    EXPECT_EQ(watch.idles, 0);

    // Calling `networkChanged()` makes the pending reconnect happen now. The second attempt
    // succeeds and reaches IDLE.
    watch.watcher->networkChanged();
    ASSERT_TRUE(test::waitUntil([&] { return watch.idles == 1; }, 20s));
    EXPECT_EQ(watch.attempts, 2);
}

}  // namespace
