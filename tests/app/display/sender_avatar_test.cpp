#include "app/display/sender_avatar.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qm::app::display;
using qm::domain::MailPerson;

namespace {

// Expected indexes worked out independently from the hash's definition; a change of hash would recolour every
// sender the user knows, so these values are fixed.
TEST(SenderAvatar, ColourIndexIsStable) {
    struct Case {
        QString address;
        int index;  // hash in the comment
    };
    const std::vector<Case> cases = {
        {"", 0},                                  // 0
        {"a", 1},                                 // 97
        {"hello", 2},                             // 99162322
        {"alice@example.com", 5},                 // 2145772861
        {"info@shop.example", 4},                 // 1993043140
        {"mona@example.com", 6},                  // -423972334: the absolute value counts
        {"polygenelubricants", 0},                // -2^31: no overflow taking its absolute value
        {QStringLiteral("سارة@example.com"), 1},  // 1544000553
        {QStringLiteral("zoë@example.com"), 3},   // 747378195
    };
    for (const auto &c : cases) {
        EXPECT_EQ(avatarColorIndex(c.address), c.index) << c.address.toStdString();
    }
}

TEST(SenderAvatar, SameAddressInAnyCaseSameColour) {
    const std::vector<QString> spellings = {"Mona@Example.com", "MONA@EXAMPLE.COM", "mona@example.com"};
    for (const auto &address : spellings) {
        EXPECT_EQ(avatarColorIndex(address), 6) << address.toStdString();
    }
    EXPECT_EQ(avatarColorIndex(QStringLiteral("ZOË@EXAMPLE.COM")), 3);
    // The display name plays no part.
    EXPECT_EQ(avatarColor(MailPerson{"Mona@example.com", QStringLiteral("Mona")}),
              avatarColor(MailPerson{"mona@example.com", std::nullopt}));
    EXPECT_EQ(avatarColor(MailPerson{"mona@example.com", std::nullopt}), 0xFF2563EBu);
}

}  // namespace
