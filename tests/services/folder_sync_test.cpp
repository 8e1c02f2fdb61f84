// Folder sync against real servers: a change made on the server by another connection between two syncs,
// for every path (QRESYNC, CONDSTORE only, neither) on Dovecot and Cyrus. After each, the client's knowledge
// with the delta applied must be exactly the server's UIDs and flags.

#include "services/mailbox/folder_sync.h"
#include "core/errors/errors.h"
#include "data/imap/command.h"
#include "data/imap/connection.h"
#include "data/mail/imap_connector.h"
#include "support/await.h"
#include "support/mail_stack.h"

#include <QMap>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace qm;
using namespace qm::services::sync;
using data::imap::Command;
using data::imap::CommandResult;
using data::imap::Connection;
using data::imap::ConnectionPtr;
using test::MailStack;

namespace {

// What Dovecot advertises after login on the narrowed servers (its own list without the extensions).
const QString kBaseCapabilities = QStringLiteral(
    "IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT THREAD=REFERENCES MULTIAPPEND UNSELECT CHILDREN "
    "NAMESPACE UIDPLUS LIST-EXTENDED LITERAL+ MOVE SPECIAL-USE");

// One server setup under test: how to reach its stack, whether it is the Cyrus host, which
// extensions the client may use, and the sync path the second sync must report.
struct Server {
    const char *name;
    std::function<MailStack &()> stack;
    bool cyrus = false;
    bool useQresync = true;
    bool useCondstore = true;
    SyncPath expected;
};

// The stack started with Cyrus as well; the Dovecot entries that use it keep their full capability
// list.
MailStack &fullStack() {
    return MailStack::withOptions({"--cyrus"});
}

// A path is forced either by narrowing what the server advertises or by telling the client not to
// use an extension it offers. QRESYNC is expected only when offered and used, CONDSTORE when
// QRESYNC is out but CONDSTORE is in, plain otherwise, as in the case without either that still
// allows both.
const Server kServers[] = {
    {"Dovecot, QRESYNC", fullStack, false, true, true, SyncPath::qresync},
    {"Dovecot, QRESYNC not used", fullStack, false, false, true, SyncPath::condstore},
    {"Dovecot without QRESYNC",
     []() -> MailStack & {
         // CONDSTORE and ESEARCH are added back, while QRESYNC stays out.
         return MailStack::withOptions({"--imap-capability", kBaseCapabilities + " CONDSTORE ESEARCH"});
     },
     false, true, true, SyncPath::condstore},
    {"Dovecot without either",
     []() -> MailStack & {
         return MailStack::withOptions({"--imap-capability", kBaseCapabilities});
     },
     false, true, true, SyncPath::plain},
    {"Cyrus, QRESYNC", fullStack, true, true, true, SyncPath::qresync},
    {"Cyrus, CONDSTORE only", fullStack, true, false, true, SyncPath::condstore},
    {"Cyrus, neither used", fullStack, true, false, false, SyncPath::plain},
};

// Each call opens a new connection logged in as alice over TLS, to the Cyrus host or the IMAP host
// according to the setup's flag.
ConnectionPtr connectTo(const Server &server) {
    MailStack &stack = server.stack();
    data::imap::ConnectionOptions options;
    options.ssl = stack.sslConfiguration();
    const domain::ServerEndpoint endpoint{server.cyrus ? stack.cyrusHost() : stack.imapHost(),
                                          server.cyrus ? stack.cyrusTlsPort() : stack.imapTlsPort(),
                                          domain::ConnectionSecurity::ssl};
    const auto user = stack.user(QStringLiteral("alice"));
    return test::await(data::mail::ImapConnector(options).connect(endpoint, user.email, user.password));
}

CommandResult run(Connection &connection, Command command) {
    return test::await(connection.execute(std::move(command)));
}

// The minute in the Date header is 10 plus n mod 50, so messages 1 to 5 get 10:11 to 10:15, and
// each message gets its own Message-ID.
QByteArray message(int n) {
    return "From: Noor <noor@example.org>\r\nTo: alice@quillmar.test\r\nSubject: Sync " + QByteArray::number(n) +
           "\r\nDate: Mon, 7 Dec 2026 10:" + QByteArray::number(10 + n % 50) + ":00 +0000\r\nMessage-ID: <sync-" +
           QByteArray::number(n) + "@quillmar.test>\r\n\r\nBody " + QByteArray::number(n) + "\r\n";
}

// Flags are written only when given, so an empty list appends with no flag list at all.
void append(Connection &connection, const QString &folder, int n, const QList<QByteArray> &flags = {}) {
    Command command("APPEND");
    command.mailbox(folder);
    if (!flags.isEmpty()) {
        command.flagList(flags);
    }
    run(connection, std::move(command.literal(message(n))));
}

struct Flags {
    bool seen = false;
    bool flagged = false;
    friend bool operator==(const Flags &, const Flags &) = default;
};
using Model = QMap<quint32, Flags>;

// The server's truth: every UID with its flags, asked on a connection of its own.
Model serverModel(Connection &connection, const QString &folder) {
    // EXAMINE opens the folder read-only, so reading the truth cannot change flags, and UNSELECT
    // leaves it so the next command on this connection starts unselected.
    run(connection, std::move(Command("EXAMINE").mailbox(folder)));
    const auto result = run(connection, std::move(Command("UID FETCH").syntax("1:*").syntax("(UID FLAGS)")));
    Model model;
    for (const auto &response : result.untagged) {
        // Only FETCH responses that carry a UID count; any other untagged response is skipped.
        if (const auto *fetch = std::get_if<data::imap::FetchData>(&response); fetch && fetch->items.uid) {
            const auto has = [&](QByteArrayView flag) {
                return fetch->items.flags && std::any_of(fetch->items.flags->begin(), fetch->items.flags->end(),
                                                         [&](const QByteArray &f) { return f == flag; });
            };
            model[*fetch->items.uid] = {has("\\Seen"), has("\\Flagged")};
        }
    }
    run(connection, Command("UNSELECT"));
    return model;
}

// A full resync clears the model first; then vanished UIDs go, known rows take their new flags,
// and upserted summaries are inserted or overwritten.
void apply(Model &model, const FolderDelta &delta) {
    if (delta.dropAll) {
        model.clear();
    }
    for (const quint32 uid : delta.vanished) {
        model.remove(uid);
    }
    for (const FlagChange &change : delta.flags) {
        // The sync must report flag changes only for rows the client holds; a change for any other
        // UID fails the test.
        ASSERT_TRUE(model.contains(change.uid)) << "flags for a row that is not stored: " << change.uid;
        model[change.uid] = {change.seen, change.flagged};
    }
    for (const auto &summary : delta.upserts) {
        model[quint32(summary.uid)] = {summary.isSeen, summary.isFlagged};
    }
}

// The client's knowledge for the next sync: the state returned last time and the UIDs the model
// holds, in ascending order since QMap keys are sorted.
KnownFolder knownOf(const Model &model, const FolderSyncState &state) {
    return {state, QList<quint32>(model.keyBegin(), model.keyEnd())};
}

// A change made on the server by another connection (folder, a second folder for moves).
struct Change {
    const char *name;
    std::function<void(Connection &, const QString &, const QString &)> make;
    bool fullResync;  // whether the sync must distrust what it knows
};

// Splits how at its first space: the part before becomes the STORE item atom and the rest is sent
// as raw syntax, so "+FLAGS.SILENT (\Seen \Flagged)" gives +FLAGS.SILENT and (\Seen \Flagged).
void storeFlags(Connection &c, const QByteArray &uids, const QByteArray &how) {
    run(c, std::move(Command("UID STORE").atom(uids).atom(how.split(' ')[0]).syntax(how.mid(how.indexOf(' ') + 1))));
}

// Every change except the UIDVALIDITY reset must be handled incrementally; only the reset calls
// for dropping all.
const Change kChanges[] = {
    {"nothing", [](Connection &, const QString &, const QString &) {}, false},
    {"new mail",
     [](Connection &c, const QString &folder, const QString &) {
         append(c, folder, 20);
         append(c, folder, 21, {"\\Seen"});
     },
     false},
    {"flags changed elsewhere",
     [](Connection &c, const QString &folder, const QString &) {
         run(c, std::move(Command("SELECT").mailbox(folder)));
         // Message 1 gains seen and flagged, and message 2, seeded as seen, loses it; SILENT keeps
         // the server from echoing the new flags on this connection.
         storeFlags(c, "1", "+FLAGS.SILENT (\\Seen \\Flagged)");
         storeFlags(c, "2", "-FLAGS.SILENT (\\Seen)");
         run(c, Command("UNSELECT"));
     },
     false},
    {"expunges",
     [](Connection &c, const QString &folder, const QString &) {
         run(c, std::move(Command("SELECT").mailbox(folder)));
         // UIDs 2 and 4 are the two seen messages; marking them deleted and expunging removes
         // them.
         storeFlags(c, "2,4", "+FLAGS.SILENT (\\Deleted)");
         run(c, Command("EXPUNGE"));
         run(c, Command("UNSELECT"));
     },
     false},
    // Cyrus reads "*" in a VANISHED request as the highest UID still there: a client asking for "1:*" never
    // hears that the newest message went.
    {"the newest message expunged",
     [](Connection &c, const QString &folder, const QString &) {
         run(c, std::move(Command("SELECT").mailbox(folder)));
         // In a fresh folder the five seeded messages hold UIDs 1 to 5, so this removes the newest
         // one.
         storeFlags(c, "5", "+FLAGS.SILENT (\\Deleted)");
         run(c, Command("EXPUNGE"));
         run(c, Command("UNSELECT"));
     },
     false},
    {"a message moved to another folder",
     [](Connection &c, const QString &folder, const QString &other) {
         run(c, std::move(Command("SELECT").mailbox(folder)));
         // The moved message leaves the synced folder and lands in the second one, so the sync
         // must report it as vanished.
         run(c, std::move(Command("UID MOVE").atom("3").mailbox(other)));
         run(c, Command("UNSELECT"));
     },
     false},
    {"everything at once",
     [](Connection &c, const QString &folder, const QString &) {
         // Flags change, one message goes and a new one arrives within one gap between syncs; the
         // append comes after UNSELECT since APPEND names its folder itself.
         run(c, std::move(Command("SELECT").mailbox(folder)));
         storeFlags(c, "5", "+FLAGS.SILENT (\\Flagged)");
         storeFlags(c, "1", "+FLAGS.SILENT (\\Deleted)");
         run(c, Command("EXPUNGE"));
         run(c, Command("UNSELECT"));
         append(c, folder, 30, {"\\Flagged"});
     },
     false},
    {"UIDVALIDITY reset",
     [](Connection &c, const QString &folder, const QString &) {
         // Recreating the folder gives it a new UIDVALIDITY, so the UIDs the client holds no
         // longer name the same messages.
         run(c, std::move(Command("DELETE").mailbox(folder)));
         run(c, std::move(Command("CREATE").mailbox(folder)));
         append(c, folder, 40);
         append(c, folder, 41, {"\\Seen"});
     },
     true},
};

QString freshFolder() {
    // A random name per change keeps each case in a folder of its own, free of mail from earlier
    // runs.
    return QStringLiteral("Sync-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Five messages, two of them seen and one flagged.
void seedFolder(Connection &c, const QString &folder) {
    run(c, std::move(Command("CREATE").mailbox(folder)));
    for (int n = 1; n <= 5; ++n) {
        // Messages 2 and 4 are seen, 5 is flagged, and 1 and 3 carry no flags.
        append(c, folder, n,
               n == 2 || n == 4 ? QList<QByteArray>{"\\Seen"}
               : n == 5         ? QList<QByteArray>{"\\Flagged"}
                                : QList<QByteArray>{});
    }
}

// Three connections: client syncs, other makes the changes and truth reads the server's state, so
// neither the change nor the check touches the client's selected folder.
void syncEveryChange(const Server &server) {
    ConnectionPtr client = connectTo(server);
    ConnectionPtr other = connectTo(server);
    ConnectionPtr truth = connectTo(server);
    SyncOptions options;
    options.useQresync = server.useQresync;
    options.useCondstore = server.useCondstore;
    const QString email = server.stack().user(QStringLiteral("alice")).email;

    for (const Change &change : kChanges) {
        SCOPED_TRACE(change.name);
        const QString folder = freshFolder();
        const QString elsewhere = freshFolder();
        seedFolder(*other, folder);
        // The second folder exists only to receive the moved message.
        run(*other, std::move(Command("CREATE").mailbox(elsewhere)));

        // With nothing known, the first sync must drop all and fill the model from scratch.
        const auto first = test::await(syncFolder(*client, email, folder, std::nullopt, options));
        EXPECT_TRUE(first.delta.dropAll);
        Model model;
        apply(model, first.delta);
        ASSERT_EQ(model, serverModel(*truth, folder)) << "first sync";

        change.make(*other, folder, elsewhere);

        // Cyrus ends the session of a client whose selected mailbox another session deleted; the app's
        // session connects again and the sync starts over, as here.
        std::optional<FolderSyncResult> attempt;
        // The catch reconnects once; an IoError anywhere other than Cyrus with a deleted folder
        // still fails the expectation inside.
        try {
            attempt = test::await(syncFolder(*client, email, folder, knownOf(model, first.delta.state), options));
        } catch (const core::IoError &) {
            EXPECT_TRUE(server.cyrus && change.fullResync) << "connection lost";
            client = connectTo(server);
            attempt = test::await(syncFolder(*client, email, folder, knownOf(model, first.delta.state), options));
        }
        const FolderSyncResult second = std::move(*attempt);
        EXPECT_EQ(second.path, server.expected);
        EXPECT_EQ(second.delta.dropAll, change.fullResync) << second.fullResyncReason.toStdString();
        apply(model, second.delta);
        const Model onServer = serverModel(*truth, folder);
        EXPECT_EQ(model, onServer);
        // The returned state must match the server: exists counts its messages and uidNext lies
        // above the highest UID.
        EXPECT_EQ(second.delta.state.exists, quint32(onServer.size()));
        if (!onServer.isEmpty()) {
            EXPECT_GT(second.delta.state.uidNext, onServer.lastKey());
        }

        // Nothing changed since: the shortcut holds and brings nothing.
        const auto third = test::await(syncFolder(*client, email, folder, knownOf(model, second.delta.state), options));
        EXPECT_FALSE(third.delta.dropAll) << third.fullResyncReason.toStdString();
        EXPECT_TRUE(third.delta.upserts.isEmpty());
        EXPECT_TRUE(third.delta.vanished.isEmpty());
        apply(model, third.delta);
        EXPECT_EQ(model, onServer);
    }
    // All three connections are closed; the client may be the reconnected one.
    test::await(data::mail::ImapConnector::closeQuietly(std::move(client)));
    test::await(data::mail::ImapConnector::closeQuietly(std::move(other)));
    test::await(data::mail::ImapConnector::closeQuietly(std::move(truth)));
}

// Each server setup is tried in turn; an exception becomes a failure under that setup's trace, so
// one failing setup does not stop the others.
TEST(FolderSyncTest, ServerChangesBetweenTwoSyncsOnEveryPathAndServer) {
    for (const Server &server : kServers) {
        SCOPED_TRACE(server.name);
        try {
            syncEveryChange(server);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }
}

}  // namespace
