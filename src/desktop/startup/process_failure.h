#pragma once

#include "core/errors/errors.h"

#include <QStringList>

#include <optional>

namespace qm::desktop {

// A child process that could not be started, did not finish in time or ended with a non-zero exit code.
class ProcessFailure : public core::Error {
public:
    ProcessFailure(QString message, QString program, QStringList arguments, std::optional<int> exitCode = {})
        : Error(std::move(message)),
          m_program(std::move(program)),
          m_arguments(std::move(arguments)),
          m_exitCode(exitCode) {}

    const char *typeName() const noexcept override { return "ProcessFailure"; }

    const QString &program() const { return m_program; }
    const QStringList &arguments() const { return m_arguments; }
    std::optional<int> exitCode() const { return m_exitCode; }

private:
    QString m_program;
    QStringList m_arguments;
    std::optional<int> m_exitCode;
};

}  // namespace qm::desktop
