#include "core/errors/errors.h"
#include "main/app_main.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

TEST(EntryTest, MinimizedOnlyForTheExactArgument) {
    struct Case {
        QStringList args;
        bool minimized;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{QStringLiteral("--minimized")}, true},
        {{QStringLiteral("x"), QStringLiteral("--minimized"), QStringLiteral("y")}, true},
        {{QStringLiteral("-minimized")}, false},
        {{QStringLiteral("--MINIMIZED")}, false},
        {{QStringLiteral("--minimized=1")}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(main::startsMinimized(c.args), c.minimized) << c.args.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(EntryTest, StepsRunInOrderWithTheNetworkRetryRule) {
    std::vector<std::string> order;
    main::EntrySteps steps;
    steps.initializeDateFormatting = [&] { order.emplace_back("dates"); };
    steps.initializeDesktopShell = [&](bool minimized) {
        order.emplace_back(minimized ? "shell minimized" : "shell");
        return true;
    };
    steps.runRootView = [&](graph::GraphOptions options, bool shellReady, bool minimized) {
        order.emplace_back("root");
        EXPECT_TRUE(shellReady);
        EXPECT_TRUE(minimized);
        EXPECT_TRUE(options.overrides.empty());
        EXPECT_EQ(options.retry(0, std::make_exception_ptr(core::IoError(QStringLiteral("x")))), 500ms);
        EXPECT_EQ(options.retry(0, std::make_exception_ptr(core::FormatError(QStringLiteral("x")))), std::nullopt);
        return 7;
    };
    EXPECT_EQ(main::runEntry({QStringLiteral("--minimized")}, steps), 7);
    EXPECT_EQ(order, (std::vector<std::string>{"dates", "shell minimized", "root"}));
}

}  // namespace
