// The mail kept on this computer as the inbox uses it, on the real Dovecot: a second run paints from the store
// before the server answers and catches up with what changed meanwhile; without a network the kept rows, folders
// and opened messages stay readable; search finds words of opened bodies; turning the copy off or signing out
// leaves nothing on disk.

#include "app/inbox/inbox_cells.h"
#include "app/inbox/pending_actions.h"
#include "app/inbox/thread_actions.h"
#include "app/state/store_cells.h"
#include "data/mail/imap_test_support.h"
#include "support/app_graph.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/mail_stack.h"
#include "support/mail_stack_graph.h"

#include <QFile>

#include <algorithm>

namespace qm::app {
namespace {

using domain::MailSummary;

// Builds a plain-text message. The subject doubles as the Message-ID, so each seeded subject must
// be unique. The multi-argument arg fills %1 with the subject, %2 with the body and %3 with the
// date.
QByteArray message(const QString &subject, const QString &body, const QString &date) {
    return QStringLiteral(
               "From: Ann <ann@example.org>\r\nTo: carol@quillmar.test\r\nSubject: %1\r\n"
               "Date: %3\r\nMessage-ID: <%1@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n"
               "\r\n%2\r\n")
        .arg(subject, body, date)
        .toUtf8();
}

// Keeps the row order, so expectations can check newest-first ordering as well as content.
QStringList subjects(const QList<MailSummary> &summaries) {
    QStringList list;
    for (const auto &s : summaries)
        list.append(s.subject);
    return list;
}

class MailKeptTest : public test::AppGraphTest {
protected:
    // Every test starts from the same three messages in carol's inbox and an empty archive.
    void SetUp() override {
        // Every test shares one server, so both folders are emptied before seeding; this undoes
        // whatever earlier tests moved or added.
        auto &stack = test::MailStack::shared();
        const QString email = stack.user(QStringLiteral("carol")).email;
        for (const auto *folder : {"INBOX", "Archive"})
            stack.doveadm({"expunge", "-u", email, "mailbox", folder, "all"});
        stack.seed(QStringLiteral("carol"), QStringLiteral("INBOX"),
                   message(QStringLiteral("Ferries"), QStringLiteral("The timetable changes in spring."),
                           QStringLiteral("Mon, 7 Dec 2026 09:00:00 +0000")));
        stack.seed(QStringLiteral("carol"), QStringLiteral("INBOX"),
                   message(QStringLiteral("Library"), QStringLiteral(u"استعرت كِتَابًا جديدًا"),
                           QStringLiteral("Tue, 8 Dec 2026 09:00:00 +0000")));
        stack.seed(QStringLiteral("carol"), QStringLiteral("INBOX"),
                   message(QStringLiteral("Garden"), QStringLiteral("Tomatoes need sun."),
                           QStringLiteral("Wed, 9 Dec 2026 09:00:00 +0000")));
        // The base fixture is set up before start, which builds the graph from the fixture's
        // m_store.
        test::AppGraphTest::SetUp();
        start(test::fixtureAccount(QStringLiteral("carol")));
    }

    // A new run of the client over the same profile folder, signed in to `account`.
    void start(const domain::MailAccount &account) {
        // The old subscription is dropped before the graph that issued it is destroyed.
        m_keep = {};
        m_graph.reset();
        // m_store and m_credentials outlive each graph, so every start sees the same profile, the
        // same kept mail and the same saved password, which is what makes it a new run.
        graph::GraphOptions options = test::mailStackGraphOptions(m_store, m_credentials);
        // The pending-actions controller is built with a zero delay, so the tests do not wait on
        // it.
        options.overrides.push_back(pendingActionsProvider.overrideWith(
            [] { return std::make_shared<PendingActionsController>(std::chrono::milliseconds{0}); }));
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        test::await(
            m_credentials->savePassword(account.email, test::MailStack::shared().password(QStringLiteral("carol"))));
        accounts().signedIn(account);
        // m_values records each data value the list takes during this run, in order. Loading and
        // error states are not recorded.
        m_values.clear();
        m_keep = graph().listen(messageListProvider, [this](auto, const auto &next) {
            if (const auto *state = next.valueOrNull())
                m_values.append(*state);
        });
    }

    // The account with its IMAP server at a loopback port where nothing listens: the network is gone.
    static domain::MailAccount offline() {
        auto account = test::fixtureAccount(QStringLiteral("carol"));
        // Nothing listens on closedPort, so every IMAP connection of this account fails.
        account.incoming.port = test::closedPort();
        return account;
    }

    MessageListState settled() {
        // The kept rows come first, marked as awaiting the server; the build's own value is the last.
        EXPECT_TRUE(test::waitUntil([&] {
            const auto value = graph().read(messageListProvider);
            const auto *state = value.valueOrNull();
            return !value.isLoading() && (value.hasError() || (state && !state->awaitingServer));
        }));
        // An error is rethrown, so callers such as the copy-off test can expect settled() to
        // throw.
        if (graph().read(messageListProvider).hasError())
            std::rethrow_exception(graph().read(messageListProvider).errorOrNull());
        return graph().read(messageListProvider).requireValue();
    }

    MailSummary bySubject(const QString &subject) {
        const auto rows = graph().read(messageListProvider).requireValue().messages;
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto &s) { return s.subject == subject; });
        EXPECT_NE(found, rows.end()) << subject.toStdString();
        // A missing subject fails the expectation and returns an empty summary, so the end
        // iterator is never dereferenced.
        return found == rows.end() ? MailSummary{} : *found;
    }

    QString storePath() { return mailStorePath(graph()); }

    std::shared_ptr<data::storage::CredentialStore> m_credentials =
        std::make_shared<data::storage::CredentialStore>(qm::test::credentialService());
    graph::Subscription m_keep;
    QList<MessageListState> m_values;
};

TEST_F(MailKeptTest, ASecondRunPaintsTheKeptRowsFirstThenCatchesUp) {
    // The first run starts with an empty store: the rows come from the server newest first, and
    // settling leaves the store file on disk.
    EXPECT_EQ(subjects(settled().messages), (QStringList{"Garden", "Library", "Ferries"}));
    ASSERT_TRUE(QFile::exists(storePath()));

    // Between the runs: one message goes, one arrives, one is read elsewhere.
    auto &stack = test::MailStack::shared();
    // These three changes are made on the server directly, between runs, without the client seeing
    // them.
    stack.doveadm({"expunge", "-u", stack.user("carol").email, "mailbox", "INBOX", "header", "Subject", "Ferries"});
    stack.doveadm(
        {"flags", "add", "-u", stack.user("carol").email, "\\Seen", "mailbox", "INBOX", "header", "Subject", "Garden"});
    stack.seed(QStringLiteral("carol"), QStringLiteral("INBOX"),
               message(QStringLiteral("Harbour"), QStringLiteral("Boats at noon."),
                       QStringLiteral("Thu, 10 Dec 2026 09:00:00 +0000")));

    start(test::fixtureAccount(QStringLiteral("carol")));
    // The kept folders show first; the server's listing of the same folders changes nothing after that.
    int folderLists = 0;
    // Counts the data values of the account's folders. At most one means the kept folders shown
    // first are not replaced when the server's listing matches them.
    const auto countLists = graph().listen(accountFoldersProvider(test::fixtureAccount(QStringLiteral("carol")).email),
                                           [&](auto, const auto &next) { folderLists += next.hasData() ? 1 : 0; });
    const auto caughtUp = settled();
    // The predicate never holds, so this simply waits half a second, giving any late folder value
    // time to arrive.
    test::waitUntil([] { return false; }, std::chrono::milliseconds{500});
    EXPECT_LE(folderLists, 1);
    ASSERT_GE(m_values.size(), 2);
    // The run's first value is still the first run's rows, including Ferries, marked
    // awaitingServer but not offline.
    EXPECT_EQ(subjects(m_values.first().messages), (QStringList{"Garden", "Library", "Ferries"}))
        << "the first rows shown are the kept ones";
    EXPECT_TRUE(m_values.first().awaitingServer);
    EXPECT_FALSE(m_values.first().offline);
    EXPECT_EQ(subjects(caughtUp.messages), (QStringList{"Harbour", "Garden", "Library"}));
    EXPECT_TRUE(bySubject(QStringLiteral("Garden")).isSeen);

    // The store now holds what the server holds: a third run starts from that.
    start(offline());
    EXPECT_EQ(subjects(settled().messages), (QStringList{"Harbour", "Garden", "Library"}));
    EXPECT_TRUE(bySubject(QStringLiteral("Garden")).isSeen);
}

TEST_F(MailKeptTest, OfflineTheKeptRowsFoldersAndOpenedMessagesStayReadable) {
    settled();
    // Opening Library downloads its body into the store and marks it read.
    const auto opened = test::await(graph().future(messageDetailProvider(bySubject(QStringLiteral("Library")))));
    ASSERT_TRUE(opened.plainText);

    start(offline());
    const auto state = settled();
    EXPECT_TRUE(state.offline);
    EXPECT_EQ(subjects(state.messages), (QStringList{"Garden", "Library", "Ferries"}));
    EXPECT_TRUE(bySubject(QStringLiteral("Library")).isSeen) << "opening it marked it read here too";
    const auto folders = test::await(graph().future(accountFoldersProvider(offline().email)));
    // These folders come from the store, since the server cannot be reached.
    EXPECT_TRUE(std::any_of(folders.begin(), folders.end(), [](const auto &f) { return f.path == "INBOX"; }));

    const auto again = test::await(graph().future(messageDetailProvider(bySubject(QStringLiteral("Library")))));
    EXPECT_EQ(again.plainText, opened.plainText);
    // Never opened, so never downloaded: that one needs the server.
    EXPECT_ANY_THROW(test::await(graph().future(messageDetailProvider(bySubject(QStringLiteral("Garden"))))));
}

// Done offline: shown at once, kept in order, told to the server exactly once when it can be reached again.
TEST_F(MailKeptTest, ActionsTakenOfflineReachTheServerOnceBackOnline) {
    settled();
    start(offline());
    ASSERT_TRUE(settled().offline);
    const auto threadOf = [&](const QString &subject) {
        return domain::MailThread(QList<MailSummary>{bySubject(subject)});
    };
    // Three actions run offline: Garden is marked read, Library is pinned and Ferries is archived.
    // Each shows in the rows at once and is queued.
    test::await(ThreadActions::run(graph(), threadOf(QStringLiteral("Garden")), domain::MailAction::toggleRead));
    test::await(ThreadActions::run(graph(), threadOf(QStringLiteral("Library")), domain::MailAction::togglePin));
    test::await(ThreadActions::run(graph(), threadOf(QStringLiteral("Ferries")), domain::MailAction::archive));
    EXPECT_TRUE(bySubject(QStringLiteral("Garden")).isSeen);
    EXPECT_EQ(subjects(graph().read(messageListProvider).requireValue().messages), (QStringList{"Garden", "Library"}));
    const auto store = graph().read(mailStoreProvider);
    // One queued entry per action gives three entries.
    EXPECT_EQ(store->queued(offline().email).size(), 3);

    // Still offline on the next run: the rows show what was done, and the queue waits.
    start(offline());
    // A second offline run shows the rows with the queued edits already applied.
    EXPECT_EQ(subjects(settled().messages), (QStringList{"Garden", "Library"}));
    EXPECT_TRUE(bySubject(QStringLiteral("Library")).isFlagged);

    start(test::fixtureAccount(QStringLiteral("carol")));
    EXPECT_EQ(subjects(settled().messages), (QStringList{"Garden", "Library"}));
    EXPECT_TRUE(bySubject(QStringLiteral("Garden")).isSeen);
    EXPECT_TRUE(bySubject(QStringLiteral("Library")).isFlagged);
    // Back online, the queue is sent and emptied. The archive moved Ferries once, leaving one
    // message in Archive and two in INBOX.
    EXPECT_TRUE(graph().read(mailStoreProvider)->queued(offline().email).isEmpty());
    auto &stack = test::MailStack::shared();
    const QString email = stack.user(QStringLiteral("carol")).email;
    EXPECT_EQ(stack.mailboxMessages(email, QStringLiteral("Archive")).size(), 1) << "archived once";
    EXPECT_EQ(stack.mailboxMessages(email, QStringLiteral("INBOX")).size(), 2);
}

TEST_F(MailKeptTest, SearchFindsWordsOfOpenedBodiesInBothScripts) {
    // Seeds a fourth message whose text is only "See the file." plus a PDF attachment named
    // boarding-pass.pdf, so only the file name can match the "boarding" query.
    test::MailStack::shared().seed(
        QStringLiteral("carol"), QStringLiteral("INBOX"),
        "From: Ann <ann@example.org>\r\nTo: carol@quillmar.test\r\nSubject: Tickets\r\n"
        "Date: Sun, 6 Dec 2026 09:00:00 +0000\r\nMessage-ID: <tickets@example.org>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n"
        "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=boarding-pass.pdf\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b--\r\n");
    settled();
    // Only these three bodies are opened and kept. Garden is never opened, so it can only be found
    // through its subject.
    for (const auto &subject : {QStringLiteral("Library"), QStringLiteral("Ferries"), QStringLiteral("Tickets")})
        test::await(graph().future(messageDetailProvider(bySubject(subject))));
    struct Case {
        const char *name;
        QString query;
        QStringList found;
    };
    // Each query replaces the last one. "timet" checks matching on a word prefix. The Arabic query
    // omits the vowel marks that the seeded body carries, so matching has to ignore them.
    const Case cases[] = {
        {"a word only in a body", QStringLiteral("timetable"), {"Ferries"}},
        {"Arabic without its vowel marks", QStringLiteral(u"كتابا"), {"Library"}},
        {"a word being typed", QStringLiteral("timet"), {"Ferries"}},
        {"the name of an attached file", QStringLiteral("boarding"), {"Tickets"}},
        {"a subject, found by the server too", QStringLiteral("Garden"), {"Garden"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // settled() waits out the awaitingServer state, so each case sees the combined result for
        // the new query.
        graph().controller(searchQueryProvider).search(c.query);
        EXPECT_EQ(subjects(settled().messages), c.found);
    }
}

TEST_F(MailKeptTest, TurningTheCopyOffOrSigningOutLeavesNothingOnDisk) {
    settled();
    test::await(graph().future(messageDetailProvider(bySubject(QStringLiteral("Ferries")))));
    ASSERT_TRUE(QFile::exists(storePath()));

    // Turning the copy off deletes the store file at once and unsets mailStoreProvider. The list
    // then comes from the server alone.
    graph().controller(keepMailCopyProvider).set(false);
    EXPECT_FALSE(QFile::exists(storePath()));
    EXPECT_EQ(graph().read(mailStoreProvider), nullptr);
    EXPECT_EQ(subjects(settled().messages), (QStringList{"Garden", "Library", "Ferries"}));
    EXPECT_FALSE(QFile::exists(storePath())) << "reading from the server keeps nothing";

    // The choice holds for the next run.
    start(offline());
    EXPECT_FALSE(graph().read(keepMailCopyProvider));
    EXPECT_ANY_THROW(settled());

    // The copy is turned back on, and an online run refills the store before the sign-out is
    // checked.
    graph().controller(keepMailCopyProvider).set(true);
    start(test::fixtureAccount(QStringLiteral("carol")));
    settled();
    // Signing out clears that account's folders and searchable text from the store, while the
    // store itself stays open.
    test::await(accounts().signOut(test::fixtureAccount(QStringLiteral("carol"))));
    const auto store = graph().read(mailStoreProvider);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->folders(test::fixtureAccount(QStringLiteral("carol")).email).isEmpty());
    EXPECT_TRUE(store->search(QStringLiteral("timetable"), 10).isEmpty());
}

}  // namespace
}  // namespace qm::app
