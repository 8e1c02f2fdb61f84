// First page of an INBOX on the local Dovecot as the folder grows: it should stay flat.
// Run under scripts/with-test-session (the pool reads the password from the keyring).

#include "data/mail/imap_session_pool.h"
#include "data/storage/credential_store.h"
#include "services/mailbox_service.h"
#include "support/await.h"
#include "support/mail_stack.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace qm;

namespace {

// Built once per process through fixture(). The password is saved into the credential store before
// the pool is made, and the pool is handed that same store, so the pool can find the password when
// it connects.
struct Fixture {
    std::shared_ptr<data::storage::CredentialStore> credentials =
        std::make_shared<data::storage::CredentialStore>(QStringLiteral("Quillmar Mail bench"));
    std::shared_ptr<services::MailboxService> service;
    domain::MailAccount account;

    Fixture() {
        auto &stack = test::MailStack::shared();
        account.email = stack.user(QStringLiteral("carol")).email;
        account.incoming = {stack.imapHost(), stack.imapTlsPort(), domain::ConnectionSecurity::ssl};
        test::await(credentials->savePassword(account.email, stack.password(QStringLiteral("carol"))));
        data::imap::ConnectionOptions options;
        options.ssl = stack.sslConfiguration();
        auto pool = std::make_shared<data::mail::ImapSessionPool>(
            std::make_shared<const data::mail::ImapConnector>(options), credentials);
        service = std::make_shared<services::MailboxService>(pool);
    }
};

// Function-local static, built on the first benchmark call. That call comes after main has made
// the QCoreApplication, so the Qt objects in Fixture always have an application.
Fixture &fixture() {
    static Fixture f;
    return f;
}

void BM_FirstPage(benchmark::State &state) {
    const int size = int(state.range(0));
    const QString folder = QStringLiteral("Bench%1").arg(size);
    // Google Benchmark calls this function several times per Arg while it picks an iteration
    // count. The set makes sure each folder, such as Bench1000, is filled only once per process.
    static QSet<QString> seeded;
    if (!seeded.contains(folder)) {
        test::MailStack::shared().seedBulk(QStringLiteral("carol"), folder, size);
        seeded.insert(folder);
    }
    domain::MailFolder mailFolder{folder, folder, domain::FolderRole::other};
    // One untimed call before the loop, so whatever the first page request of a folder costs once
    // is kept out of the timing.
    test::await(fixture().service->page(fixture().account, mailFolder, std::nullopt));  // warm
    for (auto _ : state) {
        auto page = test::await(fixture().service->page(fixture().account, mailFolder, std::nullopt));
        benchmark::DoNotOptimize(page);
    }
    state.SetLabel(QStringLiteral("%1 messages").arg(size).toStdString());
}
// Real time counts the time spent waiting on the server, which the thread's CPU time would leave
// out.
BENCHMARK(BM_FirstPage)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
