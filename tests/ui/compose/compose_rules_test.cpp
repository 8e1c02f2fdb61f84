// The composer's pure rules: reading recipient texts, validating a draft, the size text and what counts as a
// change worth asking about before closing.

#include "ui/compose/compose_rules.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace qm::ui {
namespace {

using compose_rules::Problem;

// The name and the 'x' content do not matter; only the byte count feeds the size rules.
domain::DraftAttachment bytesOf(qint64 size) {
    return {QStringLiteral("file.bin"), std::make_shared<const QByteArray>(QByteArray(size, 'x'))};
}

// Any run of spaces, tabs, line breaks, commas or semicolons splits the text, and empty pieces are
// dropped.
TEST(ComposeRules, ParseRecipientsSplitsAtEveryRunOfSeparators) {
    struct Case {
        const char *name;
        QString text;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"semicolon with a space, then a space with a comma",
         "a@x.org; b@x.org ,c@x.org",
         {"a@x.org", "b@x.org", "c@x.org"}},
        {"a trailing comma adds nothing", "a@x.org,", {"a@x.org"}},
        {"tabs, line breaks and doubled separators", "\ta@x.org,,;\n b@x.org  ", {"a@x.org", "b@x.org"}},
        {"only separators", " ,; ", {}},
        {"a display name gives pieces of its own", "Sam Lee <sam@x.org>", {"Sam", "Lee", "<sam@x.org>"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The pieces are not checked as addresses here; that is left to validate.
        EXPECT_EQ(compose_rules::parseRecipients(c.text), c.expected);
    }
}

TEST(ComposeRules, ValidationNamesTheFirstProblemInOrder) {
    // The local part is 255 − 6 = 249 characters, so adding "@x.org" gives 255, and mid(1) gives
    // 254.
    const QString longLocal(255 - QStringLiteral("@x.org").size(), QLatin1Char('a'));
    struct Case {
        const char *name;
        QStringList to, cc, bcc;
        QList<qint64> attachments;
        std::optional<Problem> expected;
    };
    const QList<Case> cases = {
        {"no recipient anywhere", {}, {}, {}, {}, Problem{Problem::Kind::noRecipient, {}}},
        {"a Bcc alone is a recipient", {}, {}, {"a@x.org"}, {}, std::nullopt},
        {"a display name fails on its first word",
         compose_rules::parseRecipients("Sam <sam@x.org>"),
         {},
         {},
         {},
         Problem{Problem::Kind::invalidAddress, "Sam"}},
        {"To is checked before Cc and Bcc",
         {"a@x.org", "bad-to"},
         {"bad-cc"},
         {"bad-bcc"},
         {},
         Problem{Problem::Kind::invalidAddress, "bad-to"}},
        {"Cc before Bcc", {"a@x.org"}, {"bad-cc"}, {"bad-bcc"}, {}, Problem{Problem::Kind::invalidAddress, "bad-cc"}},
        {"an address of 255 characters fails despite its shape",
         {longLocal + "@x.org"},
         {},
         {},
         {},
         Problem{Problem::Kind::invalidAddress, longLocal + "@x.org"}},
        {"an address of 254 characters passes", {longLocal.mid(1) + "@x.org"}, {}, {}, {}, std::nullopt},
        {"attachments of exactly 20 MB pass", {"a@x.org"}, {}, {}, {20'971'520 - 1000, 1000}, std::nullopt},
        {"one byte more fails",
         {"a@x.org"},
         {},
         {},
         {20'971'520 - 1000, 1001},
         Problem{Problem::Kind::attachmentsTooLarge, {}}},
        {"a bad address outranks the size",
         {"bad"},
         {},
         {},
         {20'971'521},
         Problem{Problem::Kind::invalidAddress, "bad"}},
    };
    // The expected order of checks is: no recipient, then addresses in To, Cc and Bcc, then total
    // attachment size. The first failure is the result.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        domain::ComposeDraft draft;
        draft.to = c.to;
        draft.cc = c.cc;
        draft.bcc = c.bcc;
        // Each size becomes a separate attachment, so the limit applies to their sum; 20'971'520
        // is 20 × 1024 × 1024.
        for (const qint64 size : c.attachments) {
            draft.attachments.append(bytesOf(size));
        }
        EXPECT_EQ(compose_rules::validate(draft), c.expected);
    }
}

TEST(ComposeRules, ProblemsReadInBothLanguages) {
    const Problem invalid{Problem::Kind::invalidAddress, "Sam"};
    EXPECT_EQ(invalid.message(l10n::AppLocalizations::of(l10n::Language::en)),
              QStringLiteral("This address isn't valid: Sam"));
    // The offending address is kept as typed, in Latin script, at the end of the Arabic text.
    EXPECT_EQ(invalid.message(l10n::AppLocalizations::of(l10n::Language::ar)),
              QStringLiteral("هذا العنوان غير صحيح: Sam"));
    const Problem tooLarge{Problem::Kind::attachmentsTooLarge, {}};
    EXPECT_EQ(tooLarge.message(l10n::AppLocalizations::of(l10n::Language::en)),
              QStringLiteral("Attachments can be at most 20 MB in total."));
}

TEST(ComposeRules, SizeTextRoundsKilobytesUpAndShowsMegabytesWithOneDecimal) {
    const QList<std::pair<qint64, QString>> cases = {
        {1, "1 KB"},           {1024, "1 KB"},          {1025, "2 KB"},        {1'048'575, "1024 KB"},
        {1'048'576, "1.0 MB"}, {20'971'520, "20.0 MB"}, {1'572'864, "1.5 MB"},
    };
    for (const auto &[bytes, text] : cases) {
        EXPECT_EQ(compose_rules::sizeText(bytes), text) << bytes;
    }
}

TEST(ComposeRules, ChangeRuleAsksOnlyWhenSomethingWouldBeLost) {
    // The reply's body starts as "\n\n", so it can be told apart from blanks the user adds later.
    domain::ComposeDraft reply;
    reply.kind = domain::DraftKind::reply;
    reply.to = {"sam@x.org"};
    reply.subject = "Re: Plans";
    reply.body = "\n\n";
    domain::ComposeDraft fresh;

    struct Case {
        const char *name;
        // A reference to reply or fresh, both of which outlive cases.
        const domain::ComposeDraft &start;
        domain::ComposeDraft::Changes changes;
        bool changed;
    };
    // Only blanks in the body, Cc alone or From alone count as no change. To, subject, body text
    // or an attachment does count.
    const QList<Case> cases = {
        {"a reply untouched", reply, {}, false},
        {"a reply with blanks added around its body", reply, {.body = "  \n\n\n "}, false},
        {"a reply with text", reply, {.body = "Sure\n\n"}, true},
        {"a new message with only an address", fresh, {.to = QStringList{"a@x.org"}}, true},
        {"a new message with only a Cc", fresh, {.cc = QStringList{"a@x.org"}}, false},
        {"a new message with only a sender", fresh, {.from = QString("me@x.org")}, false},
        {"a subject typed", fresh, {.subject = "Hello"}, true},
        {"an attachment added", fresh, {.attachments = QList{bytesOf(1)}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each change is applied to its own start draft with copyWith and compared against that
        // start.
        EXPECT_EQ(compose_rules::isChanged(c.start, c.start.copyWith(c.changes)), c.changed);
    }
}

}  // namespace
}  // namespace qm::ui
