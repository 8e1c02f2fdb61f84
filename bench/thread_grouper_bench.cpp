// Grouping and classification as the message list runs them on every change: ThreadGrouper.group over lists
// of 2,000 to 100,000 summaries shaped like real mailboxes (mostly single messages, reply chains whose References
// list the ancestors, replies to parents that are not loaded, copies in Sent, two accounts), listed newest first;
// MailClassifier.classify and MessageIds.fromHeaders over 20,000 header sets. items_per_second counts summaries
// or header sets.

#include "domain/mail_classifier.h"
#include "domain/message_ids.h"
#include "domain/thread_grouper.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QList>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace qm::domain;

// Dates in local time, as summaries carry them, or in UTC: comparing local dates goes through the C library's
// time-zone conversion each time, which the UTC runs leave out.
QList<MailSummary> mailbox(int count, bool utc) {
    std::mt19937 random(7);
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), utc ? Qt::UTC : Qt::LocalTime);
    const QString accounts[] = {QStringLiteral("ann@example.org"), QStringLiteral("ann.work@example.com")};
    QList<MailSummary> list;
    list.reserve(count);
    int conversation = 0;
    while (list.size() < count) {
        ++conversation;
        const QString &account = accounts[random() % 2];
        // Conversation length: 60 % single, the rest chains of 2 to 16 messages.
        const int length = random() % 100 < 60 ? 1 : 2 + int(random() % 15);
        const bool parentMissing = random() % 100 < 10;
        QStringList ancestors;
        if (parentMissing) {
            ancestors.append(QStringLiteral("<gone.%1@lists.example.net>").arg(conversation));
        }
        qint64 at = qint64(random() % (300LL * 24 * 3600));
        for (int k = 0; k < length && list.size() < count; ++k) {
            MailSummary s;
            s.uid = list.size() + 1;
            s.accountEmail = account;
            s.folderPath = random() % 100 < 15 ? QStringLiteral("Sent") : QStringLiteral("INBOX");
            s.from = MailPerson{QStringLiteral("person%1@example.net").arg(random() % 500), std::nullopt};
            s.subject = QStringLiteral("Re: subject %1").arg(conversation);
            s.date = start.addSecs(at);
            at += 60 + qint64(random() % (2 * 24 * 3600));
            s.messageId = QStringLiteral("<%1.%2.%3@mail.example.org>").arg(conversation).arg(k).arg(random());
            if (!ancestors.isEmpty()) {
                s.inReplyTo = ancestors.last();
                // Mailers cut References down to the root and the last few ancestors.
                s.references = ancestors.size() <= 10 ? ancestors : QStringList{ancestors.first()} + ancestors.last(9);
            }
            ancestors.append(*s.messageId);
            list.append(s);
        }
    }
    // The list arrives merged newest first.
    std::stable_sort(list.begin(), list.end(), &MailThread::isNewer);
    return list;
}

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
BENCHMARK(BM_GroupThreads)
    ->ArgNames({"summaries", "utc"})
    ->ArgsProduct({{2000, 10000, 20000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

using Headers = std::vector<std::pair<QString, QString>>;

// As the IMAP layer hands them over: the fetched header fields, searched by case-insensitive name.
HeaderLookup lookupOf(Headers headers) {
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
    std::mt19937 random(11);
    const QString senders[] = {QStringLiteral("layla.haddad@example.org"), QStringLiteral("no-reply@shop.example"),
                               QStringLiteral("alerts+billing@bank.example"), QStringLiteral("news@letters.example"),
                               QStringLiteral("omar@example.com"), QStringLiteral("systemadmin@example.com")};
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
            headers.push_back({"References", QStringLiteral("<%1@mail.example.org> <%2@mail.example.org>")
                                                 .arg(i - 2)
                                                 .arg(i - 1)});
            break;
        default:
            break;
        }
        sets.emplace_back(senders[random() % 6], lookupOf(std::move(headers)));
    }
    return sets;
}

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

BENCHMARK_MAIN();
