#pragma once

#include "app/shell/default_mail_program.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace qm::desktop {

// Windows: the client registered per user as a mail program (no administrator rights): a ProgID for mailto
// links, the Capabilities that name it for mailto, and its line in RegisteredApplications, all under HKCU and
// kept with the console tool "reg" as the start-up registration is. Since Windows 8 a program cannot make
// itself the default, so making it the default registers it and opens the system's default-apps page at our
// entry, where the user chooses. Builds on every OS so that it can be tested against a real reg.exe.
class RegDefaultMailProgram : public app::DefaultMailProgram {
public:
    static constexpr auto progId = "QuillmarMail.mailto";
    static constexpr auto appName = "Quillmar Mail";
    static constexpr auto classKey = "HKCU\\Software\\Classes\\QuillmarMail.mailto";
    static constexpr auto clientKey = "HKCU\\Software\\Clients\\Mail\\Quillmar Mail";
    static constexpr auto capabilitiesPath = "Software\\Clients\\Mail\\Quillmar Mail\\Capabilities";
    static constexpr auto registeredAppsKey = "HKCU\\Software\\RegisteredApplications";
    static constexpr auto userChoiceKey =
        "HKCU\\Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\mailto\\UserChoice";

    // One registry value the registration writes: its key, its name (empty: the key's default value), its text.
    struct Value {
        QString key;
        QString name;
        QString data;
        friend bool operator==(const Value &, const Value &) = default;
    };
    // Every value, for an executable.
    static QList<Value> values(const QString &executable);
    // The system's default-apps page, at our entry where the system supports that.
    static QUrl settingsPage();

    // Empty executable: the running one. The tool is looked up on the PATH unless given with a path.
    // `openUrl` opens the settings page (the system's URL launcher when empty).
    explicit RegDefaultMailProgram(QString executable = {}, QString regProgram = QStringLiteral("reg"),
                                   std::function<void(const QUrl &)> openUrl = {},
                                   std::chrono::milliseconds timeout = std::chrono::seconds{30});

    // Whether the user chose our ProgID for mailto in the system's settings.
    QCoro::Task<bool> isDefault() override;
    // Whether our registration is in place.
    QCoro::Task<bool> isRegistered();
    // Writes every value; throws ProcessFailure when the tool refuses one.
    QCoro::Task<> registerProgram();
    // Registers, then opens the settings page.
    QCoro::Task<> makeDefault() override;
    // Removes every key and value of the registration; what is already gone stays gone.
    QCoro::Task<> undo() override;
    bool systemChooses() const override { return true; }

private:
    QString m_executable;
    QString m_regProgram;
    std::function<void(const QUrl &)> m_openUrl;
    std::chrono::milliseconds m_timeout;
};

}  // namespace qm::desktop
