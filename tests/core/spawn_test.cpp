/*
 * Tests the asynchronous helpers. core::spawn runs a task in the background and logs its failure,
 * SharedResult gives one value to every waiter whenever the waiter arrives, and TaskGroup reports
 * idle only once its last task ends. The fixture routes log records into a vector that the tests
 * inspect, and clears the sink afterwards. The helper coroutines fail after a 10 ms timer, fail
 * before any suspension, or succeed without suspending.
 */
#include "core/async/spawn.h"
#include "core/async/shared_result.h"
#include "core/async/task_group.h"
#include "core/errors/errors.h"
#include "support/await.h"

#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace qm;
using namespace std::chrono_literals;

namespace {

class SpawnTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures this fixture, so it has to be cleared in TearDown before the fixture
        // is destroyed.
        core::AppLogger::setSink([this](const core::LogRecord &r) { records.push_back(r); });
    }
    void TearDown() override { core::AppLogger::setSink({}); }
    std::vector<core::LogRecord> records;
};

// The single-shot timer makes the failure happen on a later event-loop turn, after spawn has
// returned.
QCoro::Task<> failLater(std::exception_ptr error) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(10ms);
    co_await timer;
    std::rethrow_exception(error);
}

// Throws before its first suspension. The co_return is what makes the function a coroutine.
QCoro::Task<int> failAtOnce() {
    throw std::logic_error("broken");
    co_return 0;
}

QCoro::Task<> succeed(bool &done) {
    done = true;
    co_return;
}

TEST_F(SpawnTest, AFailingBackgroundTaskIsLoggedWithItsTypeOnItsChannel) {
    core::spawn(failLater(std::make_exception_ptr(core::StateError(QStringLiteral("a@b.example")))),
                QStringLiteral("MailWatcher"), QStringLiteral("Renew"));
    // The timer has not fired yet, so nothing is logged during the call.
    EXPECT_TRUE(records.empty()) << "nothing before it fails";
    ASSERT_TRUE(test::waitUntil([&] { return !records.empty(); }));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].channel, QStringLiteral("QM.MailWatcher"));
    EXPECT_EQ(records[0].level, core::AppLogger::errorLevel);
    EXPECT_EQ(records[0].message, QStringLiteral("Renew failed"));
    EXPECT_EQ(records[0].errorType, QStringLiteral("StateError"));
}

TEST_F(SpawnTest, ATaskThatFailsBeforeItsFirstWaitOrSucceedsIsHandledToo) {
    // Eager tasks fail before spawn takes them: the failure is kept and logged all the same.
    core::spawn(failAtOnce(), QStringLiteral("Outbox"), QStringLiteral("Sending"));
    bool done = false;
    core::spawn(succeed(done), QStringLiteral("Outbox"), QStringLiteral("Sending"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(done);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].channel, QStringLiteral("QM.Outbox"));
    // Standard exceptions are logged with their qualified type name.
    EXPECT_EQ(records[0].errorType, QStringLiteral("std::logic_error"));
}

// Takes the shared_ptr by value, so the result outlives the caller's copy while this waits.
QCoro::Task<QString> waitFor(std::shared_ptr<core::SharedResult<QString>> result) {
    auto waiting = result->wait();
    QString value = co_await std::move(waiting);
    co_return value;
}

TEST(SharedResultTest, EveryWaiterGetsTheValueBeforeAndAfterItIsSet) {
    auto result = std::make_shared<core::SharedResult<QString>>();
    std::vector<QCoro::Task<QString>> early;
    for (int i = 0; i < 3; ++i) {
        early.push_back(waitFor(result));
    }
    // The three early waiters are waiting already; set() must reach all of them.
    result->set(QStringLiteral("session"));
    for (auto &task : early) {
        EXPECT_EQ(test::await(std::move(task)), QStringLiteral("session"));
    }
    EXPECT_EQ(test::await(waitFor(result)), QStringLiteral("session")) << "a waiter after the value is set";
    EXPECT_EQ(test::await(waitFor(result)), QStringLiteral("session"));
}

TEST_F(SpawnTest, ATaskGroupIsIdleOnlyOnceItsLastTaskHasEndedAndStillLogsFailures) {
    core::TaskGroup group;
    bool idle = false;
    const auto watchIdle = [&]() -> QCoro::Task<> {
        auto waiting = group.idle();
        co_await std::move(waiting);
        idle = true;
    };
    // With nothing running, idle() completes without suspending for long, so a plain await is
    // enough.
    test::await(watchIdle());
    EXPECT_TRUE(idle) << "idle at once with nothing running";

    idle = false;
    group.spawn(failLater(std::make_exception_ptr(core::StateError(QStringLiteral("x")))), QStringLiteral("Send"),
                QStringLiteral("Keeping"));
    // Waits for idle in the background, so the test can check that it has not finished yet.
    core::spawn(watchIdle(), QStringLiteral("Test"), QStringLiteral("Idle"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(idle) << "a task still runs";
    ASSERT_TRUE(test::waitUntil([&] { return idle; }));
    ASSERT_EQ(records.size(), 1u);
    // A failure in the group is logged in the same format as one from core::spawn.
    EXPECT_EQ(records[0].message, QStringLiteral("Keeping failed"));
}

}  // namespace
