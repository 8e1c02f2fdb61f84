/*
 * Tests the background-task helpers. core::spawn runs a task with no continuation and logs its
 * failure. core::spawnFor runs onDone or onFail only while its QObject context lives, and logs
 * failures in any case. SharedResult hands one value to every waiter, and TaskGroup reports idle
 * once its tasks end. Failure records go to the "QM." + channel logger with the message "<action>
 * failed" and the error's type name. The fixture collects every record in records.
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
        core::AppLogger::setSink([this](const core::LogRecord &r) { records.push_back(r); });
    }
    void TearDown() override { core::AppLogger::setSink({}); }
    std::vector<core::LogRecord> records;
};

// Fails only after a 10 ms timer, so the failure comes after spawn has returned.
QCoro::Task<> failLater(std::exception_ptr error) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(10ms);
    co_await timer;
    std::rethrow_exception(error);
}

// Throws before its first suspension, so the task has already failed when spawn receives it.
QCoro::Task<int> failAtOnce() {
    throw std::logic_error("broken");
    co_return 0;
}

QCoro::Task<> succeed(bool &done) {
    done = true;
    co_return;
}

// The record names the error type only; the channel gets the "QM." prefix and the message is the
// action plus " failed".
TEST_F(SpawnTest, AFailingBackgroundTaskIsLoggedWithItsTypeOnItsChannel) {
    core::spawn(failLater(std::make_exception_ptr(core::StateError(QStringLiteral("a@b.example")))),
                QStringLiteral("MailWatcher"), QStringLiteral("Renew"));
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
    // One event-loop pass is enough for both tasks to be dealt with: the failing one logged once,
    // the succeeding one not at all.
    QCoreApplication::processEvents();
    EXPECT_TRUE(done);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].channel, QStringLiteral("QM.Outbox"));
    EXPECT_EQ(records[0].errorType, QStringLiteral("std::logic_error"));
}

// Sets *ended after the wait and just before returning or throwing, so waiting on it marks the
// moment the task's outcome is decided.
QCoro::Task<int> answerLater(bool fails, bool *ended = nullptr) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(10ms);
    co_await timer;
    if (ended) {
        *ended = true;
    }
    if (fails) {
        throw core::IoError(QStringLiteral("reset by a@b.example"));
    }
    co_return 42;
}

// A void task whose outcome, including failure, comes from answerLater.
QCoro::Task<> endLater(bool fails, bool *ended) {
    auto answering = answerLater(fails, ended);
    co_await std::move(answering);
}

// Exactly one of onDone and onFail runs, and only if the context still exists when the task ends.
// A failure is logged whether or not the context is gone.
TEST_F(SpawnTest, SpawnForRunsExactlyOneContinuationWhileItsContextLives) {
    struct Case {
        const char *name;
        bool voidTask;
        bool fails;
        bool contextGone;  // the context is destroyed while the task waits
        int done;          // expected calls of onDone
        int failed;        // expected calls of onFail
        int logged;        // expected failure records
    };
    const Case cases[] = {
        {"result reaches onDone", false, false, false, 1, 0, 0},
        {"void task reaches onDone", true, false, false, 1, 0, 0},
        {"failure reaches onFail and is logged", false, true, false, 0, 1, 1},
        {"void failure reaches onFail and is logged", true, true, false, 0, 1, 1},
        {"gone context: no continuation", false, false, true, 0, 0, 0},
        {"gone context: failure still logged, no continuation", true, true, true, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        records.clear();
        // Held by unique_ptr so a case can destroy the context while the task waits.
        auto context = std::make_unique<QObject>();
        int done = 0;
        int failed = 0;
        int value = 0;
        QString errorType;
        bool ended = false;
        // Rethrows to check that onFail receives the task's own IoError, not a wrapper.
        const auto onFail = [&](std::exception_ptr error) {
            ++failed;
            try {
                std::rethrow_exception(error);
            } catch (const core::IoError &) {
                errorType = QStringLiteral("IoError");
            }
        };
        if (c.voidTask) {
            core::spawnFor(
                context.get(), endLater(c.fails, &ended), [&] { ++done; }, onFail, QStringLiteral("Inbox"),
                QStringLiteral("Refresh"));
        } else {
            core::spawnFor(
                context.get(), answerLater(c.fails, &ended),
                [&](int answer) {
                    ++done;
                    value = answer;
                },
                onFail, QStringLiteral("Inbox"), QStringLiteral("Refresh"));
        }
        EXPECT_EQ(done + failed, 0) << "nothing before the task ends";
        if (c.contextGone) {
            // Destroyed before the 10 ms timer fires, so the task ends after its context.
            context.reset();
        }
        ASSERT_TRUE(test::waitUntil([&] { return ended; }));
        // Gives continuations queued after the task ended a chance to run before the counts are
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(failed, c.failed);
        ASSERT_EQ(int(records.size()), c.logged);
        if (c.logged > 0) {
            EXPECT_EQ(records[0].channel, QStringLiteral("QM.Inbox"));
            EXPECT_EQ(records[0].message, QStringLiteral("Refresh failed"));
            EXPECT_EQ(records[0].errorType, QStringLiteral("IoError"));
        }
        if (c.failed > 0) {
            EXPECT_EQ(errorType, QStringLiteral("IoError")) << "onFail sees the error itself";
        }
        if (c.done > 0 && !c.voidTask) {
            EXPECT_EQ(value, 42);
        }
    }
}

// onFail may take no argument. An exception thrown by onDone is logged with its type and does not
// also run onFail.
TEST_F(SpawnTest, SpawnForTakesAFailContinuationWithoutTheErrorAndLogsAThrowingContinuation) {
    QObject context;
    int failed = 0;
    core::spawnFor(
        &context, answerLater(true), [](int) {}, [&] { ++failed; }, QStringLiteral("Inbox"), QStringLiteral("Archive"));
    ASSERT_TRUE(test::waitUntil([&] { return failed > 0; }));
    EXPECT_EQ(failed, 1);

    records.clear();
    core::spawnFor(
        &context, answerLater(false), [](int) { throw core::StateError(QStringLiteral("x")); }, [&] { ++failed; },
        QStringLiteral("Inbox"), QStringLiteral("Archive"));
    ASSERT_TRUE(test::waitUntil([&] { return !records.empty(); }));
    EXPECT_EQ(failed, 1) << "a throwing onDone does not also run onFail";
    EXPECT_EQ(records[0].errorType, QStringLiteral("StateError"));
}

// Takes the wait into a named local before co_await.
QCoro::Task<QString> waitFor(std::shared_ptr<core::SharedResult<QString>> result) {
    auto waiting = result->wait();
    QString value = co_await std::move(waiting);
    co_return value;
}

// Waiters that start before set() and waiters that start after it all get the same value.
TEST(SharedResultTest, EveryWaiterGetsTheValueBeforeAndAfterItIsSet) {
    auto result = std::make_shared<core::SharedResult<QString>>();
    std::vector<QCoro::Task<QString>> early;
    // Three waiters are already suspended when the value is set.
    for (int i = 0; i < 3; ++i) {
        early.push_back(waitFor(result));
    }
    result->set(QStringLiteral("session"));
    for (auto &task : early) {
        EXPECT_EQ(test::await(std::move(task)), QStringLiteral("session"));
    }
    EXPECT_EQ(test::await(waitFor(result)), QStringLiteral("session")) << "a waiter after the value is set";
    EXPECT_EQ(test::await(waitFor(result)), QStringLiteral("session"));
}

// idle() completes at once for an empty group, and otherwise only after the last task in the group
// has ended. A failing task in the group is still logged with its action.
TEST_F(SpawnTest, ATaskGroupIsIdleOnlyOnceItsLastTaskHasEndedAndStillLogsFailures) {
    core::TaskGroup group;
    bool idle = false;
    // Sets idle only after group.idle() completes.
    const auto watchIdle = [&]() -> QCoro::Task<> {
        auto waiting = group.idle();
        co_await std::move(waiting);
        idle = true;
    };
    test::await(watchIdle());
    EXPECT_TRUE(idle) << "idle at once with nothing running";

    idle = false;
    group.spawn(failLater(std::make_exception_ptr(core::StateError(QStringLiteral("x")))), QStringLiteral("Send"),
                QStringLiteral("Keeping"));
    // Spawned so that it waits in the background while the test checks idle.
    core::spawn(watchIdle(), QStringLiteral("Test"), QStringLiteral("Idle"));
    // One event pass does not reach failLater's 10 ms timer, so the group is still busy.
    QCoreApplication::processEvents();
    EXPECT_FALSE(idle) << "a task still runs";
    ASSERT_TRUE(test::waitUntil([&] { return idle; }));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, QStringLiteral("Keeping failed"));
}

}  // namespace
