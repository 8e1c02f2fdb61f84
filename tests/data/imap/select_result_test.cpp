/*
 * Checks that SelectResult::of gives one reading of a SELECT answer, and that UidSet keeps ranges
 * as ranges. For each case, answer() parses the lines one by one with test::parseOne and gathers
 * them into a CommandResult in wire order, which SelectResult::of then reads once. The UidSet test
 * builds sets from ranges given out of order, reversed and overlapping. It then checks the count,
 * bounded expansion, intersection with a known list, and membership.
 */
#include "data/imap/select_result.h"
#include "parse_helpers.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm::data::imap {
namespace {

// The SELECT answer as the server sends it: untagged lines, then the tagged completion.
CommandResult answer(const QList<QByteArray> &lines) {
    // Untagged responses keep their wire order, which the last-EXISTS and CLOSED cases depend on.
    // A tagged line is stored as the completion, and a later one would replace an earlier one.
    CommandResult result;
    for (const QByteArray &line : lines) {
        Response response = test::parseOne(line);
        if (auto *tagged = std::get_if<TaggedResponse>(&response)) {
            result.tagged = *tagged;
        } else {
            result.untagged.append(std::move(response));
        }
    }
    return result;
}

// messageCount does not trust EXISTS beyond UIDNEXT: 4294967295 EXISTS with UIDNEXT 8 gives 7,
// since only UIDs 1 to 7 can exist. With UIDNEXT 1, the empty mailbox gives 0. UIDNEXT is also
// read from the tagged line's code.
TEST(SelectResultTest, OneReadingOfTheAnswerForEveryCaller) {
    struct Case {
        const char *name;
        QList<QByteArray> lines;
        quint32 exists;
        std::optional<quint32> uidNext;
        std::optional<quint32> uidValidity;
        quint32 messageCount;
    };
    const Case cases[] = {
        {"a usual answer",
         {"* 3 EXISTS\r\n", "* OK [UIDVALIDITY 1700] ok\r\n", "* OK [UIDNEXT 12] next\r\n",
          "A1 OK [READ-WRITE] done\r\n"},
         3,
         12,
         1700,
         3},
        {"the last EXISTS counts",
         {"* 3 EXISTS\r\n", "* 5 EXISTS\r\n", "A1 OK done\r\n"},
         5,
         std::nullopt,
         std::nullopt,
         5},
        {"a count above UIDNEXT is not believed",
         {"* 4294967295 EXISTS\r\n", "* OK [UIDNEXT 8] next\r\n", "A1 OK done\r\n"},
         4294967295u,
         8,
         std::nullopt,
         7},
        {"UIDNEXT on the tagged answer", {"* 2 EXISTS\r\n", "A1 OK [UIDNEXT 40] done\r\n"}, 2, 40, std::nullopt, 2},
        {"an empty mailbox", {"* 0 EXISTS\r\n", "* OK [UIDNEXT 1] next\r\n", "A1 OK done\r\n"}, 0, 1, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SelectResult result = SelectResult::of(answer(c.lines));
        EXPECT_EQ(result.exists, c.exists);
        EXPECT_EQ(result.uidNext, c.uidNext);
        EXPECT_EQ(result.uidValidity, c.uidValidity);
        EXPECT_EQ(result.messageCount(), c.messageCount);
    }
}

// NOMODSEQ sets noModSeq and leaves highestModSeq empty. HIGHESTMODSEQ 715194045007 needs more
// than 32 bits.
TEST(SelectResultTest, ModSeqAndTheAnswerAfterClosed) {
    struct Case {
        const char *name;
        QList<QByteArray> lines;
        std::optional<quint64> highestModSeq;
        bool noModSeq;
        quint32 exists;
        std::optional<quint32> uidValidity;
    };
    const Case cases[] = {
        {"highest mod-sequence",
         {"* 2 EXISTS\r\n", "* OK [HIGHESTMODSEQ 715194045007] h\r\n", "A1 OK done\r\n"},
         715194045007ull,
         false,
         2,
         std::nullopt},
        {"none kept", {"* 2 EXISTS\r\n", "* OK [NOMODSEQ] none\r\n", "A1 OK done\r\n"}, std::nullopt, true, 2, {}},
        // A SELECT while another mailbox is selected: what comes before CLOSED is about the old one.
        {"the old mailbox's lines are not read",
         {"* 9 EXISTS\r\n", "* OK [UIDVALIDITY 1] old\r\n", "* OK [HIGHESTMODSEQ 900] old\r\n",
          "* OK [CLOSED] closed\r\n", "* 3 EXISTS\r\n", "* OK [UIDVALIDITY 2] new\r\n",
          "* OK [HIGHESTMODSEQ 40] new\r\n", "A1 OK done\r\n"},
         40,
         false,
         3,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SelectResult result = SelectResult::of(answer(c.lines));
        EXPECT_EQ(result.highestModSeq, c.highestModSeq);
        EXPECT_EQ(result.noModSeq, c.noModSeq);
        EXPECT_EQ(result.exists, c.exists);
        EXPECT_EQ(result.uidValidity, c.uidValidity);
    }
}

// The full range 1 to 4294967295 counts as 4294967295 in 64 bits, and expand with a bound of
// 100000 reports it incomplete. intersect still finds each member of a given list, the top UID
// included.
TEST(UidSetTest, RangesStayRangesUntilBoundedByTheKnownList) {
    UidSet whole;
    whole.add(1, 4294967295u);
    EXPECT_EQ(whole.count(), 4294967295ull);
    EXPECT_FALSE(whole.expand(100'000).second) << "the whole space must not be expanded";
    EXPECT_EQ(whole.intersect({3, 9, 4294967295u}), (QList<quint32>{3, 9, 4294967295u}));

    UidSet scattered;  // out of order and overlapping, as a server may send it
    scattered.add(20, 30);
    scattered.add(5);
    // The ends are given reversed, yet the call covers 6 to 8.
    scattered.add(8, 6);
    scattered.add(25, 40);
    // After 20–30, 5, 6–8 and 25–40 are added, the list members inside the set are 5, 6, 7, 20 and
    // 35. Of the others, 9 and 19 fall in gaps, 41 lies past the end, and 1 lies before the start.
    EXPECT_EQ(scattered.intersect({1, 5, 6, 7, 9, 19, 20, 35, 41}), (QList<quint32>{5, 6, 7, 20, 35}));
    const auto [uids, complete] = UidSet(scattered).expand(1000);
    EXPECT_TRUE(complete);
    // The set holds 5 alone, 6 to 8, and 20 to 40 merged from the overlapping ranges: 1 + 3 + 21 =
    // 25 UIDs, each listed once.
    EXPECT_EQ(uids.size(), 1 + 3 + 21);
    EXPECT_TRUE(std::is_sorted(uids.begin(), uids.end()));
    EXPECT_TRUE(scattered.contains(40));
    EXPECT_FALSE(scattered.contains(41));
}

}  // namespace
}  // namespace qm::data::imap
