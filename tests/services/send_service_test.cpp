/*
 * Drives SendService against the shared mail stack: alice's password sits in the credential store,
 * IMAP goes through a session pool wrapped by MailboxService, and SMTP through an SmtpSender that
 * trusts the stack's TLS. Each test sends a draft built by the fixture, checks delivery and the
 * Sent or Drafts copy both over IMAP and with doveadm, and reads the log records caught by the
 * AppLogger sink. The Drafts copy of an unsent message is made after the failure is thrown, so
 * tests poll the log or await settled() before checking it.
 */
#include "services/send_service.h"
#include "core/logging/app_logger.h"
#include "data/mail/imap_session_pool.h"
#include "data/smtp/smtp_sender.h"
#include "data/storage/credential_store.h"
#include "services/mailbox_service.h"
#include "support/credential_service.h"

#include "data/mail/imap_test_support.h"
#include "support/await.h"
#include "support/mail_stack.h"
#include "support/scripted_server.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

// Log message that marks a finished Drafts copy; tests count its records to know when the
// background copy is done.
const QString kKeptInDrafts = QStringLiteral("Unsent message kept in Drafts");

class SendServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto &stack = test::MailStack::shared();
        alice = test::fixtureAccount(QStringLiteral("alice"));
        credentials = std::make_shared<data::storage::CredentialStore>(qm::test::credentialService());
        test::await(credentials->savePassword(alice.email, stack.password(QStringLiteral("alice"))));
        auto connector = std::make_shared<const data::mail::ImapConnector>(test::fixtureOptions());
        pool = std::make_shared<data::mail::ImapSessionPool>(connector, credentials);
        data::smtp::SmtpSettings settings;
        settings.tls = stack.sslConfiguration();
        service =
            std::make_shared<services::SendService>(std::make_shared<const data::smtp::SmtpSender>(settings),
                                                    credentials, std::make_shared<services::MailboxService>(pool));
        // Captures every log record; TearDown resets the sink first, so the lambda holding this is
        // not called after the fixture is gone.
        core::AppLogger::setSink([this](const core::LogRecord &r) { logs.push_back(r); });
    }
    void TearDown() override {
        core::AppLogger::setSink({});
        test::await(pool->closeAll());
        // Removes the saved password so the shared credential service is left as it was found.
        test::await(credentials->deletePassword(alice.email));
    }

    // The draft covers a Bcc recipient, a line starting with a dot (which must survive SMTP
    // dot-stuffing), non-ASCII text and one attachment.
    domain::ComposeDraft draft(const QString &subject) {
        auto &stack = test::MailStack::shared();
        domain::ComposeDraft d;
        d.to = {stack.user(QStringLiteral("bob")).email};
        d.bcc = {stack.user(QStringLiteral("carol")).email};
        d.subject = subject;
        d.body = QStringLiteral("Hello Bob,\n.dotted line\nمرحبا");
        d.attachments = {{QStringLiteral("notes.txt"), std::make_shared<const QByteArray>("attached bytes")}};
        return d;
    }

    // Counts records whose message matches exactly; records accumulate over the whole test.
    qsizetype logged(const QString &message) const {
        return std::count_if(logs.begin(), logs.end(), [&](const core::LogRecord &r) { return r.message == message; });
    }

    domain::MailAccount alice;
    std::shared_ptr<data::storage::CredentialStore> credentials;
    std::shared_ptr<data::mail::ImapSessionPool> pool;
    std::shared_ptr<services::SendService> service;
    std::vector<core::LogRecord> logs;
};

bool anyContains(const QList<QByteArray> &messages, const QByteArray &needle) {
    return std::any_of(messages.begin(), messages.end(), [&](const QByteArray &m) { return m.contains(needle); });
}

TEST_F(SendServiceTest, SubmitsDeliversAndKeepsACopyInSentWithItsBcc) {
    auto &stack = test::MailStack::shared();
    // The process id keeps the subject apart from messages left in the shared mailboxes by earlier
    // runs.
    const QByteArray subject = "Send pipeline " + QByteArray::number(QCoreApplication::applicationPid());
    test::await(
        service->send(alice, draft(QString::fromLatin1(subject)), QStringLiteral("Sent"), QStringLiteral("--\nA")));

    const auto bobs = stack.mailboxMessages(QStringLiteral("bob"), QStringLiteral("INBOX"));
    ASSERT_TRUE(anyContains(bobs, subject));
    // Checks every message in bob's inbox, not only this one, for a Bcc header line.
    for (const auto &m : bobs) {
        EXPECT_FALSE(m.contains("\r\nBcc:")) << "no delivered copy names the Bcc recipients";
    }
    EXPECT_TRUE(anyContains(stack.mailboxMessages(QStringLiteral("carol"), QStringLiteral("INBOX")), subject));

    const auto sent = stack.mailboxMessages(QStringLiteral("alice"), QStringLiteral("Sent"));
    auto copy = std::find_if(sent.begin(), sent.end(), [&](const QByteArray &m) { return m.contains(subject); });
    ASSERT_NE(copy, sent.end());
    EXPECT_TRUE(copy->contains("\r\nBcc:")) << "the Sent copy keeps its Bcc header";
    // doveadm reads the flags server-side, so the \Seen check does not depend on the client code
    // under test.
    const auto flags = stack.doveadm({QStringLiteral("fetch"), QStringLiteral("-u"), alice.email,
                                      QStringLiteral("flags"), QStringLiteral("mailbox"), QStringLiteral("Sent"),
                                      QStringLiteral("subject"), QString::fromLatin1(subject)});
    EXPECT_TRUE(flags.contains("\\Seen"));

    ASSERT_FALSE(logs.empty());
    // Two recipients are bob in To and carol in Bcc; one attachment is notes.txt.
    EXPECT_EQ(logs.back().message, QStringLiteral("Message sent {recipients: 2, attachments: 1}"));
}

TEST_F(SendServiceTest, FailuresBecomeOneKindButAFailedSentCopyStillCountsAsSent) {
    // No Sent folder of that name: the message goes, the copy fails and is only logged.
    const QByteArray subject = "Copy fails " + QByteArray::number(QCoreApplication::applicationPid());
    // The send succeeds even though the copy into the unknown folder fails.
    EXPECT_NO_THROW(test::await(
        service->send(alice, draft(QString::fromLatin1(subject)), QStringLiteral("No such folder"), QString())));
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().message, QStringLiteral("Could not save a copy in Sent"));
    EXPECT_EQ(logs.back().level, 1000);

    auto unknown = alice;
    // The process id gives an address with no saved password in the store.
    unknown.email = QStringLiteral("nobody-%1@quillmar.test").arg(QCoreApplication::applicationPid());
    EXPECT_THROW(test::await(service->send(unknown, draft(QStringLiteral("x")), std::nullopt, QString())),
                 services::SendFailedException)
        << "no stored password";

    auto refused = draft(QStringLiteral("refused"));
    refused.to = {QStringLiteral("ghost@quillmar.test")};
    // Bcc is cleared so the refused address is the only recipient.
    refused.bcc.clear();
    EXPECT_THROW(test::await(service->send(alice, refused, std::nullopt, QString())), services::SendFailedException)
        << "a recipient refused by the server";
    // Exactly one kept-in-Drafts record across the three sends in this test.
    EXPECT_TRUE(test::waitUntil([&] { return logged(kKeptInDrafts) == 1; }));
}

struct UnsentCase {
    const char *name;
    // A factory rather than a value, so the second case can read the scripted server's host and
    // port when it runs.
    std::function<domain::ServerEndpoint()> smtp;
};

TEST_F(SendServiceTest, AnUnsentMessageIsKeptInDrafts) {
    auto &stack = test::MailStack::shared();
    // A scripted SMTP server that answers the connection with a 554 refusal.
    test::ScriptedServer refusing(QStringLiteral("S: 554 5.3.2 not accepting mail"));
    const QList<UnsentCase> cases = {
        {"nothing listens on the SMTP port",
         [] {
             return domain::ServerEndpoint{QStringLiteral("127.0.0.1"), test::closedPort(),
                                           domain::ConnectionSecurity::starttls};
         }},
        {"the SMTP server refuses at its greeting",
         [&] {
             return domain::ServerEndpoint{refusing.host(), refusing.port(), domain::ConnectionSecurity::starttls};
         }},
    };
    const auto draftsFolder =
        domain::MailFolder{QStringLiteral("Drafts"), QStringLiteral("Drafts"), domain::FolderRole::drafts};
    services::MailboxService mailbox(pool);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        const QString subject = QStringLiteral("Unsent-%1-%2").arg(i).arg(QCoreApplication::applicationPid());
        auto account = alice;
        // Only the outgoing server changes; the incoming one stays on the real stack, so the
        // Drafts copy can be stored and read back.
        account.outgoing = c.smtp();
        EXPECT_THROW(
            test::await(service->send(account, draft(subject), QStringLiteral("Sent"), QStringLiteral("--\nA"))),
            services::SendFailedException);
        // The copy is made after the failure was reported.
        ASSERT_TRUE(test::waitUntil([&] { return logged(kKeptInDrafts) == i + 1; }));

        // Read back over IMAP: the whole message, Bcc and attachment included, marked \Seen and \Draft.
        const auto found = test::await(mailbox.search(alice, draftsFolder, subject));
        ASSERT_EQ(found.size(), 1);
        EXPECT_TRUE(found[0].isSeen);
        const auto detail = test::await(mailbox.open(alice, found[0]));
        ASSERT_TRUE(detail.plainText.has_value());
        EXPECT_TRUE(detail.plainText->contains(QStringLiteral("Hello Bob,")));
        ASSERT_EQ(detail.attachments.size(), 1);
        EXPECT_EQ(detail.attachments[0].fileName, QStringLiteral("notes.txt"));
        // Raw check over the stack: the Drafts copy keeps the Bcc header naming carol.
        const auto raw = stack.mailboxMessages(QStringLiteral("alice"), QStringLiteral("Drafts"));
        EXPECT_TRUE(std::any_of(raw.begin(), raw.end(), [&](const QByteArray &m) {
            return m.contains(subject.toUtf8()) &&
                   m.contains("\r\nBcc: " + stack.user(QStringLiteral("carol")).email.toUtf8());
        }));
        const auto flags =
            stack.doveadm({QStringLiteral("fetch"), QStringLiteral("-u"), alice.email, QStringLiteral("flags"),
                           QStringLiteral("mailbox"), QStringLiteral("Drafts"), QStringLiteral("subject"), subject});
        EXPECT_TRUE(flags.contains("\\Draft"));
        EXPECT_TRUE(flags.contains("\\Seen"));
        EXPECT_FALSE(
            anyContains(stack.mailboxMessages(QStringLiteral("alice"), QStringLiteral("Sent")), subject.toUtf8()));
    }
    // Confirms the scripted server ran through its script.
    EXPECT_TRUE(refusing.waitFinished());
}

TEST_F(SendServiceTest, TheFailureIsReportedWhileTheDraftsCopyStillWaitsAndItsOwnFailureIsOnlyLogged) {
    // An IMAP server that accepts and then says nothing for a while before it hangs up, twice (the session
    // reconnects once).
    test::ScriptedServer stalled(QStringLiteral("W: 1500\nX"));
    // A second script for the session's one reconnect.
    stalled.addScript(QStringLiteral("X"));
    auto account = alice;
    // SMTP points at a closed port so the send fails at once, while IMAP points at the stalled
    // server so the Drafts copy hangs.
    account.outgoing = {QStringLiteral("127.0.0.1"), test::closedPort(), domain::ConnectionSecurity::starttls};
    account.incoming = {stalled.host(), stalled.port(), domain::ConnectionSecurity::starttls};
    EXPECT_THROW(test::await(service->send(account, draft(QStringLiteral("nowhere")), std::nullopt, QString())),
                 services::SendFailedException);
    // Empty logs prove the failure was thrown before the Drafts copy ended.
    EXPECT_TRUE(logs.empty()) << "the Drafts copy has not ended yet";

    // What quitting waits for: it ends with the copy, not before.
    test::await(service->settled());
    ASSERT_FALSE(logs.empty());
    // The copy's own failure is logged on the send channel and not thrown.
    EXPECT_EQ(logs.back().channel, QStringLiteral("QM.Send"));
    EXPECT_EQ(logs.back().message, QStringLiteral("Could not keep the unsent message in Drafts"));
    EXPECT_EQ(logs.back().level, 1000);
}

}  // namespace
