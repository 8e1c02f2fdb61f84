/*
 * Tests UpdateDownloader against a shared local test server, updateServer(), which answers each
 * routed path with a canned response and records the requests that reach it. The fixture clears
 * that server before each test and holds a temporary folder; test::localDownloads builds
 * downloader options that save into that folder and is handed m_started. The tests cover which
 * URLs count as trusted, refusals and failures that must leave the folder empty, and a verified
 * download that follows a redirect. They also cover installer file naming, the arguments a started
 * installer receives on each platform, and the error raised when an installer cannot start.
 */
#include "data/update/update_downloader.h"
#include "core/errors/errors.h"
#include "data/update/update_rejected_exception.h"
#include "support/await.h"
#include "support/update_fixture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// Readable failures: texts as text, not as UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::data::update {
namespace {

using test::updateServer;

// Each test starts with an empty route table on the shared server and a fresh temporary folder.
class UpdateDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server outlives single tests, so clearing it first keeps routes and recorded
        // requests from earlier tests out of this one's counts.
        updateServer().clear();
        ASSERT_TRUE(m_dir.isValid());
    }

    // The url points at path on the local server and sha256 is the hex digest of body. The release
    // therefore verifies unless a test swaps the url or the digest afterwards.
    domain::AppRelease release(const QString &path, const QByteArray &body, const QString &version = "0.8.0") {
        domain::AppRelease r;
        r.version = version;
        r.url = updateServer().origin() + path;
        r.sha256 = test::sha256Hex(body);
        return r;
    }

    // "ok" with the saved file's content, or the failure: its reason, or its type.
    QString outcomeOf(UpdateDownloader &downloader, const domain::AppRelease &r) {
        // The download reports failure by throwing out of await. A refusal gives its reason, such
        // as untrusted_url; any other core::Error gives its type name, such as TimeoutError.
        try {
            QFile file(test::await(downloader.download(r)));
            return file.open(QIODevice::ReadOnly) ? "ok " + QString::fromUtf8(file.readAll()) : "unreadable";
        } catch (const UpdateRejectedException &e) {
            return e.reason();
        } catch (const core::Error &e) {
            return core::errorTypeName(e);
        }
    }

    // Download folder; the failure test expects it to stay empty after every refused or failed
    // download.
    QTemporaryDir m_dir;
    QList<test::StartedProgram> m_started;
};

TEST_F(UpdateDownloaderTest, TrustsOnlyHttpsOnTheConfiguredHosts) {
    DownloaderOptions options;
    options.trustedHosts = {"quillmar.app", "www.quillmar.app", "registry.quillmar.app"};
    const UpdateDownloader downloader(options);
    struct Case {
        const char *url;
        bool trusted;
    } const cases[] = {
        {"https://quillmar.app/setup.exe", true},
        {"https://WWW.Quillmar.APP:8443/a/b?c=d", true},  // port, path and query are not checked
        {"https://registry.quillmar.app/x", true},
        {"http://quillmar.app/setup.exe", false},
        {"ftp://quillmar.app/setup.exe", false},
        {"https://evil.example/setup.exe", false},
        {"https://quillmar.app.evil.example/setup.exe", false},
        {"https://downloads.quillmar.app/setup.exe", false},  // not one of the three
        {"quillmar.app/setup.exe", false},
        {"", false},
    };
    // The failure message shows the URL. Together the cases show the rule: https only, host
    // compared without regard to case, exact host names with no subdomain or suffix match, and
    // port, path and query ignored.
    for (const auto &c : cases) {
        EXPECT_EQ(downloader.isTrustedUrl(QUrl(QString::fromUtf8(c.url))), c.trusted) << c.url;
    }
    // The build's own list holds the maker's domain, its www. form and the registry's host.
    const QStringList defaults = DownloaderOptions::defaultTrustedHosts();
    EXPECT_GE(defaults.size(), 3);
    EXPECT_TRUE(defaults.contains("www." + defaults.front()));
}

// Every case resets the routes, tries one download and then checks three things: the outcome, how
// many requests reached the server, and that nothing was saved.
TEST_F(UpdateDownloaderTest, DownloadRefusesOrFailsBeforeAnythingIsSaved) {
    const QByteArray installer = "installer bytes";
    const QString port = QString::number(updateServer().port());
    const QString host = updateServer().host();
    // Runs before every case, so each case's request count starts again from zero.
    auto setRoutes = [&] {
        updateServer().clear();
        updateServer().route("/setup.exe", {.status = 200, .body = installer});
        updateServer().route("/gone.exe", {.status = 404});
        updateServer().route("/broken.exe", {.status = 500, .body = installer});
        // One redirect leads to a host outside the trusted list, the next to plain http on the
        // trusted host. Both are refused after the first request, so the target is never fetched.
        updateServer().route("/away.exe",
                             {.status = 302, .headers = {{"Location", "https://localhost:" + port + "/setup.exe"}}});
        updateServer().route("/plain.exe",
                             {.status = 302, .headers = {{"Location", "http://" + host + ":" + port + "/setup.exe"}}});
        // Both slow routes are expected to end in TimeoutError, so the timeouts in the options
        // from localDownloads must fire before these 5-second waits end.
        updateServer().route("/stalls.exe", {.status = 200, .body = installer, .stallAfter = 3, .stallSeconds = 5});
        updateServer().route("/slow-start.exe", {.status = 200, .body = installer, .delaySeconds = 5});
    };
    auto withUrl = [&](QString url) {
        auto r = release("/setup.exe", installer);
        r.url = std::move(url);
        return r;
    };
    auto withDigest = [&](std::optional<QString> digest) {
        auto r = release("/setup.exe", installer);
        r.sha256 = std::move(digest);
        return r;
    };
    // A bad scheme, host, address or missing digest is refused with 0 requests. HTTP status,
    // digest and redirect failures each take exactly 1 request.
    struct Case {
        const char *name;
        domain::AppRelease release;
        QString expected;
        int requests;  // how many reached the server
    } const cases[] = {
        {"http scheme", withUrl("http://" + host + ":" + port + "/setup.exe"), "untrusted_url", 0},
        {"other host", withUrl("https://localhost:" + port + "/setup.exe"), "untrusted_url", 0},
        {"not an address", withUrl("https://[::1"), "untrusted_url", 0},
        {"no digest", withDigest(std::nullopt), "missing_checksum", 0},
        {"not found", release("/gone.exe", installer), "http_404", 1},
        {"server error", release("/broken.exe", installer), "http_500", 1},
        {"digest mismatch", withDigest(test::sha256Hex("other bytes")), "checksum_mismatch", 1},
        {"redirect to another host", release("/away.exe", installer), "untrusted_url", 1},
        {"redirect to http", release("/plain.exe", installer), "untrusted_url", 1},
        {"stalls half-way", release("/stalls.exe", installer), "TimeoutError", 1},
        {"no answer at all", release("/slow-start.exe", installer), "TimeoutError", 1},
    };
    // One downloader serves every case, so a failed case must not affect the cases after it.
    UpdateDownloader downloader(test::localDownloads(m_dir.path(), &m_started));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setRoutes();
        EXPECT_EQ(outcomeOf(downloader, c.release), c.expected);
        EXPECT_EQ(updateServer().requests().size(), c.requests);
        EXPECT_TRUE(QDir(m_dir.path()).isEmpty());
    }
}

TEST_F(UpdateDownloaderTest, SavesAVerifiedInstallerFollowingTrustedRedirects) {
    const QByteArray installer(300'000, 'i');
    updateServer().route("/releases/setup.exe",
                         {.status = 200, .body = installer, .headers = {{"Content-Type", "application/octet-stream"}}});
    // The relative Location resolves against the same trusted origin, so this redirect is
    // followed.
    updateServer().route("/latest", {.status = 302, .headers = {{"Location", "/releases/setup.exe"}}});
    UpdateDownloader downloader(test::localDownloads(m_dir.path(), &m_started));

    // The announced digest in upper case still matches: digests compare without regard to case.
    auto r = release("/latest", installer, "0.8.0+3");
    r.sha256 = r.sha256->toUpper();
    const QString path = test::await(downloader.download(r));
    EXPECT_EQ(QFileInfo(path).dir(), QDir(m_dir.path()));
    // The .run suffix is the linuxOs form, as the naming test below shows, and the version is kept
    // as given.
    EXPECT_EQ(QFileInfo(path).fileName(), "QuillmarMail-Setup-0.8.0+3.run");
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), installer);
    // Closed before the next download of the same version replaces the file at this path.
    saved.close();

    // A second download of the same version replaces the file.
    const QByteArray newer = "newer build";
    updateServer().route("/releases/setup.exe", {.status = 200, .body = newer});
    auto again = release("/latest", newer, "0.8.0+3");
    // outcomeOf reads the saved file back, so "ok newer build" shows the 300,000-byte file was
    // overwritten, not appended to or kept.
    EXPECT_EQ(outcomeOf(downloader, again), "ok newer build");
}

// Versions are cleaned before they become file names: "/", "\", spaces and ":" turn into "_",
// while dots, "+" and "-" stay. For example "../../evil" becomes ".._.._evil", so the name cannot
// reach outside the download folder.
TEST_F(UpdateDownloaderTest, InstallerFileNameKeepsToTheFolder) {
    struct Case {
        const char *version;
        const char *windows;
    } const cases[] = {
        {"0.8.1", "QuillmarMail-Setup-0.8.1.exe"},
        {"0.8.1+14", "QuillmarMail-Setup-0.8.1+14.exe"},
        {"1.0.0-rc.1", "QuillmarMail-Setup-1.0.0-rc.1.exe"},
        {"../../evil", "QuillmarMail-Setup-.._.._evil.exe"},
        {"..\\..\\evil", "QuillmarMail-Setup-.._.._evil.exe"},
        {"1.0 beta/2:x", "QuillmarMail-Setup-1.0_beta_2_x.exe"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UpdateDownloader::installerFileName(QString::fromUtf8(c.version), InstallerPlatform::windows),
                  QString::fromUtf8(c.windows));
    }
    // Only the suffix depends on the platform: .exe for windows, .run for linuxOs.
    EXPECT_EQ(UpdateDownloader::installerFileName("0.8.1", InstallerPlatform::linuxOs), "QuillmarMail-Setup-0.8.1.run");
}

TEST_F(UpdateDownloaderTest, TheStartedInstallerReceivesThePlatformsArguments) {
    struct Case {
        InstallerPlatform platform;
        QStringList arguments;
    } const cases[] = {
        {InstallerPlatform::windows, {"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"}},
        {InstallerPlatform::linuxOs, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(platformMember(c.platform).toStdString());
        updateServer().route("/setup", {.status = 200, .body = test::recordingInstaller});
        auto options = test::localDownloads(m_dir.path(), &m_started);
        options.platform = c.platform;
        options.start = DownloaderOptions::startDetached();  // a real, detached process
        UpdateDownloader downloader(options);

        const QString file = test::await(downloader.download(release("/setup", test::recordingInstaller)));
        if (c.platform == InstallerPlatform::windows) {
            // Windows needs no execute bit; this machine does, to run the script in its place.
            QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner);
        }
        // For linuxOs the test adds no permission itself, so the isExecutable check that follows
        // depends on the downloader setting the execute bit.
        test::await(downloader.install(file));
        EXPECT_TRUE(QFileInfo(file).isExecutable());

        QFile args(file + ".args");
        // The process is detached and nothing waits on it, so the test polls until the file has
        // content.
        ASSERT_TRUE(test::waitUntil([&] { return args.exists() && args.size() > 0; }));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        const QString recorded = QString::fromUtf8(args.readAll());
        // printf with no arguments still prints one empty line.
        EXPECT_EQ(recorded.split('\n', Qt::SkipEmptyParts), c.arguments);
        // Removed so that the next platform's check waits for fresh output rather than reading
        // this one's.
        args.remove();
    }
}

// With the windows platform no execute bit is added. Starting a plain text file therefore fails,
// and install must throw core::IoError instead of returning.
TEST_F(UpdateDownloaderTest, AnInstallerThatCannotStartIsAnIoError) {
    auto options = test::localDownloads(m_dir.path(), &m_started);
    options.start = DownloaderOptions::startDetached();
    options.platform = InstallerPlatform::windows;  // no execute bit is added
    UpdateDownloader downloader(options);
    // Written straight into the folder, not downloaded; install is given only the path.
    const QString file = m_dir.filePath("QuillmarMail-Setup-1.0.0.exe");
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a program");
    plain.close();
    EXPECT_THROW(test::await(downloader.install(file)), core::IoError);
}

}  // namespace
}  // namespace qm::data::update
