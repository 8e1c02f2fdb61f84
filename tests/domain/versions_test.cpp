/*
 * Checks version comparison and the reading of a release description from JSON. Versions::compare
 * is called in both argument orders, so its sign must flip, and only the sign is checked.
 * AppRelease::fromJson must read string members and lowercase the hash. A version member that is
 * missing or not a string falls back to 0.0.0, and url and hash members of the wrong type are left
 * empty or unset.
 */
#include "domain/versions.h"
#include "domain/models/app_release.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace qm::domain {
namespace {

TEST(VersionsTest, ComparesThreeIntegersIgnoringBuildMetadata) {
    struct Case {
        const char *a;
        const char *b;
        int sign;
    } const cases[] = {
        {"0.7.6", "0.7.5+14", 1},
        {"0.7.5+20", "0.7.5", 0},  // build metadata is ignored
        {"0.7.5+14", "0.7.5+2", 0},
        {"1.10.0", "1.9.9", 1},      // numbers, not text
        {"1.2", "1.2.0", 0},         // missing pieces are 0
        {"1.2.3-beta", "1.2.0", 0},  // a piece that is not an integer counts as 0
        {"1.2.3.9", "1.2.3", 0},     // only three pieces count
        {"2", "10", -1},
        {"", "0.0.0", 0},
        {"x.y.z", "0.0.1", -1},
        {"0.8.0", "0.7.5", 1},
        {"99999999999999999999.0.0", "1.0.0", -1},  // too large to read: 0
    };
    // Among the cases, a piece too large to read counts as 0, so the huge version compares as
    // 0.0.0 against 1.0.0 and is lower.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int forward = Versions::compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        const int backward = Versions::compare(QString::fromUtf8(c.b), QString::fromUtf8(c.a));
        // Reduces each result to -1, 0 or 1, since compare may return any magnitude with the right
        // sign.
        EXPECT_EQ((forward > 0) - (forward < 0), c.sign);
        EXPECT_EQ((backward > 0) - (backward < 0), -c.sign);
    }
}

TEST(AppReleaseTest, ReadsTextMembersWithDefaults) {
    const auto full = AppRelease::fromJson(nlohmann::ordered_json::parse(
        R"({"version":"0.8.1","minimum":"0.8.0","url":"https://quillmar.app/s.exe","sha256":"ABCdef","notes":"x"})"));
    EXPECT_EQ(full.version, "0.8.1");
    EXPECT_EQ(full.minimum, "0.8.0");
    EXPECT_EQ(full.url, "https://quillmar.app/s.exe");
    EXPECT_EQ(full.sha256, "abcdef");

    // Version 1 is a number and url is null, so neither is read as text, and minimum is missing
    // altogether.
    const auto odd = AppRelease::fromJson(nlohmann::ordered_json::parse(R"({"version":1,"url":null,"sha256":5})"));
    EXPECT_EQ(odd.version, "0.0.0");
    EXPECT_EQ(odd.minimum, "0.0.0");
    EXPECT_EQ(odd.url, "");
    EXPECT_FALSE(odd.sha256);
}

}  // namespace
}  // namespace qm::domain
