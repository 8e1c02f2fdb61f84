// Proves the real-server harness the other tests stand on: TLS trust, STARTTLS, authentication, delivery from
// SMTP into Dovecot, seeding, folders with special use, and the fixture's helpers.

#include "support/mail_stack.h"
#include "harness/line_client.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Every test that is not started with options reaches the stack through this accessor, so
// mailboxes it seeds or delivers into can also hold other tests' messages; the delivery test
// therefore finds its own message by a fresh Message-ID instead of by position.
MailStack &stack() {
    return MailStack::shared();
}

// A substring test over every line, so a word is found whether it sits in an untagged CAPABILITY
// line or in the tagged OK; callers put a space in front (" STARTTLS") so that one word does not
// match inside another. An empty list gives false.
bool anyContains(const QList<QByteArray> &lines, const QByteArray &part) {
    return std::any_of(lines.begin(), lines.end(), [&](const QByteArray &l) { return l.contains(part); });
}

// Wraps the text in IMAP double quotes without escaping, so the values passed in must contain no
// '"' or '\\'.
QByteArray quoted(const QString &text) {
    return '"' + text.toUtf8() + '"';
}

// Logs in over implicit TLS; the caller sends further commands.
std::unique_ptr<LineClient> imapLogin(const QString &user) {
    // The stack's own configuration, so the handshake trusts the fixture CA.
    auto client = std::make_unique<LineClient>(stack().sslConfiguration());
    // EXPECT rather than ASSERT because gtest's ASSERT_* macros only work in functions returning
    // void; a failed step is recorded and the caller still gets the client.
    EXPECT_TRUE(client->connectTls(stack().imapHost(), stack().imapTlsPort()));
    EXPECT_TRUE(client->readLine().startsWith("* OK"));
    const MailUser u = stack().user(user);
    const auto reply = client->imap("L1", "LOGIN " + quoted(u.email) + ' ' + quoted(u.password));
    EXPECT_TRUE(reply.last().startsWith("L1 OK"));
    return client;
}

// A fresh UUID per call, so a test can pick its message out of a mailbox shared with other tests.
QByteArray uniqueMessageId() {
    return "<" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@quillmar.test>";
}

// --- TLS trust ---------------------------------------------------------------------------------------------

struct TrustCase {
    const char *name;
    bool fixtureCa;  // trust the stack's CA, or only the system's
    // Empty means the host address itself is checked against the certificate, since connectTls
    // falls back to the host when no name is given.
    const char *verifyName;
    // Whether the handshake must succeed; connectTls returns exactly this, so the test compares
    // the two directly.
    bool expectEncrypted;
};

// gtest calls this to describe a parameter in failure output, so a failing case shows its name
// instead of the struct's raw bytes.
void PrintTo(const TrustCase &c, std::ostream *os) {
    *os << c.name;
}

class ImapTlsTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(ImapTlsTrust, ImplicitTlsGreetingOnlyWithTheFixtureCaAndTheRightName) {
    const TrustCase &c = GetParam();
    // The default configuration holds only the system's CAs, so the fixture's certificate cannot
    // verify.
    const QSslConfiguration config =
        c.fixtureCa ? stack().sslConfiguration() : QSslConfiguration::defaultConfiguration();
    LineClient client(config);
    EXPECT_EQ(client.connectTls(stack().imapHost(), stack().imapTlsPort(), c.verifyName), c.expectEncrypted);
    if (c.expectEncrypted) {
        EXPECT_TRUE(client.sslErrors().isEmpty());
        EXPECT_TRUE(client.readLine().startsWith("* OK"));
    } else {
        // A refusal must come with recorded TLS errors, which shows the handshake was rejected by
        // verification and not by a dropped connection.
        EXPECT_FALSE(client.sslErrors().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Harness, ImapTlsTrust,
                         ::testing::Values(TrustCase{"FixtureCaByAddress", true, "", true},
                                           TrustCase{"FixtureCaByName", true, "localhost", true},
                                           TrustCase{"SystemCasOnly", false, "", false},
                                           TrustCase{"WrongHostName", true, "imap.example.org", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- IMAP --------------------------------------------------------------------------------------------------

TEST(ImapHarness, StartTlsThenCapabilityAndLogin) {
    LineClient client(stack().sslConfiguration());
    // A plain connection to the STARTTLS port; the configuration set above is what startTls later
    // verifies against.
    ASSERT_TRUE(client.connectPlain(stack().imapHost(), stack().imapStarttlsPort()));
    ASSERT_TRUE(client.readLine().startsWith("* OK"));

    const auto before = client.imap("a1", "CAPABILITY");
    EXPECT_TRUE(anyContains(before, " STARTTLS"));
    // Before TLS the server must offer STARTTLS and refuse plain-text LOGIN.
    EXPECT_TRUE(anyContains(before, "LOGINDISABLED")) << "plain-text login must wait for TLS";

    // The tagged OK has to arrive before the handshake starts; starting encryption before the
    // server accepted the command would send the ClientHello into a plain session.
    ASSERT_TRUE(client.imap("a2", "STARTTLS").last().startsWith("a2 OK"));
    ASSERT_TRUE(client.startTls(stack().imapHost()));

    const auto after = client.imap("a3", "CAPABILITY");
    // After the upgrade STARTTLS is no longer offered, and AUTH=PLAIN appears.
    EXPECT_FALSE(anyContains(after, " STARTTLS"));
    EXPECT_TRUE(anyContains(after, "AUTH=PLAIN"));

    const MailUser alice = stack().user("alice");
    // The wrong password must give a tagged NO and leave the session open, so the right LOGIN that
    // follows runs on the same connection.
    EXPECT_TRUE(client.imap("a4", "LOGIN " + quoted(alice.email) + " \"wrong\"").last().startsWith("a4 NO"));
    const auto login = client.imap("a5", "LOGIN " + quoted(alice.email) + ' ' + quoted(alice.password));
    ASSERT_TRUE(login.last().startsWith("a5 OK"));
    // Capabilities are looked for in the lines the LOGIN returned, i.e. the untagged CAPABILITY
    // line or the tagged OK's response code.
    for (const char *capability : {"IDLE", "MOVE", "UIDPLUS", "SPECIAL-USE"}) {
        EXPECT_TRUE(anyContains(login, QByteArray(" ") + capability)) << capability;
    }
}

TEST(ImapHarness, SpecialUseFoldersExistAndAreSubscribed) {
    auto client = imapLogin("carol");
    // LIST with the SPECIAL-USE selection option returns only mailboxes that carry a special-use
    // attribute.
    const auto list = client->imap("b1", "LIST (SPECIAL-USE) \"\" \"*\"");
    ASSERT_TRUE(list.last().startsWith("b1 OK"));
    const auto subscribed = client->imap("b2", "LSUB \"\" \"*\"");
    for (const char *name : {"Drafts", "Sent", "Trash", "Archive", "Junk"}) {
        // For Sent this looks for the text \Sent) "/" Sent, i.e. the attribute closing the
        // attribute list, then the "/" delimiter, then the name.
        EXPECT_TRUE(anyContains(list, "\\" + QByteArray(name) + ") \"/\" " + name)) << name;
        // QList::contains compares whole lines, so each LSUB reply must be exactly this line, with
        // the special-use attribute as its only attribute.
        EXPECT_TRUE(subscribed.contains("* LSUB (\\" + QByteArray(name) + ") \"/\" " + name)) << name;
    }
}

TEST(ImapHarness, SeededMessagesAreVisible) {
    const QByteArray id = uniqueMessageId();
    stack().seed("carol", "Projects/Q3",
                 "From: Noor <noor@example.org>\r\nSubject: Seeded\r\nMessage-ID: " + id + "\r\n\r\nBody\r\n");
    stack().seedBulk("carol", "Bulk", 300);

    auto client = imapLogin("carol");
    const auto status = client->imap("c1", "STATUS \"Bulk\" (MESSAGES UIDNEXT)");
    // An exact line: UIDNEXT 301 after 300 messages means they took UIDs 1 to 300, so the Bulk
    // folder must hold only the messages seeded here.
    EXPECT_TRUE(status.contains("* STATUS Bulk (MESSAGES 300 UIDNEXT 301)"));

    // EXAMINE opens the folder read-only; exactly one message must exist in it.
    ASSERT_TRUE(client->imap("c2", "EXAMINE \"Projects/Q3\"").contains("* 1 EXISTS"));
    // BODY.PEEK leaves \Seen unset, so fetching does not change the folder's state.
    const auto fetch = client->imap("c3", "UID FETCH 1 (BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])");
    EXPECT_TRUE(anyContains(fetch, id));

    // Bulk messages get UIDs in date order, which paging tests rely on.
    ASSERT_TRUE(client->imap("c4", "EXAMINE \"Bulk\"").last().startsWith("c4 OK"));
    const auto first = client->imap("c5", "UID FETCH 1 (BODY.PEEK[HEADER.FIELDS (SUBJECT)])");
    EXPECT_TRUE(anyContains(first, "Subject: Bulk message 1"));
    // UID 300 must hold the last bulk message, matching UIDNEXT 301 above.
    const auto last = client->imap("c6", "UID FETCH 300 (BODY.PEEK[HEADER.FIELDS (SUBJECT)])");
    EXPECT_TRUE(anyContains(last, "Subject: Bulk message 300"));
}

TEST(ImapHarness, KillImapSessionsDropsTheUsersConnections) {
    auto carol = imapLogin("carol");
    auto bob = imapLogin("bob");
    // The stack reports how many sessions it ended; at least carol's one login must be among them.
    EXPECT_GE(stack().killImapSessions("carol"), 1);
    EXPECT_TRUE(carol->waitDisconnected());
    // bob's session must still answer, which shows the kill was limited to carol.
    EXPECT_TRUE(bob->imap("d1", "NOOP").last().startsWith("d1 OK")) << "other users keep their sessions";
}

// --- Cyrus and narrowed Dovecot ----------------------------------------------------------------------------

TEST(ImapHarness, CyrusBesideDovecotTakesTheSameUsersOverTlsOnly) {
    // A stack started with options, beside the shared one; its own accessors give the extra
    // server's host and port.
    MailStack &withCyrus = MailStack::withOptions({"--cyrus"});
    LineClient client(withCyrus.sslConfiguration());
    ASSERT_TRUE(client.connectTls(withCyrus.cyrusHost(), withCyrus.cyrusTlsPort()));
    ASSERT_TRUE(client.readLine().startsWith("* OK"));
    const MailUser alice = withCyrus.user("alice");
    EXPECT_TRUE(client.imap("e1", "LOGIN " + quoted(alice.email) + " \"wrong\"").last().startsWith("e1 NO"));
    const auto login = client.imap("e2", "LOGIN " + quoted(alice.email) + ' ' + quoted(alice.password));
    ASSERT_TRUE(login.last().startsWith("e2 OK"));
    // These capabilities are expected from this server's LOGIN reply, not from the shared stack's.
    for (const char *capability : {"QRESYNC", "CONDSTORE", "ESEARCH", "MOVE", "IDLE"}) {
        EXPECT_TRUE(anyContains(login, QByteArray(" ") + capability)) << capability;
    }
    // A plain LIST here, so only the "/" delimiter and the folder name are checked, not
    // special-use attributes.
    const auto list = client.imap("e3", "LIST \"\" \"*\"");
    for (const char *name : {"Drafts", "Sent", "Trash"}) {
        EXPECT_TRUE(anyContains(list, "\"/\" " + QByteArray(name))) << name;
    }
}

TEST(ImapHarness, NarrowedDovecotAdvertisesOnlyWhatItWasGiven) {
    // The capability string passed as an option is what the server must advertise after login.
    MailStack &narrowed = MailStack::withOptions({"--imap-capability", "IMAP4rev1 IDLE MOVE UIDPLUS"});
    LineClient client(narrowed.sslConfiguration());
    ASSERT_TRUE(client.connectTls(narrowed.imapHost(), narrowed.imapTlsPort()));
    ASSERT_TRUE(client.readLine().startsWith("* OK"));
    const MailUser bob = narrowed.user("bob");
    ASSERT_TRUE(
        client.imap("f1", "LOGIN " + quoted(bob.email) + ' ' + quoted(bob.password)).last().startsWith("f1 OK"));
    const auto capabilities = client.imap("f2", "CAPABILITY");
    // The whole given list in order, directly after "* CAPABILITY", with CONDSTORE and QRESYNC
    // absent.
    EXPECT_TRUE(anyContains(capabilities, "* CAPABILITY IMAP4rev1 IDLE MOVE UIDPLUS"));
    EXPECT_FALSE(anyContains(capabilities, "CONDSTORE"));
    EXPECT_FALSE(anyContains(capabilities, "QRESYNC"));
}

// --- SMTP --------------------------------------------------------------------------------------------------

TEST(SmtpHarness, EhloAdvertisesAuthOnlyOverTls) {
    LineClient starttls(stack().sslConfiguration());
    ASSERT_TRUE(starttls.connectPlain(stack().smtpHost(), stack().smtpStarttlsPort()));
    // The 220 greeting must be read before EHLO, or its line would be taken as the EHLO reply.
    ASSERT_EQ(smtpCode(starttls.smtpReply()), "220");
    const auto plainEhlo = starttls.smtp("EHLO client.quillmar.test");
    // An exact line with the hyphen, so STARTTLS has to be one of the non-final lines of the
    // multi-line reply.
    EXPECT_TRUE(plainEhlo.contains("250-STARTTLS"));
    EXPECT_FALSE(anyContains(plainEhlo, "AUTH"));
    // Before TLS, mail submission is refused with 530.
    EXPECT_EQ(smtpCode(starttls.smtp("MAIL FROM:<alice@quillmar.test>")), "530");
    ASSERT_EQ(smtpCode(starttls.smtp("STARTTLS")), "220");
    ASSERT_TRUE(starttls.startTls(stack().smtpHost()));
    // After the upgrade EHLO has to be sent again, and only now may AUTH be offered.
    EXPECT_TRUE(anyContains(starttls.smtp("EHLO client.quillmar.test"), "AUTH LOGIN PLAIN"));

    LineClient implicit(stack().sslConfiguration());
    ASSERT_TRUE(implicit.connectTls(stack().smtpHost(), stack().smtpTlsPort()));
    ASSERT_EQ(smtpCode(implicit.smtpReply()), "220");
    const auto tlsEhlo = implicit.smtp("EHLO client.quillmar.test");
    EXPECT_TRUE(anyContains(tlsEhlo, "AUTH LOGIN PLAIN"));
    // On the implicit-TLS port AUTH is offered at once and STARTTLS never is.
    EXPECT_FALSE(anyContains(tlsEhlo, "STARTTLS"));
}

TEST(SmtpHarness, SubmissionFromAliceArrivesInBobsInbox) {
    const MailUser alice = stack().user("alice");
    const MailUser bob = stack().user("bob");
    LineClient client(stack().sslConfiguration());
    ASSERT_TRUE(client.connectTls(stack().smtpHost(), stack().smtpTlsPort()));
    ASSERT_EQ(smtpCode(client.smtpReply()), "220");
    client.smtp("EHLO client.quillmar.test");

    // An AUTH PLAIN payload is base64 of an empty authorisation identity, NUL, user name, NUL,
    // password; here the password is wrong.
    const QByteArray wrong = (QByteArray(1, '\0') + alice.email.toUtf8() + '\0' + "wrong").toBase64();
    // A 535 failure leaves the session open, so AUTH LOGIN can follow on it.
    EXPECT_EQ(smtpCode(client.smtp("AUTH PLAIN " + wrong)), "535");
    // AUTH LOGIN: user name and password each in its own step.
    ASSERT_EQ(smtpCode(client.smtp("AUTH LOGIN")), "334");
    // Each 334 is the server's prompt for the next base64 step; 235 after the password means
    // authenticated.
    ASSERT_EQ(smtpCode(client.smtp(alice.email.toUtf8().toBase64())), "334");
    ASSERT_EQ(smtpCode(client.smtp(alice.password.toUtf8().toBase64())), "235");

    ASSERT_EQ(smtpCode(client.smtp("MAIL FROM:<" + alice.email.toUtf8() + ">")), "250");
    // An unknown local recipient is refused with 550 while the transaction stays open for the next
    // RCPT.
    EXPECT_EQ(smtpCode(client.smtp("RCPT TO:<nobody@quillmar.test>")), "550");
    ASSERT_EQ(smtpCode(client.smtp("RCPT TO:<" + bob.email.toUtf8() + ">")), "250");
    ASSERT_EQ(smtpCode(client.smtp("DATA")), "354");
    const QByteArray id = uniqueMessageId();
    // The body line starts with ".." (a dot-stuffed "."), and the text ends in "\r\n." so that the
    // CRLF send() appends completes the end-of-data marker.
    client.send("From: " + alice.email.toUtf8() + "\r\nTo: " + bob.email.toUtf8() +
                "\r\nSubject: Harness\r\nMessage-ID: " + id + "\r\n\r\n..a line that began with a dot\r\n.");
    ASSERT_EQ(smtpCode(client.smtpReply()), "250");
    client.smtp("QUIT");

    const auto inbox = stack().mailboxMessages("bob", "INBOX");
    const auto delivered =
        std::find_if(inbox.begin(), inbox.end(), [&](const QByteArray &m) { return m.contains(id); });
    ASSERT_NE(delivered, inbox.end());
    // The stored message must hold a single leading dot, which shows the server removed the
    // stuffing on receipt.
    EXPECT_TRUE(delivered->contains("\r\n\r\n.a line that began with a dot\r\n")) << "dot-stuffing undone";

    // The latest recorded submission must be this one: its raw text, its one recipient, alice as
    // the authenticated user and a TLS session.
    const auto submissions = stack().smtpSubmissions();
    ASSERT_FALSE(submissions.isEmpty());
    EXPECT_TRUE(submissions.last().raw.contains(id));
    EXPECT_TRUE(submissions.last().rcptTos == QStringList{bob.email});
    EXPECT_TRUE(submissions.last().authUser == alice.email);
    EXPECT_TRUE(submissions.last().tls);
}

}  // namespace
}  // namespace qm::test
