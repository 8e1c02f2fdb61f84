/*
 * Tests UpdateController against a local HTTPS update server. Each controller() call builds a
 * graph whose registry client, running version, check interval and downloader are overridden.
 * Downloads land in a temporary directory, and programs they start are recorded in m_started
 * instead of being run. The tests drive check() and install() and read UpdateState through the
 * graph: the phase (none, available, downloading, failed), whether the update is required, and the
 * offered release. A log sink flattens every record into one line so tests can look for exact log
 * lines.
 */
#include "app/update/update_cells.h"
#include "core/logging/app_logger.h"
#include "support/await.h"
#include "support/update_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// Readable failures: texts as text, not as UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::app {
namespace {

using domain::UpdatePhase;
using test::updateServer;
using namespace std::chrono_literals;

// The JSON member name of the platform the tests run on; releases under any other member are
// ignored.
const QString member = data::update::platformMember(data::update::currentPlatform());

// Puts the release text in unquoted, so it can be any JSON value. For example, "linux" and
// {"version":"1"} give {"linux":{"version":"1"}}.
QByteArray versionAnswer(const QString &platform, const QString &release) {
    return ("{\"" + platform + "\":" + release + "}").toUtf8();
}

class UpdateControllerTest : public ::testing::Test {
protected:
    // Starts each test with the shared update server cleared, since tests count the requests made
    // to its paths.
    void SetUp() override {
        updateServer().clear();
        ASSERT_TRUE(m_dir.isValid());
        // Each record becomes "channel message", plus " errorType" when one is set, e.g.
        // "QM.Update Update failed UpdateRejectedException".
        core::AppLogger::setSink([this](const core::LogRecord &r) {
            m_log.append(r.channel + " " + r.message + (r.errorType.isEmpty() ? "" : " " + r.errorType));
        });
    }
    // The graph goes first, while the sink still points at m_log, which is still alive.
    void TearDown() override {
        m_graph.reset();
        core::AppLogger::setSink({});
    }

    // Replaces any earlier graph, so a reference returned by an earlier call must not be used
    // afterwards. A given starter replaces how the downloader starts the installer; the default
    // records the start in m_started.
    UpdateController &controller(const QString &running, std::chrono::milliseconds interval = 1h,
                                 data::update::DetachedStarter starter = {}) {
        auto downloads = test::localDownloads(m_dir.path(), &m_started);
        if (starter) {
            downloads.start = std::move(starter);
        }
        graph::GraphOptions options;
        options.overrides.push_back(
            registryClientProvider.overrideWithValue(std::make_shared<data::providers::ProviderRegistryClient>(
                updateServer().baseUrl(), updateServer().sslConfiguration())));
        options.overrides.push_back(runningVersionProvider.overrideWithValue(running));
        options.overrides.push_back(updateCheckIntervalProvider.overrideWithValue(interval));
        options.overrides.push_back(updateDownloaderProvider.overrideWithValue(
            std::make_shared<data::update::UpdateDownloader>(std::move(downloads))));
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        return m_graph->controller(updateControllerProvider);
    }

    domain::UpdateState state() { return m_graph->read(updateControllerProvider); }

    // The release points at the server's /setup path and carries the SHA-256 of body. A download
    // whose bytes differ from body is rejected, as the failed-install test shows.
    QString installerRelease(const QByteArray &body, const QString &version = "0.8.0") {
        return QStringLiteral(R"({"version":"%1","minimum":"0.0.0","url":"%2/setup","sha256":"%3"})")
            .arg(version, updateServer().origin(), test::sha256Hex(body));
    }

    // Directory that the downloader saves installers into.
    QTemporaryDir m_dir;
    // Programs the downloader asked to start, with their arguments.
    QList<test::StartedProgram> m_started;
    QStringList m_log;
    std::unique_ptr<graph::Graph> m_graph;
};

// A release is offered only if it is newer than the running version and has a url. It is required
// when the running version is below its minimum. Build metadata does not count: 0.7.5+20 is not
// newer than 0.7.5, while a running 0.7.5+14 is older than 0.7.6.
TEST_F(UpdateControllerTest, CheckOffersOnlyANewerReleaseWithAnAddress) {
    const QString other = member == "windows" ? "linux" : "windows";
    const QString url = "https://quillmar.app/setup";
    struct Case {
        const char *name;
        QString running;
        test::HttpsRoute answer;
        UpdatePhase phase;
        bool required;
        QString logged;  // the "Update check skipped" reason, if any
    } const cases[] = {
        {"newer, still supported",
         "0.7.5+14",
         {.body = versionAnswer(member, R"({"version":"0.7.6","minimum":"0.7.0","url":")" + url + "\"}")},
         UpdatePhase::available,
         false,
         {}},
        {"newer, running below the minimum",
         "0.7.5",
         {.body = versionAnswer(member, R"({"version":"0.8.1","minimum":"0.8.0","url":")" + url + "\"}")},
         UpdatePhase::available,
         true,
         {}},
        {"same version with other build metadata",
         "0.7.5",
         {.body = versionAnswer(member, R"({"version":"0.7.5+20","url":")" + url + "\"}")},
         UpdatePhase::none,
         false,
         {}},
        {"older",
         "0.7.5",
         {.body = versionAnswer(member, R"({"version":"0.7.4","url":")" + url + "\"}")},
         UpdatePhase::none,
         false,
         {}},
        {"newer without an address",
         "0.7.5",
         {.body = versionAnswer(member, R"({"version":"9.0.0"})")},
         UpdatePhase::none,
         false,
         {}},
        {"only another platform's release",
         "0.7.5",
         {.body = versionAnswer(other, R"({"version":"9.0.0","url":")" + url + "\"}")},
         UpdatePhase::none,
         false,
         {}},
        {"platform member not an object",
         "0.7.5",
         {.body = versionAnswer(member, R"("9.0.0")")},
         UpdatePhase::none,
         false,
         {}},
        {"registry unavailable", "0.7.5", {.status = 503}, UpdatePhase::none, false, "RegistryUnavailableException"},
        {"answer not JSON", "0.7.5", {.body = "version 9"}, UpdatePhase::none, false, "FormatError"},
    };
    // Each case gets a new graph with the one-hour default interval, so no periodic check runs
    // during the case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        updateServer().route("/api/v1/app-version", c.answer);
        auto &updates = controller(c.running);
        test::await(updates.check());

        EXPECT_EQ(state().phase, c.phase);
        EXPECT_EQ(state().required, c.required);
        // A release is kept exactly when one is offered.
        EXPECT_EQ(state().release.has_value(), c.phase == UpdatePhase::available);
        // Cases that end quietly must log nothing; failures must log the skip with the error type
        // as its reason.
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(m_log.isEmpty()) << m_log.join('\n').toStdString();
        } else {
            EXPECT_TRUE(m_log.contains("QM.Update Update check skipped {reason: " + c.logged + "}"))
                << m_log.join('\n').toStdString();
        }
    }
}

// The controller checks once on its own when created and then every interval, here 200 ms.
TEST_F(UpdateControllerTest, ChecksAtStartAndThenPeriodically) {
    updateServer().route("/api/v1/app-version", {.status = 404});
    auto &updates = controller("0.7.5", 200ms);
    // The controller is only created, never called; creating it is what starts the checks.
    static_cast<void>(updates);
    // The first check runs without anyone asking, and finds nothing.
    ASSERT_TRUE(test::waitUntil([] { return updateServer().requestsTo("/api/v1/app-version").size() >= 1; }));
    // A 404 answer leaves nothing offered.
    EXPECT_EQ(state().phase, UpdatePhase::none);

    // A release published later is found by a periodic check.
    updateServer().route("/api/v1/app-version",
                         {.body = versionAnswer(member, R"({"version":"0.9.0","url":"https://quillmar.app/s"})")});
    // waitUntil polls until the periodic check has seen the new route.
    ASSERT_TRUE(test::waitUntil([&] { return state().phase == UpdatePhase::available; }));
    EXPECT_EQ(state().release->version, "0.9.0");
    EXPECT_GE(updateServer().requestsTo("/api/v1/app-version").size(), 2);
}

// A second install() while the download runs joins it: one request to /setup, one installer
// started and one quit.
TEST_F(UpdateControllerTest, InstallDownloadsOnceStartsTheInstallerAndQuits) {
    updateServer().route("/api/v1/app-version",
                         {.body = versionAnswer(member, installerRelease(test::recordingInstaller))});
    updateServer().route("/setup", {.status = 200, .body = test::recordingInstaller});
    auto &updates = controller("0.7.5");
    test::await(updates.check());
    ASSERT_EQ(state().phase, UpdatePhase::available);

    int quits = 0;
    // The download starts within the call: the phase is already downloading when install()
    // returns.
    auto first = updates.install([&] { ++quits; });
    EXPECT_EQ(state().phase, UpdatePhase::downloading);
    // "Update now" pressed again while the download runs.
    auto second = updates.install([&] { ++quits; });
    // Awaiting the second task first shows it finishes without a second download.
    test::await(std::move(second));
    test::await(std::move(first));

    EXPECT_EQ(updateServer().requestsTo("/setup").size(), 1);
    EXPECT_EQ(quits, 1);
    ASSERT_EQ(m_started.size(), 1);
    // The installer is saved in m_dir under a name built from the release version and platform,
    // and started by its native path.
    EXPECT_EQ(m_started[0].program,
              QDir::toNativeSeparators(m_dir.filePath(
                  data::update::UpdateDownloader::installerFileName("0.8.0", data::update::currentPlatform()))));
    EXPECT_EQ(m_started[0].arguments, data::update::installerArguments(data::update::currentPlatform()));
}

// install() with nothing offered does nothing. A download whose hash does not match fails but
// keeps the release, so install() can run again once the server sends the right bytes.
TEST_F(UpdateControllerTest, AFailedInstallKeepsTheReleaseAndCanBeTriedAgain) {
    const QByteArray installer = "installer";
    updateServer().route("/api/v1/app-version", {.body = versionAnswer(member, installerRelease(installer))});
    // Any bytes other than installer fail the hash check.
    updateServer().route("/setup", {.status = 200, .body = "tampered"});
    auto &updates = controller("0.7.5");
    int quits = 0;
    test::await(updates.install([&] { ++quits; }));  // nothing offered yet: nothing happens
    EXPECT_EQ(state().phase, UpdatePhase::none);
    EXPECT_TRUE(updateServer().requestsTo("/setup").isEmpty());

    test::await(updates.check());
    test::await(updates.install([&] { ++quits; }));
    // Failure is a phase of its own; the release stays available for the retry that follows.
    EXPECT_EQ(state().phase, UpdatePhase::failed);
    EXPECT_EQ(state().release->version, "0.8.0");
    EXPECT_TRUE(m_log.contains("QM.Update Update failed UpdateRejectedException")) << m_log.join('\n').toStdString();
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(m_started.isEmpty());

    updateServer().route("/setup", {.status = 200, .body = installer});
    test::await(updates.install([&] { ++quits; }));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(m_started.size(), 1);
}

// A check during the download keeps the downloading phase, and a second install() returns an
// already finished task. Only the first download starts the installer.
TEST_F(UpdateControllerTest, APeriodicCheckDuringTheDownloadNeitherOffersNorStartsASecondInstallation) {
    updateServer().route("/api/v1/app-version",
                         {.body = versionAnswer(member, installerRelease(test::recordingInstaller))});
    // The installer takes a while, long enough for a check to come and go.
    updateServer().route("/setup", {.status = 200, .body = test::recordingInstaller, .delaySeconds = 1.0});
    auto &updates = controller("0.7.5");
    test::await(updates.check());
    int quits = 0;
    auto installing = updates.install([&] { ++quits; });

    test::await(updates.check());
    EXPECT_EQ(state().phase, UpdatePhase::downloading);
    auto again = updates.install([&] { ++quits; });
    // The second install() returns a task that is already finished, so it waits for nothing.
    EXPECT_TRUE(again.isReady());
    test::await(std::move(installing));

    EXPECT_EQ(updateServer().requestsTo("/setup").size(), 1);
    EXPECT_EQ(m_started.size(), 1);
    EXPECT_EQ(quits, 1);
}

// An exception outside the update error types, here thrown by the starter, still ends in failed
// with the release kept and no quit. It is logged by its std type name.
TEST_F(UpdateControllerTest, AFailureOutsideTheErrorKindsStillEndsInFailed) {
    updateServer().route("/api/v1/app-version",
                         {.body = versionAnswer(member, installerRelease(test::recordingInstaller))});
    updateServer().route("/setup", {.status = 200, .body = test::recordingInstaller});
    auto &updates = controller("0.7.5", 1h, [](const QString &, const QStringList &) -> bool {
        throw std::runtime_error("the platform refused");
    });
    test::await(updates.check());
    int quits = 0;
    test::await(updates.install([&] { ++quits; }));

    EXPECT_EQ(state().phase, UpdatePhase::failed);
    EXPECT_EQ(state().release->version, "0.8.0");
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(m_log.contains("QM.Update Update failed std::runtime_error")) << m_log.join('\n').toStdString();
}

}  // namespace
}  // namespace qm::app
