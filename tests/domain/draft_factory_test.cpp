// Reply and forward drafts: recipients, subject prefixes in both languages, headers and quoted text.

#include "domain/draft_factory.h"
#include "support/accounts.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qm::domain {

// Writes the text between double quotes, converted to UTF-8 by toStdString, so GoogleTest can
// print QString values in failure messages.
void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Labels are given in this order: reply prefix, forward prefix, a builder for the reply
// attribution from date and sender name, and a builder for the forward header block from sender,
// date, subject and recipients.
DraftLabels englishLabels() {
    return {QStringLiteral("Re:"), QStringLiteral("Fwd:"),
            [](const QString &date, const QString &name) {
                return QStringLiteral("On ") + date + QStringLiteral(", ") + name + QStringLiteral(" wrote:");
            },
            [](const QString &from, const QString &date, const QString &subject, const QString &to) {
                // The factory passes the sender already formatted as name and bracketed address,
                // and the recipients already joined with ", "; this builder only places them on
                // their labelled lines.
                return QStringLiteral("---------- Forwarded message ----------\nFrom: ") + from +
                       QStringLiteral("\nDate: ") + date + QStringLiteral("\nSubject: ") + subject +
                       QStringLiteral("\nTo: ") + to;
            }};
}

// The order matches the English labels; the forward prefix here holds an inner space, and the
// subject cases use it to check that it is stripped as one prefix.
DraftLabels arabicLabels() {
    return {QStringLiteral(u"رد:"), QStringLiteral(u"إعادة توجيه:"),
            [](const QString &date, const QString &name) {
                return QStringLiteral(u"في ") + date + QStringLiteral(u"، كتب ") + name + u':';
            },
            [](const QString &from, const QString &date, const QString &subject, const QString &to) {
                return QStringLiteral(u"---------- رسالة معاد توجيهها ----------\nمن: ") + from +
                       QStringLiteral(u"\nالتاريخ: ") + date + QStringLiteral(u"\nالموضوع: ") + subject +
                       QStringLiteral(u"\nإلى: ") + to;
            }};
}

using test::account;

// Keeps order, duplicates and empty strings; no person has a display name, so recipient choice is
// tested on addresses alone.
QList<MailPerson> persons(const QStringList &emails) {
    QList<MailPerson> out;
    for (const auto &email : emails) {
        out.append(MailPerson{email, std::nullopt});
    }
    return out;
}

MailDetail message(const QString &from, const QStringList &to, const QStringList &cc = {},
                   const QStringList &replyTo = {}) {
    MailDetail detail;
    detail.summary.from = MailPerson{from, QStringLiteral("Sam Sender")};
    detail.summary.subject = QStringLiteral("Plans");
    detail.summary.accountEmail = QStringLiteral("me@example.com");
    detail.to = persons(to);
    detail.cc = persons(cc);
    detail.replyTo = persons(replyTo);
    detail.plainText = QStringLiteral("Hello");
    return detail;
}

// all selects reply-all; to and cc are the exact expected lists, with order and spelling included.
struct RecipientCase {
    const char *name;
    MailDetail detail;
    bool all;
    QStringList to;
    QStringList cc;
};

TEST(DraftFactoryReply, ChoosesRecipients) {
    const QString s = QStringLiteral("sam@example.org");
    const QList<RecipientCase> cases = {
        {"reply-to wins over the sender",
         message(s, {QStringLiteral("me@example.com")}, {}, {QStringLiteral("list@example.org")}),
         false,
         {QStringLiteral("list@example.org")},
         {}},
        {"reply to a message that also lists me in cc",
         message(s, {QStringLiteral("ann@example.org")},
                 {QStringLiteral("ME@Example.com"), QStringLiteral("bo@example.org")}),
         false,
         {s},
         {}},
        {"reply all leaves me and the sender out of cc",
         message(
             s, {QStringLiteral("ann@example.org"), QStringLiteral("me@example.com")},
             {QStringLiteral("ME@Example.com"), QStringLiteral("SAM@example.org"), QStringLiteral("bo@example.org")}),
         true,
         {s},
         {QStringLiteral("ann@example.org"), QStringLiteral("bo@example.org")}},
        {"reply all to a message I sent goes to its recipients",
         message(QStringLiteral("me@example.com"), {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")},
                 {QStringLiteral("c@example.org")}),
         true,
         {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")},
         {QStringLiteral("c@example.org")}},
        {"reply to a message I sent",
         message(QStringLiteral("Me@Example.com"), {QStringLiteral("a@example.org")},
                 {QStringLiteral("c@example.org")}),
         false,
         {QStringLiteral("a@example.org")},
         {}},
        {"an address in to and cc in two spellings appears once, as first written",
         message(s, {QStringLiteral("Kim@Example.org"), QStringLiteral("me@example.com")},
                 {QStringLiteral("kim@example.ORG"), QStringLiteral("lee@example.org")}),
         true,
         {s},
         {QStringLiteral("Kim@Example.org"), QStringLiteral("lee@example.org")}},
        {"a reply-to of my own address falls back to the recipients",
         message(s, {QStringLiteral("a@example.org"), QStringLiteral("me@example.com")}, {},
                 {QStringLiteral("me@example.com")}),
         false,
         {QStringLiteral("a@example.org")},
         {}},
        {"a message without a sender address",
         message(QString(), {QStringLiteral("a@example.org"), QString()}),
         false,
         {QStringLiteral("a@example.org")},
         {}},
    };
    const DraftFactory factory(englishLabels());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The account address decides which addresses count as "me"; the date is empty because
        // only recipients are checked.
        const ComposeDraft draft = factory.reply(c.detail, account(QStringLiteral("me@example.com")), {}, c.all);
        EXPECT_EQ(draft.kind, DraftKind::reply);
        EXPECT_EQ(draft.to, c.to);
        EXPECT_EQ(draft.cc, c.cc);
        EXPECT_TRUE(draft.bcc.isEmpty());
        // A reply leaves from unset in every case, even when my address appears in the message.
        EXPECT_FALSE(draft.from.has_value());
    }
}

struct SubjectCase {
    const char *name;
    bool arabic;
    bool forward;
    QString subject;
    QString expected;
};

// Each case checks two things. First, the leading run of prefixes of the draft's own family is
// stripped, regardless of case, missing spaces or spaces before the colon. Second, exactly one
// prefix from the chosen labels is added. For "RE: Re: AW: hello" all three prefixes go and "Re:
// hello" remains. Prefixes of the other family stay in place, and an empty rest gives the bare
// prefix with no trailing space.
TEST(DraftFactorySubjects, PrefixesOnceByFamily) {
    // Reply prefixes here include Re, AW, SV, Antw and the Arabic one; forward prefixes include
    // Fwd, FW, WG, TR and the Arabic one. "Reply" has no colon, so it counts as text, not as a
    // prefix.
    const QList<SubjectCase> cases = {
        {"stacked reply prefixes of several languages", false, false, QStringLiteral("RE: Re: AW: hello"),
         QStringLiteral("Re: hello")},
        {"forward prefixes without spaces", false, true, QStringLiteral("Fwd:FW: x"), QStringLiteral("Fwd: x")},
        {"spaces around a prefix", false, false, QStringLiteral("  sv :  offer"), QStringLiteral("Re: offer")},
        {"letters re without a colon", false, false, QStringLiteral("Reply"), QStringLiteral("Re: Reply")},
        {"reply keeps a forward prefix", false, false, QStringLiteral("Fwd: x"), QStringLiteral("Re: Fwd: x")},
        {"forward keeps a reply prefix", false, true, QStringLiteral("Re: x"), QStringLiteral("Fwd: Re: x")},
        {"Antw and SV", false, false, QStringLiteral("Antw: SV: x"), QStringLiteral("Re: x")},
        {"WG and TR", false, true, QStringLiteral("wg: TR: x"), QStringLiteral("Fwd: x")},
        {"empty subject gives the bare prefix", false, false, QString(), QStringLiteral("Re:")},
        {"only prefixes", false, true, QStringLiteral(" Fwd: "), QStringLiteral("Fwd:")},
        {"Arabic reply prefix kept once", true, false, QStringLiteral(u"رد: مرحبا"), QStringLiteral(u"رد: مرحبا")},
        {"Arabic reply prefixes repeated", true, false, QStringLiteral(u"رد:رد : مرحبا"), QStringLiteral(u"رد: مرحبا")},
        {"Arabic UI replaces an English reply prefix", true, false, QStringLiteral("Re: hello"),
         QStringLiteral(u"رد: hello")},
        {"English UI replaces an Arabic reply prefix", false, false, QStringLiteral(u"رد: مرحبا"),
         QStringLiteral(u"Re: مرحبا")},
        {"Arabic forward prefix with its inner space", true, true, QStringLiteral(u"إعادة توجيه: Fwd: x"),
         QStringLiteral(u"إعادة توجيه: x")},
        {"Arabic forward keeps a reply prefix", true, true, QStringLiteral(u"رد: x"),
         QStringLiteral(u"إعادة توجيه: رد: x")},
        {"Arabic empty forward subject", true, true, QString(), QStringLiteral(u"إعادة توجيه:")},
    };
    const DraftFactory english(englishLabels());
    const DraftFactory arabic(arabicLabels());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MailDetail detail = message(QStringLiteral("sam@example.org"), {QStringLiteral("me@example.com")});
        detail.summary.subject = c.subject;
        const DraftFactory &factory = c.arabic ? arabic : english;
        // A forward takes no account; the date and attachments are empty here because only the
        // subject is compared.
        const ComposeDraft draft = c.forward
                                       ? factory.forward(detail, {}, {})
                                       : factory.reply(detail, account(QStringLiteral("me@example.com")), {}, false);
        EXPECT_EQ(draft.subject, c.expected);
    }
}

TEST(DraftFactoryReply, QuotesWithAttributionAndThreadHeaders) {
    MailDetail detail = message(QStringLiteral("sam@example.org"), {QStringLiteral("me@example.com")});
    // Blank lines and spaces at both ends of the whole text are trimmed while the inner line break
    // stays, so the quote becomes the two lines with nothing around them.
    detail.plainText = QStringLiteral("\n  Line one\nLine two  \n\n");
    // The HTML part is carried into the quote unchanged, alongside the plain text.
    detail.html = QStringLiteral("<p>Line one</p>");
    detail.messageIdHeader = QStringLiteral("<m1@example.org>");
    // inReplyTo copies the Message-ID, and references copies the References header as it is; the
    // expectation shows that the Message-ID is not appended to it.
    detail.referencesHeader = QStringLiteral("<r0@example.org>");
    const QString date = QStringLiteral("Tue, Mar 3, 2026 14:07");

    const ComposeDraft english =
        DraftFactory(englishLabels()).reply(detail, account(QStringLiteral("me@example.com")), date, false);
    ASSERT_TRUE(english.quoted.has_value());
    // The attribution uses the sender's display name and passes the date string through untouched.
    EXPECT_EQ(english.quoted->header, QStringLiteral("On Tue, Mar 3, 2026 14:07, Sam Sender wrote:"));
    EXPECT_EQ(english.quoted->text, QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(english.quoted->html, detail.html);
    EXPECT_EQ(english.inReplyTo, detail.messageIdHeader);
    EXPECT_EQ(english.references, detail.referencesHeader);
    // The quote is held in quoted, so body starts empty.
    EXPECT_TRUE(english.body.isEmpty());
    EXPECT_TRUE(english.attachments.isEmpty());

    const ComposeDraft arabic =
        DraftFactory(arabicLabels()).reply(detail, account(QStringLiteral("me@example.com")), date, false);
    EXPECT_EQ(arabic.quoted->header, QStringLiteral(u"في Tue, Mar 3, 2026 14:07، كتب Sam Sender:"));

    // No Message-ID or References: none, not empty texts.
    detail.messageIdHeader.reset();
    detail.referencesHeader.reset();
    // Without a display name the attribution falls back to the address, and an empty date still
    // leaves its comma in place.
    detail.summary.from.name.reset();
    const ComposeDraft bare =
        DraftFactory(englishLabels()).reply(detail, account(QStringLiteral("me@example.com")), {}, false);
    EXPECT_FALSE(bare.inReplyTo.has_value());
    EXPECT_FALSE(bare.references.has_value());
    EXPECT_EQ(bare.quoted->header, QStringLiteral("On , sam@example.org wrote:"));
}

TEST(DraftFactoryForward, CarriesAttachmentsAndHeaderBlock) {
    MailDetail detail =
        message(QStringLiteral("sam@example.org"), {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")});
    // A reply prefix is kept when forwarding, giving "Fwd: Re: Plans".
    detail.summary.subject = QStringLiteral("Re: Plans");
    // With no display name the From line shows the address twice, once as the name and once
    // bracketed.
    detail.summary.from.name.reset();
    detail.messageIdHeader = QStringLiteral("<m1@example.org>");
    const QList<DraftAttachment> files = {
        {QStringLiteral("a.pdf"), std::make_shared<const QByteArray>(QByteArrayLiteral("%PDF"))}};

    const ComposeDraft english = DraftFactory(englishLabels()).forward(detail, QStringLiteral("D"), files);
    EXPECT_EQ(english.kind, DraftKind::forward);
    // A forward chooses no recipients at all.
    EXPECT_TRUE(english.to.isEmpty() && english.cc.isEmpty() && english.bcc.isEmpty());
    EXPECT_EQ(english.subject, QStringLiteral("Fwd: Re: Plans"));
    ASSERT_EQ(english.attachments.size(), 1);
    // EXPECT_EQ on shared_ptr compares pointers, so this checks that the draft holds the caller's
    // byte buffer.
    EXPECT_EQ(english.attachments[0].bytes, files[0].bytes);  // shared, not copied
    // A forward sets no thread headers, even though the source has a Message-ID.
    EXPECT_FALSE(english.inReplyTo.has_value());
    EXPECT_FALSE(english.references.has_value());
    ASSERT_TRUE(english.quoted.has_value());
    EXPECT_EQ(english.quoted->header,
              QStringLiteral("---------- Forwarded message ----------\nFrom: sam@example.org <sam@example.org>\n"
                             "Date: D\nSubject: Re: Plans\nTo: a@example.org, b@example.org"));
    EXPECT_EQ(english.quoted->text, QStringLiteral("Hello"));

    // The display name is trimmed before it goes into the From line.
    detail.summary.from.name = QStringLiteral(u" سامي ");
    const ComposeDraft arabic = DraftFactory(arabicLabels()).forward(detail, QStringLiteral("D"), {});
    EXPECT_EQ(arabic.quoted->header,
              QStringLiteral(u"---------- رسالة معاد توجيهها ----------\nمن: سامي <sam@example.org>\n"
                             u"التاريخ: D\nالموضوع: Re: Plans\nإلى: a@example.org, b@example.org"));
}

// plain and html are the two parts of the source message; expected is what plainText must return.
struct PlainTextCase {
    const char *name;
    std::optional<QString> plain;
    std::optional<QString> html;
    QString expected;
};

// plainText uses the plain part, trimmed, whenever it has non-blank text. Otherwise it converts
// the HTML. Style blocks are removed regardless of case and line breaks. br tags in any case and
// with attributes, closing table-row tags and paragraph boundaries become line breaks. Other tags
// are dropped, entities are decoded with non-breaking spaces as plain spaces, runs of blank lines
// shrink to one, and the result is trimmed.
TEST(DraftFactoryPlainText, FromPlainPartOrHtml) {
    // Four br tags in a row leave a single empty line between a and b. With neither part, or with
    // an empty plain part and no HTML, the result is an empty string.
    const QList<PlainTextCase> cases = {
        {"plain text trimmed", QStringLiteral("  hi there \n\n"), QStringLiteral("<p>ignored</p>"),
         QStringLiteral("hi there")},
        {"two paragraphs", std::nullopt, QStringLiteral("<p>One</p><p>Two</p>"), QStringLiteral("One\nTwo")},
        {"blank plain part falls back to HTML", QStringLiteral(" \n "), QStringLiteral("<div>x</div>"),
         QStringLiteral("x")},
        {"breaks in any case, with attributes", std::nullopt, QStringLiteral("a<BR/>b<br class=\"q\">c</TR>d"),
         QStringLiteral("a\nb\nc\nd")},
        {"style blocks over several lines are dropped", std::nullopt,
         QStringLiteral("<STYLE type=\"text/css\">\np { color: red }\n</style><b>bold</b> text"),
         QStringLiteral("bold text")},
        {"entities, nbsp first and amp before lt", std::nullopt,
         QStringLiteral("a&nbsp;&amp;&nbsp;b &lt;c&gt; &amp;lt;"), QStringLiteral("a & b <c> <")},
        {"runs of empty lines collapse to one", std::nullopt, QStringLiteral("a<br><br><br><br>b<br><br>c"),
         QStringLiteral("a\n\nb\n\nc")},
        {"no text at all", std::nullopt, std::nullopt, QString()},
        {"empty plain part and no HTML", QString(), std::nullopt, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MailDetail detail;
        detail.plainText = c.plain;
        detail.html = c.html;
        EXPECT_EQ(DraftFactory::plainText(detail), c.expected);
    }
}

}  // namespace
}  // namespace qm::domain
