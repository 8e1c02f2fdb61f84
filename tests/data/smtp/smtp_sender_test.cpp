// The SMTP exchange step by step, against scripted servers: what the client says, what it makes of each
// reply, and that it closes the connection on every path.

#include "data/smtp/smtp_sender.h"
#include "data/smtp/smtp_message.h"
#include "data/smtp/smtp_reply.h"
#include "support/await.h"
#include "support/scripted_server.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qm::data::smtp {
namespace {

using domain::ConnectionSecurity;
using test::ScriptedServer;

// The one address is the login, the envelope sender and the From header, so every expected line
// below can be built from it.
const QString kUser = QStringLiteral("alice@example.com");
// The non-ASCII letter checks that the AUTH lines encode the password as UTF-8 before base64.
const QString kPassword = QStringLiteral(u"pässword");

// Builds the PLAIN response: authorization identity, NUL, login, NUL, password, all UTF-8 and then
// base64. The user fills both identity slots.
QString plainAuthLine() {
    return QStringLiteral("AUTH PLAIN ") +
           QString::fromLatin1((kUser.toUtf8() + '\0' + kUser.toUtf8() + '\0' + kPassword.toUtf8()).toBase64());
}

// To a, Cc b, Bcc a and a hidden address over a folded field, and a body with lines that start with dots.
mime::OutgoingPart sampleMessage() {
    mime::OutgoingPart message;
    message.setHeader("From", kUser.toUtf8());
    message.setHeader("To", "a@example.org");
    // The Bcc value is folded over three lines, one continued by a space and one by a tab. It
    // repeats the To address, so the envelope must keep duplicates.
    message.setHeader("Bcc", "a@example.org,\r\n hidden@example.org,\r\n\tsecret@example.org");
    message.setHeader("Cc", "b@example.org");
    message.setHeader("Subject", "Dots");
    // The body starts lines with one and two dots, has a lone dot line and a Bcc-looking line, and
    // does not end in CRLF. Only the dot lines may change on the wire.
    message.setBody(".leading dot\r\n..two\r\nBcc: stays in the body\r\n.\r\nlast");
    return message;
}

// The server's side up to and including authentication, for either kind of endpoint.
QString opening(ConnectionSecurity security) {
    // The greeting and the EHLO reply are both multi-line (dash after the code), so the client
    // must read on to the line whose code is followed by a space.
    QString script = QStringLiteral(R"(
        S: 220-smtp.example.org ESMTP
        S: 220 welcome
        C: EHLO mail-client.quillmar.app
        S: 250-smtp.example.org
        S: 250-8BITMIME
        S: 250 STARTTLS
    )");
    // After the upgrade the client must say EHLO again. The second reply no longer offers
    // STARTTLS.
    if (security == ConnectionSecurity::starttls) {
        script += QStringLiteral(R"(
            C: STARTTLS
            S: 220 go ahead
            TLS
            C: EHLO mail-client.quillmar.app
            S: 250 smtp.example.org
        )");
    }
    // AUTH comes last in both variants, so the password only ever travels after TLS is up.
    return script + QStringLiteral("C: %1\nS: 235 2.7.0 accepted\n").arg(plainAuthLine());
}

// MAIL FROM and the recipients of sampleMessage(): To, Cc, then Bcc, the duplicate kept.
const QString kEnvelope = QStringLiteral(R"(
    C: MAIL FROM:<alice@example.com> BODY=8BITMIME
    S: 250 ok
    C: RCPT TO:<a@example.org>
    S: 250 ok
    C: RCPT TO:<b@example.org>
    S: 251 will forward
    C: RCPT TO:<a@example.org>
    S: 250 ok
    C: RCPT TO:<hidden@example.org>
    S: 250 ok
    C: RCPT TO:<secret@example.org>
    S: 250 ok
)");

// The client may send its payload only after the 354 go-ahead.
const QString kData = QStringLiteral(R"(
    C: DATA
    S: 354 go on
    C* .
)");

// A 250 after the data ends the submission, and the client then says QUIT. The 251 in the envelope
// shows that any 2xx recipient reply counts as accepted.
const QString kSubmission = kEnvelope + kData + QStringLiteral(R"(
    S: 250 queued
    C: QUIT
    S: 221 bye
)");

// How a send ended: "ok", or the error's kind with an SMTP code when it has one.
struct Outcome {
    std::string kind = "ok";
    int code = 0;
    // Defaulted equality lets EXPECT_EQ compare whole outcomes.
    friend bool operator==(const Outcome &, const Outcome &) = default;
    // Lets gtest print a mismatching outcome as kind and code.
    friend std::ostream &operator<<(std::ostream &os, const Outcome &o) { return os << o.kind << ' ' << o.code; }
};

// Turns every way a send can end into an Outcome, so each test row compares one value.
Outcome sendTo(const ScriptedServer &server, ConnectionSecurity security, const mime::OutgoingPart &message,
               SmtpSettings settings = {}) {
    // The TLS part of the caller's settings is always replaced, so only the reply timeout comes
    // from the caller.
    settings.tls = ScriptedServer::clientConfiguration();
    const SmtpSender sender(settings);
    const domain::ServerEndpoint endpoint{server.host(), server.port(), security};
    try {
        test::await(sender.send(endpoint, kUser, kPassword, message));
        return {};
    } catch (const SmtpReplyFailure &e) {
        return {"SmtpReplyError", e.code()};
    } catch (const core::Error &e) {
        return {e.typeName(), 0};
    }
}

TEST(SmtpSender, SubmitsOverStarttlsAndImplicitTls) {
    for (const auto security : {ConnectionSecurity::starttls, ConnectionSecurity::ssl}) {
        SCOPED_TRACE(int(security));
        // The STARTTLS server starts in plain text and upgrades where its script says TLS. The ssl
        // server is TLS from the first byte.
        const auto tls =
            security == ConnectionSecurity::ssl ? ScriptedServer::Tls::implicit : ScriptedServer::Tls::none;
        ScriptedServer server(opening(security) + kSubmission, {tls});
        EXPECT_EQ(sendTo(server, security, sampleMessage()), Outcome{});
        // True only once the server has gone through its whole script.
        EXPECT_TRUE(server.waitFinished());

        // The implicit-TLS server advertised STARTTLS too: it is not used there.
        EXPECT_EQ(server.received().count(QStringLiteral("STARTTLS")),
                  security == ConnectionSecurity::starttls ? 1 : 0);
        // One DATA payload is expected per send.
        ASSERT_EQ(server.blocks().size(), 1);
        // Headers arrive in From, To, Cc, Subject order, and the folded Bcc is gone with all its
        // continuation lines. Each body line starting with a dot gains one: ".leading dot" becomes
        // "..leading dot" and the lone "." becomes "..". Lines are joined with \n, so CRLFs do not
        // show here.
        const std::string expected =
            "From: alice@example.com\nTo: a@example.org\nCc: b@example.org\nSubject: Dots\n\n"
            "..leading dot\n...two\nBcc: stays in the body\n..\nlast";
        EXPECT_EQ(server.blocks().first().join('\n').toStdString(), expected);
    }
}

// dataPayload matches header names without regard to case and with blanks before the colon ("bcc
// :"), and drops a removed field's bare-LF continuation line too. It keeps Bcc-Note, whose name
// only starts alike, and the Bcc line in the body. Bare LF becomes CRLF, the lone dot is doubled
// and ".\r\n" is appended.
TEST(SmtpSender, DataPayloadDropsEveryBccLineOnly) {
    const QByteArray raw =
        "bcc : x@example.org,\n y@example.org\r\nBcc-Note: kept\r\nTo: z@example.org\r\n"
        "BCC: again@example.org\r\n\r\n.\r\nBcc: body\n";
    EXPECT_EQ(dataPayload(raw).toStdString(), "Bcc-Note: kept\r\nTo: z@example.org\r\n\r\n..\r\nBcc: body\r\n.\r\n");
}

struct FailureCase {
    const char *name;
    ConnectionSecurity security;
    QString script;
    Outcome expected;
};

// Each row is one scripted server and the outcome the send must end with. Fallback from PLAIN to
// LOGIN happens after a 535 or 504 reply, but not after a dropped connection or a silence.
TEST(SmtpSender, EndsOnRefusalsDropsAndStalls) {
    // The ssl opening runs up to the 235 for AUTH PLAIN, so rows built on it start at MAIL FROM.
    const QString untilMail = opening(ConnectionSecurity::ssl);
    // The STARTTLS rows check that a refusal ends the send, and that a reply arriving right after
    // the go-ahead, before any handshake, is a ProtocolError rather than an answer.
    const QList<FailureCase> cases = {
        {"AUTH PLAIN refused, AUTH LOGIN accepted",
         ConnectionSecurity::ssl,
         QStringLiteral(R"(
            S: 220 welcome
            C: EHLO mail-client.quillmar.app
            S: 250 smtp.example.org
            C: %1
            S: 535 5.7.8 no
            C: AUTH LOGIN
            S: 334 VXNlcm5hbWU6
            C: %2
            S: 334 UGFzc3dvcmQ6
            C: %3
            S: 235 ok
         )")
                 .arg(plainAuthLine(), QString::fromLatin1(kUser.toUtf8().toBase64()),
                      QString::fromLatin1(kPassword.toUtf8().toBase64())) +
             kSubmission,
         {}},
        {"AUTH LOGIN refused as well",
         ConnectionSecurity::ssl,
         QStringLiteral(R"(
            S: 220 welcome
            C: EHLO mail-client.quillmar.app
            S: 250 smtp.example.org
            C~ AUTH PLAIN .+
            S: 504 unknown mechanism
            C: AUTH LOGIN
            S: 334 VXNlcm5hbWU6
            C~ .+
            S: 334 UGFzc3dvcmQ6
            C~ .+
            S: 535 5.7.8 bad credentials
         )"),
         {"SmtpReplyError", 535}},
        {"connection dropped during AUTH PLAIN",
         ConnectionSecurity::ssl,
         QStringLiteral(R"(
            S: 220 welcome
            C: EHLO mail-client.quillmar.app
            S: 250 smtp.example.org
            C~ AUTH PLAIN .+
            X
         )"),
         {"IoError", 0}},
        {"no reply to AUTH PLAIN: no AUTH LOGIN either",
         ConnectionSecurity::ssl,
         QStringLiteral(R"(
            S: 220 welcome
            C: EHLO mail-client.quillmar.app
            S: 250 smtp.example.org
            C~ AUTH PLAIN .+
         )"),
         {"TimeoutError", 0}},
        {"STARTTLS refused: nothing more in clear text",
         ConnectionSecurity::starttls,
         QStringLiteral(R"(
            S: 220 welcome
            C: EHLO mail-client.quillmar.app
            S: 250 smtp.example.org
            C: STARTTLS
            S: 454 4.7.0 TLS not available
         )"),
         {"SmtpReplyError", 454}},
        {"clear-text reply smuggled in after the STARTTLS go-ahead",
         ConnectionSecurity::starttls,
         QStringLiteral(R"(
            S: 220 welcome
            C: EHLO mail-client.quillmar.app
            S: 250 smtp.example.org
            C: STARTTLS
            S: 220 go ahead
            S: 235 2.7.0 accepted
         )"),
         {"ProtocolError", 0}},
        {"recipient refused",
         ConnectionSecurity::ssl,
         untilMail + QStringLiteral(R"(
            C: MAIL FROM:<alice@example.com> BODY=8BITMIME
            S: 250 ok
            C: RCPT TO:<a@example.org>
            S: 550 5.1.1 no such user
         )"),
         {"SmtpReplyError", 550}},
        {"data refused",
         ConnectionSecurity::ssl,
         untilMail + kEnvelope + QStringLiteral(R"(
            C: DATA
            W: 50
            S: 452 4.3.1 insufficient storage
         )"),
         {"SmtpReplyError", 452}},
        {"message refused after its data",
         ConnectionSecurity::ssl,
         untilMail + kEnvelope + kData + QStringLiteral("S: 554 5.6.0 rejected"),
         {"SmtpReplyError", 554}},
        {"server stalls after the greeting",
         ConnectionSecurity::ssl,
         QStringLiteral(R"(
            S: 220 welcome
            C: EHLO mail-client.quillmar.app
         )"),
         {"TimeoutError", 0}},
        {"server stalls in the middle of a multi-line reply",
         ConnectionSecurity::ssl,
         QStringLiteral(R"(
            S: 220 welcome
            C: EHLO mail-client.quillmar.app
            S: 250-smtp.example.org
         )"),
         {"TimeoutError", 0}},
        {"greeting refused", ConnectionSecurity::ssl, QStringLiteral("S: 554 go away"), {"SmtpReplyError", 554}},
        {"a reply that is not SMTP",
         ConnectionSecurity::ssl,
         QStringLiteral("S: * OK IMAP4rev1 ready"),
         {"ProtocolError", 0}},
        {"server closes before greeting", ConnectionSecurity::ssl, QStringLiteral("X"), {"IoError", 0}},
    };
    // Only the stalling servers get a short reply limit: a busy machine must not turn a slow answer into a
    // time-out in the other rows.
    SmtpSettings patient;
    // Long enough that only a server that never answers times out.
    patient.replyTimeout = std::chrono::seconds{20};
    SmtpSettings quick;
    // Keeps the stalling rows short: each one waits out this limit once.
    quick.replyTimeout = std::chrono::milliseconds{300};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto tls =
            c.security == ConnectionSecurity::ssl ? ScriptedServer::Tls::implicit : ScriptedServer::Tls::none;
        ScriptedServer server(c.script, {tls});
        // The quick limit is picked from the expected kind, so any new TimeoutError row gets it
        // without further change.
        const bool stalls = c.expected.kind == "TimeoutError";
        // Every row sends the same sample message, so the rows that reach the envelope expect the
        // same recipient lines.
        EXPECT_EQ(sendTo(server, c.security, sampleMessage(), stalls ? quick : patient), c.expected);
        // Every scenario ends with the client closing the connection, and without another word from it.
        EXPECT_TRUE(server.waitFinished());
    }
}

// A message whose To, Cc and Bcc are all gone is refused before any socket opens.
TEST(SmtpSender, NoRecipientsFailsBeforeConnecting) {
    ScriptedServer server(QStringLiteral("S: 220 unused"));
    mime::OutgoingPart message = sampleMessage();
    for (const char *field : {"To", "Cc", "Bcc"}) {
        message.removeHeader(field);
    }
    // The TLS configuration is the first SmtpSettings member here, so the default reply timeout
    // applies.
    const SmtpSender sender(SmtpSettings{ScriptedServer::clientConfiguration()});
    try {
        test::await(sender.send({server.host(), server.port(), ConnectionSecurity::ssl}, kUser, kPassword, message));
        FAIL() << "sent without recipients";
    } catch (const SmtpReplyFailure &e) {
        // The local refusal reuses the reply failure type with code 500, and its message reads
        // like a server reply line.
        EXPECT_EQ(e.code(), 500);
        EXPECT_EQ(e.message(), QStringLiteral("500 no recipients"));
    }
    // No connection reached the server, so the check happens before connecting.
    EXPECT_EQ(server.connections(), 0);
}

// With default settings the scripted server's certificate is not trusted. The handshake fails as
// an IoError before any reply is read.
TEST(SmtpSender, UntrustedCertificateFailsTheHandshake) {
    ScriptedServer server(QStringLiteral("S: 220 never seen"), {ScriptedServer::Tls::implicit});
    SmtpSettings systemTrust;  // the test CA is not among the system's authorities
    const SmtpSender sender(systemTrust);
    EXPECT_THROW(test::await(sender.send({server.host(), server.port(), ConnectionSecurity::ssl}, kUser, kPassword,
                                         sampleMessage())),
                 core::IoError);
}

}  // namespace
}  // namespace qm::data::smtp
