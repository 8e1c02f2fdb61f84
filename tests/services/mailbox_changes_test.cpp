/*
 * Tests MailboxService changes (flag stores, moves, permanent deletion and appends) against a live
 * mail server through the shared harness, all as one user. Each test seeds messages into its own
 * folder names through the shared MailStack. It then checks the result either through the
 * service's own page() or through helpers and doveadm calls that read the server directly.
 */
#include "core/errors/errors.h"
#include "mailbox_test_support.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

test::MailboxHarness &harness() {
    return test::MailboxHarness::shared();
}

// Every test seeds, changes and reads back as this one user.
const QString kUser = QStringLiteral("bob");

// Seeds `n` small messages into a folder and returns their summaries, oldest first.
QList<domain::MailSummary> seeded(const QString &path, int n) {
    // Messages are seeded as "Change 1" to "Change n". The page lists them newest first, so after
    // the reverse, index 0 is "Change 1": for n = 3, a[2] is "Change 3".
    for (int i = 1; i <= n; ++i) {
        test::MailStack::shared().seed(kUser, path, test::mailMessage("Change " + QByteArray::number(i)));
    }
    auto page = test::await(harness().service().page(harness().account(kUser), test::folderAt(path)));
    std::reverse(page.summaries.begin(), page.summaries.end());
    return page.summaries;
}

QStringList subjectsIn(const QString &path) {
    QStringList subjects;
    const auto page = test::await(harness().service().page(harness().account(kUser), test::folderAt(path)));
    for (const auto &s : page.summaries) {
        // Prepending turns the newest-first page into oldest-first subjects, matching the order
        // seeded() returns.
        subjects.prepend(s.subject);
    }
    return subjects;
}

TEST(MailboxChangesTest, FlagChangesAreGroupedPerFolderAndUndone) {
    const auto a = seeded(QStringLiteral("Flags A"), 3);
    const auto b = seeded(QStringLiteral("Flags B"), 2);
    const auto account = harness().account(kUser);

    // A, B, A: both A messages in one store, not touching the third.
    test::await(harness().service().setSeen(account, {a[2], b[0], a[0]}, true));
    // Flags are listed oldest message first, so a[0] and a[2] are seen while a[1] is left
    // untouched.
    EXPECT_EQ(test::folderFlags(kUser, "Flags A"), (QList<QByteArray>{"\\Seen", "", "\\Seen"}));
    EXPECT_EQ(test::folderFlags(kUser, "Flags B"), (QList<QByteArray>{"\\Seen", ""}));

    test::await(harness().service().setFlagged(account, {a[0], a[1], b[1]}, true));
    // A message with both flags reads as "\Flagged \Seen" in one string, so a second change adds
    // to the flags already there instead of replacing them.
    EXPECT_EQ(test::folderFlags(kUser, "Flags A"), (QList<QByteArray>{"\\Flagged \\Seen", "\\Flagged", "\\Seen"}));
    EXPECT_EQ(test::folderFlags(kUser, "Flags B"), (QList<QByteArray>{"\\Seen", "\\Flagged"}));

    test::await(harness().service().setSeen(account, {a[0], a[2], b[0]}, false));
    test::await(harness().service().setFlagged(account, {a[1]}, false));
    // Clearing one flag leaves the other: a[0] keeps \Flagged after losing \Seen.
    EXPECT_EQ(test::folderFlags(kUser, "Flags A"), (QList<QByteArray>{"\\Flagged", "", ""}));
    EXPECT_EQ(test::folderFlags(kUser, "Flags B"), (QList<QByteArray>{"", "\\Flagged"}));

    // Nothing to change: no folder is selected, nothing fails.
    test::await(harness().service().setSeen(account, {}, true));
}

// The three messages are in the order A, missing folder, C. The throw shows the failure surfaces
// as ImapCommandFailed. The flags show that A was already changed before it, while C was never
// reached.
TEST(MailboxChangesTest, FirstFailingFolderStopsTheRest) {
    const auto a = seeded(QStringLiteral("Stop A"), 1);
    const auto c = seeded(QStringLiteral("Stop C"), 1);
    auto ghost = a[0];
    ghost.folderPath = QStringLiteral("Stop gone");
    EXPECT_THROW(test::await(harness().service().setFlagged(harness().account(kUser), {a[0], ghost, c[0]}, true)),
                 core::ImapCommandFailed);
    EXPECT_EQ(test::folderFlags(kUser, "Stop A"), QList<QByteArray>{"\\Flagged"});
    EXPECT_EQ(test::folderFlags(kUser, "Stop C"), QList<QByteArray>{""});
}

TEST(MailboxChangesTest, MoveToAFolderWithASpace) {
    const auto source = seeded(QStringLiteral("Move from"), 3);
    const auto email = harness().account(kUser).email;
    test::MailStack::shared().doveadm({"mailbox", "create", "-u", email, "My Archive 2026"});
    test::await(
        harness().service().move(harness().account(kUser), {source[2], source[0]}, QStringLiteral("My Archive 2026")));
    EXPECT_EQ(subjectsIn("Move from"), QStringList{"Change 2"});
    EXPECT_EQ(subjectsIn("My Archive 2026"), (QStringList{"Change 1", "Change 3"}));

    EXPECT_THROW(
        test::await(harness().service().move(harness().account(kUser), {source[1]}, QStringLiteral("No such target"))),
        core::ImapCommandFailed);
    // A failed move leaves the source folder exactly as it was.
    EXPECT_EQ(subjectsIn("Move from"), QStringList{"Change 2"});
}

TEST(MailboxChangesTest, DeletePermanentlyAlsoExpungesWhatOthersMarkedDeleted) {
    const QString path = QStringLiteral("Delete here");
    const auto messages = seeded(path, 4);
    const auto email = harness().account(kUser).email;
    // Another client left message 2 marked \Deleted.
    test::MailStack::shared().doveadm(
        {"flags", "add", "-u", email, "\\Deleted", "mailbox", path, "uid", QString::number(messages[1].uid)});
    // Only "Change 4" is asked for, yet "Change 2" is gone too: the expunge removes every message
    // in the folder marked \Deleted, not just the ones passed in.
    test::await(harness().service().deletePermanently(harness().account(kUser), {messages[3]}));
    EXPECT_EQ(subjectsIn(path), (QStringList{"Change 1", "Change 3"}));
}

TEST(MailboxChangesTest, SaveToFolderAppendsTheMessageSeen) {
    const QString path = QStringLiteral("Sent Items Ω");
    test::MailStack::shared().doveadm({"mailbox", "create", "-u", harness().account(kUser).email, path});
    const QByteArray message = test::mailMessage("Saved copy", {}, "Ünïcode body, 8-bit.\r\n");
    test::await(harness().service().saveToFolder(harness().account(kUser), path, message));
    const auto stored = test::MailStack::shared().mailboxMessages(kUser, path);
    ASSERT_EQ(stored.size(), 1);
    // The stored bytes must equal the given ones, 8-bit body included, with nothing re-encoded.
    EXPECT_EQ(stored[0], message);
    EXPECT_EQ(test::folderFlags(kUser, path), QList<QByteArray>{"\\Seen"});

    // Appending to a folder that does not exist is an ImapCommandFailed, not a silently created
    // folder.
    EXPECT_THROW(test::await(harness().service().saveToFolder(harness().account(kUser), QStringLiteral("Missing place"),
                                                              message)),
                 core::ImapCommandFailed);
}

}  // namespace
