// Runs the cross-compiled check of the host's Win32 pieces (win32_pieces_check.cpp) under wine, in a prefix of
// its own, and reads its verdicts.

#include "support/wine_prefix.h"
#include "support/xvfb.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

QString checkProgram() {
    return qEnvironmentVariable("QM_WIN32_CHECK");
}

class WineHostTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. When wine or the cross-compiled check program is missing it
    // starts nothing and leaves both pointers empty; each test's SetUp then skips before it would
    // touch them.
    static void SetUpTestSuite() {
        if (!WinePrefix::available() || !QFile::exists(checkProgram()))
            return;
        // Wine creates windows only with a display.
        s_xvfb = std::make_unique<Xvfb>();
        // DISPLAY is set before the prefix is made, so the prefix and every wine process started
        // later inherit the virtual display through the environment.
        qputenv("DISPLAY", QByteArray::fromStdString(s_xvfb->display()));
        s_prefix = std::make_unique<WinePrefix>();
    }
    // Releases the shared objects in reverse order of creation.
    static void TearDownTestSuite() {
        s_prefix.reset();
        s_xvfb.reset();
    }

    // The two skip checks must come before the asserts, because the asserts dereference pointers
    // that SetUpTestSuite leaves empty when either tool is absent.
    void SetUp() override {
        if (!WinePrefix::available())
            GTEST_SKIP() << "wine64 is not installed (scripts/setup installs it)";
        if (!QFile::exists(checkProgram()))
            GTEST_SKIP() << "mingw-w64 is not installed (scripts/setup installs it): nothing was cross-compiled";
        ASSERT_FALSE(s_xvfb->display().empty()) << "Xvfb did not start";
        ASSERT_TRUE(s_prefix && s_prefix->ready()) << "wine64 could not prepare a prefix";
    }

    // The check's output lines and exit code.
    static std::pair<QStringList, int> run(const QStringList &arguments) {
        // The check runs through wine64, with the path of the check program first and the test's
        // arguments after it.
        QProcess check;
        check.start(wine64, QStringList{checkProgram()} + arguments);
        // Closing stdin means a read of input by the check ends at once instead of blocking until
        // the timeout.
        check.closeWriteChannel();
        // After two minutes the result is an empty list with code -1, so every expectation of the
        // calling test fails.
        if (!check.waitForFinished(120'000))
            return {{}, -1};
        // Carriage returns are dropped because the Windows program ends its lines with CR LF.
        // Splitting with SkipEmptyParts keeps the final newline from adding an empty entry.
        const QString out = QString::fromUtf8(check.readAllStandardOutput()).remove(QLatin1Char('\r'));
        return {out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), check.exitCode()};
    }

    // Shared by every test of the suite and built only once by SetUpTestSuite.
    static inline std::unique_ptr<Xvfb> s_xvfb;
    static inline std::unique_ptr<WinePrefix> s_prefix;
};

TEST_F(WineHostTest, ArgumentsThemeResourcesAndGeometry) {
    const auto [lines, code] = run({});
    // Every check must have reported; a missing one means the program stopped early.
    const QStringList expected = {
        QStringLiteral("arguments-program-dropped"),
        QStringLiteral("arguments-minimized"),
        QStringLiteral("arguments-non-ascii"),
        QStringLiteral("arguments-quotes"),
        QStringLiteral("arguments-unpaired-surrogate-empty"),
        QStringLiteral("theme-absent"),
        QStringLiteral("theme-dark"),
        QStringLiteral("theme-light"),
        QStringLiteral("colour-change-immersive"),
        QStringLiteral("colour-change-dwm"),
        QStringLiteral("colour-change-other-setting"),
        QStringLiteral("hook-installed"),
        QStringLiteral("hook-title-bars-only"),
        QStringLiteral("version-resource"),
        QStringLiteral("version-numeric"),
        QStringLiteral("version-product-version"),
        QStringLiteral("version-file-version"),
        QStringLiteral("version-product-name"),
        QStringLiteral("version-description"),
        QStringLiteral("version-internal-name"),
        QStringLiteral("version-file-name"),
        QStringLiteral("icon-101"),
        QStringLiteral("manifest"),
        QStringLiteral("geometry-scaled"),
        QStringLiteral("geometry-initial"),
    };
    for (const QString &name : expected) {
        SCOPED_TRACE(name.toStdString());
        // A verdict passes only as the exact line "ok <name>". On failure, every line that
        // mentions the name is printed, such as a failing verdict.
        EXPECT_TRUE(lines.contains(QStringLiteral("ok ") + name))
            << lines.filter(name).join(QLatin1Char('\n')).toStdString();
    }
    // A zero exit code is required as well, with the full output shown if it is not.
    EXPECT_EQ(code, 0) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WineHostTest, WithoutAConsoleOrDebuggerOutputStaysWhereItWas) {
    // Started with its output in a pipe and no debugger: nothing to attach, and the output still arrives.
    const auto [lines, code] = run({QStringLiteral("console")});
    // The whole output is compared, so any extra line fails the test, not only a wrong verdict.
    EXPECT_EQ(lines, QStringList{QStringLiteral("console none")});
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace qm::test
