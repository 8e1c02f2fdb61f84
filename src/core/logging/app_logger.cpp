/*
 * Formats AppLogger records and writes them to Qt logging categories named after each channel,
 * then hands each record to an optional process-wide sink. Information records carry their fields
 * rendered into the message; error records carry the error's type name instead.
 */
#include "core/logging/app_logger.h"

#include "core/errors/errors.h"

#include <QLoggingCategory>

#include <map>
#include <memory>

namespace qm::core {

namespace {

// Function-local static; it stays empty until setSink, and write then skips it.
AppLogger::Sink &sink() {
    static AppLogger::Sink s;
    return s;
}

// QLoggingCategory keeps a pointer to its name: names and categories live for the process.
const QLoggingCategory &categoryFor(const QString &channel) {
    // Entries are never removed, so each category and the name bytes it points to stay valid. A
    // new category is enabled from QtInfoMsg upward.
    static std::map<QString, std::pair<std::unique_ptr<QByteArray>, std::unique_ptr<QLoggingCategory>>> categories;
    auto it = categories.find(channel);
    if (it == categories.end()) {
        auto name = std::make_unique<QByteArray>(channel.toUtf8());
        auto category = std::make_unique<QLoggingCategory>(name->constData(), QtInfoMsg);
        it = categories.emplace(channel, std::make_pair(std::move(name), std::move(category))).first;
    }
    return *it->second.second;
}

QString plain(const LogValue &value) {
    struct Visitor {
        QString operator()(std::monostate) const { return QStringLiteral("null"); }
        QString operator()(bool b) const { return b ? QStringLiteral("true") : QStringLiteral("false"); }
        QString operator()(qint64 n) const { return QString::number(n); }
        QString operator()(double d) const { return QString::number(d); }
        QString operator()(const QString &s) const { return s; }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace

// render("Loaded", {{"count", qint64(3)}, {"ok", true}}) gives "Loaded {count: 3, ok: true}"; with
// no fields the message is returned unchanged.
QString AppLogger::render(const QString &message, std::initializer_list<LogField> fields) {
    if (fields.size() == 0) {
        return message;
    }
    QString text = message + QStringLiteral(" {");
    bool first = true;
    for (const auto &[key, value] : fields) {
        if (!first) {
            text += QStringLiteral(", ");
        }
        first = false;
        text += key + QStringLiteral(": ") + plain(value);
    }
    return text + QLatin1Char('}');
}

void AppLogger::info(const QString &message, std::initializer_list<LogField> fields) const {
    write({QStringLiteral("QM.") + m_area, infoLevel, render(message, fields), {}});
}

void AppLogger::error(const QString &message, const std::exception_ptr &error) const {
    write({QStringLiteral("QM.") + m_area, errorLevel, message, errorTypeName(error)});
}

void AppLogger::error(const QString &message, const std::exception &error) const {
    write({QStringLiteral("QM.") + m_area, errorLevel, message, errorTypeName(error)});
}

void AppLogger::setSink(Sink s) {
    sink() = std::move(s);
}

void AppLogger::write(LogRecord record) const {
    const QLoggingCategory &category = categoryFor(record.channel);
    // Levels of 1000 and above go out as critical with the error type appended; anything lower
    // goes out as info.
    if (record.level >= errorLevel) {
        qCCritical(category).noquote() << record.message << record.errorType;
    } else {
        qCInfo(category).noquote() << record.message;
    }
    // The sink runs after the Qt log, with the same record.
    if (const auto &s = sink()) {
        s(record);
    }
}

}  // namespace qm::core
