/*
 * Checks the program's entry logic: how the command line picks a minimized start, the order in
 * which runEntry calls the injected EntrySteps, the retry rule it hands to the root view, and that
 * quitting logs the mail sessions out while the event loop still runs. Each step is a lambda that
 * records its name in a vector, so the order is read back afterwards. The quit test talks to a
 * scripted IMAP server over implicit TLS, whose script fixes the exact commands the client must
 * send.
 */
#include "app/state/service_cells.h"
#include "core/async/spawn.h"
#include "core/errors/errors.h"
#include "main/app_main.h"
#include "support/await.h"
#include "support/scripted_server.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

// Only an argument equal to --minimized counts, wherever it stands among the others; a single
// dash, upper case or a value suffix leave the start normal.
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
        // The joined arguments are streamed into any failure so the failing case can be told
        // apart.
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
    // The expectations in here run only if runEntry calls this step; the order check below catches
    // a skipped call.
    steps.runRootView = [&](graph::GraphOptions options, bool shellReady, bool minimized) {
        order.emplace_back("root");
        EXPECT_TRUE(shellReady);
        EXPECT_TRUE(minimized);
        EXPECT_TRUE(options.overrides.empty());
        // An IoError on attempt 0 gets a retry after 500 ms, while a FormatError gets none.
        EXPECT_EQ(options.retry(0, std::make_exception_ptr(core::IoError(QStringLiteral("x")))), 500ms);
        EXPECT_EQ(options.retry(0, std::make_exception_ptr(core::FormatError(QStringLiteral("x")))), std::nullopt);
        return 7;
    };
    // runEntry returns whatever runRootView returned, here 7.
    EXPECT_EQ(main::runEntry({QStringLiteral("--minimized")}, steps), 7);
    EXPECT_EQ(order, (std::vector<std::string>{"dates", "shell minimized", "root"}));
}

// The session pool needs a task to run on a logged-in connection; this single NOOP makes it log in
// and keep the session.
QCoro::Task<> noop(data::imap::Connection &connection) {
    co_await connection.execute(data::imap::Command("NOOP"));
}

TEST(EntryTest, QuittingLogsTheSessionsOutBeforeTheLoopEnds) {
    test::ScriptedServer server(QStringLiteral(R"(
        S: * OK [CAPABILITY IMAP4rev1] ready
        C: A1 LOGIN "quit@quillmar.test" "pw"
        S: A1 OK logged in
        C: A2 NOOP
        S: A2 OK done
        C: A3 LOGOUT
        S: * BYE bye
        S: A3 OK done
        X
    )"),
                                {test::ScriptedServer::Tls::implicit});
    data::imap::ConnectionOptions connection;
    connection.ssl = test::ScriptedServer::clientConfiguration();
    graph::GraphOptions options;
    options.overrides = {
        app::imapConnectorProvider.overrideWithValue(std::make_shared<const data::mail::ImapConnector>(connection))};
    graph::Graph graph(std::move(options));
    domain::MailAccount account;
    account.email = QStringLiteral("quit@quillmar.test");
    account.incoming = {server.host(), server.port(), domain::ConnectionSecurity::ssl};
    const auto credentials = graph.read(app::credentialStoreProvider);
    test::await(credentials->savePassword(account.email, QStringLiteral("pw")));
    test::await(graph.read(app::sessionPoolProvider)->run<void>(account, &noop));

    // quitApplication runs as a spawned task, and the test expects exec to return once quitting is
    // done, so finding LOGOUT afterwards shows it was sent while the loop still ran.
    core::spawn(main::quitApplication(graph), QStringLiteral("App"), QStringLiteral("Quit"));
    QCoreApplication::exec();
    EXPECT_TRUE(server.received().contains(QStringLiteral("A3 LOGOUT"))) << "sent while the loop still ran";
    // Once quit, reading from the graph throws StateError; the credentials read before quitting
    // still serve to delete the password.
    EXPECT_THROW(graph.read(app::sessionPoolProvider), core::StateError) << "the graph is disposed";
    test::await(credentials->deletePassword(account.email));
}

}  // namespace
