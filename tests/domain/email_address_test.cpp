/*
 * Checks EmailAddress validation against a table of inputs and the normalisation of one padded,
 * mixed-case address. Surrounding white space is trimmed before any check. The whole address may
 * be at most 254 UTF-16 units and needs exactly one @ with a non-empty local part. The domain
 * needs a dot that is not right after the @, and a top level of at least two units.
 */
#include "domain/email_address.h"

#include <gtest/gtest.h>

#include <vector>

using qm::domain::EmailAddress;

namespace {

TEST(EmailAddress, NormalizesAndValidates) {
    struct Case {
        const char *name;
        QString text;
        bool valid;
    };
    // The length cases add up to 64 + 1 + 185 + 4 = 254 units, which is valid; with 186 the total
    // is 255, which is rejected.
    const QString local64(64, u'a');
    const std::vector<Case> cases = {
        {"plain", "ann@example.org", true},
        {"spaces and capitals around", "  Ann.Lee@Example.ORG \t", true},
        {"subdomain", "a@mail.example.co.uk", true},
        {"one-letter top level", "ann@example.o", false},
        {"space inside", "ann lee@example.org", false},
        {"no-break space inside", QStringLiteral("ann\u00A0lee@example.org"), false},
        {"two @ signs", "ann@lee@example.org", false},
        {"nothing before @", "@example.org", false},
        {"no dot after @", "ann@localhost", false},
        {"dot right after @", "ann@.org", false},
        {"dot in the local part only", "ann.lee@example", false},
        {"empty", "", false},
        {"254 characters", local64 + "@" + QString(185, u'b') + ".org", true},
        {"255 characters", local64 + "@" + QString(186, u'b') + ".org", false},
        {"padding does not count", "   " + local64 + "@" + QString(185, u'b') + ".org  ", true},
        // Counted in UTF-16 units: an astral character fills both top-level places.
        {"astral top level", QStringLiteral("ann@example.\U0001F600"), true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EmailAddress::isValid(c.text), c.valid) << c.name;
    }
    EXPECT_EQ(EmailAddress::normalize(QStringLiteral("  Ann.Lee@Example.ORG \t")),
              QStringLiteral("ann.lee@example.org"));
}

}  // namespace
