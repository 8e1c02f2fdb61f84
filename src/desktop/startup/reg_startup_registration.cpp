#include "desktop/startup/reg_startup_registration.h"

#include "desktop/startup/process_failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

namespace qm::desktop {

namespace {

// Runs the tool to its end and gives its exit code; a crash counts as a failure code. Arguments are
// passed one by one (no shell), so on Windows QProcess quotes each for the command line.
QCoro::Task<int> runTool(QString program, QStringList arguments, std::chrono::milliseconds timeout) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Started by hand: QCoro's start() does not notice a program that fails to start and waits out its timeout.
    process.start(program, arguments);
    if (process.state() == QProcess::Starting) {
        co_await qCoro(&process, &QProcess::stateChanged, timeout);
    }
    if (process.state() == QProcess::Starting || process.error() == QProcess::FailedToStart) {
        throw ProcessFailure(QStringLiteral("Could not start the tool: ") + process.errorString(), program, arguments);
    }
    if (!co_await qCoro(process).waitForFinished(timeout)) {
        process.kill();
        co_await qCoro(process).waitForFinished(std::chrono::seconds{5});
        throw ProcessFailure(QStringLiteral("The tool did not finish in time"), program, arguments);
    }
    co_return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString key() {
    return QString::fromLatin1(RegStartupRegistration::runKey);
}
QString value() {
    return QString::fromLatin1(RegStartupRegistration::valueName);
}

}  // namespace

RegStartupRegistration::RegStartupRegistration(QString executable, QString regProgram,
                                               std::chrono::milliseconds timeout)
    : m_executable(executable.isEmpty() ? QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
                                        : std::move(executable)),
      m_regProgram(std::move(regProgram)),
      m_timeout(timeout) {}

QString RegStartupRegistration::startCommand() const {
    return u'"' + m_executable + QStringLiteral("\" --minimized");
}

QCoro::Task<bool> RegStartupRegistration::isEnabled() {
    const QStringList arguments{QStringLiteral("query"), key(), QStringLiteral("/v"), value()};
    const int code = co_await runTool(m_regProgram, arguments, m_timeout);
    co_return code == 0;
}

QCoro::Task<> RegStartupRegistration::enable() {
    const QString program = m_regProgram;
    const QStringList arguments{QStringLiteral("add"), key(),
                                QStringLiteral("/v"),  value(),
                                QStringLiteral("/t"),  QStringLiteral("REG_SZ"),
                                QStringLiteral("/d"),  startCommand(),
                                QStringLiteral("/f")};
    const int code = co_await runTool(program, arguments, m_timeout);
    if (code != 0) {
        throw ProcessFailure(QStringLiteral("Registry update failed"), program, arguments, code);
    }
}

QCoro::Task<> RegStartupRegistration::disable() {
    const QString program = m_regProgram;
    const QStringList arguments{QStringLiteral("delete"), key(), QStringLiteral("/v"), value(), QStringLiteral("/f")};
    const int code = co_await runTool(program, arguments, m_timeout);
    if (code != 0) {
        throw ProcessFailure(QStringLiteral("Registry update failed"), program, arguments, code);
    }
}

}  // namespace qm::desktop
