/*
 * Runs the send service against the shared mail stack: alice sends to bob with carol in Bcc, and
 * the test reads the delivered mailboxes, the Sent copy and its flags, and the last log record.
 * SetUp stores alice's password, builds an IMAP session pool and a mailbox service on it, and an
 * SMTP sender using the stack's TLS settings, and routes log records into a vector; TearDown
 * undoes these. Subjects carry the process id, so mail left in the same mailbox by an earlier run
 * is not taken for this one's.
 */
#include "support/credential_service.h"
#include "core/logging/app_logger.h"
#include "data/mail/imap_session_pool.h"
#include "data/smtp/smtp_sender.h"
#include "data/storage/credential_store.h"
#include "services/mailbox_service.h"
#include "services/send_service.h"

#include "data/mail/imap_test_support.h"
#include "support/await.h"
#include "support/mail_stack.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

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
        service = std::make_shared<services::SendService>(std::make_shared<const data::smtp::SmtpSender>(settings),
                                                          credentials,
                                                          std::make_shared<services::MailboxService>(pool));
        // Every record is kept so a test can check the last one a send produced.
        core::AppLogger::setSink([this](const core::LogRecord &r) { logs.push_back(r); });
    }
    void TearDown() override {
        // The sink is cleared before the fixture goes, since its lambda captures this.
        core::AppLogger::setSink({});
        test::await(pool->closeAll());
        test::await(credentials->deletePassword(alice.email));
    }

    // The body holds a line that starts with a dot and a line of Arabic text, plus one attachment;
    // with one To and one Bcc this makes two recipients.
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
    const QByteArray subject = "Send pipeline " + QByteArray::number(QCoreApplication::applicationPid());
    // Sent names the folder that receives the copy.
    test::await(service->send(alice, draft(QString::fromLatin1(subject)), QStringLiteral("Sent"), QStringLiteral("--\nA")));

    const auto bobs = stack.mailboxMessages(QStringLiteral("bob"), QStringLiteral("INBOX"));
    ASSERT_TRUE(anyContains(bobs, subject));
    // Every message in bob's inbox is checked, not just this one, so no delivered copy may name
    // the Bcc recipients.
    for (const auto &m : bobs) {
        EXPECT_FALSE(m.contains("\r\nBcc:")) << "no delivered copy names the Bcc recipients";
    }
    EXPECT_TRUE(anyContains(stack.mailboxMessages(QStringLiteral("carol"), QStringLiteral("INBOX")), subject));

    const auto sent = stack.mailboxMessages(QStringLiteral("alice"), QStringLiteral("Sent"));
    auto copy = std::find_if(sent.begin(), sent.end(), [&](const QByteArray &m) { return m.contains(subject); });
    ASSERT_NE(copy, sent.end());
    EXPECT_TRUE(copy->contains("\r\nBcc:")) << "the Sent copy keeps its Bcc header";
    // doveadm reads the flags on the server side; the Sent copy must carry \Seen.
    const auto flags = stack.doveadm({QStringLiteral("fetch"), QStringLiteral("-u"), alice.email,
                                      QStringLiteral("flags"), QStringLiteral("mailbox"), QStringLiteral("Sent"),
                                      QStringLiteral("subject"), QString::fromLatin1(subject)});
    EXPECT_TRUE(flags.contains("\\Seen"));

    ASSERT_FALSE(logs.empty());
    // The count of two is bob and carol; the attachment count is the one notes.txt.
    EXPECT_EQ(logs.back().message, QStringLiteral("Message sent {recipients: 2, attachments: 1}"));
}

TEST_F(SendServiceTest, FailuresBecomeOneKindButAFailedSentCopyStillCountsAsSent) {
    // No Sent folder of that name: the message goes, the copy fails and is only logged.
    const QByteArray subject = "Copy fails " + QByteArray::number(QCoreApplication::applicationPid());
    // With the copy failing the send still does not throw; its only trace is a log record at level
    // 1000.
    EXPECT_NO_THROW(test::await(
        service->send(alice, draft(QString::fromLatin1(subject)), QStringLiteral("No such folder"), QString())));
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().message, QStringLiteral("Could not save a copy in Sent"));
    EXPECT_EQ(logs.back().level, 1000);

    auto unknown = alice;
    // An address made unique with the process id has no stored password, so the send fails.
    unknown.email = QStringLiteral("nobody-%1@quillmar.test").arg(QCoreApplication::applicationPid());
    EXPECT_THROW(test::await(service->send(unknown, draft(QStringLiteral("x")), std::nullopt, QString())),
                 services::SendFailedException)
        << "no stored password";

    // Both a recipient the server refuses and a missing password surface as the same
    // SendFailedException.
    auto refused = draft(QStringLiteral("refused"));
    refused.to = {QStringLiteral("ghost@quillmar.test")};
    refused.bcc.clear();
    EXPECT_THROW(test::await(service->send(alice, refused, std::nullopt, QString())), services::SendFailedException)
        << "a recipient refused by the server";
}

}  // namespace
