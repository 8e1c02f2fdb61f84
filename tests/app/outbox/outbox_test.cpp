/*
 * Tests the outbox controller's undo window with a send service that records subjects and fails,
 * stalls or loses its answer depending on the subject. Scheduling returns a number and a result to
 * await. An undo within the window cancels the send; after the window the service is called, and
 * its outcome becomes sent, failed or unconfirmed. The outbox cell holds the count of entries
 * still waiting or sending. Flush sends waiting entries at once, and a disposed graph sends
 * nothing more.
 */
#include "app/outbox/outbox_controller.h"
#include "core/async/shared_result.h"
#include "core/logging/app_logger.h"

#include "support/app_graph.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

// Lets the event loop run for a while (long enough for a short undo window to pass).
void pause(std::chrono::milliseconds ms) {
    // The predicate never holds, so waitUntil simply runs the event loop for the whole duration;
    // its false result is ignored.
    test::waitUntil([] { return false; }, ms);
}

// Records every send; fails the ones whose subject says so, and holds the ones marked "slow" until released.
class RecordingSendService : public services::SendService {
public:
    // The subject is recorded before any wait, so a test can see that a held send has started. The
    // gate is copied into a local shared pointer, which keeps it alive across the suspension.
    // "unconfirmed" is checked before "fail", so a subject containing both is reported as
    // unconfirmed.
    QCoro::Task<> send(domain::MailAccount, domain::ComposeDraft draft, std::optional<QString>, QString) override {
        sent.append(draft.subject);
        if (draft.subject.startsWith(QStringLiteral("slow"))) {
            auto gate = release;
            co_await gate->wait();
        }
        if (draft.subject.contains(QStringLiteral("unconfirmed"))) {
            throw services::SendUnconfirmedException(QStringLiteral("answer lost"));
        }
        if (draft.subject.contains(QStringLiteral("fail"))) {
            throw services::SendFailedException(QStringLiteral("refused"));
        }
    }
    QStringList sent;
    // One gate per service. Once it is set, every later "slow" send passes straight through, and
    // makeGraph gives each graph a fresh service and gate.
    std::shared_ptr<core::SharedResult<bool>> release = std::make_shared<core::SharedResult<bool>>();
};

class OutboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        makeGraph(200ms);
        core::AppLogger::setSink([this](const core::LogRecord &r) { logs.push_back(r); });
    }
    void TearDown() override { core::AppLogger::setSink({}); }

    // Resets the old graph before making a new service, so each graph's controller uses its own
    // window and recording service.
    void makeGraph(std::chrono::milliseconds window) {
        graph.reset();
        service = std::make_shared<RecordingSendService>();
        graph::GraphOptions options;
        options.overrides.push_back(app::sendServiceProvider.overrideWithValue(service));
        options.overrides.push_back(
            app::outboxProvider.overrideWith([window] { return std::make_shared<app::OutboxController>(window); }));
        graph = std::make_unique<graph::Graph>(std::move(options));
    }

    // Only the subject varies between items, and it alone steers RecordingSendService.
    app::OutboxItem item(const QString &subject) {
        domain::ComposeDraft draft;
        draft.to = {QStringLiteral("b@x.test")};
        draft.subject = subject;
        return {test::account(QStringLiteral("a@x.test")), draft, QString(), QStringLiteral("Sent")};
    }

    app::OutboxController &outbox() { return graph->controller(app::outboxProvider); }

    std::shared_ptr<RecordingSendService> service;
    std::unique_ptr<graph::Graph> graph;
    std::vector<core::LogRecord> logs;
};

TEST_F(OutboxTest, UndoWithinTheWindowCancelsAndNothingIsSent) {
    auto [number, result] = outbox().schedule(item(QStringLiteral("one")));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(outbox().undo(number));
    EXPECT_FALSE(outbox().undo(number)) << "a second undo finds nothing to cancel";
    EXPECT_EQ(test::await(std::move(result)), app::OutboxResult::cancelled);
    // Waiting twice the 200ms window shows that no cancelled send fires later.
    pause(400ms);
    EXPECT_TRUE(service->sent.isEmpty());
    EXPECT_EQ(graph->read(app::outboxProvider), 0);
}

TEST_F(OutboxTest, AfterTheWindowTheMessageGoesAndUndoIsTooLate) {
    auto [number, result] = outbox().schedule(item(QStringLiteral("two")));
    EXPECT_EQ(test::await(std::move(result)), app::OutboxResult::sent);
    EXPECT_FALSE(outbox().undo(number));
    EXPECT_EQ(service->sent, QStringList{QStringLiteral("two")});
}

TEST_F(OutboxTest, UndoWhileTheSendIsUnderWayIsTooLateAndTheSendFinishes) {
    for (const auto &[subject, expected] : {std::pair{QStringLiteral("slow"), app::OutboxResult::sent},
                                            std::pair{QStringLiteral("slow fail"), app::OutboxResult::failed}}) {
        SCOPED_TRACE(subject.toStdString());
        // A 50ms window makes the send start soon. The held "slow" subject keeps it under way
        // while undo is tried.
        makeGraph(50ms);
        auto [number, result] = outbox().schedule(item(subject));
        ASSERT_TRUE(test::waitUntil([&] { return !service->sent.isEmpty(); }));
        EXPECT_FALSE(outbox().undo(number));
        EXPECT_EQ(graph->read(app::outboxProvider), 1) << "the entry stays while it sends";
        service->release->set(true);
        EXPECT_EQ(test::await(std::move(result)), expected);
        EXPECT_EQ(graph->read(app::outboxProvider), 0);
    }
}

TEST_F(OutboxTest, CountFollowsEntriesAndNumbersAreNeverReused) {
    std::vector<int> values;
    auto sub = graph->listen(app::outboxProvider, [&](auto, int v) { values.push_back(v); });
    auto [a, first] = outbox().schedule(item(QStringLiteral("a")));
    pause(60ms);
    auto [b, second] = outbox().schedule(item(QStringLiteral("b")));
    test::await(std::move(first));
    test::await(std::move(second));
    // Traced: scheduling a gives 1, and b 60ms later gives 2. a is sent at the end of its window,
    // giving 1, and then b is sent, giving 0.
    EXPECT_EQ(values, (std::vector<int>{1, 2, 1, 0}));
    EXPECT_EQ(service->sent, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    auto [c, third] = outbox().schedule(item(QStringLiteral("c")));
    outbox().undo(c);
    auto [d, fourth] = outbox().schedule(item(QStringLiteral("d")));
    outbox().undo(d);
    // Numbers keep rising after sends and undos: 0 through 3 for four schedules in one graph.
    EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(OutboxTest, ASendWhoseAnswerWasLostIsReportedAsUnconfirmed) {
    auto [number, result] = outbox().schedule(item(QStringLiteral("unconfirmed")));
    EXPECT_EQ(test::await(std::move(result)), app::OutboxResult::unconfirmed);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].message, QStringLiteral("Sending not confirmed"));
    EXPECT_EQ(graph->read(app::outboxProvider), 0);
}

TEST_F(OutboxTest, FailedSendIsLoggedByTypeAndReported) {
    auto [number, result] = outbox().schedule(item(QStringLiteral("fail me")));
    EXPECT_EQ(test::await(std::move(result)), app::OutboxResult::failed);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].channel, QStringLiteral("QM.Outbox"));
    EXPECT_EQ(logs[0].message, QStringLiteral("Sending failed"));
    EXPECT_EQ(logs[0].errorType, QStringLiteral("SendFailedException"));
    EXPECT_EQ(graph->read(app::outboxProvider), 0);
}

TEST_F(OutboxTest, FlushSendsWaitingMessagesAtOnceSoQuittingLosesNothing) {
    // flush must send a and "fail b" at once despite the long window, skipping c because it was
    // undone.
    makeGraph(10min);  // far longer than the test
    auto [a, first] = outbox().schedule(item(QStringLiteral("a")));
    auto [b, second] = outbox().schedule(item(QStringLiteral("fail b")));
    auto [c, third] = outbox().schedule(item(QStringLiteral("c")));
    outbox().undo(c);
    test::await(outbox().flush(), 5s);
    EXPECT_EQ(service->sent, (QStringList{QStringLiteral("a"), QStringLiteral("fail b")}));
    EXPECT_EQ(test::await(std::move(first)), app::OutboxResult::sent);
    EXPECT_EQ(test::await(std::move(second)), app::OutboxResult::failed);
    EXPECT_EQ(graph->read(app::outboxProvider), 0);
}

TEST_F(OutboxTest, DisposedGraphSendsNothingMore) {
    auto [number, result] = outbox().schedule(item(QStringLiteral("late")));
    // Resetting the graph within the 200ms window means the pause below passes the point where the
    // send would have gone.
    graph.reset();
    pause(400ms);
    EXPECT_TRUE(service->sent.isEmpty());
}

}  // namespace
