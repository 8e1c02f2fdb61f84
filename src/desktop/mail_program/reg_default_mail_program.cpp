/*
 * Registers the program on Windows as a mailto handler by running the reg tool once per registry
 * value. It checks registration and the user's current choice by parsing the tool's query output,
 * and can remove its keys again. Every call goes through runTool with the same timeout.
 * makeDefault writes all the values first, then opens the default-apps page.
 */
#include "desktop/mail_program/reg_default_mail_program.h"

#include "desktop/startup/process_failure.h"
#include "desktop/startup/run_tool.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrlQuery>

namespace qm::desktop {

namespace {

QString text(const char *latin1) {
    return QString::fromLatin1(latin1);
}

}  // namespace

// Each Value is a key, a value name (empty means the key's default value) and its data, all
// written as REG_SZ.
QList<RegDefaultMailProgram::Value> RegDefaultMailProgram::values(const QString &executable) {
    const QString classes = text(classKey);
    const QString capabilities = QStringLiteral("HKCU\\") + text(capabilitiesPath);
    // The open command quotes the executable and passes the clicked link as "%1"; DefaultIcon
    // points at the executable's first icon (",0").
    return {
        {classes, {}, QStringLiteral("URL:MailTo Protocol")},
        {classes, QStringLiteral("URL Protocol"), {}},
        {classes + QStringLiteral("\\DefaultIcon"), {}, executable + QStringLiteral(",0")},
        {classes + QStringLiteral("\\shell\\open\\command"), {}, u'"' + executable + QStringLiteral("\" \"%1\"")},
        {capabilities, QStringLiteral("ApplicationName"), text(appName)},
        {capabilities, QStringLiteral("ApplicationDescription"), QStringLiteral("Read and write e-mail")},
        {capabilities + QStringLiteral("\\URLAssociations"), QStringLiteral("mailto"), text(progId)},
        {text(registeredAppsKey), text(appName), text(capabilitiesPath)},
    };
}

QUrl RegDefaultMailProgram::settingsPage() {
    // Windows 11 opens our own entry; earlier versions ignore the query and show the page.
    QUrl url(QStringLiteral("ms-settings:defaultapps"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("registeredAppUser"), text(appName));
    url.setQuery(query);
    return url;
}

// An empty executable means this running program's path with native separators; a null openUrl
// means QDesktopServices.
RegDefaultMailProgram::RegDefaultMailProgram(QString executable, QString regProgram,
                                             std::function<void(const QUrl &)> openUrl,
                                             std::chrono::milliseconds timeout)
    : m_executable(executable.isEmpty() ? QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
                                        : std::move(executable)),
      m_regProgram(std::move(regProgram)),
      m_openUrl(openUrl ? std::move(openUrl) : [](const QUrl &url) { QDesktopServices::openUrl(url); }),
      m_timeout(timeout) {}

QCoro::Task<bool> RegDefaultMailProgram::isDefault() {
    const QStringList arguments{QStringLiteral("query"), text(userChoiceKey), QStringLiteral("/v"),
                                QStringLiteral("ProgId")};
    // Any non-zero exit, whatever its cause, gives false rather than an error.
    const ToolResult result = co_await runTool(m_regProgram, arguments, m_timeout);
    if (result.exitCode != 0)
        co_return false;
    // "    ProgId    REG_SZ    QuillmarMail.mailto"
    for (const QByteArray &line : result.output.split('\n')) {
        // simplified() collapses the column spacing, so the sample line splits into exactly three
        // words, and the last one is compared with progId.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 3 && words[0] == "ProgId" && words[2] == progId)
            co_return true;
    }
    co_return false;
}

QCoro::Task<bool> RegDefaultMailProgram::isRegistered() {
    const QStringList arguments{QStringLiteral("query"), text(registeredAppsKey), QStringLiteral("/v"), text(appName)};
    const ToolResult result = co_await runTool(m_regProgram, arguments, m_timeout);
    // Only the registered-application value is queried; the other values are not checked.
    co_return result.exitCode == 0;
}

QCoro::Task<> RegDefaultMailProgram::registerProgram() {
    const QString program = m_regProgram;
    for (const Value &value : values(m_executable)) {
        QStringList arguments{QStringLiteral("add"), value.key};
        // An empty name writes the key's default value (/ve); /f overwrites without a prompt.
        if (value.name.isEmpty())
            arguments << QStringLiteral("/ve");
        else
            arguments << QStringLiteral("/v") << value.name;
        arguments << QStringLiteral("/t") << QStringLiteral("REG_SZ") << QStringLiteral("/d") << value.data
                  << QStringLiteral("/f");
        const ToolResult result = co_await runTool(program, arguments, m_timeout);
        // The first failure stops the loop, and the values written before it stay in the registry.
        if (result.exitCode != 0)
            throw ProcessFailure(QStringLiteral("Registry update failed"), program, arguments, result.exitCode);
    }
}

QCoro::Task<> RegDefaultMailProgram::makeDefault() {
    // A failed registration throws here, so the settings page never opens after one.
    co_await registerProgram();
    m_openUrl(settingsPage());
}

QCoro::Task<> RegDefaultMailProgram::undo() {
    const QString program = m_regProgram;
    const QList<QStringList> deletions{
        {QStringLiteral("delete"), text(registeredAppsKey), QStringLiteral("/v"), text(appName), QStringLiteral("/f")},
        {QStringLiteral("delete"), text(clientKey), QStringLiteral("/f")},
        {QStringLiteral("delete"), text(classKey), QStringLiteral("/f")},
    };
    for (const QStringList &arguments : deletions) {
        // The tool fails for a key that is not there: only one that is still there afterwards counts.
        const ToolResult result = co_await runTool(program, arguments, m_timeout);
        if (result.exitCode == 0)
            continue;
        // This re-queries what the deletion named: the key, plus "/v name" when the deletion
        // removed a single value.
        QStringList query{QStringLiteral("query"), arguments[1]};
        if (arguments.size() > 3)
            query << QStringLiteral("/v") << arguments[3];
        const ToolResult left = co_await runTool(program, query, m_timeout);
        // For example, if the class key was already absent, the delete exits non-zero, the query
        // also fails, and undo goes on. Only a key or value that is still found throws, carrying
        // the deletion's exit code.
        if (left.exitCode == 0)
            throw ProcessFailure(QStringLiteral("Registry update failed"), program, arguments, result.exitCode);
    }
}

}  // namespace qm::desktop
