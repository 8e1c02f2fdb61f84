#pragma once

#include "desktop/startup/startup_registration.h"

#include <QString>

namespace qm::desktop {

// Linux: an XDG autostart entry, "autostart/quillmar-mail.desktop" in the user's configuration folder,
// that starts the executable with "--minimized".
class XdgAutostartRegistration : public StartupRegistration {
public:
    static constexpr auto entryName = "quillmar-mail.desktop";

    // Empty executable: the running one. Empty configuration folder: $XDG_CONFIG_HOME, or ~/.config,
    // looked up at each call.
    explicit XdgAutostartRegistration(QString executable = {}, QString configFolder = {});

    QString entryPath() const;

    // The Exec value for an executable: its path quoted as one argument, then `arguments` as they are
    // ("--minimized", or field codes such as "%u"), written with the escapes of a desktop entry's string values.
    static QString execValue(const QString &executable, const QString &arguments = QStringLiteral("--minimized"));

    // Enabled while the entry exists and is not switched off (Hidden=true or X-GNOME-Autostart-enabled=false).
    QCoro::Task<bool> isEnabled() override;
    // Writes the entry, replacing any entry of the same name. Throws IoError when it cannot be written.
    QCoro::Task<> enable() override;
    // Removes the entry; nothing to do when there is none. Throws IoError when it cannot be removed.
    QCoro::Task<> disable() override;

private:
    QString m_executable;
    QString m_configFolder;
};

}  // namespace qm::desktop
