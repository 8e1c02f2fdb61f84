/*
 * Exercises the mailbox service end to end against a live mail server stack: listing folders with
 * roles, newest-first paging, parsing summaries, search, opening messages and downloading
 * attachments. Every test uses the one shared MailboxHarness and MailStack, so folders and
 * messages persist from test to test. Each test therefore works in folder names of its own and
 * seeds them with doveadm or the stack's seed helpers before it calls the service. Service calls
 * return futures that test::await blocks on, and service errors are rethrown there so EXPECT_THROW
 * can check their types.
 */
#include "core/errors/errors.h"
#include "mailbox_test_support.h"

#include <gtest/gtest.h>

using namespace qm;
using domain::FolderRole;

namespace {

// Returns the process-wide harness; its account() call saves the user's password the first time,
// so tests can call it as often as they like.
test::MailboxHarness &harness() {
    return test::MailboxHarness::shared();
}

TEST(MailboxFoldersTest, ListsSelectableFoldersWithRolesInOrder) {
    auto &stack = test::MailStack::shared();
    const auto email = stack.user(QStringLiteral("carol")).email;
    // Creates role-named, nested, mixed-case and non-ASCII folders for one user, each through
    // doveadm rather than through the service under test.
    for (const QString &folder : {QStringLiteral("zebra"), QStringLiteral("Apfel"), QStringLiteral("Ünïcödé 日本"),
                                  QStringLiteral("Reports/Inbox"), QStringLiteral("Sent"), QStringLiteral("Drafts"),
                                  QStringLiteral("Trash"), QStringLiteral("Junk"), QStringLiteral("Archive")}) {
        stack.doveadm({"mailbox", "create", "-u", email, folder});
    }
    const auto folders = test::await(harness().service().folders(harness().account(QStringLiteral("carol"))));

    QList<std::pair<QString, FolderRole>> got;
    for (const auto &f : folders) {
        got.push_back({f.path, f.role});
    }
    // The expected order puts the inbox-role folders first, then drafts, sent, archive, junk and
    // trash, then the remaining folders; the nested Reports/Inbox is expected to take the inbox
    // role from its last segment.
    const QList<std::pair<QString, FolderRole>> expected{
        {"INBOX", FolderRole::inbox},
        {"Reports/Inbox", FolderRole::inbox},
        {"Drafts", FolderRole::drafts},
        {"Sent", FolderRole::sent},
        {"Archive", FolderRole::archive},
        {"Junk", FolderRole::junk},
        {"Trash", FolderRole::trash},
        {"Apfel", FolderRole::other},
        {"Reports", FolderRole::other},
        {"zebra", FolderRole::other},
        {QStringLiteral("Ünïcödé 日本"), FolderRole::other},
    };
    // Other tests add folders for this user too, and Dovecot may list the parent "Reports" as selectable:
    // compare the folders made here, in the order they came.
    auto only = [&expected](QList<std::pair<QString, FolderRole>> list) {
        // Keeps only paths that appear in expected and drops Reports; applying the same filter to
        // both sides compares just the relative order of the folders made here, whatever else the
        // shared user holds.
        list.removeIf([&expected](const auto &e) {
            return e.first == QStringLiteral("Reports") ||
                   std::none_of(expected.begin(), expected.end(), [&e](const auto &x) { return x.first == e.first; });
        });
        return list;
    };
    EXPECT_EQ(only(got), only(expected));
    // The name is checked apart from the path: for a top-level folder both carry the full text,
    // non-ASCII characters included.
    const auto unicode = std::find_if(folders.begin(), folders.end(),
                                      [](const auto &f) { return f.path.startsWith(QStringLiteral("Ünï")); });
    ASSERT_NE(unicode, folders.end());
    EXPECT_EQ(unicode->name, QStringLiteral("Ünïcödé 日本"));
    // For a nested folder the name is only the last segment, while the path keeps the Reports/
    // prefix.
    const auto nested = std::find_if(folders.begin(), folders.end(),
                                     [](const auto &f) { return f.path == QStringLiteral("Reports/Inbox"); });
    ASSERT_NE(nested, folders.end());
    EXPECT_EQ(nested->name, QStringLiteral("Inbox"));
}

TEST(MailboxPageTest, PagesAreFortyNewestFirstWithTheNextCursor) {
    // Each row is one folder size and one cursor; top is the sequence number of the first, newest
    // summary, and each later summary is one lower.
    struct Case {
        int messages;
        std::optional<qint64> before;
        int size;
        qint64 top;  // highest sequence number of the page
        std::optional<qint64> nextBefore;
    };
    // Traced: 41 messages with no cursor give sequence numbers 41 down to 2 and nextBefore 1, and
    // asking again with before 1 gives message 1 alone with no further cursor. With 1000 messages
    // and before 960 the page runs 960 down to 921 and the next cursor is 920, so before is the
    // highest number included. A before of 0 gives an empty page.
    const Case cases[] = {
        {0, std::nullopt, 0, 0, std::nullopt}, {40, std::nullopt, 40, 40, std::nullopt},
        {41, std::nullopt, 40, 41, 1},         {41, 1, 1, 1, std::nullopt},
        {1000, std::nullopt, 40, 1000, 960},   {1000, 960, 40, 960, 920},
        {1000, 0, 0, 0, std::nullopt},         {1000, 5, 5, 5, std::nullopt},
    };
    auto &stack = test::MailStack::shared();
    const auto account = harness().account(QStringLiteral("alice"));
    for (const auto &c : cases) {
        const QString path = QStringLiteral("Paging %1").arg(c.messages);
        // The empty case only creates the folder, so the service pages a folder with zero
        // messages.
        if (c.messages == 0) {
            stack.doveadm({"mailbox", "create", "-u", account.email, path});
        } else {
            // Static, so a folder shared by several rows (1000 messages four times, 41 twice) is
            // seeded once per process; seeding it again would append messages and shift every
            // expected number.
            static QSet<QString> seeded;
            if (!seeded.contains(path)) {
                stack.seedBulk(QStringLiteral("alice"), path, c.messages);
                seeded.insert(path);
            }
        }
        SCOPED_TRACE(testing::Message() << c.messages << " messages, before " << c.before.value_or(-1));
        const auto page = test::await(harness().service().page(account, test::folderAt(path), c.before));
        ASSERT_EQ(page.summaries.size(), c.size);
        EXPECT_EQ(page.nextBefore, c.nextBefore);
        for (int i = 0; i < c.size; ++i) {
            const auto &s = page.summaries[i];
            EXPECT_EQ(s.sequenceId, c.top - i);
            // Seeded in UID order into a fresh folder: sequence number and UID agree.
            EXPECT_EQ(s.uid, s.sequenceId);
            // seedBulk numbers each subject by its position, which ties each summary to its
            // sequence number.
            EXPECT_EQ(s.subject, QStringLiteral("Bulk message %1").arg(s.sequenceId));
            EXPECT_EQ(s.folderPath, path);
            EXPECT_EQ(s.accountEmail, account.email);
            EXPECT_FALSE(s.isSeen);
            EXPECT_TRUE(s.date.has_value());
            EXPECT_TRUE(s.messageId.has_value());
        }
    }
}

TEST(MailboxPageTest, SummariesCarryHeadersFlagsAttachmentsAndCategory) {
    auto &stack = test::MailStack::shared();
    const QString path = QStringLiteral("Summary fields");
    // The first message has an encoded sender name and subject, two Message-ID values, a List-Id
    // and an attachment; the second has no date and no ids.
    stack.seed(QStringLiteral("alice"), path,
               "From: =?UTF-8?B?2YbZiNix?= <noor@example.org>\r\nTo: sam@example.net\r\n"
               "Subject: =?UTF-8?Q?Caf=C3=A9?= news\r\nDate: Tue, 3 Jun 2025 14:07:00 +0200\r\n"
               "Message-ID: <first@x> <second@x>\r\nIn-Reply-To: <parent@x>\r\nReferences: <root@x> <parent@x>\r\n"
               "List-Id: <news.example.org>\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nHi\r\n"
               "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=a.pdf\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--b--\r\n");
    stack.seed(QStringLiteral("alice"), path,
               "From: no-reply@example.com\r\nSubject: plain\r\nMIME-Version: 1.0\r\n\r\nNo date, no ids.\r\n");
    const auto email = stack.user(QStringLiteral("alice")).email;
    // UID 2 is the second, plain message; the first one stays unflagged and unread.
    stack.doveadm({"flags", "add", "-u", email, "\\Flagged \\Seen", "mailbox", path, "uid", "2"});

    const auto page =
        test::await(harness().service().page(harness().account(QStringLiteral("alice")), test::folderAt(path)));
    ASSERT_EQ(page.summaries.size(), 2);
    // Pages are newest first, so index 0 is UID 2, the plain message, and index 1 is the rich one.
    const auto &plain = page.summaries[0];
    const auto &rich = page.summaries[1];

    EXPECT_EQ(rich.from.email, QStringLiteral("noor@example.org"));
    EXPECT_EQ(rich.from.name, QStringLiteral("نور"));
    EXPECT_EQ(rich.subject, QStringLiteral("Café news"));
    ASSERT_TRUE(rich.date);
    // The +0200 offset is honoured when parsing: 14:07 local time compares equal to 12:07 UTC.
    EXPECT_EQ(rich.date->toUTC(), QDateTime(QDate(2025, 6, 3), QTime(12, 7), Qt::UTC));
    // Only the first of the two Message-ID values is kept, while References is split into its
    // separate ids.
    EXPECT_EQ(rich.messageId, QStringLiteral("<first@x>"));
    EXPECT_EQ(rich.inReplyTo, QStringLiteral("<parent@x>"));
    EXPECT_EQ(rich.references, (QStringList{"<root@x>", "<parent@x>"}));
    EXPECT_TRUE(rich.hasAttachments);
    EXPECT_FALSE(rich.isSeen);
    EXPECT_FALSE(rich.isFlagged);
    // The test expects the message with a List-Id header to be filed as a newsletter.
    EXPECT_EQ(rich.category, domain::MailCategory::newsletters);

    EXPECT_EQ(plain.subject, QStringLiteral("plain"));
    EXPECT_FALSE(plain.messageId);
    EXPECT_TRUE(plain.references.isEmpty());
    EXPECT_FALSE(plain.hasAttachments);
    EXPECT_TRUE(plain.isSeen);
    EXPECT_TRUE(plain.isFlagged);
    // The plain message from a no-reply sender is expected to be filed as a notification.
    EXPECT_EQ(plain.category, domain::MailCategory::notifications);
}

// Paging a folder that does not exist surfaces the server's refusal as ImapCommandFailed rather
// than as an empty page.
TEST(MailboxPageTest, MissingFolderFailsWithTheServerRefusal) {
    EXPECT_THROW(test::await(harness().service().page(harness().account(QStringLiteral("alice")),
                                                      test::folderAt(QStringLiteral("No such folder")))),
                 core::ImapCommandFailed);
}

TEST(MailboxSearchTest, MatchesFromToOrSubjectWithAwkwardText) {
    auto &stack = test::MailStack::shared();
    const QString path = QStringLiteral("Search cases");
    // The subject holds double quotes and a backslash, which have to survive quoting in the search
    // command.
    stack.seed(QStringLiteral("bob"), path, test::mailMessage(R"(Say "hi" to C:\temp now)"));
    // An encoded-word subject; the second case below searches for one word of its decoded text.
    stack.seed(QStringLiteral("bob"), path, test::mailMessage("=?UTF-8?B?2YXYsdit2KjYpyDYqNin2YTYudin2YTZhQ==?="));
    stack.seed(QStringLiteral("bob"), path, test::mailMessage("Unrelated"));
    const auto account = harness().account(QStringLiteral("bob"));
    const auto folder = test::folderAt(path);

    struct Case {
        QString text;
        QStringList subjects;
    };
    // Queries are trimmed at the ends but keep their inner quotes and backslashes; a query of only
    // spaces returns no summaries.
    const Case cases[] = {
        {QStringLiteral(R"(  "hi" to C:\temp )"), {R"(Say "hi" to C:\temp now)"}},
        {QStringLiteral("بالعالم"), {QStringLiteral("مرحبا بالعالم")}},
        {QStringLiteral("sam@example.net"),  // the To address of all three
         {R"(Say "hi" to C:\temp now)", QStringLiteral("مرحبا بالعالم"), "Unrelated"}},
        {QStringLiteral("nothing like it"), {}},
        {QStringLiteral("   "), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto found = test::await(harness().service().search(account, folder, c.text));
        QStringList subjects;
        for (const auto &s : found) {
            subjects << s.subject;
            EXPECT_EQ(s.folderPath, path);
        }
        // Sorting both sides makes the check independent of the order in which results come back.
        subjects.sort();
        auto expected = c.subjects;
        expected.sort();
        EXPECT_EQ(subjects, expected);
    }
}

TEST(MailboxSearchTest, ManyMatchesFetchOnlyTheHundredHighestUids) {
    const QString path = QStringLiteral("Search many");
    test::MailStack::shared().seedBulk(QStringLiteral("bob"), path, 250);
    const auto found = test::await(
        harness().service().search(harness().account(QStringLiteral("bob")), test::folderAt(path), "Bulk message"));
    // 250 matches are cut to 100; once sorted, the UIDs run from 151 to 250, so the kept matches
    // are the highest UIDs.
    ASSERT_EQ(found.size(), 100);
    QList<qint64> uids;
    for (const auto &s : found) {
        uids << s.uid;
    }
    std::sort(uids.begin(), uids.end());
    EXPECT_EQ(uids.front(), 151);
    EXPECT_EQ(uids.back(), 250);
}

TEST(MailboxOpenTest, OpenReadsTheMessageAndMarksItSeen) {
    auto &stack = test::MailStack::shared();
    const QString path = QStringLiteral("Open me");
    // Nested multipart: an alternative with plain and HTML bodies, then two attachments, one
    // base64-encoded and one named only through an encoded name parameter in Content-Type.
    stack.seed(QStringLiteral("carol"), path,
               "From: Noor <noor@example.org>\r\nTo: Sam <sam@example.net>, lee@example.net\r\n"
               "Cc: Team <team@example.org>\r\nReply-To: replies@example.org\r\nSubject: Report\r\n"
               "Message-ID: <open-1@x>\r\nReferences: <a@x>\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/mixed; boundary=outer\r\n\r\n"
               "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
               "--inner\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlain body\r\n"
               "--inner\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>HTML body</p>\r\n--inner--\r\n"
               "--outer\r\nContent-Type: text/csv\r\nContent-Disposition: attachment; filename=\"data.csv\"\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\nYSxiCjEsMgo=\r\n"
               "--outer\r\nContent-Type: application/octet-stream; name=\"=?UTF-8?Q?r=C3=A9sum=C3=A9.bin?=\"\r\n"
               "Content-Disposition: attachment\r\n\r\nraw bytes\r\n--outer--\r\n");
    const auto account = harness().account(QStringLiteral("carol"));
    const auto page = test::await(harness().service().page(account, test::folderAt(path)));
    ASSERT_EQ(page.summaries.size(), 1);
    ASSERT_FALSE(page.summaries[0].isSeen);
    // One message with no flags gives one empty entry, so paging left the message unread on the
    // server.
    EXPECT_EQ(test::folderFlags(QStringLiteral("carol"), path), QList<QByteArray>{""});

    // open fetches the body and sets \Seen on the server, and it returns a summary already marked
    // seen.
    const auto detail = test::await(harness().service().open(account, page.summaries[0]));
    EXPECT_TRUE(detail.summary.isSeen);
    EXPECT_EQ(detail.folderPath, path);
    ASSERT_EQ(detail.to.size(), 2);
    EXPECT_EQ(detail.to[0].email, QStringLiteral("sam@example.net"));
    EXPECT_EQ(detail.to[1].email, QStringLiteral("lee@example.net"));
    ASSERT_EQ(detail.cc.size(), 1);
    ASSERT_EQ(detail.replyTo.size(), 1);
    EXPECT_EQ(detail.replyTo[0].email, QStringLiteral("replies@example.org"));
    EXPECT_EQ(detail.plainText.value_or(QString()).trimmed(), QStringLiteral("Plain body"));
    EXPECT_EQ(detail.html.value_or(QString()).trimmed(), QStringLiteral("<p>HTML body</p>"));
    EXPECT_EQ(detail.messageIdHeader, QStringLiteral("<open-1@x>"));
    EXPECT_EQ(detail.referencesHeader, QStringLiteral("<a@x>"));
    ASSERT_EQ(detail.attachments.size(), 2);
    // Attachments carry their MIME part number: the alternative is part 1, the CSV is part 2 and
    // the binary is part 3.
    EXPECT_EQ(detail.attachments[0], (domain::MailAttachment{"data.csv", "2"}));
    // With no filename in Content-Disposition, the name comes from the decoded Content-Type name
    // parameter.
    EXPECT_EQ(detail.attachments[1], (domain::MailAttachment{QStringLiteral("résumé.bin"), "3"}));
    EXPECT_EQ(test::folderFlags(QStringLiteral("carol"), path), QList<QByteArray>{"\\Seen"});

    // Opening the read message again leaves the flags as they are.
    test::await(harness().service().open(account, detail.summary));
    EXPECT_EQ(test::folderFlags(QStringLiteral("carol"), path), QList<QByteArray>{"\\Seen"});

    // Attachment contents come back decoded; a part that is gone is skipped.
    auto withGhost = detail;
    // Part 9 does not exist; placed between the two real parts, it is skipped and the other two
    // keep their order.
    withGhost.attachments.insert(1, domain::MailAttachment{"ghost.txt", "9"});
    const auto files = test::await(harness().service().downloadAttachments(account, withGhost));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].name, QStringLiteral("data.csv"));
    // The base64 CSV comes back decoded; the raw part is compared after trimming, so the line
    // endings around it do not matter.
    EXPECT_EQ(*files[0].bytes, QByteArray("a,b\n1,2\n"));
    EXPECT_EQ(files[1].name, QStringLiteral("résumé.bin"));
    EXPECT_EQ(files[1].bytes->trimmed(), QByteArray("raw bytes"));

    // Once the message is gone, opening it is a state error and there is nothing to download.
    stack.doveadm({"expunge", "-u", account.email, "mailbox", path, "all"});
    EXPECT_THROW(test::await(harness().service().open(account, detail.summary)), core::StateError);
    // downloadAttachments does not throw for the missing message; it returns an empty list.
    EXPECT_TRUE(test::await(harness().service().downloadAttachments(account, detail)).isEmpty());
}

}  // namespace
