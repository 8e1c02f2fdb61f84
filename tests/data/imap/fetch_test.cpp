// FETCH responses shaped like Dovecot's answers to the summary and detail fetches: ENVELOPE and
// BODYSTRUCTURE in full, checked field by field.

#include "parse_helpers.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace qm::data::imap::test {
namespace {

// std::get throws std::bad_variant_access when the response is not a FETCH, so a wrong parse fails
// as an exception.
const FetchData &fetchOf(const Response &response) {
    return std::get<FetchData>(response);
}

// The literal {46} covers the header line (42 bytes with its CRLF) and two more CRLFs, 42 + 4 =
// 46, so the closing parenthesis is read only after exactly those bytes.
TEST(FetchResponse, SummaryWithAlternativeBody) {
    const Response response = parseOne(
        "* 1 FETCH (UID 101 RFC822.SIZE 2871 FLAGS (\\Seen) INTERNALDATE \"16-Dec-2026 09:14:03 +0000\" "
        "ENVELOPE (\"Wed, 16 Dec 2026 10:14:01 +0100\" \"=?UTF-8?B?2YXYsdit2KjYpw==?=\" "
        "((\"Layla Haddad\" NIL \"layla\" \"example.org\")) ((\"Layla Haddad\" NIL \"layla\" \"example.org\")) "
        "((NIL NIL \"replies\" \"example.org\")) ((NIL NIL \"team\" \"example.com\")(\"Omar\" NIL \"omar\" "
        "\"example.com\")) NIL NIL \"<a1@example.org>\" \"<b2@example.org>\") "
        "BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"quoted-printable\" 512 18 NIL NIL "
        "NIL NIL)(\"text\" \"html\" (\"charset\" \"utf-8\") NIL NIL \"base64\" 1340 18 NIL NIL NIL NIL) "
        "\"alternative\" (\"boundary\" \"b1_xyz\") NIL NIL NIL) "
        "BODY[HEADER.FIELDS (LIST-UNSUBSCRIBE PRECEDENCE)] {46}\r\n"
        "List-Unsubscribe: <mailto:u@example.org>\r\n"
        "\r\n"
        "\r\n"
        ")\r\n");
    const FetchData &fetch = fetchOf(response);
    const MsgAtt &att = fetch.items;
    // The sequence number 1 and UID 101 land in separate fields.
    EXPECT_EQ(fetch.sequence, 1u);
    EXPECT_EQ(att.uid, 101u);
    EXPECT_EQ(att.rfc822Size, 2871u);
    EXPECT_EQ(att.flags, QList<QByteArray>{"\\Seen"});
    // The +0000 zone of INTERNALDATE gives a UTC time of 09:14:03 on the same day.
    EXPECT_EQ(att.internalDateTime, QDateTime(QDate(2026, 12, 16), QTime(9, 14, 3), QTimeZone::utc()));

    ASSERT_TRUE(att.envelope.has_value());
    const Envelope &env = *att.envelope;
    EXPECT_EQ(env.date, "Wed, 16 Dec 2026 10:14:01 +0100");
    // The subject stays an undecoded encoded-word.
    EXPECT_EQ(env.subject, "=?UTF-8?B?2YXYsdit2KjYpw==?=");
    EXPECT_EQ(env.from, (QList<Address>{{"Layla Haddad", std::nullopt, "layla", "example.org"}}));
    EXPECT_EQ(env.sender, env.from);
    // Reply-To differs from From here, so this checks the third address list is read on its own.
    EXPECT_EQ(env.replyTo, (QList<Address>{{std::nullopt, std::nullopt, "replies", "example.org"}}));
    EXPECT_EQ(env.to, (QList<Address>{{std::nullopt, std::nullopt, "team", "example.com"},
                                      {"Omar", std::nullopt, "omar", "example.com"}}));
    EXPECT_TRUE(env.cc.isEmpty());
    EXPECT_TRUE(env.bcc.isEmpty());
    EXPECT_EQ(env.inReplyTo, "<a1@example.org>");
    EXPECT_EQ(env.messageId, "<b2@example.org>");

    ASSERT_TRUE(att.body.has_value());
    // The dump puts the whole tree in one string: a multipart prints its children, then its
    // params; each leaf prints params, encoding, octets and lines.
    EXPECT_EQ(dump(*att.body),
              R"((MULTIPART/alternative )"
              R"((text/plain params=(charset="utf-8") enc=quoted-printable octets=512 lines=18) )"
              R"((text/html params=(charset="utf-8") enc=base64 octets=1340 lines=18) params=(boundary="b1_xyz")))");
    // The parameter is stored as "boundary", so finding it under BOUNDARY shows the name lookup
    // ignores case.
    EXPECT_EQ(att.body->param("BOUNDARY"), "b1_xyz");

    const BodySection *headers = att.section("HEADER.FIELDS (LIST-UNSUBSCRIBE PRECEDENCE)");
    ASSERT_NE(headers, nullptr);
    // The data is exactly the 46 literal bytes, trailing blank lines included.
    EXPECT_EQ(headers->data, "List-Unsubscribe: <mailto:u@example.org>\r\n\r\n\r\n");
}

TEST(FetchResponse, MixedWithAttachmentAndNestedMessage) {
    // The nested message's subject comes as a 16-byte literal ({16}: "Original", a space and the
    // 7-byte quoted word) in the middle of its envelope.
    const Response response = parseOne(
        "* 7 FETCH (UID 230 BODYSTRUCTURE ("
        "(\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 20 1 NIL NIL NIL NIL)"
        "(\"application\" \"pdf\" (\"name\" \"report.pdf\") NIL NIL \"base64\" 10240 NIL "
        "(\"attachment\" (\"filename\" \"report.pdf\" \"size\" \"7480\")) NIL NIL)"
        "(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 900 (\"Tue, 15 Dec 2026 08:00:00 +0000\" {16}\r\n"
        "Original \"quote\" ((\"Sam\" NIL \"sam\" \"example.net\")) ((\"Sam\" NIL \"sam\" \"example.net\")) "
        "((\"Sam\" NIL \"sam\" \"example.net\")) ((NIL NIL \"undisclosed-recipients\" NIL)(NIL NIL NIL NIL)) NIL "
        "NIL NIL \"<orig@example.net>\") "
        "((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 100 4 NIL NIL NIL NIL)"
        "(\"image\" \"png\" (\"name\" \"a.png\") \"<img1@x>\" \"logo\" \"base64\" 2000 NIL "
        "(\"inline\" (\"filename\" \"a.png\")) NIL NIL) \"related\" (\"boundary\" \"inner\") NIL NIL NIL) 30 NIL "
        "(\"attachment\" NIL) NIL NIL) "
        "\"mixed\" (\"boundary\" \"outer\") NIL (\"en\" \"ar\") \"http://example.org/loc\" (1 \"x\" NIL)))\r\n");
    const BodyStructure &root = *fetchOf(response).items.body;
    EXPECT_TRUE(root.isMultipart());
    EXPECT_EQ(root.subtype, "mixed");
    ASSERT_EQ(root.parts.size(), 3u);
    // After the subtype and params come the root's extension fields: a NIL disposition, the
    // language list, the location, then one further list (1 "x" NIL) kept as a generic extension.
    EXPECT_EQ(root.language, (QList<QByteArray>{"en", "ar"}));
    EXPECT_EQ(root.location, "http://example.org/loc");
    ASSERT_EQ(root.extensions.size(), 1u);
    ASSERT_EQ(root.extensions[0].kind, BodyExtension::Kind::list);
    ASSERT_EQ(root.extensions[0].list.size(), 3u);
    EXPECT_EQ(root.extensions[0].list[0].number, 1u);
    EXPECT_EQ(root.extensions[0].list[1].string, "x");
    EXPECT_EQ(root.extensions[0].list[2].kind, BodyExtension::Kind::nil);

    const BodyStructure &pdf = root.parts[1];
    EXPECT_EQ(pdf.octets, 10240u);
    // application/pdf is neither text nor message/rfc822, so no line count is sent and the NIL
    // after the octets is the MD5.
    EXPECT_FALSE(pdf.lines.has_value());
    ASSERT_TRUE(pdf.disposition.has_value());
    EXPECT_EQ(pdf.disposition->type, "attachment");
    // Disposition params keep their order.
    EXPECT_EQ(pdf.disposition->params, (QList<BodyFldParam>{{"filename", "report.pdf"}, {"size", "7480"}}));

    const BodyStructure &attached = root.parts[2];
    EXPECT_EQ(attached.type, "message");
    // For message/rfc822 the line count 30 follows the nested envelope and body.
    EXPECT_EQ(attached.lines, 30u);
    ASSERT_TRUE(attached.envelope.has_value());
    EXPECT_EQ(attached.envelope->subject, "Original \"quote\"");
    ASSERT_EQ(attached.envelope->to.size(), 2);
    // (NIL NIL "undisclosed-recipients" NIL)(NIL NIL NIL NIL) is the group start and end pair.
    EXPECT_TRUE(attached.envelope->to[0].isGroupStart());
    EXPECT_TRUE(attached.envelope->to[1].isGroupEnd());
    EXPECT_EQ(attached.disposition->type, "attachment");
    // A NIL param list under the disposition parses to an empty list.
    EXPECT_TRUE(attached.disposition->params.isEmpty());

    ASSERT_EQ(attached.parts.size(), 1u);
    const BodyStructure &inner = attached.parts[0];
    EXPECT_EQ(inner.subtype, "related");
    ASSERT_EQ(inner.parts.size(), 2u);
    EXPECT_EQ(inner.parts[1].id, "<img1@x>");
    // The image part's id and description are its fourth and fifth basic fields, "<img1@x>" and
    // "logo".
    EXPECT_EQ(inner.parts[1].description, "logo");
    EXPECT_EQ(inner.parts[1].disposition->type, "inline");
}

TEST(FetchResponse, BodyShapes) {
    struct Case {
        const char *name;
        QByteArray body;
        QByteArray expected;
    };
    // Cases cover the short forms: BODY without extensions, extension data ending after the MD5, a
    // single language string read as a one-item list, NIL type and encoding printed empty, and
    // message/delivery-status parsed as a basic part because only message/rfc822 carries an
    // envelope.
    const Case cases[] = {
        {"singlePartWithoutExtensions", R"(BODY ("TEXT" "PLAIN" ("CHARSET" "US-ASCII") NIL NIL "7BIT" 3028 92))",
         R"((TEXT/PLAIN params=(CHARSET="US-ASCII") enc=7BIT octets=3028 lines=92))"},
        {"extensionDataCutShort", R"(BODYSTRUCTURE ("text" "plain" NIL NIL NIL "7bit" 5 1 "md5sum"))",
         R"((text/plain params=() enc=7bit octets=5 lines=1 md5="md5sum"))"},
        {"languageAsSingleString", R"(BODYSTRUCTURE ("text" "plain" NIL NIL NIL "7bit" 5 1 NIL NIL "ar" NIL))",
         R"((text/plain params=() enc=7bit octets=5 lines=1 lang=(ar)))"},
        {"multipartWithoutExtensions", R"(BODY (("text" "plain" NIL NIL NIL "7bit" 1 1) "mixed"))",
         R"((MULTIPART/mixed (text/plain params=() enc=7bit octets=1 lines=1)))"},
        {"spacesBetweenParts",
         R"(BODY (("text" "plain" NIL NIL NIL "7bit" 1 1) ("text" "html" NIL NIL NIL "7bit" 2 1) "alternative"))",
         R"((MULTIPART/alternative (text/plain params=() enc=7bit octets=1 lines=1) (text/html params=() enc=7bit octets=2 lines=1)))"},
        {"nilMediaTypeAndEncoding", R"(BODY (NIL NIL NIL NIL NIL NIL 0))", R"((/ params=() enc= octets=0))"},
        {"messageWithoutEnvelopeIsBasic",
         R"(BODYSTRUCTURE ("message" "delivery-status" NIL NIL NIL "7bit" 120 NIL NIL NIL NIL))",
         R"((message/delivery-status params=() enc=7bit octets=120))"},
    };
    for (const auto &c : cases) {
        // SCOPED_TRACE adds the case name to any failure inside this iteration.
        SCOPED_TRACE(c.name);
        // parseOne also checks that nothing stays buffered, so a case that leaves bytes behind
        // fails.
        const Response response = parseOne("* 1 FETCH (" + c.body + ")\r\n");
        const auto &att = fetchOf(response).items;
        ASSERT_TRUE(att.body.has_value());
        EXPECT_EQ(dump(*att.body), c.expected);
    }
}

}  // namespace
}  // namespace qm::data::imap::test
