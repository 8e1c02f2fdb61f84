#pragma once

#include <QHashFunctions>
#include <QString>

#include <functional>

namespace qm::domain {

// The role of a folder. Declaration order matters: folders sort by it and the folder pane picks icons by it.
enum class FolderRole {
    inbox,
    drafts,
    sent,
    archive,
    junk,
    trash,
    other,
};

// A folder of some account. It carries no account: code that must tell accounts apart pairs it with one.
struct MailFolder {
    QString name;  // last level of the path, decoded
    QString path;  // full decoded path; identifies the folder within its account
    FolderRole role = FolderRole::other;

    // Folders are the same when their paths are; name and role are ignored.
    friend bool operator==(const MailFolder &a, const MailFolder &b) { return a.path == b.path; }
};

inline size_t qHash(const MailFolder &folder, size_t seed = 0) noexcept {
    return qHash(folder.path, seed);
}

}  // namespace qm::domain

template <>
struct std::hash<qm::domain::MailFolder> {
    size_t operator()(const qm::domain::MailFolder &folder) const noexcept { return qm::domain::qHash(folder); }
};
