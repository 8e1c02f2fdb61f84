// The local mail store at the size of a real profile: 100,000 summaries in two accounts (three folders each),
// written in batches as a first sync would, then bodies of mixed Arabic and English text for search. Prints one
// table: the store's size, the insert rate, the first page of one folder and of the unified inbox (a merge of
// per-folder LIMIT reads, beside one ORDER BY over every inbox row), the index's size per 100 MB of text, the
// first results of local search for a common word, a rare word and a prefix, and what compressing HTML bodies
// saves. Timings are medians. Run it from a Release build:
//
//   mail_store_bench [--rows N] [--text-mb M] [--keep DIR]
//
// --rows: summaries (default 100000); --text-mb: megabytes of body text to index (default 100); --keep: write
// the store into DIR and leave it there (default: a temporary folder).

#include "data/store/mail_store.h"

#include "synthetic_mailbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

using namespace qm;
using data::store::FolderDelta;
using data::store::MailStore;
using domain::MailSummary;

// Number of summaries to generate; main rejects zero or negative values before run starts.
struct Options {
    int rows = 100000;
    // Target megabytes of body text. Zero is accepted: the body loop then never runs and the
    // per-100 MB row is skipped.
    int textMb = 100;
    // An empty string means the store goes into the QTemporaryDir, which is deleted when run
    // returns. Otherwise the store is written into this directory and left there.
    QString keep;
};

// The search and merge code addresses accounts by index into this array. The raw SQL strings
// further down repeat these addresses literally, so both places must change together.
const QString accounts[] = {QStringLiteral("ann@example.org"), QStringLiteral("ann.work@example.com")};
// summaries() picks an index into this array, and the inbox reads use index 0 as the inbox path.
const QString folderNames[] = {QStringLiteral("INBOX"), QStringLiteral("Archive"), QStringLiteral("Sent")};

// Words with a long tail: the first ones are everywhere, the last ones in a handful of messages.
QStringList vocabulary() {
    // The fixed words come first so they get the heaviest weights from Words::next. The search
    // rows query "meeting" as the common word.
    QStringList words{QStringLiteral("meeting"), QStringLiteral("the"),    QStringLiteral("report"),
                      QStringLiteral("اجتماع"),  QStringLiteral("كتاب"),   QStringLiteral("المدرسة"),
                      QStringLiteral("invoice"), QStringLiteral("مشروع"),  QStringLiteral("project"),
                      QStringLiteral("شكرا"),    QStringLiteral("please"), QStringLiteral("tomorrow")};
    // Latin syllables, glued together in runs of 2 to 4. With 8 syllables there are at most 8^2 +
    // 8^3 + 8^4 = 4672 spellings per script, so the 19988 generated entries repeat. A repeated
    // word's weight is the sum of the weights of its places.
    const QString latin[] = {QStringLiteral("ka"), QStringLiteral("lo"), QStringLiteral("mi"),  QStringLiteral("ren"),
                             QStringLiteral("tu"), QStringLiteral("sa"), QStringLiteral("vel"), QStringLiteral("dor")};
    const QString arabic[] = {QStringLiteral("سل"), QStringLiteral("مر"), QStringLiteral("كت"), QStringLiteral("نا"),
                              QStringLiteral("حب"), QStringLiteral("قد"), QStringLiteral("فع"), QStringLiteral("ور")};
    // The fixed seed makes the vocabulary identical on every run, so timings stay comparable.
    std::mt19937 random(5);
    while (words.size() < 20000) {
        const bool isArabic = random() % 2 == 0;
        QString word;
        // n is 2, 3 or 4 syllables, and each syllable is drawn from the script chosen for the
        // whole word.
        for (int n = 2 + int(random() % 3); n > 0; --n) {
            word += isArabic ? arabic[random() % 8] : latin[random() % 8];
        }
        words.append(word);
    }
    return words;
}

// Holds one generator for every random choice in the benchmark. Summaries, bodies and HTML all
// draw from it in turn, so the order of those calls fixes the data.
class Words {
public:
    explicit Words(unsigned seed) : m_random(seed), m_words(vocabulary()) {}
    // Zipf-like: word k with weight 1/(k+1).
    QString next() {
        const double u = std::uniform_real_distribution<double>(0, 1)(m_random);
        // Computes k = floor(N^u) - 1 for u in [0,1). With N = 20000, u = 0 gives k = 0 and u =
        // 0.5 gives 141 - 1 = 140. The chance of index m falls roughly as 1/(m+1), so early words
        // dominate.
        const int k = int(std::pow(double(m_words.size()), u)) - 1;
        // The clamp keeps k inside the list if rounding ever makes N^u reach N.
        return m_words[std::clamp(k, 0, int(m_words.size()) - 1)];
    }
    QString sentence(int words) {
        QStringList out;
        for (int i = 0; i < words; ++i) {
            out.append(next());
        }
        return out.join(QLatin1Char(' '));
    }
    // Exposes the shared generator so callers draw plain integers from the same stream that next()
    // uses.
    std::mt19937 &random() { return m_random; }

private:
    std::mt19937 m_random;
    QStringList m_words;
};

// Starts from the synthetic mailbox and overwrites sender name, subject and folder with Zipf text.
// Summaries therefore share words with bodies and search.
QList<MailSummary> summaries(int count, Words &words) {
    bench::MailboxShape shape;
    // Passing the same seed produces the same mailbox shape on every run.
    shape.seed = 31;
    shape.readStateAndCategories = true;
    shape.randomIdParts = true;
    QList<MailSummary> list = bench::syntheticMailbox(count, shape);
    const QString names[] = {QStringLiteral("Layla Haddad"), QStringLiteral("Omar Al-Farsi"),
                             QStringLiteral("Jonathan Whitaker"), QStringLiteral("سارة المنصوري"),
                             QStringLiteral("Priya Raman")};
    for (auto &s : list) {
        s.from.name = names[words.random()() % 5];
        // One summary in three gets "Re: ". The subject is 4 + (0..5), so 4 to 9 words.
        s.subject = (words.random()() % 3 == 0 ? QStringLiteral("Re: ") : QString()) +
                    words.sentence(4 + int(words.random()() % 6));
        // A draw below 6 out of 10 picks INBOX, about 60% of rows. The rest are split evenly
        // between Archive and Sent by a second draw.
        s.folderPath = folderNames[words.random()() % 10 < 6 ? 0 : 1 + words.random()() % 2];
    }
    return list;
}

template <typename F>
double medianMs(int runs, F &&work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // For an even count this picks the upper of the two middle values. Every caller here passes an
    // odd count.
    return times[times.size() / 2];
}

qint64 rawInteger(sqlite3 *db, const char *sql) {
    sqlite3_stmt *statement = nullptr;
    // The result stays -1 when the statement fails to prepare or returns no row. A SUM over no
    // rows gives NULL, which sqlite3_column_int64 reads as 0.
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    // Runs on every path; finalizing a null statement is a harmless no-op in SQLite.
    sqlite3_finalize(statement);
    return value;
}

// Steps through every row, reading each column as text.
void rawRows(sqlite3 *db, const char *sql) {
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // The returned text is discarded. The call only forces SQLite to produce each
                // column as text, so the timed cost matches what a reader would pay.
                sqlite3_column_text(statement, c);
            }
        }
    }
    sqlite3_finalize(statement);
}

void row(const char *what, const QString &value, const char *goal = "") {
    // The label is left-aligned in 66 columns and the value right-aligned in 18, so rows line up
    // into one table.
    std::printf("  %-66s %18s  %s\n", what, value.toUtf8().constData(), goal);
}

QString mb(qint64 bytes) {
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

QString ms(double value) {
    // Values under 1 ms keep three decimals: 0.4567 becomes "0.457 ms", while 12.34 becomes "12.3
    // ms".
    return QString::number(value, 'f', value < 1 ? 3 : 1) + QStringLiteral(" ms");
}

// A newsletter as mailers send them: nested tables, inline styles, tracking links.
QString htmlMail(Words &words) {
    QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>td{font-family:Arial,sans-serif}</style></head>"
        "<body style=\"margin:0;padding:0;background:#f4f4f4\"><table width=\"100%\" cellpadding=\"0\" "
        "cellspacing=\"0\" border=\"0\">");
    for (int block = 0; block < 12; ++block) {
        html += QStringLiteral(
                    "<tr><td align=\"left\" style=\"padding:16px 24px;font-size:15px;line-height:22px;color:#333333\">"
                    "<p style=\"margin:0 0 12px 0\">%1</p><a href=\"https://click.example.com/t/%2?u=%3&amp;id=%4\" "
                    "style=\"color:#1a73e8;text-decoration:none\">%5</a></td></tr>")
                    .arg(words.sentence(30), QString::number(words.random()()), QString::number(words.random()()),
                         QString::number(block), words.sentence(3));
    }
    return html + QStringLiteral("</table></body></html>");
}

int run(const Options &options) {
    QTemporaryDir temporary;
    // The QTemporaryDir is created even when --keep is set; it is then simply unused.
    const QString folder = options.keep.isEmpty() ? temporary.path() : options.keep;
    const QString path = folder + QStringLiteral("/mail.db");
    // Clears any store left at this path, so a reused --keep directory starts empty and insert
    // timings are not skewed.
    MailStore::remove(path);
    Words words(17);
    const QList<MailSummary> all = summaries(options.rows, words);

    std::printf("Mail store, %d summaries in 2 accounts x 3 folders (SQLite %s)\n", options.rows, sqlite3_libversion());
    // A first sync: batches of 500 rows of one folder, each with the folder's state.
    auto store = MailStore::open(path);
    QElapsedTimer timer;
    timer.start();
    // Per (account, folder) key, this accumulates upserts until 500 are pending, mimicking a sync
    // that fills one folder at a time.
    std::map<std::pair<QString, QString>, FolderDelta> pending;
    int batches = 0;
    for (const auto &s : all) {
        auto &delta = pending[{s.accountEmail, s.folderPath}];
        delta.upserts.append(s);
        // exists grows by 500 before each apply and is never reset. Each later batch of that
        // folder therefore reports the running total: 500, 1000, and so on.
        if (delta.upserts.size() == 500) {
            delta.state.exists += 500;
            store->apply(s.accountEmail, s.folderPath, delta);
            delta.upserts.clear();
            ++batches;
        }
    }
    // Each folder's remainder, possibly empty, is applied once more and counted. So batches = full
    // batches + number of folder keys.
    for (auto &[key, delta] : pending) {
        store->apply(key.first, key.second, delta);
        ++batches;
    }
    const double insertMs = double(timer.nsecsElapsed()) / 1e6;
    row("insert (batches of 500, one transaction each)",
        QString::number(qint64(options.rows / (insertMs / 1000.0))) + QStringLiteral(" rows/s"));
    row("  per batch", ms(insertMs / batches), "(goal: a few ms)");
    {
        // New mail arriving into a full store: one page of 40 summaries and the folder's state.
        qint64 nextUid = 10000000;
        row("  a page of 40 new summaries into a full store", ms(medianMs(21, [&] {
                FolderDelta delta;
                for (int i = 0; i < 40; ++i) {
                    MailSummary s = all[i];
                    s.uid = nextUid++;
                    delta.upserts.append(s);
                }
                store->apply(accounts[0], folderNames[0], delta);
            })));
    }
    // Measured before any body is written, so it covers summaries and folder state only.
    const qint64 summariesSize = store->sizeInUse();
    row("store size without bodies", mb(summariesSize), "(goal <= 50 MB)");
    // Closing the store here makes the open timings below start from a closed database.
    store.reset();

    // Open and the unified first page, as at start.
    const QList<std::pair<QString, QString>> inboxes{{accounts[0], folderNames[0]}, {accounts[1], folderNames[0]}};
    // Each assignment replaces and destroys the previous store, so every one of the 9 runs is a
    // full open.
    const double openMs = medianMs(9, [&] { store = MailStore::open(path); });
    row("open", ms(openMs));
    const double mergedMs = medianMs(51, [&] { store->mergedPage(inboxes, 40); });
    row("unified first page (40 summaries): merge of per-folder LIMIT 40", ms(mergedMs));
    {
        // The same columns read both ways on a connection of its own, without building summaries.
        sqlite3 *db = nullptr;
        // A separate read-only connection lets the SQL be timed without MailStore building summary
        // objects.
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        const double perFolderMs = medianMs(51, [&] {
            // Each subquery uses its folder's date order and stops at 40 rows. UNION ALL returns
            // up to 80 rows unmerged, matching what the merge step receives.
            rawRows(db,
                    "SELECT * FROM (SELECT s.date, s.uid, s.subject, s.from_name, s.from_address FROM summaries s "
                    "WHERE s.folder_id = (SELECT id FROM folders WHERE account = 'ann@example.org' AND path = 'INBOX') "
                    "ORDER BY s.date DESC, s.uid DESC LIMIT 40) UNION ALL SELECT * FROM (SELECT s.date, s.uid, "
                    "s.subject, s.from_name, s.from_address FROM summaries s WHERE s.folder_id = (SELECT id FROM "
                    "folders WHERE account = 'ann.work@example.com' AND path = 'INBOX') ORDER BY s.date DESC, s.uid "
                    "DESC LIMIT 40)");
        });
        // SQLite's planner stops each folder's index scan once 40 rows are in: a merge inside one statement.
        const double planMs = medianMs(11, [&] {
            rawRows(db,
                    "SELECT s.date, s.uid, s.subject, s.from_name, s.from_address FROM summaries s JOIN folders f "
                    "ON f.id = s.folder_id WHERE f.path = 'INBOX' ORDER BY s.date DESC, s.uid DESC LIMIT 40");
        });
        // A sort key the index cannot give: every inbox row is read and sorted.
        const double sortMs = medianMs(11, [&] {
            // Adding 0 to s.date turns the sort key into an expression no index provides. SQLite
            // must then read and sort every inbox row before applying LIMIT 40.
            rawRows(db,
                    "SELECT s.date, s.uid, s.subject, s.from_name, s.from_address FROM summaries s JOIN folders f "
                    "ON f.id = s.folder_id WHERE f.path = 'INBOX' ORDER BY s.date + 0 DESC, s.uid DESC LIMIT 40");
        });
        row("  rows only: two per-folder LIMIT 40 reads", ms(perFolderMs));
        row("  rows only: one statement over the inboxes, index order", ms(planMs));
        row("  rows only: one sort of every inbox row", ms(sortMs));
        sqlite3_close(db);
    }
    // Each run closes, reopens and reads the merged page. The figure therefore includes the cost a
    // fresh connection pays on its first query.
    row("open + unified first page (cold connection)", ms(medianMs(9, [&] {
            store.reset();
            store = MailStore::open(path);
            store->mergedPage(inboxes, 40);
        })));
    row("first page of one folder (40)", ms(medianMs(51, [&] { store->page(accounts[0], folderNames[0], 40); })));
    {
        // The 2000th row serves as the cursor, so pageAfter is timed at a deep offset rather than
        // at the top of the folder.
        const auto first = store->page(accounts[0], folderNames[0], 2000);
        row("a page deep in a folder (after 2,000 rows)",
            ms(medianMs(51, [&] { store->pageAfter(accounts[0], folderNames[0], 40, first.last()); })));
    }

    // Bodies: mixed text, about 1 KB each, until the text reaches the asked size.
    const qint64 textTarget = qint64(options.textMb) * 1024 * 1024;
    qint64 textBytes = 0;
    int bodies = 0;
    timer.restart();
    // Batches of 50 bodies of one folder, as the background download writes them.
    std::map<std::pair<QString, QString>, QList<std::pair<quint32, data::store::StoredBody>>> batchesOfBodies;
    auto flush = [&](const std::pair<QString, QString> &key) {
        store->putBodies(key.first, key.second, batchesOfBodies[key]);
        batchesOfBodies[key].clear();
    };
    // i % all.size() cycles through the summaries. When the text target needs more bodies than
    // there are rows, a uid is given a body again.
    for (int i = 0; textBytes < textTarget; ++i) {
        const auto &s = all[i % all.size()];
        data::store::StoredBody body;
        body.text = words.sentence(40 + int(words.random()() % 200));
        // The syllable lists cannot spell this word, so body 7 is the only one containing it. The
        // rare-word search row relies on that.
        if (i == 7) {
            body.text += QStringLiteral(" zanzibar");
        }
        // Counts UTF-8 bytes rather than characters. An Arabic letter takes two bytes, so mixed
        // text reaches the target in fewer characters.
        textBytes += body.text.toUtf8().size();
        const std::pair key(s.accountEmail, s.folderPath);
        batchesOfBodies[key].append({quint32(s.uid), body});
        if (batchesOfBodies[key].size() == 50) {
            flush(key);
        }
        ++bodies;
    }
    // flush leaves emptied lists behind for keys already written. The isEmpty check skips those
    // and writes only the partial batches.
    for (const auto &entry : batchesOfBodies) {
        if (!entry.second.isEmpty()) {
            store->putBodies(entry.first.first, entry.first.second, entry.second);
        }
    }
    const double bodyMs = double(timer.nsecsElapsed()) / 1e6;
    row("bodies stored and indexed (batches of 50)",
        QString::number(bodies) + QStringLiteral(" (") + mb(textBytes) + QStringLiteral(" of text)"));
    row("  indexing rate",
        QString::number(double(textBytes) / 1048576.0 / (bodyMs / 1000.0), 'f', 1) + QStringLiteral(" MB/s"));
    // Closing the store first means the dbstat reads below see a database no open connection is
    // writing.
    store.reset();
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        // dbstat must be compiled into SQLite. Without it the statement fails to prepare and the
        // row shows the -1 sentinel as a size.
        const qint64 index = rawInteger(db, "SELECT sum(pgsize) FROM dbstat WHERE name LIKE 'search%'");
        const qint64 bodyPages = rawInteger(db, "SELECT sum(pgsize) FROM dbstat WHERE name = 'bodies'");
        row("search index size", mb(index));
        if (textBytes > 0) {
            // Scales the index to a fixed amount of text. An index of 30 MB built over 50 MB of
            // text reports 60 MB per 100 MB.
            row("  per 100 MB of body text", mb(qint64(double(index) * 100.0 * 1048576.0 / double(textBytes))));
        }
        row("bodies table (text kept once, read by the index)", mb(bodyPages));
        sqlite3_close(db);
    }
    store = MailStore::open(path);
    const struct {
        const char *name;
        QString query;
    } queries[] = {{"search, common word (first 40)", QStringLiteral("meeting")},
                   {"search, common Arabic word, vocalised (first 40)", QStringLiteral("كِتَابٌ")},
                   {"search, rare word", QStringLiteral("zanzibar")},
                   {"search, prefix while typing", QStringLiteral("pro")},
                   {"search, two words", QStringLiteral("meeting report")}};
    for (const auto &q : queries) {
        // The hit count comes from one untimed call. The timed runs repeat the same query with the
        // same limit of 40.
        const int hits = int(store->search(q.query, 40).size());
        row(q.name, ms(medianMs(11, [&] { store->search(q.query, 40); })) + QStringLiteral(" (%1)").arg(hits),
            "(goal <= 50 ms)");
    }

    // The fold against SQLite's own tokenizer, on the vocalised word.
    {
        sqlite3 *db = nullptr;
        // A throwaway in-memory database. Only SQLite's own unicode61 tokenizer with diacritic
        // removal is tested here, beside the store's search row above.
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db,
                     "CREATE VIRTUAL TABLE t USING fts5(x, tokenize='unicode61 remove_diacritics 2');"
                     "INSERT INTO t VALUES('كِتَابٌ'), ('كتــاب'), ('كتاب');",
                     nullptr, nullptr, nullptr);
        // Counts how many of the three spellings the bare form matches under that tokenizer,
        // printed as N of 3.
        const qint64 unicode61 = rawInteger(db, "SELECT count(*) FROM t WHERE t MATCH 'كتاب'");
        sqlite3_close(db);
        row("unicode61: كتاب finds of كِتَابٌ / كتــاب / كتاب", QString::number(unicode61) + QStringLiteral(" of 3"));
    }

    // The long writes: signing out of one account, then "Free up space" on the other's bodies.
    {
        QElapsedTimer longTimer;
        longTimer.start();
        std::vector<double> steps;
        // Repeats while removeAccountPart reports more work. Each call is timed alone, so the
        // slowest step shows the longest single hold on the store.
        for (bool more = true; more;) {
            QElapsedTimer stepTimer;
            stepTimer.start();
            more = store->removeAccountPart(accounts[0], 200);
            steps.push_back(double(stepTimer.nsecsElapsed()) / 1e6);
        }
        row("remove an account (its summaries, bodies and index rows)", ms(double(longTimer.nsecsElapsed()) / 1e6));
        std::sort(steps.begin(), steps.end());
        row("  in steps of 200 messages: median / slowest step",
            ms(steps[steps.size() / 2]) + QStringLiteral(" / ") + ms(steps.back()));
        longTimer.restart();
        // clearBodies returns the bytes it released, printed below in MB.
        const qint64 freed = store->clearBodies();
        row("free up space (every body of the other account)", ms(double(longTimer.nsecsElapsed()) / 1e6));
        row("  bytes freed", mb(freed));
    }

    // HTML bodies compressed or not.
    {
        QByteArray html;
        // Builds at least 20 MB from whole newsletters, so the buffer ends slightly above 20 MB.
        // The per-MB rows below divide by 20.
        while (html.size() < 20 * 1024 * 1024) {
            html += htmlMail(words).toUtf8();
        }
        QElapsedTimer packTimer;
        packTimer.start();
        // qCompress uses zlib at its default level and prepends the uncompressed length. A ratio
        // of 0.10 would mean 2 MB kept per 20 MB of HTML.
        const QByteArray packed = qCompress(html);
        const double packMs = double(packTimer.nsecsElapsed()) / 1e6;
        packTimer.restart();
        // The result is unused; the call exists only to time decompression of the packed buffer.
        const QByteArray back = qUncompress(packed);
        const double unpackMs = double(packTimer.nsecsElapsed()) / 1e6;
        row("HTML mail compressed (zlib) / raw", QString::number(double(packed.size()) / double(html.size()), 'f', 2));
        row("  compress, per MB", ms(packMs / 20.0));
        row("  uncompress, per MB", ms(unpackMs / 20.0));
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Options options;
    // mid(1) drops the program path, so args holds only the flags and their values.
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // A flag with no following value falls through to the usage text instead of reading past
        // the list.
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--rows") && hasValue) {
            options.rows = args[++i].toInt();
        } else if (arg == QLatin1String("--text-mb") && hasValue) {
            options.textMb = args[++i].toInt();
        } else if (arg == QLatin1String("--keep") && hasValue) {
            options.keep = args[++i];
        } else {
            std::printf(
                "Usage: mail_store_bench [--rows N] [--text-mb M] [--keep DIR]\n"
                "  --rows N      summaries in the store (default 100000)\n"
                "  --text-mb M   megabytes of body text to index (default 100)\n"
                "  --keep DIR    write the store into DIR and leave it there\n");
            // --help exits with 0. Any unknown flag, or a known flag missing its value, exits with
            // 2.
            return arg == QLatin1String("--help") ? 0 : 2;
        }
    }
    // toInt returns 0 for text that is not a number, so "--rows abc" fails here with exit code 2.
    if (options.rows <= 0 || options.textMb < 0) {
        return 2;
    }
    return run(options);
}
