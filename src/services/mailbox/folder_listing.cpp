/*
 * Turns IMAP LIST entries into MailFolder values and orders them for display. folderFromListing
 * drops entries that cannot be selected, takes the last level of the name after the server's
 * delimiter, and asks roleOf for the role. sortFolders then orders by role, then by lower-cased
 * name, then by full path.
 */
#include "services/mailbox/folder_listing.h"

#include <algorithm>

namespace qm::services {

using data::imap::MailboxList;
using domain::FolderRole;

// The attributes are checked in a fixed order, so an entry flagged both \Drafts and \Sent becomes
// drafts. "INBOX" is matched by name in any case.
FolderRole roleOf(const MailboxList &listing, const QString &name) {
    if (listing.hasAttribute("\\Inbox") || name.compare(u"inbox", Qt::CaseInsensitive) == 0) {
        return FolderRole::inbox;
    }
    if (listing.hasAttribute("\\Drafts")) {
        return FolderRole::drafts;
    }
    if (listing.hasAttribute("\\Sent")) {
        return FolderRole::sent;
    }
    if (listing.hasAttribute("\\Archive")) {
        return FolderRole::archive;
    }
    if (listing.hasAttribute("\\Junk") || listing.hasAttribute("\\Spam")) {
        return FolderRole::junk;
    }
    if (listing.hasAttribute("\\Trash")) {
        return FolderRole::trash;
    }
    // Names other than the inbox's are never guessed from.
    return FolderRole::other;
}

std::optional<domain::MailFolder> folderFromListing(const MailboxList &listing) {
    if (listing.hasAttribute("\\Noselect") || listing.hasAttribute("\\NonExistent")) {
        return std::nullopt;
    }
    domain::MailFolder folder;
    folder.path = listing.name;
    folder.name = listing.name;
    // Example: "Work/Reports" with delimiter '/' gives the name "Reports", while the path stays
    // "Work/Reports". Without a delimiter, the full name is kept.
    if (listing.delimiter) {
        const qsizetype cut = listing.name.lastIndexOf(QLatin1Char(*listing.delimiter));
        if (cut >= 0) {
            folder.name = listing.name.mid(cut + 1);
        }
    }
    folder.role = roleOf(listing, folder.name);
    return folder;
}

// Each key is computed once per folder rather than in every comparison. The folders are moved out
// into Keyed and then moved back, so the list is rebuilt.
void sortFolders(QList<domain::MailFolder> &folders) {
    struct Keyed {
        int role;
        QString lower;
        domain::MailFolder folder;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(folders.size());
    for (auto &folder : folders) {
        keyed.push_back({int(folder.role), folder.name.toLower(), std::move(folder)});
    }
    // Roles are compared as ints, so the enum's declared order decides which roles come first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.role != b.role) {
            return a.role < b.role;
        }
        // Plain code units, not the locale's collation; the path settles equal names so the order is stable.
        if (const int byName = QStringView(a.lower).compare(QStringView(b.lower)); byName != 0) {
            return byName < 0;
        }
        return QStringView(a.folder.path).compare(QStringView(b.folder.path)) < 0;
    });
    folders.clear();
    for (auto &entry : keyed) {
        folders.push_back(std::move(entry.folder));
    }
}

}  // namespace qm::services
