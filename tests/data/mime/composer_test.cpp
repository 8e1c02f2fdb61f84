// Drafts and the composer: bodies, structure, headers, encodings, and the round trip through our parser.

#include "core/theme/send_tokens.h"
#include "data/mime/address_list.h"
#include "data/mime/encoded_words.h"
#include "data/mime/mail_date.h"
#include "data/mime/mime_composer.h"
#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace qm::data::mime {
namespace {

using domain::ComposeDraft;
using domain::DraftAttachment;
using domain::DraftKind;
using domain::QuotedMessage;

// Wrapping the bytes in a shared_ptr to const lets copied drafts point at one buffer, which the
// copy test checks by address.
DraftAttachment attachment(const QString &name, const QByteArray &bytes) {
    return DraftAttachment{name, std::make_shared<const QByteArray>(bytes)};
}

// Deterministic identifiers and time, so rendered messages can be compared.
ComposeContext fixedContext() {
    // The counter lives in a shared_ptr, so every copy of the random function advances the same
    // state. Each call is a multiply-add that wraps modulo 2^64, which gives the same sequence on
    // every run.
    auto counter = std::make_shared<quint64>(0x0123456789abcdefULL);
    // The offset of 3600 seconds is what the Date header later renders as +0100.
    return ComposeContext{QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0), QTimeZone(3600)),
                          [counter] { return *counter = *counter * 6364136223846793005ULL + 1442695040888963407ULL; }};
}

// A minimal draft with one To address; each test overrides only the fields it examines.
ComposeDraft draftWith(const QString &body, const QString &subject = QStringLiteral("Hello")) {
    ComposeDraft draft;
    draft.to = {QStringLiteral("to@example.com")};
    draft.subject = subject;
    draft.body = body;
    return draft;
}

// Collects header names in the order the part stores them, which is the order they are rendered
// in.
QList<QByteArray> headerNames(const OutgoingPart &part) {
    QList<QByteArray> names;
    for (const auto &header : part.headers()) {
        names.append(header.name);
    }
    return names;
}

TEST(ComposeDraft, CopiesShareAttachmentBytesAndKeepTheirOrigin) {
    ComposeDraft reply;
    reply.kind = DraftKind::reply;
    reply.quoted = QuotedMessage{QStringLiteral("On Monday, A wrote:"), QStringLiteral("hi"), std::nullopt};
    reply.inReplyTo = QStringLiteral("<m@x>");
    reply.references = QStringLiteral("<r@x>");
    reply.attachments = {attachment("a.bin", QByteArray(1000, 'a')), attachment("b.bin", "bb")};
    reply.to = {"a@x.org"};
    // cc repeats an address from to; allRecipients keeps duplicates and joins to, cc and bcc in
    // that order.
    reply.cc = {"b@x.org", "a@x.org"};
    reply.bcc = {"c@x.org"};

    // copyWith replaces only the fields named in the designated initialisers. Kind, quote,
    // threading ids and attachment pointers all carry over.
    const ComposeDraft copy = reply.copyWith({.from = QStringLiteral("me@x.org"), .subject = QStringLiteral("Re: hi")});
    EXPECT_EQ(copy.kind, DraftKind::reply);
    EXPECT_EQ(copy.quoted, reply.quoted);
    EXPECT_EQ(copy.inReplyTo, reply.inReplyTo);
    EXPECT_EQ(copy.references, reply.references);
    EXPECT_EQ(copy.from, QStringLiteral("me@x.org"));
    EXPECT_EQ(copy.subject, QStringLiteral("Re: hi"));
    EXPECT_EQ(copy.to, reply.to);
    EXPECT_EQ(copy.attachments[0].bytes.get(), reply.attachments[0].bytes.get());  // shared, not copied
    EXPECT_EQ(copy.allRecipients(), (QStringList{"a@x.org", "b@x.org", "a@x.org", "c@x.org"}));
    // 1000 bytes plus 2 bytes: attachmentsSize sums the sizes of the shared buffers.
    EXPECT_EQ(copy.attachmentsSize(), 1002);

    // emptyNewMessage returns a reference to a single instance, so two calls give the same
    // address.
    const ComposeDraft &empty = ComposeDraft::emptyNewMessage();
    EXPECT_EQ(&empty, &ComposeDraft::emptyNewMessage());
    EXPECT_EQ(empty.kind, DraftKind::newMessage);
    EXPECT_FALSE(empty.from || empty.quoted || empty.inReplyTo || empty.references);
    EXPECT_TRUE(empty.to.isEmpty() && empty.subject.isEmpty() && empty.body.isEmpty());
    EXPECT_EQ(empty.attachmentsSize(), 0);
}

TEST(MimeComposer, BodiesTable) {
    struct Case {
        const char *name;
        DraftKind kind;
        QString body;
        QString signature;
        std::optional<QuotedMessage> quoted;
        QString plain;
        QString html;  // inside the font wrapper
        // When true, the body already holds the signature as the composer showed it. The signature
        // argument is then not appended, and the body's last "-- " line marks where the signature
        // starts.
        bool signatureInBody = false;
    };
    const QString blockquote =
        QStringLiteral("<blockquote style=\"margin:0 0 0 .8ex;border-left:2px solid #c7cbd6;padding-left:1ex\">");
    const QString signatureDiv = QStringLiteral("<br><div dir=\"auto\" style=\"color:#556074\">-- <br>");
    // In plain text, the signature follows the body after a blank line and a "-- " line, and the
    // quote follows after another blank line. Replies prefix each quoted line with "> "; forwards
    // keep the quoted text as is and put the quoted HTML, when there is one, inside the
    // blockquote.
    const Case cases[] = {
        {"trailingBlanksDroppedLeadingKept", DraftKind::newMessage, QStringLiteral("  Hi\n\n  \n"), QString(),
         std::nullopt, QStringLiteral("  Hi"), QStringLiteral("<div dir=\"auto\">  Hi</div>")},
        {"blankSignatureAddsNothing", DraftKind::newMessage, QStringLiteral("Hi"), QStringLiteral(" \n \n"),
         std::nullopt, QStringLiteral("Hi"), QStringLiteral("<div dir=\"auto\">Hi</div>")},
        {"signatureTrimmed", DraftKind::newMessage, QStringLiteral("Hi"), QStringLiteral("  Ana  "), std::nullopt,
         QStringLiteral("Hi\n\n-- \nAna"), QStringLiteral("<div dir=\"auto\">Hi</div>") + signatureDiv + "Ana</div>"},
        {"escaping", DraftKind::newMessage, QStringLiteral("a<b & \"c\" 'd' /e\nnext"), QString(), std::nullopt,
         QStringLiteral("a<b & \"c\" 'd' /e\nnext"),
         QStringLiteral("<div dir=\"auto\">a&lt;b &amp; &quot;c&quot; &#39;d&#39; &#47;e<br>next</div>")},
        {"replyQuotesEachLine", DraftKind::reply, QStringLiteral("Yes"), QString(),
         QuotedMessage{QStringLiteral("A wrote:"), QStringLiteral("one\n\ntwo"), std::nullopt},
         QStringLiteral("Yes\n\nA wrote:\n> one\n> \n> two"),
         QStringLiteral("<div dir=\"auto\">Yes</div><br><div dir=\"auto\">A wrote:</div>") + blockquote +
             QStringLiteral("one<br><br>two</blockquote>")},
        {"forwardKeepsTextAndUsesHtml", DraftKind::forward, QStringLiteral("FYI"), QStringLiteral("Ana"),
         QuotedMessage{QStringLiteral("-- Forwarded --"), QStringLiteral("orig"), QStringLiteral("<p>orig</p>")},
         QStringLiteral("FYI\n\n-- \nAna\n\n-- Forwarded --\norig"),
         QStringLiteral("<div dir=\"auto\">FYI</div>") + signatureDiv +
             QStringLiteral("Ana</div><br><div dir=\"auto\">-- Forwarded --</div>") + blockquote +
             QStringLiteral("<p>orig</p></blockquote>")},
        // The composer showed the signature in the body: what the user left there is sent, once.
        {"editedSignatureInBodySentOnce", DraftKind::reply, QStringLiteral("Yes\n\n-- \nAna, edited\n"),
         QStringLiteral("Ana"), QuotedMessage{QStringLiteral("A wrote:"), QStringLiteral("q"), std::nullopt},
         QStringLiteral("Yes\n\n-- \nAna, edited\n\nA wrote:\n> q"),
         QStringLiteral("<div dir=\"auto\">Yes</div>") + signatureDiv +
             QStringLiteral("Ana, edited</div><br><div dir=\"auto\">A wrote:</div>") + blockquote +
             QStringLiteral("q</blockquote>"),
         true},
        {"onlyTheLastDelimiterStartsTheSignature", DraftKind::newMessage, QStringLiteral("a\n-- \nb\n\n-- \nAna"),
         QString(), std::nullopt, QStringLiteral("a\n-- \nb\n\n-- \nAna"),
         QStringLiteral("<div dir=\"auto\">a<br>-- <br>b</div>") + signatureDiv + "Ana</div>", true},
        {"signatureDeletedInBodyAddsNone", DraftKind::newMessage, QStringLiteral("Just this"), QStringLiteral("Ana"),
         std::nullopt, QStringLiteral("Just this"), QStringLiteral("<div dir=\"auto\">Just this</div>"), true},
    };
    // The wrapper's style puts a newline after each comma of the send font stack, so every face
    // name sits on its own short line.
    const QString fontOpen =
        QStringLiteral("<div style=\"font-family:") +
        QString::fromLatin1(core::theme::tokens::sendFontStack).replace(u',', QStringLiteral(",\n")) +
        QStringLiteral("\">");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ComposeDraft draft;
        draft.kind = c.kind;
        draft.body = c.body;
        draft.quoted = c.quoted;
        draft.signatureInBody = c.signatureInBody;
        // plainBody and htmlBody are static and take the signature separately from the draft, so
        // one draft can be rendered with any signature.
        EXPECT_EQ(MimeComposer::plainBody(draft, c.signature), c.plain);
        EXPECT_EQ(MimeComposer::htmlBody(draft, c.signature), fontOpen + c.html + QStringLiteral("</div>"));
        // No face name can be broken by the 7bit folding of long lines.
        for (const auto &line : fontOpen.split(u'\n')) {
            EXPECT_LE(line.size(), 76) << line.toStdString();
        }
    }
    // A sans-serif face must close the list, or readers fall back to their serif default.
    EXPECT_TRUE(QString::fromLatin1(core::theme::tokens::sendFontStack).endsWith(QStringLiteral(",sans-serif")));
}

TEST(MimeComposer, FromCarriesTheSenderName) {
    struct Case {
        const char *name;
        std::optional<QString> senderName;
        QByteArray header;  // none: only checked by reading it back
        QString readName;
    };
    // Where the exact From value can be stated it is compared directly. Non-ASCII names, and a
    // name that merely looks like an encoded word, are only checked by reading them back.
    const Case cases[] = {
        {"noName", std::nullopt, "me@mail.example", QString()},
        {"blankName", QStringLiteral("  "), "me@mail.example", QString()},
        {"atoms", QStringLiteral("Sam Lee"), "Sam Lee <me@mail.example>", QStringLiteral("Sam Lee")},
        {"specialsQuoted", QStringLiteral("Lee, Sam \"Q\" \\ Jr."), "\"Lee, Sam \\\"Q\\\" \\\\ Jr.\" <me@mail.example>",
         QStringLiteral("Lee, Sam \"Q\" \\ Jr.")},
        {"lineBreaksCannotStartAHeader", QStringLiteral("Sam\r\nBcc: x@evil.example"),
         "\"Sam Bcc: x@evil.example\" <me@mail.example>", QStringLiteral("Sam Bcc: x@evil.example")},
        {"arabicEncoded", QStringLiteral(u"سارة الأحمد"), {}, QStringLiteral(u"سارة الأحمد")},
        {"lookalikeEncodedWordEncoded", QStringLiteral("=?utf-8?Q?x?="), {}, QStringLiteral("=?utf-8?Q?x?=")},
        {"longNameFolds",
         QStringLiteral(u"عبد الرحمن بن محمد بن عبد الله بن إبراهيم آل الشيخ الطويل"),
         {},
         QStringLiteral(u"عبد الرحمن بن محمد بن عبد الله بن إبراهيم آل الشيخ الطويل")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ComposeDraft draft = draftWith(QStringLiteral("Body"));
        draft.senderName = c.senderName;
        // Rendering and reparsing shows the From value as the parser returns it, not as the
        // composer stored it.
        const QByteArray rendered = mimeComposer.compose(draft, "me@mail.example", QString(), fixedContext()).render();
        const MimeMessage parsed = MimeParser::parse(rendered);
        const QByteArray from = parsed.headers().value("From").value_or("");
        if (!c.header.isEmpty()) {
            EXPECT_EQ(from, c.header);
        } else {
            // Encoded, ASCII only, and no rendered line over 78 characters.
            EXPECT_TRUE(from.startsWith("=?utf-8?Q?")) << from.constData();
            // Only the header block, up to the first empty line, is checked for line length and
            // ASCII.
            const QByteArray head = rendered.left(rendered.indexOf("\r\n\r\n"));
            for (const auto &line : head.split('\n')) {
                // 79 allows the 78-character limit plus the CR left at each line's end when
                // splitting on LF.
                EXPECT_LE(line.size(), 79) << line.constData();
                for (const char ch : line) {
                    EXPECT_LT(static_cast<unsigned char>(ch), 128);
                }
            }
        }
        // Read back, the From value must be one mailbox with the address unchanged and the name
        // equal to readName.
        const auto people = parseAddressList(QByteArrayView(from));
        ASSERT_EQ(people.size(), 1);
        EXPECT_EQ(people.first().email, QStringLiteral("me@mail.example"));
        EXPECT_EQ(people.first().name.value_or(QString()), c.readName);
    }
}

TEST(MimeComposer, StructureAndHeaderOrder) {
    ComposeDraft draft = draftWith(QStringLiteral("Body"));
    draft.cc = {"cc@example.com"};
    draft.bcc = {"hidden@example.com"};
    const OutgoingPart message = mimeComposer.compose(draft, "me@mail.example", QString(), fixedContext());
    EXPECT_EQ(headerNames(message), (QList<QByteArray>{"From", "To", "Cc", "Bcc", "Date", "Message-Id", "Subject",
                                                       "MIME-Version", "Content-Type"}));
    EXPECT_EQ(message.header("from"), QByteArray("me@mail.example"));
    EXPECT_EQ(message.header("Bcc"), QByteArray("hidden@example.com"));  // only SMTP submission drops it
    EXPECT_EQ(message.header("MIME-Version"), QByteArray("1.0"));
    // With the fixed context's offset of 3600 seconds, the zone renders as +0100.
    EXPECT_EQ(message.header("Date"), QByteArray("Sun, 1 Mar 2026 10:00:00 +0100"));
    const QByteArray messageId = message.header("Message-Id").value();
    EXPECT_TRUE(messageId.startsWith('<') && messageId.endsWith("@mail.example>")) << messageId.constData();
    // "<", an 18-character identifier, "@", the 12 characters of mail.example, and ">": 33 bytes
    // in all.
    EXPECT_EQ(messageId.size(), 1 + 18 + 1 + 12 + 1);

    // No attachments: multipart/mixed with exactly one child, the alternative pair.
    ASSERT_EQ(message.children().size(), 1u);
    EXPECT_TRUE(message.header("Content-Type")->startsWith("multipart/mixed; boundary=\""));
    const OutgoingPart &alternative = message.children()[0];
    EXPECT_TRUE(alternative.header("Content-Type")->startsWith("multipart/alternative; boundary=\""));
    // Multipart containers carry no transfer encoding; only the leaf parts do.
    EXPECT_FALSE(alternative.header("Content-Transfer-Encoding"));
    EXPECT_FALSE(message.header("Content-Transfer-Encoding"));
    ASSERT_EQ(alternative.children().size(), 2u);
    EXPECT_EQ(alternative.children()[0].header("Content-Type"), QByteArray("text/plain; charset=\"utf-8\""));
    EXPECT_EQ(alternative.children()[1].header("Content-Type"), QByteArray("text/html; charset=\"utf-8\""));

    // Identifiers: 18 characters of the alphabet, each boundary its own.
    const QByteArrayView alphabet("0123456789_abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Boundaries come from the same random function as the Message-Id, and each must be 18 symbols
    // from the 64-symbol alphabet.
    for (const QByteArray &id : {message.boundary(), alternative.boundary()}) {
        EXPECT_EQ(id.size(), 18);
        for (const char c : id) {
            EXPECT_TRUE(alphabet.contains(c));
        }
    }
    // A nested boundary equal to its parent's would end the outer part early, so successive draws
    // must differ.
    EXPECT_NE(message.boundary(), alternative.boundary());
}

TEST(MimeComposer, ReplyAndForwardHeaders) {
    struct Case {
        const char *name;
        DraftKind kind;
        std::optional<QString> inReplyTo;
        std::optional<QString> references;
        std::optional<QByteArray> expectedInReplyTo;
        std::optional<QByteArray> expectedReferences;
    };
    // A reply without References starts References with the In-Reply-To id; with References, that
    // id is appended after them. A forward sets neither header.
    const Case cases[] = {
        {"replyWithoutReferences", DraftKind::reply, "<m@x>", std::nullopt, "<m@x>", "<m@x>"},
        {"replyWithReferences", DraftKind::reply, "<m@x>", "<r1@x> <r2@x>", "<m@x>", "<r1@x> <r2@x> <m@x>"},
        {"forward", DraftKind::forward, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"lineBreaksInReadValues", DraftKind::reply, "<m@x>\r\nBcc: evil@x", "<r@x>\n", "<m@x> Bcc: evil@x",
         "<r@x> <m@x> Bcc: evil@x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ComposeDraft draft = draftWith("x");
        draft.kind = c.kind;
        draft.inReplyTo = c.inReplyTo;
        draft.references = c.references;
        const OutgoingPart message = mimeComposer.compose(draft, "me@x.org", QString(), fixedContext());
        EXPECT_EQ(message.header("In-Reply-To"), c.expectedInReplyTo);
        EXPECT_EQ(message.header("References"), c.expectedReferences);
        if (c.expectedInReplyTo) {
            // Threading headers, when present, come before From.
            EXPECT_EQ(headerNames(message).mid(0, 3), (QList<QByteArray>{"In-Reply-To", "References", "From"}));
        }
    }
}

TEST(MimeComposer, RecipientHeadersLeftOutWhenEmpty) {
    ComposeDraft draft = draftWith("x");
    draft.to.clear();
    draft.bcc = {"only@x.org"};
    const OutgoingPart message = mimeComposer.compose(draft, "me@x.org", QString(), fixedContext());
    // An empty recipient list leaves the header out entirely rather than writing an empty one.
    EXPECT_FALSE(message.header("To"));
    EXPECT_FALSE(message.header("Cc"));
    EXPECT_EQ(message.header("Bcc"), QByteArray("only@x.org"));
}

TEST(MimeComposer, MediaTypesByExtension) {
    // Lookup is case-insensitive and uses only the last extension. A name without a dot, with
    // nothing after its dot, or with only a leading dot gets octet-stream. .htm is not mapped,
    // though .html is, and .doc, .ppt and .xls map to the OpenXML types.
    const std::pair<const char *, const char *> cases[] = {
        {"report.PDF", "application/pdf"},
        {"README", "application/octet-stream"},
        {"trailing.", "application/octet-stream"},
        {"page.htm", "application/octet-stream"},
        {"page.html", "text/html"},
        {"old.doc", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"deck.ppt", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"sheet.xls", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"photo.JPEG", "image/jpeg"},
        {"song.mp3", "audio/mp3"},
        {"card.vcf", "text/vcard"},
        {"archive.tar.zip", "application/zip"},
        {".bashrc", "application/octet-stream"},
    };
    for (const auto &[name, type] : cases) {
        EXPECT_EQ(MimeComposer::mediaTypeFor(QString::fromLatin1(name)), QByteArray(type)) << name;
    }
}

TEST(MimeComposer, TransferEncodingPerTextPart) {
    struct Case {
        const char *name;
        QString body;
        QByteArray plainEncoding;
        QByteArray htmlEncoding;
    };
    // 200 characters of short words with blanks between them: too long for one line, but breakable
    // at a blank, so the part stays 7bit.
    const QString longWords = QStringLiteral("word ").repeated(40);
    // A link over 100 characters with no blank cannot be broken within 76 characters, so the part
    // needs quoted-printable.
    const QString longLink = QStringLiteral("See https://example.com/") + QString(100, u'x') + QStringLiteral(" now");
    // In every case the plain and HTML parts get the same encoding; one non-ASCII letter switches
    // both.
    const Case cases[] = {
        {"asciiIs7bit", QStringLiteral("Plain ASCII body"), "7bit", "7bit"},
        {"oneArabicLetterMakesBothQuotedPrintable", QStringLiteral(u"Hello م"), "quoted-printable", "quoted-printable"},
        {"longLineWithBlanksBroken", longWords, "7bit", "7bit"},
        {"longUnbreakableLineQuotedPrintable", longLink, "quoted-printable", "quoted-printable"},
        {"deleCharacterIsNotSevenBit", QStringLiteral("a\u007Fb"), "quoted-printable", "quoted-printable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const OutgoingPart message = mimeComposer.compose(draftWith(c.body), "me@x.org", QString(), fixedContext());
        const OutgoingPart &alternative = message.children()[0];
        EXPECT_EQ(alternative.children()[0].header("Content-Transfer-Encoding"), c.plainEncoding);
        EXPECT_EQ(alternative.children()[1].header("Content-Transfer-Encoding"), c.htmlEncoding);
        for (const auto &part : alternative.children()) {
            for (const auto &line : part.body().split('\n')) {
                // 77 allows a 76-character line plus the CR left when splitting on LF.
                EXPECT_LE(line.size(), 77);
            }
        }
    }
    // 7bit breaking: after the last blank among the first 76 characters, CR LF throughout.
    const OutgoingPart broken =
        mimeComposer.compose(draftWith(longWords + "\nend"), "me@x.org", QString(), fixedContext());
    const QByteArray plain = broken.children()[0].children()[0].body();
    // Fifteen "word " make 75 characters; the last blank among the first 76 is at position 75, so
    // the break comes right after it.
    EXPECT_TRUE(plain.startsWith(QStringLiteral("word ").repeated(15).toLatin1() + "\r\nword "));
    // No bare line ends may remain: removing every CR LF leaves no LF, and no CR is doubled.
    EXPECT_FALSE(plain.contains("\r\r") || QByteArray(plain).replace("\r\n", "").contains('\n'));
}

TEST(MimeComposer, AttachmentPartsAndNames) {
    ComposeDraft draft = draftWith("x");
    draft.attachments = {attachment("Report.PDF", "%PDF"), attachment("notes.txt", "n"),
                         attachment(QStringLiteral(u"تقرير \"نهائي\".docx"), "d"),
                         attachment("evil\r\nContent-Type: text/html.txt", "e")};
    const OutgoingPart message = mimeComposer.compose(draft, "me@x.org", QString(), fixedContext());
    // Child 0 is the alternative text pair, so the four attachments are children 1 to 4 in draft
    // order.
    ASSERT_EQ(message.children().size(), 5u);
    const OutgoingPart &pdf = message.children()[1];
    EXPECT_EQ(pdf.header("Content-Type"), QByteArray("application/pdf;\r\n name=\"Report.PDF\""));
    // size is the raw byte count, 4 for "%PDF", not the length of its base64 form.
    EXPECT_EQ(pdf.header("Content-Disposition"), QByteArray("attachment;\r\n filename=\"Report.PDF\";\r\n size=4"));
    EXPECT_EQ(pdf.header("Content-Transfer-Encoding"), QByteArray("base64"));
    // Each base64 line, including the last, ends in CR LF.
    EXPECT_EQ(pdf.body(), QByteArray("JVBERg==\r\n"));
    EXPECT_EQ(message.children()[2].header("Content-Type"),
              QByteArray("text/plain;\r\n charset=\"utf-8\";\r\n name=\"notes.txt\""));
    // The Arabic name is written as percent-encoded utf-8 in numbered continuation parameters, in
    // both the Content-Disposition and Content-Type headers.
    EXPECT_TRUE(message.children()[3].header("Content-Disposition")->contains("filename*0*=utf-8''%D8%AA"));
    EXPECT_TRUE(message.children()[3].header("Content-Type")->contains("name*0*=utf-8''%D8%AA"));
    // The CR LF in the file name is percent-encoded, so it cannot end the header line.
    EXPECT_TRUE(message.children()[4].header("Content-Disposition")->contains("%0D%0AContent-Type"));
}

TEST(MimeComposer, NothingTheUserTypesStartsANewHeaderLine) {
    ComposeDraft draft = draftWith("x", QStringLiteral("Hi\r\nBcc: spy@evil.example"));
    draft.to = {QStringLiteral("a@x.org\r\nBcc: spy@evil.example")};
    draft.cc = {QStringLiteral("b@x.org\nX-Injected: 1")};
    draft.attachments = {attachment("f\r\nX-Injected: 2\r\n.txt", "e")};
    const QByteArray rendered =
        mimeComposer.compose(draft, "me@x.org\r\nX-Injected: 3", QString(), fixedContext()).render();
    const MimeMessage parsed = MimeParser::parse(rendered);
    EXPECT_FALSE(parsed.headers().value("Bcc"));
    EXPECT_FALSE(parsed.headers().value("X-Injected"));
    for (const auto &part : parsed.root().children()) {
        EXPECT_FALSE(part.headers().value("X-Injected"));
    }
    // In the subject, CR and LF each become a space, hence the two spaces before "Bcc:".
    EXPECT_EQ(parsed.headers().text("Subject"), QStringLiteral("Hi  Bcc: spy@evil.example"));
}

TEST(MimeComposer, BoundaryNeverOccursInTheTextItSeparates) {
    // The random source repeats itself: the first boundary drawn equals the Message-Id's identifier, which
    // the body quotes as a delimiter line. The composer must draw again.
    const QList<quint64> values = {0x1111, 0x2222, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
    // The position is shared through a shared_ptr so all copies of the function keep one index,
    // and the modulo cycles through the list instead of running past its end.
    auto index = std::make_shared<int>(0);
    ComposeContext context = fixedContext();
    context.random = [values, index] { return values[(*index)++ % values.size()]; };
    auto first = std::make_shared<int>(0);
    // A separate counter replays the list from its start, producing the same identifier as the
    // first draw in compose.
    const QByteArray clashing = MimeComposer::randomIdentifier([values, first] { return values[(*first)++]; });

    const ComposeDraft draft =
        draftWith(QStringLiteral("before\n--") + QString::fromLatin1(clashing) + QStringLiteral("\nafter"));
    const OutgoingPart message = mimeComposer.compose(draft, "me@x.org", QString(), context);
    EXPECT_NE(message.boundary(), clashing);
    EXPECT_NE(message.children()[0].boundary(), clashing);
    EXPECT_NE(message.children()[0].boundary(), message.boundary());
    const MimeMessage parsed = MimeParser::parse(message.render());
    // The parsed plain text must equal the composed body, so the quoted "--" line was not taken as
    // a delimiter.
    EXPECT_EQ(MimeTextReader::plainText(parsed), MimeComposer::plainBody(draft, QString()));
}

TEST(MimeComposer, RoundTripThroughTheParser) {
    QByteArray binary;
    // i*31 mod 256 cycles through all 256 byte values, since 31 is odd, so every byte value
    // appears in the 5000.
    for (int i = 0; i < 5000; ++i) {
        binary.append(char(i * 31 % 256));
    }
    ComposeDraft draft;
    draft.kind = DraftKind::reply;
    draft.to = {"ana@example.org", "bo@example.org"};
    draft.cc = {"cy@example.org"};
    draft.bcc = {"dee@example.org"};
    // A long mixed-script subject that has to be encoded and folded, yet must read back identical.
    draft.subject = QStringLiteral(u"Re: تقرير الربع الأول — final numbers for the quarterly review meeting");
    // Arabic text, an "=", an indented line and a long link with no blanks make the text parts
    // quoted-printable with soft line breaks.
    draft.body = QStringLiteral(u"مرحبا،\nThe numbers = good.\n  Indented line\nhttps://example.com/") +
                 QString(120, u'a') + QStringLiteral("\n");
    draft.quoted =
        QuotedMessage{QStringLiteral("On Mon, Ana wrote:"), QStringLiteral("Line one\nLine two"), std::nullopt};
    draft.inReplyTo = QStringLiteral("<orig@example.org>");
    draft.references = QStringLiteral("<first@example.org>");
    draft.attachments = {attachment("data.bin", binary), attachment(QStringLiteral(u"صورة.png"), "PNG"),
                         attachment("empty.txt", QByteArray())};
    const QString signature = QStringLiteral("Sam");

    const QByteArray rendered = mimeComposer.compose(draft, "sam@example.org", signature, fixedContext()).render();
    const MimeMessage parsed = MimeParser::parse(rendered);

    // The parser's reading of the text parts must match what the composer builds from the draft,
    // for both plain and HTML.
    EXPECT_EQ(MimeTextReader::plainText(parsed), MimeComposer::plainBody(draft, signature));
    EXPECT_EQ(MimeTextReader::html(parsed), MimeComposer::htmlBody(draft, signature));
    EXPECT_EQ(parsed.headers().text("Subject"), draft.subject);
    const auto addresses = [&](QByteArrayView name) {
        QStringList list;
        for (const auto &person : parseAddressList(QByteArrayView(parsed.headers().value(name).value_or("")))) {
            list << person.email;
        }
        return list;
    };
    EXPECT_EQ(addresses("To"), draft.to);
    EXPECT_EQ(addresses("Cc"), draft.cc);
    EXPECT_EQ(addresses("Bcc"), draft.bcc);
    EXPECT_EQ(addresses("From"), QStringList{"sam@example.org"});
    EXPECT_EQ(parsed.headers().value("In-Reply-To"), QByteArray("<orig@example.org>"));
    // The reply's References ends with the In-Reply-To id, after the draft's own references.
    EXPECT_EQ(parsed.headers().value("References"), QByteArray("<first@example.org> <orig@example.org>"));
    EXPECT_EQ(parseMailDate(*parsed.headers().value("Date")), fixedContext().now);

    const QList<domain::MailAttachment> attachments = MimeTextReader::attachments(parsed);
    ASSERT_EQ(attachments.size(), draft.attachments.size());
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(attachments[i].fileName, draft.attachments[i].name);
        // Part 1 is the alternative pair, so attachment i has fetch id i+2.
        EXPECT_EQ(attachments[i].fetchId, QString::number(i + 2));
        // The decoded content must equal the original bytes, including the binary attachment and
        // the empty one.
        EXPECT_EQ(MimeTextReader::contentBytes(*parsed.findPart(attachments[i].fetchId)), *draft.attachments[i].bytes);
    }
    // Every rendered line ends in CR LF and stays within the 998-character limit.
    EXPECT_FALSE(QByteArray(rendered).replace("\r\n", "").contains('\n'));
    for (const auto &line : rendered.split('\n')) {
        // 999 allows the 998-character limit plus the CR left when splitting on LF.
        EXPECT_LE(line.size(), 999);
    }
}

}  // namespace
}  // namespace qm::data::mime
