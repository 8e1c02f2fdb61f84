/*
 * Checks that MessageIds::fromHeaders reads the three id headers through a header lookup built by
 * the shared fixture. Only angle-bracketed ids count. Message-ID and In-Reply-To take the first id
 * found, even inside prose, and References keeps every id in order, repeats included. Header names
 * match in any case.
 */
#include "domain/message_ids.h"

#include "header_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qm::domain;
using qm::test::Headers;
using qm::test::lookupOf;

namespace {

TEST(MessageIds, FromHeaders) {
    struct Case {
        const char *name;
        Headers headers;
        MessageIds expected;
    };
    // A header holding only an unbracketed id, an empty value, or brackets around text with a
    // space counts as absent, just as a missing header does.
    const std::vector<Case> cases = {
        {"no id headers", {{"Subject", "x"}}, {std::nullopt, std::nullopt, {}}},
        {"all three",
         {{"Message-ID", "<c@x>"}, {"In-Reply-To", "<b@x>"}, {"References", "<a@x> <b@x>"}},
         {"<c@x>", "<b@x>", {"<a@x>", "<b@x>"}}},
        {"two ids in Message-ID: the first", {{"Message-ID", "<one@x> <two@x>"}}, {"<one@x>", std::nullopt, {}}},
        {"In-Reply-To with prose around it",
         {{"In-Reply-To", "Your message of Monday <b@x> (Ann)"}},
         {std::nullopt, "<b@x>", {}}},
        {"headers without a bracketed id are absent",
         {{"Message-ID", "c@x"}, {"In-Reply-To", ""}, {"References", "<a b>"}},
         {std::nullopt, std::nullopt, {}}},
        {"names in any case",
         {{"message-id", "<c@x>"}, {"IN-REPLY-TO", "<b@x>"}, {"references", "<a@x>"}},
         {"<c@x>", "<b@x>", {"<a@x>"}}},
        {"References keeps order and repeats",
         {{"References", "<b@x> <a@x> <b@x>"}},
         {std::nullopt, std::nullopt, {"<b@x>", "<a@x>", "<b@x>"}}},
    };
    for (const auto &c : cases) {
        const MessageIds ids = MessageIds::fromHeaders(lookupOf(c.headers));
        EXPECT_EQ(ids.messageId, c.expected.messageId) << c.name;
        EXPECT_EQ(ids.inReplyTo, c.expected.inReplyTo) << c.name;
        EXPECT_EQ(ids.references, c.expected.references) << c.name;
    }
    // An empty lookup gives the default value: no ids and an empty References list.
    EXPECT_EQ(MessageIds::fromHeaders(HeaderLookup{}), MessageIds{});
}

}  // namespace
