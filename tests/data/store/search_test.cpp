/*
 * Tests the search path of MailStore in three layers. foldForSearch normalises text: Arabic
 * harakat, tatweel and alef forms, plus Latin case, accents and compatibility forms.
 * matchExpression turns typed text into a query of quoted words whose last word is a prefix.
 * SearchTest then stores ten messages with one word each in a subject, sender name, body or
 * attachment name, and checks that queries folded the same way find them. It also checks that
 * highlights point into the original stored text, and that results are ordered newest first within
 * a limit and an optional account.
 */
#include "data/store/mail_store.h"

#include "store_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using qm::data::store::FolderDelta;
using qm::data::store::foldForSearch;
using qm::data::store::MailStore;
using qm::data::store::matchExpression;
using qm::data::store::StoredAttachment;
using qm::data::store::StoredBody;
using qm::test::store::integrity;
using qm::test::store::summary;

namespace {

const QString ann = QStringLiteral("ann@example.org");
const QString bob = QStringLiteral("bob@example.com");
const QString inbox = QStringLiteral("INBOX");

// Teh marbuta becomes heh, as in the madda case, while a lone hamza is kept.
TEST(FoldForSearch, FoldsArabicAndLatinAlike) {
    const struct {
        const char *name;
        QString in;
        QString out;
    } cases[] = {
        {"harakat", QStringLiteral("كِتَابٌ"), QStringLiteral("كتاب")},
        {"tatweel", QStringLiteral("كتــاب"), QStringLiteral("كتاب")},
        {"alef with hamza above", QStringLiteral("أحمد"), QStringLiteral("احمد")},
        {"alef with hamza below", QStringLiteral("إسلام"), QStringLiteral("اسلام")},
        {"alef with madda", QStringLiteral("آمنة"), QStringLiteral("امنه")},
        {"alef wasla", QStringLiteral("ٱلكتاب"), QStringLiteral("الكتاب")},
        {"alef maksura", QStringLiteral("على"), QStringLiteral("علي")},
        {"lone hamza stays", QStringLiteral("سماء"), QStringLiteral("سماء")},
        {"case and accents", QStringLiteral("CAFÉ Crème"), QStringLiteral("cafe creme")},
        {"sharp s", QStringLiteral("Straße"), QStringLiteral("strasse")},
        {"compatibility forms", QStringLiteral("ﬁle ①"), QStringLiteral("file 1")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(foldForSearch(c.in), c.out) << c.name;
    }
}

// Parentheses split words, so NEAR(c) becomes two quoted words. Operators become plain words, and
// input with no word characters gives an empty string.
TEST(MatchExpression, QuotesEveryWordAndMakesTheLastAPrefix) {
    EXPECT_EQ(matchExpression(QStringLiteral("  quarterly   rep")), QStringLiteral("\"quarterly\" \"rep\"*"));
    EXPECT_EQ(matchExpression(QStringLiteral("a OR b NEAR(c)")), QStringLiteral("\"a\" \"OR\" \"b\" \"NEAR\" \"c\"*"));
    EXPECT_EQ(matchExpression(QStringLiteral("\"*()-:^ ,")), QString());
    EXPECT_EQ(matchExpression(QString()), QString());
}

// Each message carries one word in one place; a query finds the uids listed, newest (highest uid) first.
class SearchTest : public ::testing::Test {
protected:
    // Each uid doubles as its date in minutes, so a higher uid is also the newer message.
    void SetUp() override {
        store = MailStore::open(dir.filePath(QStringLiteral("mail.db")));
        struct Row {
            qint64 uid;
            QString subject;
            QString fromName;
        };
        const QList<Row> rows{
            {1, QStringLiteral("كِتَابٌ جديد"), {}},
            {2, QStringLiteral("عن كتــاب"), {}},
            {3, QStringLiteral("كتاب"), {}},
            {4, QStringLiteral("موعد"), QStringLiteral("أحمد علي")},
            {5, QStringLiteral("احمد"), {}},
            {6, QStringLiteral("مدرسة البنات"), {}},
            {7, QStringLiteral("على الطاولة"), {}},
            {8, QStringLiteral("Café menu"), {}},
            {9, QStringLiteral("Quarterly report"), {}},
            {10, QStringLiteral("Lunch?"), QStringLiteral("Zoë Smith")},
        };
        FolderDelta delta;
        for (const auto &row : rows) {
            auto s = summary(ann, inbox, row.uid, row.uid, row.subject);
            // Rows without a name keep the sender from summary().
            if (!row.fromName.isEmpty()) {
                s.from.name = row.fromName;
            }
            delta.upserts.append(s);
        }
        store->apply(ann, inbox, delta);
        store->putBody(ann, inbox, 9,
                       StoredBody{QStringLiteral("The invoice is attached; see \"Q3\" (final)."), {}, {}});
        store->putAttachments(ann, inbox, 9,
                              {StoredAttachment{QStringLiteral("2"), QStringLiteral("budget-2026.xlsx"),
                                                QStringLiteral("application/octet-stream"), 10}});
    }

    // The limit of 50 is above the ten stored rows, so the limit never trims a result here.
    QList<qint64> find(const QString &text) const {
        QList<qint64> out;
        for (const auto &s : store->search(text, 50)) {
            out.append(s.uid);
        }
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<MailStore> store;
};

TEST_F(SearchTest, FindsWordsFoldedLikeTheDocuments) {
    const struct {
        const char *name;
        QString query;
        QList<qint64> uids;
    } cases[] = {
        {"bare word finds vocalised and stretched", QStringLiteral("كتاب"), {3, 2, 1}},
        {"vocalised query", QStringLiteral("كِتَابٌ"), {3, 2, 1}},
        {"stretched query", QStringLiteral("كتــاب"), {3, 2, 1}},
        {"alef with hamza, sender name", QStringLiteral("أحمد"), {5, 4}},
        {"bare alef", QStringLiteral("احمد"), {5, 4}},
        {"alef with hamza below", QStringLiteral("إحمد"), {5, 4}},
        {"teh marbuta as heh", QStringLiteral("مدرسه البنات"), {6}},
        {"alef maksura as yeh", QStringLiteral("علي"), {7, 4}},
        {"yeh as alef maksura", QStringLiteral("على"), {7, 4}},
        {"case and accent", QStringLiteral("CAFE"), {8}},
        {"accented query", QStringLiteral("café"), {8}},
        {"accent in a name", QStringLiteral("zoe"), {10}},
        {"address", QStringLiteral("sender9@example.org"), {9}},
        {"prefix while typing", QStringLiteral("quar"), {9}},
        {"earlier words whole, last a prefix", QStringLiteral("quarterly rep"), {9}},
        {"only the last word is a prefix", QStringLiteral("quar report"), {}},
        {"word only in the body", QStringLiteral("invoice"), {9}},
        {"one word in the subject, one in the body", QStringLiteral("quarterly invoic"), {9}},
        {"attachment name", QStringLiteral("budget"), {9}},
        {"quotes and punctuation around words", QStringLiteral("\"invoice\" (q3)"), {9}},
        {"a stray quote", QStringLiteral("report\""), {9}},
        {"query syntax is only words", QStringLiteral("report OR café"), {}},
        {"column filter is only a word", QStringLiteral("subject:report"), {}},
        {"only punctuation", QStringLiteral("\"*)(:-^"), {}},
        {"nothing", QStringLiteral("   "), {}},
        {"unknown word", QStringLiteral("zebra"), {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(find(c.query), c.uids) << c.name;
    }
}

// The tokenizer reports where each word stands in the stored text, harakat and accents included.
TEST_F(SearchTest, HighlightsMarkTheStoredText) {
    const QString path = dir.filePath(QStringLiteral("mail.db"));
    // Closing the store first lets rawQuery open the database file directly.
    store.reset();
    // Column 0 of the search table holds the subject. The folded match on the bare word marks the
    // vocalised stored word whole, harakat included.
    EXPECT_EQ(qm::test::store::rawQuery(
                  path, "SELECT highlight(search, 0, '[', ']') FROM search WHERE search MATCH '\"كتاب\" \"جديد\"'"),
              QStringLiteral("[كِتَابٌ] [جديد]"));
    EXPECT_EQ(
        qm::test::store::rawQuery(path, "SELECT highlight(search, 0, '[', ']') FROM search WHERE search MATCH 'CAFE'"),
        QStringLiteral("[Café] menu"));
}

TEST_F(SearchTest, NewestFirstWithinLimitAndAccount) {
    // bob's row is dated minute 100, newer than every row of ann's, so it leads the results.
    store->apply(bob, inbox,
                 FolderDelta{false, {summary(bob, inbox, 50, 100, QStringLiteral("كتاب آخر"))}, {}, {}, {}});
    // The limit of 2 keeps only bob's row and ann's newest match, uid 3.
    const auto all = store->search(QStringLiteral("كتاب"), 2);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].key(), bob + QStringLiteral("|INBOX|50"));
    EXPECT_EQ(all[1].uid, 3);
    // The third argument limits results to one account.
    EXPECT_EQ(store->search(QStringLiteral("كتاب"), 10, ann).size(), 3);
    EXPECT_EQ(store->search(QStringLiteral("كتاب"), 10, bob).size(), 1);
    store.reset();
    EXPECT_EQ(integrity(dir.filePath(QStringLiteral("mail.db"))), QStringLiteral("ok"));
}

}  // namespace
