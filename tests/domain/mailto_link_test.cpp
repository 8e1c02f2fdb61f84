/*
 * Checks how mailto links are read into drafts. Every entry of the shared case table must give a
 * draft whose to, cc, bcc, subject and body match the table, or no draft at all. In-Reply-To must
 * survive only as one angle-bracketed message id. Only the mailto scheme is accepted, and
 * recipients are cut to a hundred in total.
 */
#include "domain/mailto_link.h"

#include "support/mailto_cases.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print QString values in failure messages, cut to their first 200 characters so that a
// long body does not flood the output.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.left(200).toStdString() << '"';
}

namespace qm::domain {
namespace {

// The shared table, read directly; the entry-point tests show the same fields in the composer.
TEST(MailtoLinkTest, TheTableGivesItsFields) {
    for (const auto &c : test::mailtoCases()) {
        SCOPED_TRACE(c.name);
        const auto draft = mailto::readDraft(c.link);
        // Whether a draft exists must match the table's verdict. ASSERT ends the whole test at the
        // first mismatch, because reading fields of a missing draft would be meaningless.
        ASSERT_EQ(draft.has_value(), test::opensComposer(c));
        if (!draft)
            continue;
        // A link never gives a sender, attachments or a reply kind, so every draft from the table
        // is a plain new message with no from and no attachments.
        EXPECT_EQ(draft->kind, DraftKind::newMessage);
        EXPECT_EQ(draft->from, std::nullopt);
        EXPECT_TRUE(draft->attachments.isEmpty());
        EXPECT_EQ(draft->to, c.to);
        EXPECT_EQ(draft->cc, c.cc);
        EXPECT_EQ(draft->bcc, c.bcc);
        EXPECT_EQ(draft->subject, c.subject);
        EXPECT_EQ(draft->body, c.body);
    }
}

TEST(MailtoLinkTest, InReplyToIsKeptOnlyAsAMessageId) {
    // Only the first link is kept: its encoded value is a bracketed id, and the header name
    // matches in any case. A bare id without brackets, an id followed by an encoded line break and
    // more header text, an id with a space, two ids joined by a comma and a missing parameter all
    // leave inReplyTo empty.
    const struct {
        const char *link;
        std::optional<QString> inReplyTo;
    } cases[] = {
        {"mailto:a@example.org?In-Reply-To=%3C3469A91.D10AF4C@example.com%3E",
         QStringLiteral("<3469A91.D10AF4C@example.com>")},
        {"mailto:a@example.org?in-reply-to=3469A91.D10AF4C@example.com", std::nullopt},
        {"mailto:a@example.org?in-reply-to=%3Ca@b%3E%0D%0ABcc:%20x@evil.example", std::nullopt},
        {"mailto:a@example.org?in-reply-to=%3Ca%20b@c%3E", std::nullopt},
        {"mailto:a@example.org?in-reply-to=%3Ca@b%3E,%3Cc@d%3E", std::nullopt},
        {"mailto:a@example.org", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        const auto draft = mailto::readDraft(QString::fromLatin1(c.link));
        ASSERT_TRUE(draft);
        EXPECT_EQ(draft->inReplyTo, c.inReplyTo);
        // References is never filled from a link, and a reply id does not turn the draft into a
        // reply.
        EXPECT_EQ(draft->references, std::nullopt);
        EXPECT_EQ(draft->kind, DraftKind::newMessage);
    }
}

TEST(MailtoLinkTest, OnlyTheMailtoSchemeAndAtMostAHundredRecipients) {
    // Other schemes, the bare word, a near scheme, an empty string, a command-line switch and a
    // scheme with a prefix are each rejected by both functions.
    for (const char *text : {"https://example.org/?to=a@example.org", "mailto", "mail:a@example.org", "", "--minimized",
                             "xmailto:a@example.org"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(mailto::isMailtoLink(QString::fromLatin1(text)));
        EXPECT_FALSE(mailto::readDraft(QString::fromLatin1(text)));
    }
    // Surrounding whitespace and a mixed-case scheme are still accepted.
    EXPECT_TRUE(mailto::isMailtoLink(u"  MailTo:a@example.org\n"));

    QStringList many;
    for (int i = 0; i < 150; ++i)
        many.append(QStringLiteral("p%1@example.org").arg(i));
    // Puts 80 addresses in the path and the other 70 in bcc. To keeps all 80, while bcc keeps only
    // the first 20, so the total is 100.
    const auto draft = mailto::readDraft(QStringLiteral("mailto:") + many.mid(0, 80).join(u',') +
                                         QStringLiteral("?bcc=") + many.mid(80).join(u','));
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->to, many.mid(0, 80));
    EXPECT_EQ(draft->bcc, many.mid(80, 20));
}

}  // namespace
}  // namespace qm::domain
