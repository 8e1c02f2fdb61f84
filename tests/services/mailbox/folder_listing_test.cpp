/*
 * Tests how IMAP LIST entries become folders and how folders and messages are then ordered.
 * folderFromListing gives a role from the name or a special-use attribute, takes the last
 * hierarchy level as the display name and returns nothing for unselectable entries. sortFolders
 * orders the resulting folders by role and then by lower-cased name. groupByFolder splits message
 * summaries into one group per folder.
 */
#include "services/mailbox/folder_listing.h"
#include "services/mailbox_service.h"

#include <gtest/gtest.h>

using namespace qm;
using data::imap::MailboxList;
using domain::FolderRole;

namespace {

// Every listing built here has '/' as its delimiter and a raw name equal to the UTF-8 of its name,
// so each case differs only in name and attributes.
MailboxList listing(const QString &name, QList<QByteArray> attributes = {}) {
    MailboxList l;
    l.name = name;
    l.rawName = name.toUtf8();
    l.delimiter = '/';
    l.attributes = std::move(attributes);
    return l;
}

// The rows prove the precedence: a listing with both \Trash and \Junk is junk, attributes match in
// any case, and only the name Inbox, at any depth, gives a role without an attribute.
TEST(FolderListingTest, RolesFollowTheFirstMatchingRule) {
    struct Case {
        const char *what;
        MailboxList listing;
        FolderRole role;
    };
    const Case cases[] = {
        {"INBOX by name", listing("INBOX"), FolderRole::inbox},
        {"nested Inbox by its last level", listing("Reports/Inbox"), FolderRole::inbox},
        {"\\Inbox attribute", listing("Eingang", {"\\Inbox"}), FolderRole::inbox},
        {"attributes in any case", listing("Entw", {"\\dRaFtS"}), FolderRole::drafts},
        {"sent", listing("Gesendet", {"\\HasNoChildren", "\\Sent"}), FolderRole::sent},
        {"archive", listing("A", {"\\Archive"}), FolderRole::archive},
        {"\\Spam is junk", listing("S", {"\\Spam"}), FolderRole::junk},
        {"trash and junk: junk wins", listing("TJ", {"\\Trash", "\\Junk"}), FolderRole::junk},
        {"trash", listing("Bin", {"\\Trash"}), FolderRole::trash},
        {"names are not guessed", listing("Sent Items"), FolderRole::other},
        {"\\All gives no role", listing("All Mail", {"\\All"}), FolderRole::other},
        {"\\Flagged gives no role", listing("Starred", {"\\Flagged"}), FolderRole::other},
        {"Inbox only as a prefix", listing("Inbox old"), FolderRole::other},
    };
    for (const auto &c : cases) {
        const auto folder = services::folderFromListing(c.listing);
        // ASSERT rather than EXPECT, because a null result would otherwise be dereferenced on the
        // next line.
        ASSERT_TRUE(folder) << c.what;
        EXPECT_EQ(folder->role, c.role) << c.what;
    }
}

TEST(FolderListingTest, NamesAreTheLastLevelAndUnselectableFoldersAreDropped) {
    const auto nested = services::folderFromListing(listing(QStringLiteral("Work/Projekte/Ünï 日本")));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->path, QStringLiteral("Work/Projekte/Ünï 日本"));
    EXPECT_EQ(nested->name, QStringLiteral("Ünï 日本"));

    auto flat = listing(QStringLiteral("a/b"));
    // With no delimiter the name is not split, so "a/b" stays whole as the display name.
    flat.delimiter.reset();
    EXPECT_EQ(services::folderFromListing(flat)->name, QStringLiteral("a/b"));

    EXPECT_FALSE(services::folderFromListing(listing("Work", {"\\Noselect", "\\HasChildren"})));
    EXPECT_FALSE(services::folderFromListing(listing("Gone", {"\\NonExistent"})));
}

TEST(FolderListingTest, SortsByRoleThenLowerCaseName) {
    QList<domain::MailFolder> folders;
    for (const auto &l :
         {listing("W"), listing("a"), listing("Sent", {"\\Sent"}), listing("Zeta/Inbox"), listing("INBOX"),
          listing("Drafts", {"\\Drafts"}), listing("Bin", {"\\Trash"}), listing("_x")}) {
        // Dereferenced directly, since none of these listings carries \Noselect or \NonExistent.
        folders.push_back(*services::folderFromListing(l));
    }
    services::sortFolders(folders);
    QStringList paths;
    for (const auto &f : folders) {
        paths << f.path;
    }
    // Both inboxes first (by name), then drafts, sent, trash; "_" (0x5F) sorts before "a" and "w".
    EXPECT_EQ(paths, (QStringList{"INBOX", "Zeta/Inbox", "Drafts", "Sent", "Bin", "_x", "a", "W"}));
}

// Groups come in the order their folder first appears (A, B, C), and each group keeps its UIDs in
// input order, unsorted: A gets 9, 4, 5. Empty input gives no groups.
TEST(FolderGroupingTest, FoldersInOrderOfFirstAppearanceWithUidsInInputOrder) {
    auto summary = [](const char *folder, qint64 uid) {
        domain::MailSummary s;
        s.folderPath = QString::fromUtf8(folder);
        s.uid = uid;
        return s;
    };
    const auto groups = services::groupByFolder(
        {summary("A", 9), summary("B", 3), summary("A", 4), summary("C", 1), summary("B", 2), summary("A", 5)});
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].folderPath, "A");
    EXPECT_EQ(groups[0].uids, (QList<quint32>{9, 4, 5}));
    EXPECT_EQ(groups[1].folderPath, "B");
    EXPECT_EQ(groups[1].uids, (QList<quint32>{3, 2}));
    EXPECT_EQ(groups[2].folderPath, "C");
    EXPECT_TRUE(services::groupByFolder({}).isEmpty());
}

}  // namespace
