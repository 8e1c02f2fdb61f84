// The Windows mail-program registration with Windows' own reg.exe under wine, and the installer script writing
// the same values.

#include "desktop/mail_program/reg_default_mail_program.h"

#include "support/await.h"
#include "support/wine_prefix.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Lets gtest print a QString as quoted text in failure messages; it is declared in the global
// namespace, where argument-dependent lookup finds it for QString.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::desktop {

// Declared in the namespace of RegDefaultMailProgram, so gtest finds it by argument-dependent
// lookup and prints a Value as {key | name | data}.
inline void PrintTo(const RegDefaultMailProgram::Value &v, std::ostream *out) {
    *out << '{' << v.key.toStdString() << " | " << v.name.toStdString() << " | " << v.data.toStdString() << '}';
}

namespace {

using namespace std::chrono_literals;
using Value = RegDefaultMailProgram::Value;

// The same wine-reg script serves as the program's registry tool and as the reader that checks its
// work in query().
const QString wineReg = QStringLiteral(QM_TEST_SOURCE_DIR "/tests/support/wine-reg");
const QString exe = QStringLiteral("C:\\Program Files\\Quillmar Mail\\quillmar_mail.exe");

// reg.exe's own answer for one value: its text, or none when the key or value is not there.
std::optional<QString> query(const QString &key, const QString &name) {
    // Runs "reg query" once per call and waits up to 60 seconds for it to finish.
    QProcess reg;
    QStringList arguments{QStringLiteral("query"), key};
    // An empty name asks for the key's default value with /ve; any other name is asked for with
    // /v.
    if (name.isEmpty())
        arguments << QStringLiteral("/ve");
    else
        arguments << QStringLiteral("/v") << name;
    reg.start(wineReg, arguments);
    reg.waitForFinished(60'000);
    // A non-zero exit is how reg.exe reports a missing key or value, and it maps to nullopt.
    if (reg.exitCode() != 0)
        return std::nullopt;
    // reg.exe ends its lines with CRLF, and only the line that carries the type names the value.
    for (const QString &line : QString::fromUtf8(reg.readAllStandardOutput()).split(QStringLiteral("\r\n"))) {
        const qsizetype type = line.indexOf(QStringLiteral("REG_SZ"));
        // REG_SZ is six characters long, so the text after it is the data. For "    (Default)
        // REG_SZ    C:\x" the answer is "C:\x" once trimmed; a match at index 0 would be a line
        // with no value name and is skipped.
        if (type > 0)
            return line.mid(type + 6).trimmed();
    }
    // Success with no REG_SZ line gives an empty string, which is distinct from nullopt.
    return QString();
}

class RegDefaultMailProgramTest : public ::testing::Test {
protected:
    // Runs once for the whole suite; when wine is not available no prefix is made, and SetUp then
    // fails every test.
    static void SetUpTestSuite() {
        if (test::WinePrefix::available())
            s_prefix = std::make_unique<test::WinePrefix>();
    }
    static void TearDownTestSuite() { s_prefix.reset(); }
    void SetUp() override {
        ASSERT_TRUE(s_prefix && s_prefix->ready()) << "wine64 could not prepare a prefix (scripts/setup installs wine)";
    }
    // One wine prefix is shared by every test in the suite, so registry state carries over from
    // one test to the next.
    static inline std::unique_ptr<test::WinePrefix> s_prefix;
};

TEST_F(RegDefaultMailProgramTest, RegisteringWritesEveryKeyAndUndoRemovesThem) {
    QList<QUrl> opened;
    // The third argument receives every URL the program asks to open; here it is recorded so the
    // settings link can be checked.
    RegDefaultMailProgram program(exe, wineReg, [&](const QUrl &url) { opened.append(url); });
    EXPECT_FALSE(test::await(program.isRegistered(), 60s));
    EXPECT_FALSE(test::await(program.isDefault(), 60s));

    test::await(program.makeDefault(), 120s);
    EXPECT_TRUE(test::await(program.isRegistered(), 60s));
    // Each value that values() lists for this executable must read back through reg.exe with
    // exactly the same text.
    for (const Value &value : RegDefaultMailProgram::values(exe)) {
        SCOPED_TRACE(value.key.toStdString() + " " + value.name.toStdString());
        EXPECT_EQ(query(value.key, value.name), std::optional<QString>(value.data));
    }
    EXPECT_EQ(query(QStringLiteral("HKCU\\Software\\Classes\\QuillmarMail.mailto\\shell\\open\\command"), {}),
              std::optional<QString>(QStringLiteral("\"C:\\Program Files\\Quillmar Mail\\quillmar_mail.exe\" \"%1\"")));
    // An application cannot choose itself: the system's page opens at our entry, and nothing is chosen yet.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("ms-settings:defaultapps?registeredAppUser=Quillmar Mail"));
    EXPECT_FALSE(test::await(program.isDefault(), 60s));

    // The user picks it in the system's settings.
    QProcess choose;
    // Writes the user's choice directly, as the system settings page would; /f overwrites without
    // asking.
    choose.start(wineReg, {QStringLiteral("add"), QString::fromLatin1(RegDefaultMailProgram::userChoiceKey),
                           QStringLiteral("/v"), QStringLiteral("ProgId"), QStringLiteral("/d"),
                           QStringLiteral("QuillmarMail.mailto"), QStringLiteral("/f")});
    ASSERT_TRUE(choose.waitForFinished(60'000));
    // isDefault reads the user-choice ProgId, so it becomes true only after the direct write
    // above.
    EXPECT_TRUE(test::await(program.isDefault(), 60s));

    test::await(program.undo(), 120s);
    EXPECT_FALSE(test::await(program.isRegistered(), 60s));
    for (const Value &value : RegDefaultMailProgram::values(exe)) {
        SCOPED_TRACE(value.key.toStdString() + " " + value.name.toStdString());
        // After undo every value must be gone; nullopt means reg.exe could not find it.
        EXPECT_EQ(query(value.key, value.name), std::nullopt);
    }
    EXPECT_EQ(query(QStringLiteral("HKCU\\Software\\Clients\\Mail\\Quillmar Mail"), {}), std::nullopt);
    // Undoing what is already undone is no failure.
    test::await(program.undo(), 120s);
}

// The installer's [Registry] lines, read as Inno Setup reads them, are the client's own values for the
// installed executable, and uninstalling deletes each of their keys (or the shared key's value).
TEST(RegDefaultMailProgramInstallerTest, TheInstallerWritesTheClientsValuesAndRemovesThem) {
    QFile script(QStringLiteral(QM_TEST_SOURCE_DIR "/packaging/windows/quillmar_mail.iss.in"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString installed = QStringLiteral("{app}\\quillmar_mail.exe");
    // Name: "text" pairs; "" inside a quoted text is one double quote.
    static const QRegularExpression parameter(QStringLiteral("(\\w+):\\s*(\"((?:[^\"]|\"\")*)\"|[^;]*)"));
    QList<Value> written;
    QStringList deletedKeys;
    QList<Value> deletedValues;
    // Only lines between a [Registry] header and the next section header are read.
    bool inRegistry = false;
    for (const QString &raw : QString::fromUtf8(script.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inRegistry = line == QStringLiteral("[Registry]");
            continue;
        }
        if (!inRegistry || line.isEmpty() || line.startsWith(u';'))
            continue;
        QHash<QString, QString> p;
        for (const auto &m : parameter.globalMatch(line)) {
            const QString text = m.captured(3).isNull() ? m.captured(2).trimmed() : m.captured(3);
            p.insert(m.captured(1), QString(text).replace(QStringLiteral("\"\""), QStringLiteral("\"")));
        }
        ASSERT_EQ(p.value(QStringLiteral("Root")), QStringLiteral("HKCU")) << line.toStdString();
        const QString key = QStringLiteral("HKCU\\") + p.value(QStringLiteral("Subkey"));
        if (p.contains(QStringLiteral("ValueType"))) {
            EXPECT_EQ(p.value(QStringLiteral("ValueType")), QStringLiteral("string"));
            written.append(
                {key, p.value(QStringLiteral("ValueName")),
                 p.value(QStringLiteral("ValueData")).replace(QStringLiteral("{app}\\{#AppExe}"), installed)});
        }
        const QString flags = p.value(QStringLiteral("Flags"));
        if (flags.contains(QStringLiteral("uninsdeletekey")))
            deletedKeys.append(key);
        if (flags.contains(QStringLiteral("uninsdeletevalue")))
            deletedValues.append(written.last());
    }
    // QList equality is ordered, so the script must write its values in the same order as values()
    // returns them.
    EXPECT_EQ(written, RegDefaultMailProgram::values(installed));
    for (const Value &value : written) {
        SCOPED_TRACE(value.key.toStdString() + " " + value.name.toStdString());
        const bool underDeletedKey = std::any_of(deletedKeys.cbegin(), deletedKeys.cend(), [&](const QString &key) {
            // The added backslash stops HKCU\A from counting as a parent of HKCU\AB while still
            // covering HKCU\A\B.
            return value.key == key || value.key.startsWith(key + u'\\');
        });
        EXPECT_TRUE(underDeletedKey || deletedValues.contains(value)) << "left behind by uninstall";
    }
    // The shared key itself is never deleted, only our value in it.
    EXPECT_FALSE(deletedKeys.contains(QString::fromLatin1(RegDefaultMailProgram::registeredAppsKey)));
}

}  // namespace
}  // namespace qm::desktop
