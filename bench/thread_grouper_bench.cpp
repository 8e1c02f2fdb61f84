// Grouping and classification as the message list runs them on every change: ThreadGrouper.group over lists
// of 2,000 to 100,000 summaries shaped like real mailboxes (mostly single messages, reply chains whose References
// list the ancestors, replies to parents that are not loaded, copies in Sent, two accounts), listed newest first;
// MailClassifier.classify and MessageIds.fromHeaders over 20,000 header sets. items_per_second counts summaries
// or header sets.

#include "domain/mail_classifier.h"
#include "domain/message_ids.h"
#include "domain/thread_grouper.h"
#include "synthetic_mailbox.h"

#include <benchmark/benchmark.h>

#include <QList>

#include <random>
#include <utility>
#include <vector>

namespace {

using namespace qm::domain;

// Every grouping run has Sent copies and random Message-ID parts; only the zone binding of the
// dates follows the second benchmark argument.
QList<MailSummary> mailbox(int count, bool zoned) {
    qm::bench::MailboxShape shape;
    shape.zoned = zoned;
    shape.sentCopies = true;
    shape.randomIdParts = true;
    return qm::bench::syntheticMailbox(count, shape);
}

// The mailbox is built once outside the timed loop, and each iteration groups the whole list
// again. threads records the conversation count of the last run. Items are summaries, so 20,000
// summaries grouped in 10 ms read as 2,000,000 items per second.
void BM_GroupThreads(benchmark::State &state) {
    const QList<MailSummary> summaries = mailbox(int(state.range(0)), state.range(1) != 0);
    qsizetype threads = 0;
    for (auto _ : state) {
        const auto result = ThreadGrouper::group(summaries);
        threads = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["threads"] = double(threads);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// ArgsProduct pairs every size with both date kinds: eight cases, from 2,000 UTC summaries to
// 100,000 zoned ones.
BENCHMARK(BM_GroupThreads)
    ->ArgNames({"summaries", "zoned"})
    ->ArgsProduct({{2000, 10000, 20000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

using Headers = std::vector<std::pair<QString, QString>>;

// As the IMAP layer hands them over: the fetched header fields, searched by case-insensitive name.
HeaderLookup lookupOf(Headers headers) {
    // The headers are moved into the closure, so each lookup owns its list. A lookup scans
    // linearly and returns the first field whose name matches ignoring case, or nullopt.
    return [headers = std::move(headers)](QStringView name) -> std::optional<QString> {
        for (const auto &[key, value] : headers) {
            if (name.compare(key, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return std::nullopt;
    };
}

std::vector<std::pair<QString, HeaderLookup>> headerSets(int count) {
    // The fixed seed gives identical header sets on every run, so BM_Classify and BM_MessageIds
    // measure the same input.
    std::mt19937 random(11);
    const QString senders[] = {QStringLiteral("layla.haddad@example.org"),
                               QStringLiteral("no-reply@shop.example"),
                               QStringLiteral("alerts+billing@bank.example"),
                               QStringLiteral("news@letters.example"),
                               QStringLiteral("omar@example.com"),
                               QStringLiteral("systemadmin@example.com")};
    std::vector<std::pair<QString, HeaderLookup>> sets;
    sets.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Headers headers = {
            {"Subject", QStringLiteral("Message %1").arg(i)},
            {"Date", "Wed, 16 Dec 2026 10:14:01 +0100"},
            {"Message-ID", QStringLiteral("<%1@mail.example.org>").arg(i)},
        };
        switch (random() % 5) {
            case 0:
                headers.push_back({"List-Unsubscribe", "<mailto:unsubscribe@letters.example>"});
                headers.push_back({"List-Id", "<weekly.letters.example>"});
                headers.push_back({"Precedence", "bulk"});
                break;
            case 1:
                headers.push_back({"Auto-Submitted", "auto-generated"});
                break;
            case 2:
                headers.push_back({"In-Reply-To", QStringLiteral("<%1@mail.example.org>").arg(i - 1)});
                headers.push_back(
                    {"References",
                     QStringLiteral("<%1@mail.example.org> <%2@mail.example.org>").arg(i - 2).arg(i - 1)});
                break;
            default:
                break;
        }
        // The sender draw follows the shape draw from the same generator, so the pairing of sender
        // and shape repeats exactly.
        sets.emplace_back(senders[random() % 6], lookupOf(std::move(headers)));
    }
    return sets;
}

// Building the sets stays outside the timed loop. One iteration classifies every set, so items
// processed is iterations times the set count.
void BM_Classify(benchmark::State &state) {
    const auto sets = headerSets(int(state.range(0)));
    for (auto _ : state) {
        for (const auto &[sender, headers] : sets) {
            benchmark::DoNotOptimize(MailClassifier::classify(sender, headers));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Classify)->Arg(20000)->Unit(benchmark::kMillisecond);

// Same input and loop as BM_Classify, but only Message-ID extraction is timed; the sender goes
// unused.
void BM_MessageIds(benchmark::State &state) {
    const auto sets = headerSets(int(state.range(0)));
    for (auto _ : state) {
        for (const auto &[sender, headers] : sets) {
            benchmark::DoNotOptimize(MessageIds::fromHeaders(headers));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MessageIds)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

// BENCHMARK_MAIN supplies main, and no Qt application object is created here.
BENCHMARK_MAIN();
