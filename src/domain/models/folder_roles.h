#pragma once

#include "domain/models/mail_folder.h"

#include <QList>

#include <optional>

namespace qm::domain {

// The first folder of the list with the role, if any (a server may mark two folders the same way).
inline std::optional<MailFolder> firstWithRole(const QList<MailFolder> &folders, FolderRole role) {
    for (const auto &folder : folders) {
        if (folder.role == role) {
            return folder;
        }
    }
    return std::nullopt;
}

}  // namespace qm::domain
