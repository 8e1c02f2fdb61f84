/*
 * Runs a tool in a QProcess owned by the coroutine frame. It waits for the process to leave
 * Starting, then for it to finish, each wait bounded by the same timeout, so one call can take
 * about twice the timeout. Standard error is discarded.
 */
#include "desktop/startup/run_tool.h"

#include "desktop/startup/process_failure.h"

#include <QProcess>

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

namespace qm::desktop {

QCoro::Task<ToolResult> runTool(QString program, QStringList arguments, std::chrono::milliseconds timeout) {
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    // Started by hand: QCoro's start() does not notice a program that fails to start and waits out its timeout.
    process.start(program, arguments);
    if (process.state() == QProcess::Starting) {
        co_await qCoro(&process, &QProcess::stateChanged, timeout);
    }
    // No stateChanged within the timeout leaves the process in Starting, which counts as a failed
    // start.
    if (process.state() == QProcess::Starting || process.error() == QProcess::FailedToStart) {
        throw ProcessFailure(QStringLiteral("Could not start the tool: ") + process.errorString(), program, arguments);
    }
    if (!co_await qCoro(process).waitForFinished(timeout)) {
        process.kill();
        // Gives the killed process up to 5 s to end before the exception unwinds the frame and
        // destroys the QProcess.
        co_await qCoro(process).waitForFinished(std::chrono::seconds{5});
        throw ProcessFailure(QStringLiteral("The tool did not finish in time"), program, arguments);
    }
    ToolResult result;
    // A crash gives -1 whatever exit code the process reports.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    co_return result;
}

}  // namespace qm::desktop
