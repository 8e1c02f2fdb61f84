#include "data/imap/select_result.h"
#include "parse_helpers.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm::data::imap {
namespace {

// The SELECT answer as the server sends it: untagged lines, then the tagged completion.
CommandResult answer(const QList<QByteArray> &lines) {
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

}  // namespace
}  // namespace qm::data::imap
