// Mailbox operations through the fault proxy against the real Dovecot: every fault at the operation's key
// command ends in a clear outcome, never in a duplicate or a lost message.

#include "core/errors/errors.h"
#include "data/mail/imap_session_pool.h"
#include "data/storage/credential_store.h"
#include "services/mailbox_service.h"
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

// One value per service call the fault rows drive.
enum class Op { save, move, remove, markRead, page, open };

// One parameter row: the fault the proxy applies, how many times it applies it to the key command,
// and whether the operation should end in an error.
struct Row {
    Op op;
    Fault fault;
    int times = 1;
    bool fails = false;  // the operation reports a failure (the state is checked either way)
};

// Text for test names, tags and folder names; "?" only for a value outside the enum.
const char *name(Op op) {
    switch (op) {
        case Op::save:
            return "save";
        case Op::move:
            return "move";
        case Op::remove:
            return "remove";
        case Op::markRead:
            return "markRead";
        case Op::page:
            return "page";
        case Op::open:
            return "open";
    }
    return "?";
}

const char *name(Fault fault) {
    switch (fault) {
        case Fault::none:
            return "none";
        case Fault::resetBefore:
            return "resetBefore";
        case Fault::resetAfter:
            return "resetAfter";
        case Fault::stall:
            return "stall";
        case Fault::cutLiteral:
            return "cutLiteral";
        case Fault::garbage:
            return "garbage";
        case Fault::delay:
            return "delay";
    }
    return "?";
}

// GoogleTest finds this overload to print a row in failure messages instead of raw bytes.
void PrintTo(const Row &row, std::ostream *out) {
    *out << name(row.op) << " with " << name(row.fault) << " x" << row.times;
}

// The command each operation is hurt at: the one that changes (or reads) what the row checks.
QByteArray keyCommand(Op op) {
    switch (op) {
        case Op::save:
            return "APPEND";
        case Op::move:
            return "UID MOVE";
        case Op::remove:
            return "EXPUNGE";
        case Op::markRead:
            return "UID STORE";
        case Op::page:
            return "FETCH";
        case Op::open:
            return "UID FETCH";
    }
    return {};
}

// The subject appears in the Subject header, the Message-ID and the body, so copies() and the open
// check can each find it.
QByteArray rawMessage(const QByteArray &subject) {
    return "From: Sender <sender@quillmar.test>\r\nTo: alice@quillmar.test\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + subject +
           "@faults.test>\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nThe body of " +
           subject + "\r\n";
}

// Counts messages with an exact "Subject: <subject>\r\n" header line, so a duplicated append or
// move shows up as 2.
int copies(const QString &user, const QString &folder, const QByteArray &subject) {
    const auto messages = test::MailStack::shared().mailboxMessages(user, folder);
    return int(std::count_if(messages.begin(), messages.end(),
                             [&](const QByteArray &m) { return m.contains("Subject: " + subject + "\r\n"); }));
}

// Two services share one credential store. The direct one talks to the server itself to set up and
// read state. The proxied one goes through the fault proxy, with a two-second response timeout.
class MailboxFaultTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        auto &stack = test::MailStack::shared();
        account = test::fixtureAccount(kUser);
        credentials = std::make_shared<data::storage::CredentialStore>(test::credentialService());
        // The password must be stored before either pool connects; TearDown removes it again.
        test::await(credentials->savePassword(account.email, stack.password(kUser)));
        direct = std::make_shared<services::MailboxService>(std::make_shared<data::mail::ImapSessionPool>(
            std::make_shared<const data::mail::ImapConnector>(test::fixtureOptions()), credentials));

        proxy = std::make_unique<test::FaultProxy>(test::FaultProxy::Protocol::imap);
        auto options = test::fixtureOptions();
        options.responseTimeout = 2s;  // a stalled answer is given up quickly
        pool = std::make_shared<data::mail::ImapSessionPool>(std::make_shared<const data::mail::ImapConnector>(options),
                                                             credentials);
        proxied = std::make_shared<services::MailboxService>(pool);
        // Only this account's incoming server points at the proxy; setup below calls direct with a
        // fresh fixture account, so it never meets a fault.
        account.incoming = {proxy->host(), int(proxy->port()), domain::ConnectionSecurity::ssl};
    }
    void TearDown() override {
        // Sessions are closed before the password is deleted.
        test::await(pool->closeAll());
        test::await(credentials->deletePassword(account.email));
    }

    const QString kUser = QStringLiteral("alice");
    domain::MailAccount account;
    std::shared_ptr<data::storage::CredentialStore> credentials;
    std::shared_ptr<services::MailboxService> direct;
    std::unique_ptr<test::FaultProxy> proxy;
    std::shared_ptr<data::mail::ImapSessionPool> pool;
    std::shared_ptr<services::MailboxService> proxied;
};

TEST_P(MailboxFaultTest, EndsClearlyWithoutDuplicatesOrLoss) {
    const Row row = GetParam();
    auto &stack = test::MailStack::shared();
    // A tag like "move-stall-1" gives each row its own folder, target folder and subject, so
    // counts from one row never mix with another's.
    const QByteArray tag = QByteArray(name(row.op)) + '-' + name(row.fault) + '-' + QByteArray::number(row.times);
    const QString folder = QStringLiteral("Faults-") + QString::fromLatin1(tag);
    const QString target = folder + QStringLiteral("-target");
    const QByteArray subject = "fault-" + tag;
    for (const auto &path : {folder, target}) {
        stack.doveadm({QStringLiteral("mailbox"), QStringLiteral("create"), QStringLiteral("-u"), account.email, path});
    }
    QList<domain::MailSummary> summaries;
    // Every operation but save needs one existing message. Its summary is read through the direct
    // service before the fault plan is set.
    if (row.op != Op::save) {
        stack.seed(kUser, folder, rawMessage(subject));
        domain::MailFolder source{folder, folder, domain::FolderRole::other};
        summaries = test::await(direct->page(test::fixtureAccount(kUser), source)).summaries;
        ASSERT_EQ(summaries.size(), 1);
    }

    // The plan is set only now, so the seeding and paging above pass the proxy untouched.
    proxy->setPlan({.kind = row.fault, .command = keyCommand(row.op), .times = row.times});
    std::exception_ptr failure;
    // Only core::Error is caught; any other exception escapes and fails the row.
    try {
        domain::MailFolder source{folder, folder, domain::FolderRole::other};
        switch (row.op) {
            case Op::save:
                test::await(proxied->saveToFolder(account, folder, rawMessage(subject)));
                break;
            case Op::move:
                test::await(proxied->move(account, summaries, target));
                break;
            case Op::remove:
                test::await(proxied->deletePermanently(account, summaries));
                break;
            case Op::markRead:
                test::await(proxied->setSeen(account, summaries, true));
                break;
            case Op::page: {
                const auto page = test::await(proxied->page(account, source));
                ASSERT_EQ(page.summaries.size(), 1);
                EXPECT_EQ(page.summaries[0].subject, QString::fromLatin1(subject));
                break;
            }
            case Op::open: {
                const auto detail = test::await(proxied->open(account, summaries[0]));
                EXPECT_TRUE(detail.plainText.value_or(QString()).contains(QString::fromLatin1(subject)));
                break;
            }
        }
    } catch (const core::Error &) {
        failure = std::current_exception();
    }
    // At least one firing proves the fault actually hit the key command rather than passing
    // unused.
    EXPECT_GE(proxy->fired(), 1) << "the fault was placed";
    EXPECT_EQ(bool(failure), row.fails);

    // State is checked whether or not the call failed. A save leaves one copy, or none when it
    // failed, never two. A move leaves exactly one copy, in the target. A removal leaves none.
    switch (row.op) {
        case Op::save:
            EXPECT_EQ(copies(kUser, folder, subject), row.fails ? 0 : 1);
            break;
        case Op::move:
            EXPECT_EQ(copies(kUser, folder, subject), 0);
            EXPECT_EQ(copies(kUser, target, subject), 1);
            break;
        case Op::remove:
            EXPECT_EQ(copies(kUser, folder, subject), 0);
            break;
        case Op::markRead:
        case Op::open: {
            const auto flags = stack.doveadm({QStringLiteral("fetch"), QStringLiteral("-u"), account.email,
                                              QStringLiteral("flags"), QStringLiteral("mailbox"), folder});
            // The message must end seen exactly when the call succeeded, for both marking read and
            // opening.
            EXPECT_EQ(flags.contains("\\Seen"), !row.fails);
            EXPECT_EQ(copies(kUser, folder, subject), 1);
            break;
        }
        case Op::page:
            EXPECT_EQ(copies(kUser, folder, subject), 1);
            break;
    }
}

// Changes end done, once; reads end with their data, except an answer that cannot be read, which is an error.
const Row kRows[] = {
    {Op::save, Fault::resetBefore},
    {Op::save, Fault::resetAfter},
    {Op::save, Fault::stall},
    {Op::save, Fault::cutLiteral},
    {Op::save, Fault::garbage},
    {Op::save, Fault::delay},
    {Op::save, Fault::resetAfter, 2},
    {Op::save, Fault::resetBefore, 2, true},
    {Op::move, Fault::resetBefore},
    {Op::move, Fault::resetAfter},
    {Op::move, Fault::stall},
    {Op::move, Fault::garbage},
    {Op::move, Fault::delay},
    {Op::remove, Fault::resetBefore},
    {Op::remove, Fault::resetAfter},
    {Op::remove, Fault::stall},
    {Op::remove, Fault::garbage},
    {Op::markRead, Fault::resetAfter},
    {Op::markRead, Fault::stall},
    {Op::markRead, Fault::garbage},
    {Op::page, Fault::resetAfter},
    {Op::page, Fault::cutLiteral},
    {Op::page, Fault::garbage, 1, true},
    {Op::page, Fault::delay},
    {Op::open, Fault::resetBefore},
    {Op::open, Fault::cutLiteral},
    {Op::open, Fault::stall},
    {Op::open, Fault::garbage, 1, true},
};

// Names such as "save_resetAfter_x2" keep each instantiated row apart in the test output.
INSTANTIATE_TEST_SUITE_P(Faults, MailboxFaultTest, ::testing::ValuesIn(kRows), [](const auto &info) {
    return std::string(name(info.param.op)) + "_" + name(info.param.fault) + "_x" + std::to_string(info.param.times);
});

}  // namespace
