/*
 * Tests how ThreadGrouper::group splits mail summaries into threads. Msg describes one message
 * compactly and turns into a MailSummary with a shared subject and a per-uid sender, so only ids,
 * account, folder and date can decide grouping. Results are compared as lists of uids, threads in
 * result order and messages within each thread newest first. A table covers linking and ordering
 * rules, and a 500-message chain shows that input order does not matter. Random rounds are checked
 * against a quadratic union of the ids each summary names.
 */
#include "domain/thread_grouper.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QHash>

#include <optional>
#include <random>
#include <vector>

using namespace qm::domain;

namespace {

using Ids = std::optional<QString>;
using Uids = std::vector<std::vector<qint64>>;

const QString acct1 = QStringLiteral("ann@example.org");
const QString acct2 = QStringLiteral("bo@example.net");

// Field order matches the brace initialisers in the tables: uid, date, Message-ID, In-Reply-To,
// References, account, folder. Later fields default to the first account's INBOX.
struct Msg {
    qint64 uid;
    std::optional<QDateTime> date;
    Ids id = std::nullopt;
    Ids inReplyTo = std::nullopt;
    QStringList references = {};
    QString account = acct1;
    QString folder = QStringLiteral("INBOX");

    MailSummary summary() const {
        MailSummary s;
        s.uid = uid;
        s.date = date;
        s.messageId = id;
        s.inReplyTo = inReplyTo;
        s.references = references;
        s.accountEmail = account;
        s.folderPath = folder;
        // Every summary has the same subject, so any grouping seen in a result comes from the ids,
        // not from subject matching.
        s.subject = QStringLiteral("Same subject everywhere");
        s.from = MailPerson{QStringLiteral("u%1@example.org").arg(uid), std::nullopt};
        return s;
    }
};

// Builds a local date-time on the given day and hour of one fixed month, so cases can order their
// messages by day and hour alone.
QDateTime on(int day, int hour) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, 0));
}

// The uids of each thread, threads in result order, messages in thread order.
Uids uidsOf(const QList<MailThread> &threads) {
    Uids result;
    for (const auto &thread : threads) {
        auto &uids = result.emplace_back();
        for (const auto &message : thread.messages()) {
            uids.push_back(message.uid);
        }
    }
    return result;
}

TEST(ThreadGrouper, Cases) {
    struct Case {
        const char *name;
        std::vector<Msg> input;
        Uids expected;
    };
    // Threads run newest first by their latest dated message, with undated threads last, and
    // within a thread messages run newest first by date. Links go through Message-ID only. Two
    // replies to an absent parent stay apart until a third message lists one of them, and a
    // message naming two threads merges them. Copies of one id in two folders of an account join,
    // while the same id in two accounts does not. Ids match exactly, case and brackets included,
    // and cycles and self-references give one thread each.
    const std::vector<Case> cases = {
        {"empty input", {}, {}},
        {"reply chain",
         {{1, on(16, 9), "<a>"}, {2, on(16, 10), "<b>", "<a>"}, {3, on(16, 11), "<c>", "<b>", {"<a>", "<b>"}}},
         {{3, 2, 1}}},
        {"latest is the newest by date, not by position",
         {{1, on(16, 12), "<a>"}, {2, on(16, 9), "<b>", "<a>"}, {3, on(16, 10), "<c>", "<b>", {"<a>", "<b>"}}},
         {{1, 3, 2}}},
        {"reply listed before its parent", {{2, on(16, 10), "<b>", "<a>"}, {1, on(16, 9), "<a>"}}, {{2, 1}}},
        {"threads never span accounts",
         {{1, on(16, 9), "<x>", {}, {}, acct1}, {2, on(16, 10), "<y>", "<x>", {}, acct2}},
         {{2}, {1}}},
        {"no ids: one thread each, same subject or not",
         {{1, on(16, 9)}, {2, on(16, 11)}, {3, on(16, 10)}},
         {{2}, {3}, {1}}},
        {"a new thread of today before a longer one of yesterday",
         {{1, on(15, 9), "<p>"}, {2, on(15, 10), "<q>", "<p>"}, {3, on(15, 11), "<r>", "<p>"}, {4, on(16, 8)}},
         {{4}, {3, 2, 1}}},
        {"undated threads after dated ones",
         {{1, std::nullopt, "<u>"}, {2, std::nullopt, "<v>", "<u>"}, {3, on(1, 0)}},
         {{3}, {2, 1}}},
        {"a thread with one dated message is dated",
         {{1, std::nullopt, "<u>"}, {2, on(16, 8), "<v>", "<u>"}, {3, on(15, 8)}},
         {{2, 1}, {3}}},
        {"two replies to an absent parent stay apart",
         {{1, on(16, 9), "<r1>", "<p>"}, {2, on(16, 10), "<r2>", "<p>", {"<p>"}}},
         {{2}, {1}}},
        {"... unless a third lists one of them",
         {{1, on(16, 9), "<r1>", "<p>"}, {2, on(16, 10), "<r2>", "<p>"}, {3, on(16, 11), "<r3>", {}, {"<p>", "<r1>"}}},
         {{3, 1}, {2}}},
        {"a message and its copy in another folder join",
         {{1, on(16, 9), "<m>"}, {2, on(16, 9), "<m>", {}, {}, acct1, "Sent"}},
         {{2, 1}}},
        {"the same id in two accounts stays apart",
         {{1, on(16, 9), "<m>", {}, {}, acct1}, {2, on(16, 10), "<m>", {}, {}, acct2}},
         {{2}, {1}}},
        {"a later message bridges two threads",
         {{1, on(16, 9), "<a>"},
          {2, on(16, 10), "<b>"},
          {3, on(16, 11), "<a2>", "<a>"},
          {4, on(16, 12), "<c>", {}, {"<a>", "<b>"}}},
         {{4, 3, 2, 1}}},
        {"References alone join", {{1, on(16, 9), "<a>"}, {2, on(16, 10), "<c>", {}, {"<x>", "<a>"}}}, {{2, 1}}},
        {"an In-Reply-To cycle", {{1, on(16, 9), "<a>", "<b>"}, {2, on(16, 10), "<b>", "<a>"}}, {{2, 1}}},
        {"a message naming itself", {{1, on(16, 9), "<a>", "<a>", {"<a>"}}, {2, on(16, 10)}}, {{2}, {1}}},
        {"ids compare case-sensitively", {{1, on(16, 9), "<Abc@x>"}, {2, on(16, 10), "<b>", "<abc@x>"}}, {{2}, {1}}},
        {"ids compare with their brackets", {{1, on(16, 9), "<abc@x>"}, {2, on(16, 10), "<b>", "abc@x"}}, {{2}, {1}}},
    };
    // Summaries are built in listed order, so the cases that list a reply before its parent really
    // test input order.
    for (const auto &c : cases) {
        QList<MailSummary> input;
        for (const auto &m : c.input) {
            input.append(m.summary());
        }
        EXPECT_EQ(uidsOf(ThreadGrouper::group(input)), c.expected) << c.name;
    }
}

TEST(ThreadGrouper, LongChainInAnyOrder) {
    constexpr int length = 500;
    std::vector<Msg> chain;
    for (int k = 0; k < length; ++k) {
        // Message k has id <mk>, replies to message k-1 and is dated k minutes after the first, so
        // uid 500 is both the newest and the last of the chain.
        Msg m{k + 1, on(1, 0).addSecs(60 * k), QStringLiteral("<m%1>").arg(k)};
        if (k > 0) {
            m.inReplyTo = QStringLiteral("<m%1>").arg(k - 1);
        }
        chain.push_back(m);
    }
    // Both orders must give one thread holding all 500 messages, with uid 500 as its latest.
    for (const bool reversed : {false, true}) {
        QList<MailSummary> input;
        for (int k = 0; k < length; ++k) {
            input.append(chain[size_t(reversed ? length - 1 - k : k)].summary());
        }
        const auto threads = ThreadGrouper::group(input);
        ASSERT_EQ(threads.size(), 1) << reversed;
        EXPECT_EQ(threads.first().latest().uid, length) << reversed;
        EXPECT_EQ(threads.first().messages().size(), length) << reversed;
    }
}

// Random lists against a plain quadratic reading of the rule: i joins the first summary of its account whose
// Message-ID is one of i's ids.
TEST(ThreadGrouper, MatchesAQuadraticReference) {
    // The fixed seed makes every run draw the same lists, so a failing round can be reproduced.
    std::mt19937 random(20261216);
    const auto chance = [&](int percent) { return int(random() % 100) < percent; };
    for (int round = 0; round < 40; ++round) {
        QList<MailSummary> input;
        const int n = 1 + int(random() % 300);
        // From dense (most lists one big thread) to sparse (many small ones and repeated ids).
        const unsigned pool = 1 + unsigned(n) * (1 + random() % 8) / 2;
        const auto anyId = [&] { return QStringLiteral("<id%1@x>").arg(random() % pool); };
        for (int i = 0; i < n; ++i) {
            // About nine in ten messages are dated, half go to each account, eight in ten have a
            // Message-ID, half an In-Reply-To, and up to two References. This way undated
            // messages, missing ids and ids reused across accounts all occur.
            Msg m{i + 1, std::nullopt};
            if (chance(90)) {
                m.date = on(1, 0).addSecs(qint64(random() % 50) * 3600);
            }
            m.account = chance(50) ? acct1 : acct2;
            if (chance(80)) {
                m.id = anyId();
            }
            if (chance(50)) {
                m.inReplyTo = anyId();
            }
            for (int r = int(random() % 3); r > 0; --r) {
                m.references.append(anyId());
            }
            input.append(m.summary());
        }

        // Reference components: each summary starts with its own label, then is merged with the
        // first summary of its account whose Message-ID matches any id it names. Those ids are its
        // References, its In-Reply-To and its own Message-ID.
        std::vector<int> component(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            component[size_t(i)] = i;
        }
        for (int i = 0; i < n; ++i) {
            QStringList ids = input[i].references;
            if (input[i].inReplyTo) {
                ids.append(*input[i].inReplyTo);
            }
            if (input[i].messageId) {
                ids.append(*input[i].messageId);
            }
            for (const auto &id : ids) {
                for (int j = 0; j < n; ++j) {
                    // Relabelling every entry of j's component to i's label keeps each component
                    // under a single label, so equal labels mean the same thread.
                    if (input[j].accountEmail == input[i].accountEmail && input[j].messageId == id) {
                        const int from = component[size_t(j)];
                        const int to = component[size_t(i)];
                        for (auto &c : component) {
                            if (c == from) {
                                c = to;
                            }
                        }
                        // Only the first match is joined. A later summary with the same Message-ID
                        // still joins it, since it lists its own id and finds that same first
                        // summary.
                        break;
                    }
                }
            }
        }

        const auto threads = ThreadGrouper::group(input);
        QHash<qint64, qsizetype> threadOf;
        for (qsizetype t = 0; t < threads.size(); ++t) {
            for (const auto &message : threads[t].messages()) {
                // Every uid must appear in exactly one thread. Duplicates are caught here, and the
                // size check below catches losses.
                ASSERT_FALSE(threadOf.contains(message.uid)) << "listed twice, round " << round;
                threadOf.insert(message.uid, t);
            }
        }
        ASSERT_EQ(threadOf.size(), n) << round;
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                // Uid is index plus one. Two summaries must share a thread exactly when the
                // reference puts them in one component.
                ASSERT_EQ(component[size_t(i)] == component[size_t(j)], threadOf.value(i + 1) == threadOf.value(j + 1))
                    << "round " << round << ", uids " << i + 1 << " and " << j + 1;
            }
        }
        // Consecutive threads must not rise in latest date. An undated later thread is always
        // allowed, but an undated thread may never come before a dated one.
        for (qsizetype t = 1; t < threads.size(); ++t) {
            const auto &newer = threads[t - 1].latest().date;
            const auto &older = threads[t].latest().date;
            ASSERT_TRUE(!older || (newer && *newer >= *older)) << "round " << round << ", thread " << t;
        }
    }
}

}  // namespace
