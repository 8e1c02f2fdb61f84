/*
 * Checks the payload text of MailOpenRequest in both directions. toPayload writes the account,
 * followed by a newline and the uid when there is one. fromPayload takes the first line unchanged
 * as the account and accepts the second line as a uid only when it is a bare number that fits,
 * ignoring any further lines. An absent or empty payload yields no request at all.
 */
#include "domain/models/mail_open_request.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qm::domain {

// Lets gtest print requests in failure messages, with an absent uid shown as "none".
void PrintTo(const MailOpenRequest &request, std::ostream *out) {
    *out << request.account.toStdString() << " uid=" << (request.uid ? std::to_string(*request.uid) : "none");
}

namespace {

// Each request must write exactly this text and read back equal to itself, including the largest
// 32-bit uid.
TEST(MailOpenRequestTest, PayloadTextBothWays) {
    const struct {
        const char *name;
        MailOpenRequest request;
        QString payload;
    } cases[] = {
        {"with uid", {QStringLiteral("ana@example.org"), 42}, QStringLiteral("ana@example.org\n42")},
        {"without uid", {QStringLiteral("ana@example.org"), std::nullopt}, QStringLiteral("ana@example.org")},
        {"non-ascii account", {QStringLiteral("سارة@مثال.test"), 7}, QStringLiteral("سارة@مثال.test\n7")},
        {"large uid", {QStringLiteral("a@b"), 4294967295}, QStringLiteral("a@b\n4294967295")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.toPayload(), c.payload);
        EXPECT_EQ(MailOpenRequest::fromPayload(c.payload), c.request);
    }
}

// A uid with blanks, a trailing carriage return or too many digits is dropped without losing the
// account. The account keeps blanks and "\r", and may even be empty.
TEST(MailOpenRequestTest, ReadsForeignAndMalformedPayloads) {
    const struct {
        const char *name;
        QString payload;
        std::optional<MailOpenRequest> expected;
    } cases[] = {
        {"absent", QString(), std::nullopt},
        {"empty", QStringLiteral(""), std::nullopt},
        {"uid not a number", QStringLiteral("a@b\nabc"), MailOpenRequest{QStringLiteral("a@b"), std::nullopt}},
        {"empty second line", QStringLiteral("a@b\n"), MailOpenRequest{QStringLiteral("a@b"), std::nullopt}},
        {"blank around uid", QStringLiteral("a@b\n 42"), MailOpenRequest{QStringLiteral("a@b"), std::nullopt}},
        {"uid beyond 64 bits", QStringLiteral("a@b\n99999999999999999999999"),
         MailOpenRequest{QStringLiteral("a@b"), std::nullopt}},
        {"further lines ignored", QStringLiteral("a@b\n42\nmore\n7"), MailOpenRequest{QStringLiteral("a@b"), 42}},
        {"empty account kept", QStringLiteral("\n42"), MailOpenRequest{QString(""), 42}},
        {"account taken as it is", QStringLiteral(" A@B \r\n5"), MailOpenRequest{QStringLiteral(" A@B \r"), 5}},
        {"carriage return after uid", QStringLiteral("a@b\n5\r"), MailOpenRequest{QStringLiteral("a@b"), std::nullopt}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MailOpenRequest::fromPayload(c.payload), c.expected);
    }
}

}  // namespace
}  // namespace qm::domain
