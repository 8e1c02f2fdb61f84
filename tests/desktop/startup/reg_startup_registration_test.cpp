/*
 * Checks RegStartupRegistration, which turns start with the system on and off by running a reg
 * tool against the per-user Run key and returns awaitable results. One suite drives a real wine
 * prefix through the wine-reg wrapper: it enables, queries, overwrites and deletes the value, then
 * deletes again and expects that to fail. A single prefix is built once in SetUpTestSuite and
 * shared by every test, and SetUp stops each test that runs without it. A second test needs no
 * wine: it points the registration at a program that exits with failure, a path with no file and a
 * script that sleeps, then checks the ProcessFailure each one raises and how isEnabled reads
 * afterwards.
 */
#include "desktop/startup/reg_startup_registration.h"

#include "desktop/startup/process_failure.h"
#include "support/await.h"
#include "support/wine_prefix.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::desktop {
namespace {

// Used as the registration's tool and by storedCommand, so the test reads the registry through the
// same tool the registration writes with.
const QString wineReg = QStringLiteral(QM_TEST_SOURCE_DIR "/tests/support/wine-reg");
// The failure cases compare argument lists verbatim, so this exact text must appear in them.
const QString runKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

using test::WinePrefix;

class RegStartupRegistrationTest : public ::testing::Test {
protected:
    // When the wine64 binary is absent the prefix stays null, and SetUp then fails each test with
    // the install hint rather than dereferencing null.
    static void SetUpTestSuite() {
        if (!QFile::exists(QStringLiteral("/usr/lib/wine/wine64"))) {
            return;
        }
        s_prefix = std::make_unique<WinePrefix>();
    }
    static void TearDownTestSuite() { s_prefix.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_prefix && s_prefix->ready()) << "wine64 could not prepare a prefix (scripts/setup installs wine)";
    }

    // The value's data as reg.exe reports it, or an empty text when there is no value.
    static QString storedCommand() {
        QProcess reg;
        reg.start(wineReg, {QStringLiteral("query"), runKey, QStringLiteral("/v"), QStringLiteral("Quillmar Mail")});
        reg.waitForFinished(60'000);
        // reg.exe ends its lines with CRLF, and the value line holds the name, the type and the
        // data separated by blanks.
        for (const QString &line : QString::fromUtf8(reg.readAllStandardOutput()).split(QStringLiteral("\r\n"))) {
            const qsizetype type = line.indexOf(QStringLiteral("REG_SZ"));
            // type > 0 requires text before the marker, so a line that only starts with REG_SZ is
            // skipped; type + 6 steps past the six letters of REG_SZ, and trimming leaves the
            // quoted command with --minimized.
            if (line.trimmed().startsWith(QStringLiteral("Quillmar Mail")) && type > 0) {
                return line.mid(type + 6).trimmed();
            }
        }
        // Having no matching line gives an empty text, and that includes a query that failed
        // because the value is absent; the delete check compares it against QString().
        return {};
    }

    // Inline static, so no separate definition is needed; TearDownTestSuite releases it after the
    // last test.
    static inline std::unique_ptr<WinePrefix> s_prefix;
};

TEST_F(RegStartupRegistrationTest, AddQueryDeleteQueryWithWindowsRegTool) {
    RegStartupRegistration registration(QStringLiteral("C:\\Program Files\\Quillmar Mail\\quillmar_mail.exe"), wineReg);
    EXPECT_FALSE(test::await(registration.isEnabled(), std::chrono::seconds{60}));

    test::await(registration.enable(), std::chrono::seconds{60});
    EXPECT_TRUE(test::await(registration.isEnabled(), std::chrono::seconds{60}));
    // The path with its blanks stays one piece between the double quotes.
    EXPECT_EQ(storedCommand(), QStringLiteral("\"C:\\Program Files\\Quillmar Mail\\quillmar_mail.exe\" --minimized"));

    // Enabling again overwrites without asking.
    RegStartupRegistration moved(QStringLiteral("D:\\Apps\\Quillmar Mail 2\\quillmar_mail.exe"), wineReg);
    test::await(moved.enable(), std::chrono::seconds{60});
    EXPECT_EQ(storedCommand(), QStringLiteral("\"D:\\Apps\\Quillmar Mail 2\\quillmar_mail.exe\" --minimized"));

    test::await(registration.disable(), std::chrono::seconds{60});
    EXPECT_FALSE(test::await(registration.isEnabled(), std::chrono::seconds{60}));
    EXPECT_EQ(storedCommand(), QString());

    // Deleting a value that is not there is the tool's failure, and the registration still reads as off.
    try {
        // A second delete finds no value, and reg exits nonzero. value_or(0) makes a missing exit
        // code fail the EXPECT_NE as well.
        test::await(registration.disable(), std::chrono::seconds{60});
        ADD_FAILURE() << "disable without a value succeeded";
    } catch (const ProcessFailure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("Registry update failed"));
        EXPECT_EQ(failure.program(), wineReg);
        EXPECT_NE(failure.exitCode().value_or(0), 0);
    }
    // A refusal from the tool reads as off rather than throwing.
    EXPECT_FALSE(test::await(registration.isEnabled(), std::chrono::seconds{60}));
}

// Failures of the tool itself, with stand-in programs; no wine needed.
TEST(RegStartupRegistrationFailureTest, ToolFailuresNameTheToolAndItsArguments) {
    QTemporaryDir folder;
    const QString hanging = folder.filePath(QStringLiteral("hanging-reg"));
    {
        QFile script(hanging);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // exec replaces the shell with sleep 30, so the process keeps running well past the 300 ms
        // limit given below and the registration has to give up on it.
        script.write("#!/bin/sh\nexec sleep 30\n");
    }
    // The owner execute bit lets QProcess start the script directly through its shebang line.
    QFile::setPermissions(hanging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString exe = QStringLiteral("C:\\Quillmar Mail\\quillmar_mail.exe");
    // The /d data expected in the add case: the path quoted as one piece, followed by --minimized.
    const QString command = QStringLiteral("\"C:\\Quillmar Mail\\quillmar_mail.exe\" --minimized");

    // An empty message means any message other than the refusal one; an empty argument list means
    // the arguments are not checked.
    const struct {
        const char *name;
        QString program;
        bool enable;
        QString message;
        QStringList arguments;
    } cases[] = {
        {"add refused",
         QStringLiteral("/bin/false"),
         true,
         QStringLiteral("Registry update failed"),
         {QStringLiteral("add"), runKey, QStringLiteral("/v"), QStringLiteral("Quillmar Mail"), QStringLiteral("/t"),
          QStringLiteral("REG_SZ"), QStringLiteral("/d"), command, QStringLiteral("/f")}},
        {"delete refused",
         QStringLiteral("/bin/false"),
         false,
         QStringLiteral("Registry update failed"),
         {QStringLiteral("delete"), runKey, QStringLiteral("/v"), QStringLiteral("Quillmar Mail"),
          QStringLiteral("/f")}},
        {"tool missing", folder.filePath(QStringLiteral("no-such-reg")), true, QString(), {}},
        {"tool hangs", hanging, false, QStringLiteral("The tool did not finish in time"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The 300 ms limit keeps the sleeping case short.
        RegStartupRegistration registration(exe, c.program, std::chrono::milliseconds{300});
        try {
            test::await(c.enable ? registration.enable() : registration.disable());
            ADD_FAILURE() << "no failure";
        } catch (const ProcessFailure &failure) {
            EXPECT_EQ(failure.program(), c.program);
            // For the missing tool the test only requires that the message differs from the
            // refusal message, so a start failure stays distinct from a nonzero exit.
            if (!c.message.isEmpty()) {
                EXPECT_EQ(failure.message(), c.message);
            } else {
                EXPECT_NE(failure.message(), QStringLiteral("Registry update failed"));
            }
            if (!c.arguments.isEmpty()) {
                EXPECT_EQ(failure.arguments(), c.arguments);
            }
        }
        // Only a tool that ran and refused reads as not enabled. A missing or sleeping tool makes
        // isEnabled throw too, so a state that could not be queried is never reported as off.
        if (c.message == QStringLiteral("Registry update failed")) {
            EXPECT_FALSE(test::await(registration.isEnabled())) << "a refusing tool reads as not enabled";
        } else {
            EXPECT_THROW(test::await(registration.isEnabled()), ProcessFailure);
        }
    }
}

}  // namespace
}  // namespace qm::desktop
