/*
 * Keeps the Run-key value by running the reg tool through runTool and judging each call by its
 * exit code alone: query for isEnabled, add for enable, delete for disable. A tool that cannot
 * start or runs over the timeout surfaces as the ProcessFailure thrown by runTool. A non-zero exit
 * from add or delete becomes a ProcessFailure carrying the code, while for query it only means
 * disabled.
 */
#include "desktop/startup/reg_startup_registration.h"

#include "desktop/startup/process_failure.h"
#include "desktop/startup/run_tool.h"

#include <QCoreApplication>
#include <QDir>

namespace qm::desktop {

namespace {

// The tool's output is dropped; the exit code is all the callers read.
QCoro::Task<int> exitCodeOf(QString program, QStringList arguments, std::chrono::milliseconds timeout) {
    const ToolResult result = co_await runTool(std::move(program), std::move(arguments), timeout);
    co_return result.exitCode;
}

QString key() {
    return QString::fromLatin1(RegStartupRegistration::runKey);
}
QString value() {
    return QString::fromLatin1(RegStartupRegistration::valueName);
}

}  // namespace

// Native separators, so the default path reads as a Windows path inside the quoted data.
RegStartupRegistration::RegStartupRegistration(QString executable, QString regProgram,
                                               std::chrono::milliseconds timeout)
    : m_executable(executable.isEmpty() ? QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
                                        : std::move(executable)),
      m_regProgram(std::move(regProgram)),
      m_timeout(timeout) {}

// For C:\Apps\qm.exe the data is "C:\Apps\qm.exe" --minimized, quoted so a path with blanks stays
// one program.
QString RegStartupRegistration::startCommand() const {
    return u'"' + m_executable + QStringLiteral("\" --minimized");
}

QCoro::Task<bool> RegStartupRegistration::isEnabled() {
    const QStringList arguments{QStringLiteral("query"), key(), QStringLiteral("/v"), value()};
    const int code = co_await exitCodeOf(m_regProgram, arguments, m_timeout);
    // A crashed reg reports -1 and so also reads as disabled.
    co_return code == 0;
}

QCoro::Task<> RegStartupRegistration::enable() {
    const QString program = m_regProgram;
    const QStringList arguments{QStringLiteral("add"), key(),
                                QStringLiteral("/v"),  value(),
                                QStringLiteral("/t"),  QStringLiteral("REG_SZ"),
                                QStringLiteral("/d"),  startCommand(),
                                QStringLiteral("/f")};
    const int code = co_await exitCodeOf(program, arguments, m_timeout);
    if (code != 0) {
        throw ProcessFailure(QStringLiteral("Registry update failed"), program, arguments, code);
    }
}

QCoro::Task<> RegStartupRegistration::disable() {
    const QString program = m_regProgram;
    // With /f, delete does not prompt.
    const QStringList arguments{QStringLiteral("delete"), key(), QStringLiteral("/v"), value(), QStringLiteral("/f")};
    const int code = co_await exitCodeOf(program, arguments, m_timeout);
    if (code != 0) {
        throw ProcessFailure(QStringLiteral("Registry update failed"), program, arguments, code);
    }
}

}  // namespace qm::desktop
