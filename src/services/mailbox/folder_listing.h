#pragma once

#include "data/imap/response.h"
#include "domain/models/mail_folder.h"

#include <QList>

#include <optional>

namespace qm::services {

// The folder a LIST entry stands for, or none when it cannot be selected (\Noselect, \NonExistent).
std::optional<domain::MailFolder> folderFromListing(const data::imap::MailboxList &listing);

// Role from the special-use attributes and, for the inbox only, from the last level of the name.
domain::FolderRole roleOf(const data::imap::MailboxList &listing, const QString &name);

// Well-known roles first in their declared order, then by lower-case name compared by code units.
void sortFolders(QList<domain::MailFolder> &folders);

}  // namespace qm::services
