#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace qm::desktop {

struct ToolResult {
    int exitCode = -1;  // -1 when the tool crashed
    QByteArray output;  // what it wrote to its standard output
};

// Runs a console tool to its end. Arguments are passed one by one (no shell), so on Windows QProcess quotes
// each for the command line. Throws ProcessFailure when the tool cannot start or does not finish in time.
QCoro::Task<ToolResult> runTool(QString program, QStringList arguments, std::chrono::milliseconds timeout);

}  // namespace qm::desktop
