// What the mailbox service says on the wire, against a scripted server: the cases Dovecot cannot show
// (a server without MOVE, one refusing CHARSET) and the exact commands of paging and grouped changes.
#include "data/storage/credential_store.h"
#include "services/mailbox_service.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/scripted_server.h"

#include <gtest/gtest.h>

using namespace qm;
using test::ScriptedServer;

namespace {

const QString kFakeEmail = QStringLiteral("wire-user@quillmar.test");

// A service whose one account lives on the scripted server; the pool is closed (LOGOUT) when done.
struct WireClient {
    // Builds a fresh pool and service for each test, saves the password that the scripted LOGIN
    // expects, and points the account at the server over implicit TLS.
    explicit WireClient(const ScriptedServer &server) {
        data::imap::ConnectionOptions options;
        options.ssl = ScriptedServer::clientConfiguration();
        pool = std::make_shared<data::mail::ImapSessionPool>(std::make_shared<const data::mail::ImapConnector>(options),
                                                             credentials);
        service = std::make_shared<services::MailboxService>(pool);
        test::await(credentials->savePassword(kFakeEmail, QStringLiteral("pw")));
        account.email = kFakeEmail;
        account.providerId = QStringLiteral("fixture");
        account.incoming = {server.host(), server.port(), domain::ConnectionSecurity::ssl};
    }
    // Closes the pooled connections and removes the saved password, so no credential is left
    // behind for later tests.
    ~WireClient() {
        test::await(pool->closeAll());
        test::await(credentials->deletePassword(kFakeEmail));
    }

    std::shared_ptr<data::storage::CredentialStore> credentials =
        std::make_shared<data::storage::CredentialStore>(qm::test::credentialService());
    std::shared_ptr<data::mail::ImapSessionPool> pool;
    std::shared_ptr<services::MailboxService> service;
    domain::MailAccount account;
};

// Every script starts with the greeting and this LOGIN under tag A1, so the service's own commands
// begin at A2.
const QString kLogin = QStringLiteral(R"(
    S: * OK ready
    C: A1 LOGIN "wire-user@quillmar.test" "pw"
    S: A1 OK logged in
)");

// Script ending: the LOGOUT the pool sends on closeAll under the given tag, followed by the
// server's answers.
QString logout(int tag) {
    return QStringLiteral("C: A%1 LOGOUT\nS: * BYE bye\nS: A%1 OK done\nX\n").arg(tag);
}

// A summary with only the folder and UID set, which is enough for move and open because they
// address messages by UID.
domain::MailSummary summary(const char *folder, qint64 uid) {
    domain::MailSummary s;
    s.folderPath = QString::fromUtf8(folder);
    s.uid = uid;
    return s;
}

// When MOVE is refused with BAD or with NO, the service falls back to COPY, then STORE \Deleted,
// then EXPUNGE, all in the same folder.
TEST(MailboxWireTest, RefusedMoveFallsBackToCopyDeleteExpungePerFolder) {
    ScriptedServer server(kLogin + QStringLiteral(R"(
        C: A2 SELECT "Src"
        S: * 9 EXISTS
        S: A2 OK [READ-WRITE] selected
        C: A3 UID MOVE 4:7,9 "My Target"
        S: A3 BAD unknown command
        C: A4 UID COPY 4:7,9 "My Target"
        S: A4 OK copied
        C: A5 UID STORE 4:7,9 +FLAGS (\Deleted)
        S: * 1 FETCH (FLAGS (\Deleted))
        S: A5 OK stored
        C: A6 EXPUNGE
        S: * 1 EXPUNGE
        S: A6 OK expunged
        C: A7 SELECT "Other"
        S: * 2 EXISTS
        S: A7 OK selected
        C: A8 UID MOVE 9,4 "My Target"
        S: A8 NO [TRYCREATE] no such mailbox
        C: A9 UID COPY 9,4 "My Target"
        S: A9 NO [TRYCREATE] no such mailbox
    )") + logout(10),
                          {ScriptedServer::Tls::implicit});
    WireClient client(server);
    // Grouped by folder in order of first appearance: Src gets 4, 5, 6, 7 and 9, sent as 4:7,9
    // with the run compressed, and Other gets 9 then 4, sent as 9,4 in the given order.
    const QList<domain::MailSummary> summaries{summary("Src", 4), summary("Src", 5), summary("Other", 9),
                                               summary("Src", 6), summary("Src", 7), summary("Other", 4),
                                               summary("Src", 9)};
    // The refused COPY in the second folder fails the whole operation; the first folder keeps its change.
    EXPECT_THROW(test::await(client.service->move(client.account, summaries, QStringLiteral("My Target"))),
                 core::ImapCommandFailed);
    // The pool is closed before waitFinished so that the scripted LOGOUT is consumed.
    test::await(client.pool->closeAll());
    EXPECT_TRUE(server.waitFinished());
}

TEST(MailboxWireTest, FallbackWhoseCopyAnswerWasLostCopiesOnlyWhatTheTargetLacks) {
    // The X line after COPY ends this connection without an answer, so the service cannot tell how
    // much of the COPY took place.
    ScriptedServer server(kLogin + QStringLiteral(R"(
        C: A2 SELECT "Src"
        S: A2 OK [READ-WRITE] selected
        C: A3 UID MOVE 4:5 "Dst"
        S: A3 BAD unknown command
        C: A4 UID COPY 4:5 "Dst"
        X
    )"),
                          {ScriptedServer::Tls::implicit});
    // On the new connection: message 4 reached the target before the answer was lost, message 5 did not.
    server.addScript(kLogin + QStringLiteral(R"(
        C: A2 SELECT "Src"
        S: A2 OK [READ-WRITE] selected
        C: A3 UID MOVE 4:5 "Dst"
        S: A3 BAD unknown command
        C: A4 UID FETCH 4:5 (UID BODY.PEEK[HEADER.FIELDS (Message-ID)])
        S: * 1 FETCH (UID 4 BODY[HEADER.FIELDS (MESSAGE-ID)] "Message-ID: <four@x>")
        S: * 2 FETCH (UID 5 BODY[HEADER.FIELDS (MESSAGE-ID)] "Message-ID: <five@x>")
        S: A4 OK fetched
        C: A5 EXAMINE "Dst"
        S: A5 OK [READ-ONLY] examined
        C: A6 UID SEARCH HEADER Message-ID "<four@x>"
        S: * SEARCH 31
        S: A6 OK searched
        C: A7 UID SEARCH HEADER Message-ID "<five@x>"
        S: * SEARCH
        S: A7 OK searched
        C: A8 SELECT "Src"
        S: A8 OK [READ-WRITE] selected
        C: A9 UID COPY 5 "Dst"
        S: A9 OK copied
        C: A10 UID STORE 4:5 +FLAGS (\Deleted)
        S: A10 OK stored
        C: A11 EXPUNGE
        S: A11 OK expunged
    )") + logout(12));
    // After the lost answer the service reconnects and tries MOVE again. When that is refused, it
    // looks up each source Message-ID in the target under EXAMINE, so only UID 5, which is absent
    // there, gets copied. Both UIDs are then marked deleted and expunged, and move returns without
    // throwing.
    WireClient client(server);
    const QList<domain::MailSummary> summaries{summary("Src", 4), summary("Src", 5)};
    test::await(client.service->move(client.account, summaries, QStringLiteral("Dst")));
    test::await(client.pool->closeAll());
    EXPECT_TRUE(server.waitFinished());
}

// Search trims the text, escapes its quotes and backslashes, and matches it in From, To or
// Subject; a NO with BADCHARSET makes the service repeat the same search without the CHARSET
// clause.
TEST(MailboxWireTest, BadCharsetSearchIsRepeatedWithoutCharset) {
    ScriptedServer server(kLogin + QStringLiteral(R"(
        C: A2 SELECT "INBOX"
        S: * 5 EXISTS
        S: A2 OK selected
        C: A3 UID SEARCH CHARSET UTF-8 OR OR FROM "say \"hi\" C:\\x" TO "say \"hi\" C:\\x" SUBJECT "say \"hi\" C:\\x"
        S: A3 NO [BADCHARSET (US-ASCII)] unsupported charset
        C: A4 UID SEARCH OR OR FROM "say \"hi\" C:\\x" TO "say \"hi\" C:\\x" SUBJECT "say \"hi\" C:\\x"
        S: * SEARCH 7 3
        S: A4 OK done
        C: A5 UID FETCH 3,7 (UID FLAGS ENVELOPE BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (Subject Date List-Unsubscribe List-Id Precedence Auto-Submitted Message-ID In-Reply-To References)])
        S: * 4 FETCH (UID 7 FLAGS (\Seen) ENVELOPE ("Tue, 3 Jun 2025 14:07:00 +0000" "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=" (("Sam" NIL "sam" "example.net")) NIL NIL NIL NIL NIL NIL NIL) BODYSTRUCTURE ("TEXT" "PLAIN" NIL NIL NIL "7BIT" 2 1 NIL NIL NIL NIL))
        S: * 2 FETCH (UID 3 FLAGS () ENVELOPE (NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL) BODYSTRUCTURE ("TEXT" "PLAIN" NIL NIL NIL "7BIT" 2 1 NIL NIL NIL NIL))
        S: A5 OK done
    )") + logout(6),
                          {ScriptedServer::Tls::implicit});
    WireClient client(server);
    // The server answers 7 3, but the fetch asks for 3,7; results follow the order of the FETCH
    // answers, so UID 7 comes first.
    const auto found = test::await(
        client.service->search(client.account, {"INBOX", "INBOX", domain::FolderRole::inbox}, R"( say "hi" C:\x )"));
    // In the server's order; the envelope stands in for the missing header fields.
    ASSERT_EQ(found.size(), 2);
    // Sequence number 4 comes from the FETCH line, while the subject, sender and seen flag come
    // from ENVELOPE and FLAGS.
    EXPECT_EQ(found[0].uid, 7);
    EXPECT_EQ(found[0].sequenceId, 4);
    EXPECT_EQ(found[0].subject, QStringLiteral("Grüße"));
    EXPECT_EQ(found[0].from.email, QStringLiteral("sam@example.net"));
    EXPECT_TRUE(found[0].isSeen);
    ASSERT_TRUE(found[0].date);
    // The all-NIL envelope gives an empty subject, an empty sender and no date.
    EXPECT_EQ(found[1].uid, 3);
    EXPECT_EQ(found[1].subject, QString());
    EXPECT_EQ(found[1].from.email, QString());
    EXPECT_FALSE(found[1].date);
    test::await(client.pool->closeAll());
    EXPECT_TRUE(server.waitFinished());
}

TEST(MailboxWireTest, PagingFetchesSequenceRangesAndOpenStoresSeenOnlyForUnread) {
    // A first page over 41 messages fetches sequence numbers 2:41 and returns nextBefore 1; the
    // page with before 1 fetches 1:1. Each service call selects the folder again, even on the same
    // connection.
    ScriptedServer server(kLogin + QStringLiteral(R"(
        C: A2 SELECT "Big"
        S: * 41 EXISTS
        S: A2 OK selected
        C: A3 FETCH 2:41 (UID FLAGS ENVELOPE BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (Subject Date List-Unsubscribe List-Id Precedence Auto-Submitted Message-ID In-Reply-To References)])
        S: A3 OK none sent
        C: A4 SELECT "Big"
        S: * 41 EXISTS
        S: A4 OK selected
        C: A5 FETCH 1:1 (UID FLAGS ENVELOPE BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (Subject Date List-Unsubscribe List-Id Precedence Auto-Submitted Message-ID In-Reply-To References)])
        S: A5 OK none sent
        C: A6 SELECT "Big"
        S: * 41 EXISTS
        S: A6 OK selected
        C: A7 UID FETCH 12 (UID FLAGS BODY.PEEK[])
        S: * 5 FETCH (UID 12 FLAGS () BODY[] {18}
        S: Subject: x
        S: 
        S: body)
        S: A7 OK done
        C: A8 UID STORE 12 +FLAGS (\Seen)
        S: A8 OK stored
        C: A9 SELECT "Big"
        S: * 41 EXISTS
        S: A9 OK selected
        C: A10 UID FETCH 12 (UID FLAGS BODY.PEEK[])
        S: * 5 FETCH (UID 12 FLAGS (\Seen) BODY[] {18}
        S: Subject: x
        S: 
        S: body)
        S: A10 OK done
    )") + logout(11),
                          {ScriptedServer::Tls::implicit});
    WireClient client(server);
    const domain::MailFolder big{"Big", "Big", domain::FolderRole::other};
    const auto first = test::await(client.service->page(client.account, big));
    EXPECT_EQ(first.nextBefore, 1);
    const auto second = test::await(client.service->page(client.account, big, 1));
    EXPECT_FALSE(second.nextBefore);

    auto unread = summary("Big", 12);
    // The first FETCH answer lacks \Seen, so open sends UID STORE +FLAGS (\Seen); the second
    // answer already carries \Seen, so that open sends no STORE.
    const auto detail = test::await(client.service->open(client.account, unread));
    EXPECT_TRUE(detail.summary.isSeen);
    EXPECT_EQ(detail.plainText.value_or(QString()), QStringLiteral("body"));
    const auto again = test::await(client.service->open(client.account, detail.summary));  // no STORE
    EXPECT_TRUE(again.summary.isSeen);
    test::await(client.pool->closeAll());
    EXPECT_TRUE(server.waitFinished());
}

TEST(MailboxWireTest, AReadOnlyFolderAndOddAnswersStillGiveThePageAndTheMessage) {
    // An unknown untagged response, one FETCH with an unreadable ENVELOPE, and a refused \Seen.
    ScriptedServer server(kLogin + QStringLiteral(R"(
        C: A2 SELECT "RO"
        S: * 2 EXISTS
        S: * 3 XTHING
        S: A2 OK [READ-ONLY] selected
        C: A3 FETCH 1:2 (UID FLAGS ENVELOPE BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (Subject Date List-Unsubscribe List-Id Precedence Auto-Submitted Message-ID In-Reply-To References)])
        S: * 1 FETCH (UID 7 FLAGS () ENVELOPE (NIL "s" ((NIL NIL)) NIL))
        S: * 2 FETCH (UID 8 FLAGS () ENVELOPE (NIL "Fine" NIL NIL NIL NIL NIL NIL NIL NIL))
        S: A3 OK done
        C: A4 SELECT "RO"
        S: * 2 EXISTS
        S: A4 OK [READ-ONLY] selected
        C: A5 UID FETCH 7 (UID FLAGS BODY.PEEK[])
        S: * 1 FETCH (UID 7 FLAGS () BODY[] {18}
        S: Subject: x
        S: 
        S: body)
        S: A5 OK done
        C: A6 UID STORE 7 +FLAGS (\Seen)
        S: A6 NO [READ-ONLY] mailbox is read-only
    )") + logout(7),
                          {ScriptedServer::Tls::implicit});
    WireClient client(server);
    // The unknown XTHING response is ignored, and the summary with an unreadable envelope keeps
    // its UID. Newest first, sequence 2 (Fine) comes before sequence 1.
    const auto page = test::await(client.service->page(client.account, {"RO", "RO", domain::FolderRole::other}));
    ASSERT_EQ(page.summaries.size(), 2);
    EXPECT_EQ(page.summaries[0].subject, QStringLiteral("Fine"));
    EXPECT_EQ(page.summaries[1].uid, 7) << "the damaged one keeps what could be read";
    // STORE \Seen is refused with NO on the read-only folder, yet open still returns the message
    // body.
    const auto detail = test::await(client.service->open(client.account, page.summaries[1]));
    EXPECT_EQ(detail.plainText.value_or(QString()), QStringLiteral("body"));
    test::await(client.pool->closeAll());
    EXPECT_TRUE(server.waitFinished());
}

TEST(MailboxWireTest, ACountAboveWhatTheUidsAllowIsNotBelieved) {
    // EXISTS claims 4294967295 messages, but UIDNEXT 3 leaves room for at most two UIDs, so the
    // count is taken as 2: the page fetches 1:2 and has no next cursor.
    ScriptedServer server(kLogin + QStringLiteral(R"(
        C: A2 SELECT "Odd"
        S: * 4294967295 EXISTS
        S: * OK [UIDNEXT 3] next
        S: A2 OK selected
        C: A3 FETCH 1:2 (UID FLAGS ENVELOPE BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (Subject Date List-Unsubscribe List-Id Precedence Auto-Submitted Message-ID In-Reply-To References)])
        S: A3 OK none sent
    )") + logout(4),
                          {ScriptedServer::Tls::implicit});
    WireClient client(server);
    const auto page = test::await(client.service->page(client.account, {"Odd", "Odd", domain::FolderRole::other}));
    EXPECT_FALSE(page.nextBefore) << "no older pages";
    test::await(client.pool->closeAll());
    EXPECT_TRUE(server.waitFinished());
}

}  // namespace
