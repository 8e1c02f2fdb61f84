#pragma once

#include "app/shell/default_mail_program.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qm::desktop {

// The XDG folders that decide which program opens a kind of link.
struct XdgFolders {
    QString configHome;
    QStringList configDirs;
    QString dataHome;
    QStringList dataDirs;
    QStringList desktops;  // XDG_CURRENT_DESKTOP, lower case

    // From the environment, with the defaults of the base-directory rules.
    static XdgFolders fromEnvironment();
};

// Linux: the default application for "x-scheme-handler/mailto" in the user's mimeapps.list, which xdg-mime,
// GLib and KDE all read. Making it the default puts our entry first in the user's list and keeps the others
// after it, so that undoing it (our entry taken out again) gives the program chosen before.
class XdgDefaultMailProgram : public app::DefaultMailProgram {
public:
    static constexpr auto desktopId = "quillmar-mail.desktop";
    static constexpr auto mimeType = "x-scheme-handler/mailto";

    // Empty executable: the running one. No folders: the environment's, read at each call.
    explicit XdgDefaultMailProgram(QString executable = {}, std::optional<XdgFolders> folders = std::nullopt);

    // The program that opens mailto links: the first installed entry named in the first list that names one,
    // in the order of the MIME applications rules; empty when no list does.
    QString currentDefault() const;

    QCoro::Task<bool> isDefault() override;
    // Also writes a desktop entry of ours into the user's applications folder when none is installed (a
    // program started from where it was unpacked). Throws IoError when a file cannot be written.
    QCoro::Task<> makeDefault() override;
    QCoro::Task<> undo() override;
    bool systemChooses() const override { return false; }

    // The desktop entry written when none is installed.
    static QString desktopEntry(const QString &executable);

private:
    XdgFolders folders() const;
    bool installed(const XdgFolders &folders, const QString &id) const;

    QString m_executable;
    std::optional<XdgFolders> m_folders;
};

}  // namespace qm::desktop
