// Sending through the fault proxy against the real SMTP server: a fault before the message data went out
// whole is a failure (draft kept, nothing sent); one after it is "may have been sent" (Sent copy, no draft).

#include "core/logging/app_logger.h"
#include "data/mail/imap_session_pool.h"
#include "data/smtp/smtp_sender.h"
#include "data/storage/credential_store.h"
#include "services/mailbox_service.h"
#include "services/send_service.h"
#include "support/credential_service.h"

#include "data/mail/imap_test_support.h"
#include "support/await.h"
#include "support/fault_proxy.h"
#include "support/mail_stack.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;
using test::Fault;

namespace {

enum class Outcome { sent, failed, unconfirmed };

struct Row {
    const char *step;
    QByteArray command;
    Fault fault;
    Outcome outcome;
    bool delivered;
};

void PrintTo(const Row &row, std::ostream *out) {
    *out << row.step << " fault " << int(row.fault);
}

int holding(const QString &folder, const QByteArray &subject) {
    const auto messages = test::MailStack::shared().mailboxMessages(QStringLiteral("alice"), folder);
    return int(
        std::count_if(messages.begin(), messages.end(), [&](const QByteArray &m) { return m.contains(subject); }));
}

int submitted(const QByteArray &subject) {
    const auto all = test::MailStack::shared().smtpSubmissions();
    return int(std::count_if(all.begin(), all.end(), [&](const auto &s) { return s.raw.contains(subject); }));
}

class SendFaultTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        auto &stack = test::MailStack::shared();
        alice = test::fixtureAccount(QStringLiteral("alice"));
        credentials = std::make_shared<data::storage::CredentialStore>(test::credentialService());
        test::await(credentials->savePassword(alice.email, stack.password(QStringLiteral("alice"))));
        pool = std::make_shared<data::mail::ImapSessionPool>(
            std::make_shared<const data::mail::ImapConnector>(test::fixtureOptions()), credentials);
        data::smtp::SmtpSettings settings;
        settings.tls = stack.sslConfiguration();
        settings.replyTimeout = 2s;  // a stalled answer is given up quickly
        service =
            std::make_shared<services::SendService>(std::make_shared<const data::smtp::SmtpSender>(settings),
                                                    credentials, std::make_shared<services::MailboxService>(pool));
        proxy = std::make_unique<test::FaultProxy>(test::FaultProxy::Protocol::smtp);
        alice.outgoing = {proxy->host(), int(proxy->port()), domain::ConnectionSecurity::ssl};
        core::AppLogger::setSink([this](const core::LogRecord &r) { logs.push_back(r.message); });
    }
    void TearDown() override {
        core::AppLogger::setSink({});
        test::await(pool->closeAll());
        test::await(credentials->deletePassword(alice.email));
    }

    domain::MailAccount alice;
    std::shared_ptr<data::storage::CredentialStore> credentials;
    std::shared_ptr<data::mail::ImapSessionPool> pool;
    std::shared_ptr<services::SendService> service;
    std::unique_ptr<test::FaultProxy> proxy;
    QStringList logs;
};

TEST_P(SendFaultTest, EndsInOneClearOutcome) {
    const Row row = GetParam();
    auto &stack = test::MailStack::shared();
    const QByteArray subject = "send-fault-" + QByteArray(row.step) + '-' + QByteArray::number(int(row.fault));
    domain::ComposeDraft draft;
    draft.to = {stack.user(QStringLiteral("bob")).email};
    draft.subject = QString::fromLatin1(subject);
    draft.body = QStringLiteral("Hello Bob");

    proxy->setPlan({.kind = row.fault, .command = row.command});
    Outcome outcome = Outcome::sent;
    try {
        test::await(service->send(alice, draft, QStringLiteral("Sent"), QString()));
    } catch (const services::SendUnconfirmedException &) {
        outcome = Outcome::unconfirmed;
    } catch (const services::SendFailedException &) {
        outcome = Outcome::failed;
    }
    EXPECT_EQ(proxy->fired(), 1);
    EXPECT_EQ(outcome, row.outcome);
    EXPECT_EQ(submitted(subject), row.delivered ? 1 : 0);

    // A failure keeps the message in Drafts (in the background) and saves no Sent copy; the other outcomes
    // save the Sent copy (a sent one before it is reported, an unconfirmed one after, in the background) and keep
    // no draft.
    test::await(service->settled());
    if (row.outcome == Outcome::failed) {
        EXPECT_TRUE(test::waitUntil([&] { return logs.contains(QStringLiteral("Unsent message kept in Drafts")); }));
        EXPECT_EQ(holding(QStringLiteral("Drafts"), subject), 1);
        EXPECT_EQ(holding(QStringLiteral("Sent"), subject), 0);
    } else {
        EXPECT_EQ(holding(QStringLiteral("Sent"), subject), 1);
        EXPECT_EQ(holding(QStringLiteral("Drafts"), subject), 0);
        EXPECT_FALSE(logs.contains(QStringLiteral("Unsent message kept in Drafts")));
    }
}

// Every step of the exchange with a reset, a stall and a garbage answer; the end of the data also reset
// before it reaches the server (the client cannot tell that from a lost answer).
const Row kRows[] = {
    {"EHLO", "EHLO", Fault::resetAfter, Outcome::failed, false},
    {"EHLO", "EHLO", Fault::stall, Outcome::failed, false},
    {"EHLO", "EHLO", Fault::garbage, Outcome::failed, false},
    {"AUTH", "AUTH", Fault::resetAfter, Outcome::failed, false},
    {"AUTH", "AUTH", Fault::stall, Outcome::failed, false},
    {"AUTH", "AUTH", Fault::garbage, Outcome::failed, false},
    {"MAIL", "MAIL", Fault::resetAfter, Outcome::failed, false},
    {"MAIL", "MAIL", Fault::stall, Outcome::failed, false},
    {"MAIL", "MAIL", Fault::garbage, Outcome::failed, false},
    {"RCPT", "RCPT", Fault::resetAfter, Outcome::failed, false},
    {"RCPT", "RCPT", Fault::stall, Outcome::failed, false},
    {"RCPT", "RCPT", Fault::garbage, Outcome::failed, false},
    {"DATA", "DATA", Fault::resetAfter, Outcome::failed, false},
    {"DATA", "DATA", Fault::stall, Outcome::failed, false},
    {"DATA", "DATA", Fault::garbage, Outcome::failed, false},
    {"END", ".", Fault::resetBefore, Outcome::unconfirmed, false},
    {"END", ".", Fault::resetAfter, Outcome::unconfirmed, true},
    {"END", ".", Fault::stall, Outcome::unconfirmed, true},
    {"END", ".", Fault::garbage, Outcome::unconfirmed, true},
    {"QUIT", "QUIT", Fault::resetAfter, Outcome::sent, true},
    {"QUIT", "QUIT", Fault::stall, Outcome::sent, true},
    {"QUIT", "QUIT", Fault::garbage, Outcome::sent, true},
    {"ALL", "EHLO", Fault::delay, Outcome::sent, true},
};

INSTANTIATE_TEST_SUITE_P(Faults, SendFaultTest, ::testing::ValuesIn(kRows), [](const auto &info) {
    return std::string(info.param.step) + "_" + std::to_string(int(info.param.fault));
});

}  // namespace
