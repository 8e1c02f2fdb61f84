/*
 * Picks the display name for a folder: a localized fixed name for each of the six roles inbox,
 * drafts, sent, archive, junk and trash, and the folder's own name for any other role.
 */
#include "app/display/folder_label.h"

namespace qm::app::display {

QString labelFor(const domain::MailFolder &folder, const l10n::AppLocalizations &texts) {
    using domain::FolderRole;
    switch (folder.role) {
        case FolderRole::inbox:
            return texts.folderInbox();
        case FolderRole::drafts:
            return texts.folderDrafts();
        case FolderRole::sent:
            return texts.folderSent();
        case FolderRole::archive:
            return texts.folderArchive();
        case FolderRole::junk:
            return texts.folderSpam();
        case FolderRole::trash:
            return texts.folderTrash();
        // The other role leaves the switch and falls through to the folder's own name below.
        case FolderRole::other:
            break;
    }
    return folder.name;
}

}  // namespace qm::app::display
