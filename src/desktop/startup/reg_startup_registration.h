#pragma once

#include "desktop/startup/startup_registration.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace qm::desktop {

// Windows: a value under the current user's Run key, kept by running the console tool "reg" (never by
// opening the registry). Only the tool's exit code counts. Builds on every OS so that it can be tested
// against a real reg.exe.
class RegStartupRegistration : public StartupRegistration {
public:
    static constexpr auto runKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr auto valueName = "Quillmar Mail";

    // Empty executable: the running one. The tool is looked up on the PATH unless given with a path.
    explicit RegStartupRegistration(QString executable = {}, QString regProgram = QStringLiteral("reg"),
                                    std::chrono::milliseconds timeout = std::chrono::seconds{30});

    // The value's data: the executable in double quotes, a blank, "--minimized".
    QString startCommand() const;

    QCoro::Task<bool> isEnabled() override;
    QCoro::Task<> enable() override;
    QCoro::Task<> disable() override;

private:
    QString m_executable;
    QString m_regProgram;
    std::chrono::milliseconds m_timeout;
};

}  // namespace qm::desktop
