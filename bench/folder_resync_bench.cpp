// Resync of a 100,000-message folder on the local Dovecot after 10 flag changes and 5 expunges elsewhere:
// bytes on the wire and time per path (QRESYNC, CONDSTORE, neither), side by side with reloading every
// message's flags (SELECT and UID FETCH 1:* (FLAGS)). Every iteration starts from the same knowledge, taken
// before the changes, so each one does the same work. Run under scripts/with-test-session.
//
// The folder is filled by writing the messages straight into the maildir (MailStack::seedBulk), about 15 s
// for 100,000; Dovecot indexes them on the first SELECT, before anything is measured.

#include "data/imap/command.h"
#include "data/mail/imap_connector.h"
#include "services/mailbox/folder_sync.h"
#include "support/await.h"
#include "support/mail_stack.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <numeric>

using namespace qm;
using namespace qm::services::sync;
using data::imap::Command;

namespace {

constexpr int kMessages = 100'000;
const QString kFolder = QStringLiteral("Resync100k");

data::imap::ConnectionPtr connect() {
    auto &stack = test::MailStack::shared();
    data::imap::ConnectionOptions options;
    options.ssl = stack.sslConfiguration();
    options.responseTimeout = std::chrono::minutes(5);
    const auto user = stack.user(QStringLiteral("bob"));
    return test::await(data::mail::ImapConnector(options).connect(
        {stack.imapHost(), stack.imapTlsPort(), domain::ConnectionSecurity::ssl}, user.email, user.password));
}

// The knowledge of a client that synced the whole folder before the changes.
struct Fixture {
    KnownFolder known;
    QString email;

    Fixture() {
        auto &stack = test::MailStack::shared();
        email = stack.user(QStringLiteral("bob")).email;
        stack.seedBulk(QStringLiteral("bob"), kFolder, kMessages);
        auto connection = connect();
        const auto first = test::await(syncFolder(*connection, email, kFolder, std::nullopt), std::chrono::minutes(5));
        known.state = first.delta.state;
        known.uids.resize(first.delta.state.exists);
        std::iota(known.uids.begin(), known.uids.end(), 1u);

        // Elsewhere: 10 messages read, 5 deleted, spread over the folder.
        auto other = connect();
        const auto run = [&other](Command command) { test::await(other->execute(std::move(command))); };
        run(std::move(Command("SELECT").mailbox(kFolder)));
        run(std::move(Command("UID STORE")
                          .sequenceSet({7, 1'000, 9'999, 25'000, 50'000, 62'500, 75'000, 90'000, 99'990, 99'999})
                          .atom("+FLAGS.SILENT")
                          .flagList({"\\Seen"})));
        run(std::move(Command("UID STORE")
                          .sequenceSet({3, 33'333, 66'666, 88'888, 99'998})
                          .atom("+FLAGS.SILENT")
                          .flagList({"\\Deleted"})));
        run(Command("EXPUNGE"));
        test::await(data::mail::ImapConnector::closeQuietly(std::move(other)));
        test::await(data::mail::ImapConnector::closeQuietly(std::move(connection)));
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

void report(benchmark::State &state, quint64 in, quint64 out) {
    const double iterations = double(state.iterations());
    state.counters["bytes_in"] = double(in) / iterations;
    state.counters["bytes_out"] = double(out) / iterations;
}

void BM_Resync(benchmark::State &state) {
    auto &f = fixture();
    SyncOptions options;
    options.useQresync = state.range(0) == 0;
    options.useCondstore = state.range(0) <= 1;
    auto connection = connect();
    test::await(syncFolder(*connection, f.email, kFolder, f.known, options));  // warm; ENABLE sent once
    quint64 in = 0;
    quint64 out = 0;
    for (auto _ : state) {
        const quint64 in0 = connection->bytesReceived();
        const quint64 out0 = connection->bytesSent();
        const auto result = test::await(syncFolder(*connection, f.email, kFolder, f.known, options));
        in += connection->bytesReceived() - in0;
        out += connection->bytesSent() - out0;
        if (result.delta.dropAll || result.delta.vanished.size() != 5) {
            state.SkipWithError("the resync did not see the changes");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    report(state, in, out);
    state.SetLabel(state.range(0) == 0 ? "QRESYNC" : state.range(0) == 1 ? "CONDSTORE" : "neither");
    test::await(data::mail::ImapConnector::closeQuietly(std::move(connection)));
}
BENCHMARK(BM_Resync)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Today's reload: every message's flags.
void BM_ReloadAllFlags(benchmark::State &state) {
    fixture();
    auto connection = connect();
    quint64 in = 0;
    quint64 out = 0;
    for (auto _ : state) {
        const quint64 in0 = connection->bytesReceived();
        const quint64 out0 = connection->bytesSent();
        test::await(connection->execute(std::move(Command("SELECT").mailbox(kFolder))));
        const auto result = test::await(connection->execute(std::move(Command("UID FETCH").syntax("1:* (FLAGS)"))));
        in += connection->bytesReceived() - in0;
        out += connection->bytesSent() - out0;
        benchmark::DoNotOptimize(result);
    }
    report(state, in, out);
    test::await(data::mail::ImapConnector::closeQuietly(std::move(connection)));
}
BENCHMARK(BM_ReloadAllFlags)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
