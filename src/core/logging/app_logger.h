#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <initializer_list>
#include <utility>
#include <variant>

namespace qm::core {

// A field value in its plain text form; std::monostate renders as null.
using LogValue = std::variant<std::monostate, bool, qint64, double, QString>;
using LogField = std::pair<QString, LogValue>;

struct LogRecord {
    QString channel;    // "QM." + area
    int level = 800;    // 800 information, 1000 error
    QString message;    // information records carry their fields here
    QString errorType;  // error records only: the error's type name
};

// One logger per area. Records go to the developer log through QLoggingCategory ("QM.<area>"); the error
// record names the type of the failure, never its message, so no address or content reaches the log.
class AppLogger {
public:
    static constexpr int infoLevel = 800;
    static constexpr int errorLevel = 1000;

    explicit AppLogger(QString area) : m_area(std::move(area)) {}

    const QString &area() const { return m_area; }

    void info(const QString &message, std::initializer_list<LogField> fields = {}) const;
    void error(const QString &message, const std::exception_ptr &error) const;
    void error(const QString &message, const std::exception &error) const;

    static QString render(const QString &message, std::initializer_list<LogField> fields);

    // Receives every record as well as the developer log; tests install one to read what was logged.
    using Sink = std::function<void(const LogRecord &)>;
    static void setSink(Sink sink);

private:
    void write(LogRecord record) const;

    QString m_area;
};

}  // namespace qm::core
