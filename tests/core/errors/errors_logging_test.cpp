/*
 * Tests the error helpers and the logger. failureKind sorts each exception into transient,
 * refused, badData, storage, state or unexpected, and isTransient and RetryPolicy::networkOnly
 * follow that sorting. networkOnly gives a retry delay for transient failures only. AppLogger
 * renders info fields into the message and reduces an error to its type name. LoggerTest captures
 * records through the sink, as the other tests do.
 */
#include "core/errors/errors.h"
#include "core/errors/failure_kind.h"
#include "core/errors/retry_policy.h"
#include "core/logging/app_logger.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qm::core;
using namespace std::chrono_literals;

namespace {

// One retry case: delay is nullopt when no retry is expected.
struct RetryCase {
    const char *name;
    std::exception_ptr error;
    int attempt;
    std::optional<std::chrono::milliseconds> delay;
};

// Transient failures retry after 500, 1000 and 2000 ms for attempts 0 to 2, and not at attempt 3.
// Every other kind never retries, even at attempt 0.
TEST(RetryPolicyTest, RetriesOnlyNetworkAndTimeoutThreeTimes) {
    const std::vector<RetryCase> cases = {
        {"io attempt 0", std::make_exception_ptr(IoError("connection refused by 10.0.0.1")), 0, 500ms},
        {"io attempt 1", std::make_exception_ptr(IoError("x")), 1, 1000ms},
        {"io attempt 2", std::make_exception_ptr(IoError("x")), 2, 2000ms},
        {"io attempt 3", std::make_exception_ptr(IoError("x")), 3, std::nullopt},
        {"timeout attempt 0", std::make_exception_ptr(TimeoutError("x")), 0, 500ms},
        {"format attempt 0", std::make_exception_ptr(FormatError("x")), 0, std::nullopt},
        {"missing password attempt 0", std::make_exception_ptr(MissingPasswordException("x")), 0, std::nullopt},
        {"server refusal attempt 0", std::make_exception_ptr(ImapCommandFailed("NO")), 0, std::nullopt},
        {"foreign error", std::make_exception_ptr(std::runtime_error("x")), 0, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RetryPolicy::networkOnly(c.attempt, c.error), c.delay) << c.name;
    }
}

// Each error maps to one kind. A thrown non-exception value and an empty exception_ptr both count
// as unexpected.
TEST(FailureKindTest, EveryKindOfFailureIsClassifiedOnce) {
    struct Case {
        const char *name;
        std::exception_ptr error;
        FailureKind kind;
    };
    const std::vector<Case> cases = {
        {"socket", std::make_exception_ptr(IoError("x")), FailureKind::transient},
        {"time-out", std::make_exception_ptr(TimeoutError("x")), FailureKind::transient},
        {"unreadable reply", std::make_exception_ptr(ProtocolError("x")), FailureKind::refused},
        {"IMAP NO", std::make_exception_ptr(ImapCommandFailed("x")), FailureKind::refused},
        {"SMTP 5xx", std::make_exception_ptr(SmtpReplyError("x")), FailureKind::refused},
        {"format", std::make_exception_ptr(FormatError("x")), FailureKind::badData},
        {"type", std::make_exception_ptr(TypeError("x")), FailureKind::badData},
        {"keyring refused", std::make_exception_ptr(StorageError("x")), FailureKind::storage},
        {"missing password", std::make_exception_ptr(MissingPasswordException("x")), FailureKind::storage},
        {"state", std::make_exception_ptr(StateError("x")), FailureKind::state},
        {"plain Error", std::make_exception_ptr(Error("x")), FailureKind::unexpected},
        {"logic error", std::make_exception_ptr(std::logic_error("x")), FailureKind::unexpected},
        {"not an exception", std::make_exception_ptr(42), FailureKind::unexpected},
        {"no error", std::exception_ptr{}, FailureKind::unexpected},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(failureKind(c.error), c.kind) << c.name;
        EXPECT_EQ(isTransient(c.error), c.kind == FailureKind::transient) << c.name;
        // The retry rule follows the same classification.
        EXPECT_EQ(RetryPolicy::networkOnly(0, c.error).has_value(), c.kind == FailureKind::transient) << c.name;
    }
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLogger::setSink([this](const LogRecord &r) { records.push_back(r); });
    }
    void TearDown() override { AppLogger::setSink({}); }
    std::vector<LogRecord> records;
};

// Fields follow the message as " {name: value, ...}" in the order given. An empty field list
// leaves the bare message, monostate renders as null and text appears unquoted.
TEST_F(LoggerTest, InfoRecordRendersFieldsInInsertionOrder) {
    const AppLogger log{QStringLiteral("Send")};
    log.info(QStringLiteral("Message sent"),
             {{QStringLiteral("recipients"), qint64{2}}, {QStringLiteral("attachments"), qint64{0}}});
    log.info(QStringLiteral("Update check skipped"), {});
    log.info(QStringLiteral("x"),
             {{QStringLiteral("a"), std::monostate{}}, {QStringLiteral("b"), QStringLiteral("t")}});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].channel, QStringLiteral("QM.Send"));
    // 800 is the level of info records.
    EXPECT_EQ(records[0].level, 800);
    EXPECT_EQ(records[0].message, QStringLiteral("Message sent {recipients: 2, attachments: 0}"));
    EXPECT_EQ(records[1].message, QStringLiteral("Update check skipped"));
    EXPECT_EQ(records[2].message, QStringLiteral("x {a: null, b: t}"));
}

// An error record keeps the message as given and puts the exception's type name in errorType. The
// exception's text, here a host address or "secret", appears in neither.
TEST_F(LoggerTest, ErrorRecordNamesOnlyTheType) {
    const AppLogger log{QStringLiteral("Outbox")};
    log.error(QStringLiteral("Sending failed"), std::make_exception_ptr(IoError("host mail.example.com 10.1.2.3")));
    log.error(QStringLiteral("Sending failed"), std::make_exception_ptr(std::invalid_argument("secret")));
    ASSERT_EQ(records.size(), 2u);
    // 1000 is the level of error records.
    EXPECT_EQ(records[0].level, 1000);
    EXPECT_EQ(records[0].channel, QStringLiteral("QM.Outbox"));
    EXPECT_EQ(records[0].message, QStringLiteral("Sending failed"));
    EXPECT_EQ(records[0].errorType, QStringLiteral("IoError"));
    EXPECT_EQ(records[1].errorType, QStringLiteral("std::invalid_argument"));
    for (const auto &r : records) {
        EXPECT_FALSE(r.message.contains(QStringLiteral("10.1.2.3")));
        EXPECT_FALSE(r.errorType.contains(QStringLiteral("secret")));
    }
}

}  // namespace
