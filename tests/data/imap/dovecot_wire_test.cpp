// The command builder and the response parser against the real Dovecot of the mail-stack fixture: commands
// built with quoting and literals are accepted, and every response Dovecot sends (as its bytes arrive from
// the socket) parses to the values the message and the folder hold.

#include "data/imap/command.h"
#include "data/imap/response_parser.h"
#include "support/await.h"
#include "support/mail_stack.h"

#include <QSslSocket>
#include <QUuid>

#include <gtest/gtest.h>

#include <stdexcept>

namespace qm::data::imap {
namespace {

using test::MailStack;

// Just enough of a connection to drive the parser from a socket: sends a command's segments, waiting for
// "+" after each literal announcement, and collects responses up to the tagged one.
class Wire {
public:
    // Set before connectTls, because connectToHostEncrypted starts the handshake with the
    // configuration the socket holds at that moment.
    explicit Wire(const QSslConfiguration &config) { m_socket.setSslConfiguration(config); }

    // True only once the socket is encrypted; a refused connection, a failed handshake or a wait
    // that gives up all yield false.
    bool connectTls(const QString &host, quint16 port) {
        m_socket.connectToHostEncrypted(host, port);
        return test::waitUntil(
                   [&] { return m_socket.isEncrypted() || m_socket.state() == QAbstractSocket::UnconnectedState; }) &&
               m_socket.isEncrypted();
    }

    // Reads the socket only when the parser has no complete response buffered, so responses
    // sharing one read come back one per call, and one split over several reads is returned once
    // its last bytes arrive.
    Response next() {
        for (;;) {
            if (auto response = m_parser.next()) {
                return std::move(*response);
            }
            const bool more = test::waitUntil(
                [&] { return m_socket.bytesAvailable() > 0 || m_socket.state() == QAbstractSocket::UnconnectedState; });
            // A disconnect also ends the wait, so the bytes are checked again: a closed socket
            // with nothing left to read throws rather than looping.
            if (!more || m_socket.bytesAvailable() == 0) {
                throw std::runtime_error("no response from the server");
            }
            m_parser.feed(m_socket.readAll());
        }
    }

    // Tags run w1, w2, ...; between segments it reads up to the continuation request, keeping
    // untagged data seen before it, and after the last segment it reads up to the tagged
    // completion.
    QList<Response> run(const Command &command) {
        const QByteArray tag = "w" + QByteArray::number(++m_tags);
        const QList<QByteArray> segments = command.segments(tag);
        QList<Response> responses;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            m_socket.write(segments[i]);
            if (i + 1 == segments.size()) {
                break;
            }
            for (Response r = next(); !std::holds_alternative<ContinueReq>(r); r = next()) {
                responses.append(r);
                if (std::holds_alternative<TaggedResponse>(r)) {
                    return responses;  // the server refused before taking the literal
                }
            }
        }
        for (;;) {
            responses.append(next());
            // Only this command's tag ends the exchange; every return of run leaves a
            // TaggedResponse last, which completion relies on.
            if (const auto *tagged = std::get_if<TaggedResponse>(&responses.last()); tagged && tagged->tag == tag) {
                return responses;
            }
        }
    }

private:
    QSslSocket m_socket;
    ResponseParser m_parser;
    // Incremented before use, so the first command is tagged w1.
    int m_tags = 0;
};

// std::get throws std::bad_variant_access if the last response is not tagged.
RespCond completion(const QList<Response> &responses) {
    return std::get<TaggedResponse>(responses.last()).status;
}

template <typename T>
QList<T> itemsOf(const QList<Response> &responses) {
    QList<T> out;
    for (const auto &r : responses) {
        if (const auto *item = std::get_if<T>(&r)) {
            out.append(*item);
        }
    }
    return out;
}

// The token in the subject and Message-ID ties the message to this run; the rest packs an escaped
// display name, an empty group, an encoded-word subject, 8-bit text, a base64 attachment and a
// nested multipart message for the checks below.
QByteArray testMessage(const QByteArray &token) {
    return "From: \"Layla Haddad\" <layla@example.org>\r\n"
           "To: team@example.com, \"Omar \\\"O\\\" Nasser\" <omar@example.com>\r\n"
           "Cc: undisclosed-recipients:;\r\n"
           "Subject: =?UTF-8?B?2KrZgtix2YrYsQ==?= " +
           token +
           "\r\n"
           "Date: Wed, 16 Dec 2026 10:14:01 +0100\r\n"
           "Message-ID: <" +
           token +
           "@example.org>\r\n"
           "In-Reply-To: <prev@example.org>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
           "Content-Language: en, ar\r\n"
           "\r\n"
           "--outer\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n"
           "\r\n"
           "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 say \"hi\" \\o/\r\n"
           "--outer\r\n"
           "Content-Type: application/pdf; name=\"report.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "\r\n"
           "JVBERi0xLjQKJcfsj6IK\r\n"
           "--outer\r\n"
           "Content-Type: message/rfc822\r\n"
           "\r\n"
           "From: Sam <sam@example.net>\r\n"
           "To: undisclosed-recipients:;\r\n"
           "Subject: Original \"quote\"\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/alternative; boundary=\"inner\"\r\n"
           "\r\n"
           "--inner\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n"
           "\r\n"
           "plain\r\n"
           "--inner\r\n"
           "Content-Type: text/html; charset=us-ascii\r\n"
           "Content-ID: <img1@x>\r\n"
           "\r\n"
           "<p>html</p>\r\n"
           "--inner--\r\n"
           "\r\n"
           "--outer--\r\n";
}

TEST(ImapWireWithDovecot, CommandsAndResponsesRoundTrip) {
    MailStack &stack = MailStack::shared();
    const auto alice = stack.user("alice");
    Wire wire(stack.sslConfiguration());
    // Stops the test here, since next would throw on a socket that never connected.
    ASSERT_TRUE(wire.connectTls(stack.imapHost(), stack.imapTlsPort()));
    const Response greeting = wire.next();
    ASSERT_TRUE(std::holds_alternative<UntaggedStatus>(greeting));
    EXPECT_EQ(std::get<UntaggedStatus>(greeting).status, RespCond::ok);

    EXPECT_EQ(completion(wire.run(Command("LOGIN").string(alice.email.toUtf8()).string(alice.password.toUtf8()))),
              RespCond::ok);

    // A folder name that needs modified UTF-7, "&" and a space.
    const QByteArray token = QUuid::createUuid().toByteArray(QUuid::Id128);
    // Eight characters of a fresh UUID keep the folder apart from those of earlier runs against
    // the same stack.
    const QString folder = QStringLiteral(u"تقارير & 📬 Old Mail ") + QString::fromLatin1(token.left(8));
    EXPECT_EQ(completion(wire.run(Command("CREATE").mailbox(folder))), RespCond::ok);
    // An empty reference and a name without wildcards match only this folder; comparing the name
    // checks the modified UTF-7 round trip.
    const auto listed = itemsOf<MailboxList>(wire.run(Command("LIST").string("").mailbox(folder)));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, folder);
    EXPECT_EQ(listed[0].delimiter, '/');

    // APPEND sends the message as a synchronising literal after Dovecot's "+".
    const QByteArray raw = testMessage(token);
    const auto appended = wire.run(Command("APPEND").mailbox(folder).flagList({"\\Seen"}).literal(raw));
    ASSERT_EQ(completion(appended), RespCond::ok);
    // APPENDUID arrives as a response code in the tagged OK, so it is read from the completion's
    // text.
    const auto appendUid = std::get<TaggedResponse>(appended.last()).text.code;
    ASSERT_TRUE(appendUid.has_value());
    EXPECT_EQ(appendUid->atom, "APPENDUID");

    // The folder was new, so one message exists, and UIDNEXT is 2 because the appended message
    // took UID 1.
    const auto selected = wire.run(Command("SELECT").mailbox(folder));
    ASSERT_EQ(completion(selected), RespCond::ok);
    ASSERT_EQ(itemsOf<ExistsData>(selected).size(), 1);
    EXPECT_EQ(itemsOf<ExistsData>(selected)[0].count, 1u);
    bool sawUidNext = false;
    for (const auto &status : itemsOf<UntaggedStatus>(selected)) {
        if (status.text.code && status.text.code->kind == RespTextCode::Kind::uidNext) {
            sawUidNext = true;
            EXPECT_EQ(status.text.code->number, 2u);
        }
    }
    EXPECT_TRUE(sawUidNext);

    // One UID FETCH asks for all the attributes checked below, two body sections included; PEEK
    // leaves the flags unchanged.
    const auto fetched = wire.run(
        Command("UID FETCH")
            .sequenceSet({1})
            .syntax("(UID RFC822.SIZE FLAGS INTERNALDATE ENVELOPE BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)] "
                    "BODY.PEEK[])"));
    ASSERT_EQ(completion(fetched), RespCond::ok);
    const auto fetches = itemsOf<FetchData>(fetched);
    ASSERT_EQ(fetches.size(), 1);
    const MsgAtt &att = fetches[0].items;
    EXPECT_EQ(att.uid, 1u);
    // Built with CRLF line ends, the message is expected to keep its exact size on the server.
    EXPECT_EQ(att.rfc822Size, quint64(raw.size()));
    ASSERT_TRUE(att.flags.has_value());
    EXPECT_TRUE(att.flags->contains("\\Seen"));  // with \Recent, as this session is the first to see it
    EXPECT_TRUE(att.internalDateTime.isValid());
    // Sections are keyed by the text inside the brackets, so BODY.PEEK[] is found under the empty
    // name.
    ASSERT_NE(att.section(""), nullptr);
    EXPECT_EQ(att.section("")->data, raw);
    ASSERT_NE(att.section("HEADER.FIELDS (MESSAGE-ID)"), nullptr);
    // The second CRLF is the blank line that closes the header block.
    EXPECT_EQ(att.section("HEADER.FIELDS (MESSAGE-ID)")->data, "Message-ID: <" + token + "@example.org>\r\n\r\n");

    ASSERT_TRUE(att.envelope.has_value());
    const Envelope &env = *att.envelope;
    EXPECT_EQ(env.subject, "=?UTF-8?B?2KrZgtix2YrYsQ==?= " + token);
    EXPECT_EQ(env.from, (QList<Address>{{"Layla Haddad", std::nullopt, "layla", "example.org"}}));
    // With no Sender or Reply-To header in the message, both are expected to repeat From.
    EXPECT_EQ(env.sender, env.from);
    EXPECT_EQ(env.replyTo, env.from);
    // The escaped quotes come back unescaped in the display name, and the bare address has no
    // name.
    EXPECT_EQ(env.to, (QList<Address>{{std::nullopt, std::nullopt, "team", "example.com"},
                                      {"Omar \"O\" Nasser", std::nullopt, "omar", "example.com"}}));
    // The empty group "undisclosed-recipients:;" comes back as a group-start entry followed
    // directly by a group-end entry.
    ASSERT_EQ(env.cc.size(), 2);
    EXPECT_TRUE(env.cc[0].isGroupStart());
    EXPECT_TRUE(env.cc[1].isGroupEnd());
    EXPECT_TRUE(env.bcc.isEmpty());
    EXPECT_EQ(env.inReplyTo, "<prev@example.org>");
    EXPECT_EQ(env.messageId, "<" + token + "@example.org>");

    ASSERT_TRUE(att.body.has_value());
    const BodyStructure &root = *att.body;
    EXPECT_TRUE(root.isMultipart());
    EXPECT_EQ(root.subtype.toLower(), "mixed");
    EXPECT_EQ(root.param("boundary"), "outer");
    ASSERT_EQ(root.parts.size(), 3u);
    EXPECT_EQ(root.parts[0].type.toLower(), "text");
    EXPECT_EQ(root.parts[0].param("charset"), "utf-8");
    EXPECT_EQ(root.parts[0].lines, 0u);  // its only line break belongs to the boundary after it
    ASSERT_TRUE(root.parts[1].disposition.has_value());
    EXPECT_EQ(root.parts[1].disposition->type.toLower(), "attachment");
    EXPECT_EQ(root.parts[1].encoding.toLower(), "base64");
    // The message/rfc822 part carries its own envelope and one child, the two-part alternative.
    const BodyStructure &attached = root.parts[2];
    EXPECT_EQ(attached.subtype.toLower(), "rfc822");
    ASSERT_TRUE(attached.envelope.has_value());
    EXPECT_EQ(attached.envelope->subject, "Original \"quote\"");
    ASSERT_EQ(attached.parts.size(), 1u);
    ASSERT_EQ(attached.parts[0].parts.size(), 2u);
    EXPECT_EQ(attached.parts[0].parts[1].id, "<img1@x>");

    // Search terms: a quoted string with a quote and a backslash, and Arabic text as a literal.
    const auto quotedHit = wire.run(Command("UID SEARCH").atom("BODY").string(R"(say "hi" \o/)"));
    ASSERT_EQ(completion(quotedHit), RespCond::ok);
    // value(0) gives an empty SearchData when no SEARCH response came, so a missing one fails the
    // check instead of reading past the end.
    EXPECT_EQ(itemsOf<SearchData>(quotedHit).value(0).numbers, QList<quint32>{1});
    // CHARSET UTF-8 tells the server how to read the 8-bit term, which matches the first part's
    // text.
    const auto arabicHit = wire.run(
        Command("UID SEARCH").atom("CHARSET").atom("UTF-8").atom("BODY").string("\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8"));
    ASSERT_EQ(completion(arabicHit), RespCond::ok);
    EXPECT_EQ(itemsOf<SearchData>(arabicHit).value(0).numbers, QList<quint32>{1});
    const auto miss = wire.run(Command("UID SEARCH").atom("BODY").string(token + "-absent"));
    EXPECT_TRUE(itemsOf<SearchData>(miss).value(0).numbers.isEmpty());

    // An unknown charset draws NO with a BADCHARSET code, which must surface as its own kind.
    const auto badCharset = wire.run(Command("UID SEARCH").atom("CHARSET").atom("X-NO-SUCH").atom("ALL"));
    EXPECT_EQ(completion(badCharset), RespCond::no);
    const auto &code = std::get<TaggedResponse>(badCharset.last()).text.code;
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(code->kind, RespTextCode::Kind::badCharset);

    // Exactly one untagged status, the BYE, comes before the tagged OK.
    const auto loggedOut = wire.run(Command("LOGOUT"));
    EXPECT_EQ(completion(loggedOut), RespCond::ok);
    ASSERT_EQ(itemsOf<UntaggedStatus>(loggedOut).size(), 1);
    EXPECT_EQ(itemsOf<UntaggedStatus>(loggedOut)[0].status, RespCond::bye);
}

}  // namespace
}  // namespace qm::data::imap
