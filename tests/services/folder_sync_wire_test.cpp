// What a real server won't do on demand, scripted on the wire: a HIGHESTMODSEQ below the one stored, an
// expunge announced in the middle of a FETCH, the connection reset mid-answer, a server on the quirk list.

#include "core/errors/errors.h"
#include "data/mail/imap_connector.h"
#include "services/mailbox/folder_sync.h"
#include "support/await.h"
#include "support/scripted_server.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qm;
using namespace qm::services::sync;
using test::ScriptedServer;

namespace {

// The login every script starts with; %1 takes the case's greeting name. The client's LOGIN uses
// tag A1, so each case's script goes on at A2. The tagged OK announces CONDSTORE, QRESYNC and
// ESEARCH, which the cases' SELECT commands rely on.
const QString kLogin = QStringLiteral(R"(
    S: * OK [CAPABILITY IMAP4rev1] %1 ready
    C: A1 LOGIN "u@quillmar.test" "pw"
    S: A1 OK [CAPABILITY IMAP4rev1 ENABLE CONDSTORE QRESYNC ESEARCH] logged in
)");

// Five messages known, UIDs 1 to 5, at mod-sequence 100.
KnownFolder fiveKnown() {
    // The numbers match the SELECT the scripts expect, "QRESYNC (7 100 1:5)": 7 is the
    // UIDVALIDITY, 6 the UIDNEXT and 100 the stored mod-sequence. The known UID list {1..5} is
    // sent as the range 1:5. The fourth field stays 5 in every expected state below.
    return {FolderSyncState{7, 6, 100, 5, std::nullopt}, {1, 2, 3, 4, 5}};
}

// Narrows each summary's uid to quint32 and keeps the order, so the result compares directly
// against QList<quint32> literals such as {4, 5}.
QList<quint32> uidsOf(const QList<domain::MailSummary> &summaries) {
    QList<quint32> uids;
    for (const auto &summary : summaries) {
        uids.append(quint32(summary.uid));
    }
    return uids;
}

// One scripted exchange. The greeting goes into kLogin, and the script is the server's side after
// login. "C~" lines are matched as patterns, which is why their parentheses and asterisks are
// escaped.
struct Case {
    const char *name;
    QString greeting;
    QString script;  // after the login
    SyncOptions options;
    // Checks the result; empty when the sync must fail with a lost connection.
    std::function<void(const FolderSyncResult &)> check;
};

TEST(FolderSyncWireTest, ServersThatMisbehave) {
    // The quirk entry names FakeServer and CONDSTORE. Only the last case uses these options, and
    // only it greets as FakeServer. There the sync must select with CONDSTORE and send no ENABLE
    // QRESYNC.
    SyncOptions withFakeQuirk;
    withFakeQuirk.quirks = QList<ServerQuirk>{{"test entry", "FakeServer", "CONDSTORE", true, false}};
    const Case cases[] = {
        {"HIGHESTMODSEQ below the stored one: the newest window again", "Server",
         R"(
            C: A2 ENABLE QRESYNC
            S: * ENABLED QRESYNC
            S: A2 OK enabled
            C: A3 SELECT "INBOX" (QRESYNC (7 100 1:5))
            S: * 5 EXISTS
            S: * OK [UIDVALIDITY 7] v
            S: * OK [UIDNEXT 6] n
            S: * OK [HIGHESTMODSEQ 90] h
            S: A3 OK [READ-WRITE] selected
            C~ A4 FETCH 4:5 \(UID FLAGS ENVELOPE .*
            S: * 4 FETCH (UID 4 FLAGS (\Seen))
            S: * 5 FETCH (UID 5 FLAGS ())
            S: A4 OK done
         )",
         [] {
             // With 5 messages on the server and a window of 2, the refetch covers sequence
             // numbers 4:5, which are the newest two. That is exactly what the scripted "A4 FETCH
             // 4:5" pattern expects.
             SyncOptions o;
             o.window = 2;
             return o;
         }(),
         [](const FolderSyncResult &r) {
             // The server reported HIGHESTMODSEQ 90, below the stored 100. The sync therefore
             // throws away the local copy and rebuilds from the window alone.
             EXPECT_TRUE(r.delta.dropAll);
             EXPECT_EQ(r.fullResyncReason, QStringLiteral("HIGHESTMODSEQ went down"));
             EXPECT_EQ(uidsOf(r.delta.upserts), (QList<quint32>{4, 5}));
             EXPECT_TRUE(r.delta.upserts[0].isSeen);
             // The new state takes the server's UIDNEXT 6 and HIGHESTMODSEQ 90. lastSync is copied
             // from the result because its value is not scripted.
             EXPECT_EQ(r.delta.state, (FolderSyncState{7, 6, 90, 5, r.delta.state.lastSync}));
         }},
        {"an expunge announced in the middle of the new mail's FETCH",
         "Server",
         R"(
            C: A2 ENABLE QRESYNC
            S: A2 OK enabled
            C: A3 SELECT "INBOX" (QRESYNC (7 100 1:5))
            S: * 6 EXISTS
            S: * OK [UIDVALIDITY 7] v
            S: * OK [UIDNEXT 8] n
            S: * OK [HIGHESTMODSEQ 120] h
            S: * VANISHED (EARLIER) 2
            S: * 3 FETCH (UID 4 FLAGS (\Flagged) MODSEQ (110))
            S: A3 OK [READ-WRITE] selected
            C~ A4 UID FETCH 6:\* \(UID FLAGS ENVELOPE .*
            S: * 5 FETCH (UID 6 FLAGS ())
            S: * VANISHED 3
            S: * 5 FETCH (UID 7 FLAGS (\Seen))
            S: A4 OK done
         )",
         {},
         [](const FolderSyncResult &r) {
             // VANISHED (EARLIER) 2 during SELECT and VANISHED 3 in the middle of the FETCH
             // combine into {2, 3}. UID 7 arrives as sequence 5 because the expunge of UID 3
             // shifted the numbers after UID 6 was sent as 5.
             EXPECT_EQ(r.path, SyncPath::qresync);
             EXPECT_FALSE(r.delta.dropAll) << r.fullResyncReason.toStdString();
             EXPECT_EQ(r.delta.vanished, (QList<quint32>{2, 3}));
             // From "* 3 FETCH (UID 4 FLAGS (\Flagged) MODSEQ (110))": UID 4, not seen, flagged,
             // mod-sequence 110. The last case shows the same order for \Seen.
             EXPECT_EQ(r.delta.flags, (QList<FlagChange>{{4, false, true, 110}}));
             EXPECT_EQ(uidsOf(r.delta.upserts), (QList<quint32>{6, 7}));
             EXPECT_EQ(r.delta.state, (FolderSyncState{7, 8, 120, 5, r.delta.state.lastSync}));
         }},
        {"expunges of the mailbox selected before are not taken for this one's",
         "Server",
         R"(
            C: A2 ENABLE QRESYNC
            S: A2 OK enabled
            C: A3 SELECT "INBOX" (QRESYNC (7 100 1:5))
            S: * VANISHED 1:3
            S: * OK [CLOSED] previous mailbox closed
            S: * 5 EXISTS
            S: * OK [UIDVALIDITY 7] v
            S: * OK [UIDNEXT 6] n
            S: * OK [HIGHESTMODSEQ 100] h
            S: A3 OK [READ-WRITE] selected
         )",
         {},
         [](const FolderSyncResult &r) {
             // The VANISHED 1:3 comes before [CLOSED], so it belongs to the mailbox that was open
             // before. If it were counted, UIDs 1 to 3 would be deleted locally.
             EXPECT_FALSE(r.delta.dropAll) << r.fullResyncReason.toStdString();
             EXPECT_TRUE(r.delta.vanished.isEmpty());
             EXPECT_EQ(r.delta.state, (FolderSyncState{7, 6, 100, 5, r.delta.state.lastSync}));
         }},
        {"the connection reset in the middle of an answer",
         "Server",
         R"(
            C: A2 ENABLE QRESYNC
            S: A2 OK enabled
            C: A3 SELECT "INBOX" (QRESYNC (7 100 1:5))
            S: * 7 EXISTS
            S: * OK [UIDVALIDITY 7] v
            S: * OK [UIDNEXT 8] n
            S: * OK [HIGHESTMODSEQ 120] h
            S: A3 OK [READ-WRITE] selected
            C~ A4 UID FETCH 6:\* .*
            S: * 6 FETCH (UID 6 FLAGS ())
            X
         )",
         {},
         {}},
        {"a server on the quirk list: CONDSTORE instead of QRESYNC", "FakeServer",
         R"(
            C: A2 SELECT "INBOX" (CONDSTORE)
            S: * 5 EXISTS
            S: * OK [UIDVALIDITY 7] v
            S: * OK [UIDNEXT 6] n
            S: * OK [HIGHESTMODSEQ 101] h
            S: A2 OK [READ-WRITE] selected
            C: A3 UID FETCH 1:5 (UID FLAGS) (CHANGEDSINCE 100)
            S: * 1 FETCH (UID 1 FLAGS (\Seen) MODSEQ (101))
            S: A3 OK done
            C: A4 UID SEARCH RETURN (ALL) ALL
            S: * ESEARCH (TAG "A4") UID ALL 1:5
            S: A4 OK done
         )",
         withFakeQuirk,
         [](const FolderSyncResult &r) {
             // Without QRESYNC, flag changes come from UID FETCH with CHANGEDSINCE 100. Expunges
             // are found by listing every UID through ESEARCH. The server answers 1:5, the same
             // UIDs as known, so nothing vanished.
             EXPECT_EQ(r.path, SyncPath::condstore);
             EXPECT_FALSE(r.delta.dropAll) << r.fullResyncReason.toStdString();
             EXPECT_EQ(r.delta.flags, (QList<FlagChange>{{1, true, false, 101}}));
             EXPECT_TRUE(r.delta.vanished.isEmpty());
         }},
    };
    // Each case gets its own server and connection, so no state carries over from one script to
    // the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server speaks TLS from the first byte. The client is given the scripted server's
        // certificate configuration so that the handshake succeeds.
        ScriptedServer server(kLogin.arg(c.greeting) + c.script, {ScriptedServer::Tls::implicit});
        data::imap::ConnectionOptions options;
        options.ssl = ScriptedServer::clientConfiguration();
        auto connection = test::await(
            data::mail::ImapConnector(options).connect({server.host(), server.port(), domain::ConnectionSecurity::ssl},
                                                       QStringLiteral("u@quillmar.test"), QStringLiteral("pw")));
        // A case without a check is the reset script. Its "X" drops the connection after one FETCH
        // line, and the sync must then throw core::IoError instead of returning a partial result.
        if (c.check) {
            c.check(test::await(syncFolder(*connection, QStringLiteral("u@quillmar.test"), QStringLiteral("INBOX"),
                                           fiveKnown(), c.options)));
        } else {
            EXPECT_THROW(test::await(syncFolder(*connection, QStringLiteral("u@quillmar.test"), QStringLiteral("INBOX"),
                                                fiveKnown(), c.options)),
                         core::IoError);
        }
        // waitFinished must succeed after close, which confirms the client went through the whole
        // script.
        connection->close();
        EXPECT_TRUE(server.waitFinished());
    }
}

}  // namespace
