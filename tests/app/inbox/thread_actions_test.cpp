/*
 * Runs ThreadActions against a live mail server with three signed-in accounts and checks both
 * sides of each action: the conversation list the graph shows, and where doveadm says the server
 * keeps each message and with which flags. Each test seeds a reply chain whose subject is a tag of
 * its own, loads the unified list, runs an action, and then compares the listed threads and the
 * server copies. RecordingHost collects the notices the action raises, and a logger sink collects
 * log records, so failures can be checked. useGraph rebuilds the graph with the current undo
 * window and can hide chosen folder roles per account, so servers without Archive or Trash can be
 * simulated.
 */
#include "app/inbox/thread_actions.h"

#include "app/inbox/inbox_cells.h"
#include "app/inbox/pending_actions.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "app/state/mailbox_cells.h"
#include "core/logging/app_logger.h"
#include "data/mail/imap_test_support.h"
#include "l10n/app_localizations.h"
#include "support/app_graph.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/mail_stack.h"
#include "support/mail_stack_graph.h"

#include <QHash>

#include <vector>

namespace qm::app {
namespace {

using domain::FolderRole;
using domain::MailAction;
using domain::MailFolder;
using domain::MailSummary;
using domain::MailThread;

// Stands in for the window's notice overlay.
class RecordingHost : public MessageHost {
public:
    // Every notice is recorded and gets a fresh id. hide does nothing, so the list keeps notices
    // that were already dismissed.
    NoticeId show(const Notice &notice) override {
        notices.append(notice);
        return NoticeId::next();
    }
    void hide(NoticeId) override {}

    QList<Notice> notices;
};

// The tag and the index together make each Message-ID unique, so doveadm can find one message by
// its header.
QString messageId(const QString &tag, int k) {
    return QStringLiteral("<%1.%2@quillmar.test>").arg(tag).arg(k);
}

// Message k of a reply chain: it answers message k - 1 and is an hour newer. Its subject is the tag.
QByteArray chainMessage(const QString &tag, int k) {
    // The hour is 10 + k, so in a three-message chain message 2 is the newest and becomes the
    // thread's latest.
    QByteArray raw = "From: Noor Haddad <noor@example.org>\r\nTo: someone@quillmar.test\r\nSubject: " + tag.toUtf8() +
                     "\r\nDate: " + QStringLiteral("Mon, 1 Jun 2026 %1:00:00 +0000").arg(10 + k).toUtf8() +
                     "\r\nMessage-ID: " + messageId(tag, k).toUtf8() + "\r\n";
    // Message 0 is the root of the chain and carries no reply headers. Each later message names
    // its predecessor, which is what lets the client join them into one conversation.
    if (k > 0) {
        raw += "In-Reply-To: " + messageId(tag, k - 1).toUtf8() + "\r\nReferences: " + messageId(tag, k - 1).toUtf8() +
               "\r\n";
    }
    return raw + "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPart " + QByteArray::number(k) +
           " of the conversation.\r\n";
}

// Real Dovecot with alice, bob and carol signed in, the unified inbox shown. Each test seeds its own
// conversation (its subject is a tag of its own) and reads the result back from the server with doveadm.
class ThreadActionsTest : public test::AppGraphTest {
protected:
    // One mail stack serves the whole suite, so server state persists between tests. That is why
    // each test uses tags of its own.
    static void SetUpTestSuite() { test::MailStack::shared(); }

    void SetUp() override {
        test::AppGraphTest::SetUp();
        // Passwords go into the credential store before any graph exists, so the accounts signed
        // in by useGraph can reach the server.
        for (const auto *user : {"alice", "bob", "carol"}) {
            test::await(m_credentials->savePassword(email(QString::fromLatin1(user)),
                                                    stack().password(QString::fromLatin1(user))));
        }
        useGraph({});
        // The sink captures this, so TearDown must clear it before the fixture is destroyed.
        core::AppLogger::setSink([this](const core::LogRecord &record) { m_logs.push_back(record); });
        // Installs the recording host, so notices raised by actions land in m_host.notices.
        messengerKey().install(&m_host);
    }

    void TearDown() override {
        // Runs in the reverse order of SetUp, so neither the host nor the sink is left pointing at
        // a destroyed fixture.
        messengerKey().uninstall(&m_host);
        core::AppLogger::setSink({});
    }

    static test::MailStack &stack() { return test::MailStack::shared(); }
    static QString email(const QString &user) { return stack().user(user).email; }

    // A new graph in which the listed accounts' folder lists lack a role, as on servers without that folder.
    void useGraph(QHash<QString, FolderRole> missingRole) {
        // The old subscription is released before the graph it belongs to is destroyed.
        m_keepList = {};
        m_graph.reset();
        graph::GraphOptions options = test::mailStackGraphOptions(m_store, m_credentials);
        // The window is copied when the graph is built. A test that changes m_undoWindow must call
        // useGraph again for the change to take effect.
        const auto window = m_undoWindow;
        options.overrides.push_back(pendingActionsProvider.overrideWith(
            [window] { return std::make_shared<PendingActionsController>(window); }));
        // With an empty map the real folder listing is used unchanged.
        if (!missingRole.isEmpty()) {
            options.overrides.push_back(accountFoldersProvider.overrideWith(
                [missingRole](graph::Ref ref, QString address) -> QCoro::Task<QList<MailFolder>> {
                    const auto account = ref.controller(accountsProvider).byEmail(address);
                    // An address without a signed-in account gets an empty folder list instead of
                    // a query to the server.
                    if (!account) {
                        co_return QList<MailFolder>{};
                    }
                    const bool hides = missingRole.contains(address);
                    // value returns a default-constructed role for addresses not in the map. That
                    // role is never used, because hides is false for those addresses.
                    const FolderRole hidden = missingRole.value(address);
                    auto listing = ref.read(mailboxServiceProvider)->folders(*account);
                    auto folders = co_await std::move(listing);
                    // Only folders with the hidden role are dropped. The folder itself still
                    // exists on the server.
                    folders.removeIf([&](const MailFolder &f) { return hides && f.role == hidden; });
                    co_return folders;
                }));
        }
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        m_graph->controller(app::uiLanguageProvider).set(l10n::Language::en);
        for (const auto *user : {"alice", "bob", "carol"}) {
            accounts().signedIn(test::fixtureAccount(QString::fromLatin1(user)));
        }
        // No active account selects the unified inbox across all three accounts.
        graph().controller(activeAccountProvider).set(std::nullopt);
        // The no-op listener keeps the message list provider subscribed, so it keeps loading and
        // holding its state between reads.
        m_keepList = graph().listen(messageListProvider, [](auto, auto) {});
    }

    void seed(const QString &user, const QString &folder, const QString &tag, QList<int> indexes) {
        for (int k : indexes) {
            stack().seed(user, folder, chainMessage(tag, k));
        }
    }

    void setFlag(const QString &user, const QString &tag, int k, const char *flag) {
        stack().doveadm(
            {"flags", "add", "-u", email(user), QString::fromLatin1(flag), "header", "message-id", messageId(tag, k)});
    }

    // Where the server holds message k, as "folder" or "folder:flag,flag" (\Seen and \Flagged only).
    QStringList copiesOf(const QString &user, const QString &tag, int k) {
        // The tab format puts a header line first and then one line per server copy: the mailbox,
        // a tab, and the space-separated flags.
        const auto out = stack().doveadm(
            {"-f", "tab", "fetch", "-u", email(user), "mailbox flags", "header", "message-id", messageId(tag, k)});
        QStringList copies;
        const auto lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Starts at 1 to skip the header. An empty result means no copy remains, that is, the
        // message was deleted for good.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const auto fields = lines[i].split(QLatin1Char('\t'));
            QStringList flags;
            for (const auto *flag : {"\\Seen", "\\Flagged"}) {
                if (fields.value(1).split(QLatin1Char(' ')).contains(QString::fromLatin1(flag))) {
                    // mid(1) drops the backslash. For example, a line "INBOX" with flags "\Seen
                    // \Recent" becomes "INBOX:Seen", and any other flag is ignored.
                    flags.append(QString::fromLatin1(flag).mid(1));
                }
            }
            copies.append(flags.isEmpty() ? fields[0] : fields[0] + QLatin1Char(':') + flags.join(QLatin1Char(',')));
        }
        return copies;
    }

    // The conversation with this subject in the list as it is now, without waiting.
    std::optional<MailThread> listed(const QString &tag) {
        // Reads without waiting, so this shows the optimistic state that an action sets before the
        // server answers.
        const auto threads = graph().read(threadsProvider);
        if (threads.valueOrNull()) {
            for (const auto &thread : *threads.valueOrNull()) {
                // Matching on the latest message's subject works because every message in a chain
                // carries the tag as its subject.
                if (thread.latest().subject == tag) {
                    return thread;
                }
            }
        }
        return std::nullopt;
    }

    // The same once the list has loaded.
    MailThread loaded(const QString &tag) {
        test::await(graph().future(messageListProvider));
        const auto thread = listed(tag);
        // The helper throws instead of using ASSERT, because gtest's fatal assertions only work in
        // functions returning void.
        if (!thread) {
            throw std::runtime_error("conversation not listed");
        }
        return *thread;
    }

    void run(const MailThread &thread, MailAction action) { test::await(ThreadActions::run(graph(), thread, action)); }

    bool failureLogged() const {
        for (const auto &record : m_logs) {
            // All three fields must match; a record from another channel or at a lower level does
            // not count.
            if (record.channel == QLatin1String("QM.ThreadActions") &&
                record.message == QLatin1String("Action failed") && record.level == core::AppLogger::errorLevel) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<data::storage::CredentialStore> m_credentials =
        std::make_shared<data::storage::CredentialStore>(qm::test::credentialService());
    graph::Subscription m_keepList;
    // No undo window unless a test asks for one: the server hears of archive and delete at once.
    std::chrono::milliseconds m_undoWindow{0};
    RecordingHost m_host;
    std::vector<core::LogRecord> m_logs;
};

// Messages 0 and 2 are marked seen, so the thread starts with exactly one unread message.
TEST_F(ThreadActionsTest, ToggleReadMarksTheWholeThreadReadThenUnread) {
    const QString tag = QStringLiteral("toggle-read");
    seed(QStringLiteral("alice"), QStringLiteral("INBOX"), tag, {0, 1, 2});
    setFlag(QStringLiteral("alice"), tag, 0, "\\Seen");
    setFlag(QStringLiteral("alice"), tag, 2, "\\Seen");

    struct Step {
        const char *name;
        bool seen;
        const char *serverState;
    };
    // One unread message of three makes the action "mark read"; the fully read thread then becomes unread.
    for (const Step &step : {Step{"one unread of three", true, "INBOX:Seen"}, Step{"fully read", false, "INBOX"}}) {
        SCOPED_TRACE(step.name);
        // The thread is reloaded on each step, so the action decides from the flags the previous
        // step left.
        const auto thread = loaded(tag);
        ASSERT_EQ(thread.messages().size(), 3);
        run(thread, MailAction::toggleRead);
        // The list already shows the new read state when run returns.
        for (const auto &message : listed(tag)->messages()) {
            EXPECT_EQ(message.isSeen, step.seen);
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(copiesOf(QStringLiteral("alice"), tag, k), QStringList{QString::fromLatin1(step.serverState)});
        }
    }
    EXPECT_FALSE(failureLogged());
    // Toggling read status raises no notice, not even an undo offer.
    EXPECT_TRUE(m_host.notices.isEmpty());
}

TEST_F(ThreadActionsTest, PinFlagsOnlyTheNewestAndUnpinClearsEveryFlag) {
    const QString tag = QStringLiteral("pin");
    const QString alice = QStringLiteral("alice");
    seed(alice, QStringLiteral("INBOX"), tag, {0, 1, 2});
    for (int k = 0; k < 3; ++k) {
        // Every message is marked seen first, so copiesOf reports Seen and any Flagged appears
        // next to it.
        setFlag(alice, tag, k, "\\Seen");
    }

    run(loaded(tag), MailAction::togglePin);
    // Pinning flags message 2, the newest, and leaves the older two unflagged.
    EXPECT_EQ(copiesOf(alice, tag, 2), QStringList{"INBOX:Seen,Flagged"});
    EXPECT_EQ(copiesOf(alice, tag, 1), QStringList{"INBOX:Seen"});
    EXPECT_EQ(copiesOf(alice, tag, 0), QStringList{"INBOX:Seen"});
    const auto pinned = listed(tag);
    EXPECT_TRUE(pinned->latest().isFlagged);
    EXPECT_FALSE(pinned->messages()[1].isFlagged);

    // Another client flags the oldest as well: unpinning clears both flags.
    setFlag(alice, tag, 0, "\\Flagged");
    // The refresh makes the list pick up the flag set outside the client before the thread is
    // loaded again.
    test::await(graph().controller(messageListProvider).refresh());
    run(loaded(tag), MailAction::togglePin);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(copiesOf(alice, tag, k), QStringList{"INBOX:Seen"}) << k;
    }
    // Unpinning clears the flag on message 0 as well as on the newest, so no message in the thread
    // keeps it.
    EXPECT_FALSE(listed(tag)->isPinned());
    EXPECT_FALSE(failureLogged());
}

TEST_F(ThreadActionsTest, DeleteMovesToTrashAndDeletesForGoodWhatIsAlreadyThereOrWithoutTrash) {
    struct Case {
        const char *tag;
        bool withTrash;
        QList<int> inTrash;             // seeded in Trash, the rest in INBOX
        QList<QStringList> afterwards;  // per message index
    };
    const Case cases[] = {
        {"delete-partly-in-trash", true, {0}, {{}, {"Trash"}, {"Trash"}}},
        {"delete-without-trash", false, {}, {{}, {}, {}}},
    };
    const QString alice = QStringLiteral("alice");
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.tag);
        const QString tag = QString::fromLatin1(tc.tag);
        // Each case gets a fresh graph, so hiding alice's Trash role in the second case cannot
        // affect the first.
        useGraph(tc.withTrash ? QHash<QString, FolderRole>{}
                              : QHash<QString, FolderRole>{{email(alice), FolderRole::trash}});
        QList<int> inInbox;
        for (int k = 0; k < 3; ++k) {
            if (!tc.inTrash.contains(k)) {
                inInbox.append(k);
            }
        }
        seed(alice, QStringLiteral("Trash"), tag, tc.inTrash);
        seed(alice, QStringLiteral("INBOX"), tag, inInbox);

        // The conversation spans INBOX and Trash: the listed part plus what Trash holds of it.
        QList<MailSummary> messages = loaded(tag).messages().toList();
        // The Trash page is fetched directly from the mailbox service, because the unified list
        // only shows the inbox part of the conversation.
        const MailFolder trash{QStringLiteral("Trash"), QStringLiteral("Trash"), FolderRole::trash};
        const auto service = graph().read(mailboxServiceProvider);
        for (const auto &summary : test::await(service->page(test::fixtureAccount(alice), trash)).summaries) {
            if (summary.subject == tag) {
                messages.append(summary);
            }
        }
        ASSERT_EQ(messages.size(), 3);

        // The thread is built from both parts by hand, so the action sees the messages in INBOX
        // and in Trash together.
        run(MailThread(messages), MailAction::delete_);
        // The conversation leaves the list as soon as run returns.
        EXPECT_FALSE(listed(tag));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(copiesOf(alice, tag, k), tc.afterwards[k]) << k;
        }
    }
    EXPECT_FALSE(failureLogged());
}

TEST_F(ThreadActionsTest, ArchiveWithoutArchiveFolderComesBackWithANotice) {
    const QString tag = QStringLiteral("archive-missing");
    const QString bob = QStringLiteral("bob");
    useGraph({{email(bob), FolderRole::archive}});
    seed(bob, QStringLiteral("INBOX"), tag, {0, 1});
    // The language is switched after the graph is built, so the notice text must follow the
    // current language and not the language set in useGraph.
    graph().controller(app::uiLanguageProvider).set(l10n::Language::ar);

    // The action is started without awaiting it, so the optimistic removal can be checked before
    // the failure arrives.
    auto running = ThreadActions::run(graph(), loaded(tag), MailAction::archive);
    EXPECT_FALSE(listed(tag));  // gone at once
    test::await(std::move(running));

    EXPECT_TRUE(failureLogged());
    // The missing Archive folder gives exactly one log record, a StateError, and a notice that has
    // no undo action.
    ASSERT_EQ(m_logs.size(), 1u);
    EXPECT_EQ(m_logs[0].errorType, QStringLiteral("StateError"));
    ASSERT_EQ(m_host.notices.size(), 1);
    EXPECT_EQ(m_host.notices[0].text, l10n::AppLocalizations::of(l10n::Language::ar).actionFailed());
    EXPECT_EQ(m_host.notices[0].duration, std::chrono::seconds(4));
    EXPECT_FALSE(m_host.notices[0].action);

    // The reload from the server brings the conversation back.
    EXPECT_EQ(loaded(tag).messages().size(), 2);
    EXPECT_EQ(copiesOf(bob, tag, 1), QStringList{"INBOX"});
}

TEST_F(ThreadActionsTest, ArchivingTheSelectedConversationClearsTheSelectionBeforeTheServerAnswers) {
    const QString tag = QStringLiteral("archive-selected");
    const QString carol = QStringLiteral("carol");
    seed(carol, QStringLiteral("INBOX"), tag, {0, 1});
    const auto thread = loaded(tag);
    graph().controller(selectedThreadKeyProvider).select(thread);
    ASSERT_TRUE(graph().read(selectedThreadProvider));

    auto running = ThreadActions::run(graph(), thread, MailAction::archive);
    // The task is not ready yet, which shows that the selection and the list changed before the
    // server answered.
    EXPECT_FALSE(running.isReady());
    EXPECT_EQ(graph().read(selectedThreadKeyProvider), std::nullopt);
    EXPECT_FALSE(listed(tag));
    test::await(std::move(running));

    EXPECT_EQ(copiesOf(carol, tag, 0), QStringList{"Archive"});
    EXPECT_EQ(copiesOf(carol, tag, 1), QStringList{"Archive"});
    EXPECT_FALSE(failureLogged());
    EXPECT_TRUE(m_host.notices.isEmpty());
}

TEST_F(ThreadActionsTest, ArchiveAndDeleteWaitOutTheUndoWindow) {
    struct Case {
        const char *name;
        MailAction action;
        enum { undo, wait, quit } then;
        QStringList afterwards;  // where message 0 is on the server
        bool listed;
    };
    const Case cases[] = {
        {"archive undone: nothing reaches the server, the conversation is back and selected",
         MailAction::archive,
         Case::undo,
         {"INBOX"},
         true},
        {"delete undone", MailAction::delete_, Case::undo, {"INBOX"}, true},
        {"archive left alone: done when the window ends", MailAction::archive, Case::wait, {"Archive"}, false},
        {"delete, then the client quits inside the window: done before quitting ends",
         MailAction::delete_,
         Case::quit,
         {"Trash"},
         false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The quit case uses five minutes, so only the flush can finish the action within the
        // test. The 400 ms window lets the wait case finish on its own.
        m_undoWindow = c.then == Case::quit ? std::chrono::minutes(5) : std::chrono::milliseconds(400);
        useGraph({});
        m_host.notices.clear();
        // The counter gives each case its own tag, because the shared server keeps the messages of
        // earlier cases.
        const QString tag = QStringLiteral("undo-window-%1").arg(n++);
        const QString carol = QStringLiteral("carol");
        seed(carol, QStringLiteral("INBOX"), tag, {0, 1});
        const auto thread = loaded(tag);
        // The thread is selected first, so the undo cases can check that Undo restores the
        // selection.
        graph().controller(selectedThreadKeyProvider).select(thread);

        auto running = ThreadActions::run(graph(), thread, c.action);
        EXPECT_FALSE(listed(tag));
        ASSERT_EQ(m_host.notices.size(), 1);
        const Notice notice = m_host.notices.first();
        const auto &texts = l10n::AppLocalizations::of(graph().read(uiLanguageProvider));
        EXPECT_EQ(notice.text,
                  c.action == MailAction::archive ? texts.conversationArchived() : texts.conversationDeleted());
        ASSERT_TRUE(notice.action);
        EXPECT_EQ(notice.action->label, texts.undo());
        EXPECT_EQ(notice.duration, m_undoWindow);
        // During the window the provider counts one pending action.
        EXPECT_EQ(graph().read(pendingActionsProvider), 1);

        switch (c.then) {
            case Case::undo:
                // Pressing Undo inside the window keeps the action from ever reaching the server.
                notice.action->onPressed();
                break;
            case Case::wait:
                break;
            case Case::quit:
                // The flush performs the pending move at once instead of waiting out the
                // five-minute window.
                test::await(graph().controller(pendingActionsProvider).flush());
                EXPECT_EQ(copiesOf(carol, tag, 0), c.afterwards);  // already there when the flush ends
                break;
        }
        // The run task finishes only after the window has ended, been cut short by a flush, or
        // been undone.
        test::await(std::move(running));
        EXPECT_EQ(copiesOf(carol, tag, 0), c.afterwards);
        EXPECT_EQ(copiesOf(carol, tag, 1), c.afterwards);
        EXPECT_EQ(listed(tag).has_value(), c.listed);
        // The selection comes back only when the conversation is listed again, that is, in the
        // undo cases.
        EXPECT_EQ(graph().read(selectedThreadKeyProvider) == std::optional<QString>(thread.key()), c.listed);
        EXPECT_EQ(graph().read(pendingActionsProvider), 0);
        // A late Undo changes nothing.
        notice.action->onPressed();
        EXPECT_EQ(listed(tag).has_value(), c.listed);
        EXPECT_FALSE(failureLogged());
    }
}

TEST_F(ThreadActionsTest, ASecondMoveOfWhatAlreadyWentDoesNothing) {
    // A menu left open, a second Enter in the move dialog or a stale selection repeat an action on conversations
    // that are gone: no second notice claims a move, nothing reaches the server again, nothing fails.
    const QString carol = QStringLiteral("carol");
    struct Case {
        const char *tag;
        std::function<QCoro::Task<>(const QList<MailThread> &)> act;
        QStringList afterwards;
    };
    const auto archive = [this](const QList<MailThread> &t) {
        return ThreadActions::runMany(graph(), t, MailAction::archive);
    };
    const auto toTrash = [this](const QList<MailThread> &t) {
        return ThreadActions::move(graph(), t,
                                   MailFolder{QStringLiteral("Trash"), QStringLiteral("Trash"), FolderRole::trash});
    };
    const Case cases[] = {{"again-archive", archive, {"Archive"}}, {"again-move", toTrash, {"Trash"}}};
    // Every case shares one graph, so each case refreshes the list to see the message it has just
    // seeded.
    m_undoWindow = std::chrono::milliseconds(200);
    useGraph({});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const QString tag = QString::fromLatin1(c.tag);
        seed(carol, QStringLiteral("INBOX"), tag, {0});
        test::await(graph().controller(messageListProvider).refresh());
        const MailThread thread = loaded(tag);
        m_host.notices.clear();
        auto first = c.act({thread});
        // The second call starts while the first is still waiting out its window, so it acts on a
        // conversation that is already gone.
        auto second = c.act({thread});
        // The second task is awaited before the first, so it completes while the first move is
        // still pending.
        test::await(std::move(second));
        test::await(std::move(first));
        EXPECT_EQ(copiesOf(carol, tag, 0), c.afterwards);
        // The first call raises one undo notice; the repeated call raises none.
        EXPECT_EQ(m_host.notices.size(), 1);
        EXPECT_FALSE(failureLogged());
    }
}

TEST_F(ThreadActionsTest, ATwoAccountThreadActsPerAccountInOrderOfFirstAppearance) {
    // Bob has no Archive folder, so his group fails: what came before it stays archived, what follows is untouched.
    struct Case {
        const char *tag;
        const char *newest;  // the account of the newest message comes first
        QStringList carolAfter;
        QStringList bobAfter;
    };
    const Case cases[] = {
        {"two-accounts-carol-first", "carol", {"Archive"}, {"INBOX"}},
        {"two-accounts-bob-first", "bob", {"INBOX"}, {"INBOX"}},
    };
    useGraph({{email(QStringLiteral("bob")), FolderRole::archive}});
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.tag);
        const QString tag = QString::fromLatin1(tc.tag);
        const bool carolNewest = QLatin1String(tc.newest) == QLatin1String("carol");
        // The newest account gets index 1, which carries the later hour, so its message is the
        // thread's latest.
        seed(QStringLiteral("carol"), QStringLiteral("INBOX"), tag, {carolNewest ? 1 : 0});
        seed(QStringLiteral("bob"), QStringLiteral("INBOX"), tag, {carolNewest ? 0 : 1});
        test::await(graph().controller(messageListProvider).refresh());

        // Ids join only within an account, so the unified list shows two rows; the action gets them as one.
        QList<MailSummary> messages;
        for (const auto &thread : *graph().read(threadsProvider).valueOrNull()) {
            if (thread.latest().subject == tag) {
                messages.append(thread.messages().toList());
            }
        }
        ASSERT_EQ(messages.size(), 2);
        const MailThread thread(messages);
        ASSERT_EQ(thread.latest().accountEmail, email(QString::fromLatin1(tc.newest)));

        // The graph is shared across cases, so the log is cleared to keep the first case's failure
        // out of the second.
        m_logs.clear();
        run(thread, MailAction::archive);
        EXPECT_TRUE(failureLogged());
        EXPECT_EQ(copiesOf(QStringLiteral("carol"), tag, carolNewest ? 1 : 0), tc.carolAfter);
        EXPECT_EQ(copiesOf(QStringLiteral("bob"), tag, carolNewest ? 0 : 1), tc.bobAfter);
    }
}

TEST_F(ThreadActionsTest, TheGroupOfASignedOutAccountIsSkipped) {
    const QString tag = QStringLiteral("signed-out");
    seed(QStringLiteral("alice"), QStringLiteral("INBOX"), tag, {1});
    seed(QStringLiteral("bob"), QStringLiteral("INBOX"), tag, {0});
    test::await(graph().future(messageListProvider));
    QList<MailSummary> messages;
    for (const auto &thread : *graph().read(threadsProvider).valueOrNull()) {
        if (thread.latest().subject == tag) {
            messages.append(thread.messages().toList());
        }
    }
    ASSERT_EQ(messages.size(), 2);

    // Bob signs out after his message has been collected, so the thread still holds a message of
    // an account that is no longer signed in.
    test::await(accounts().signOut(test::fixtureAccount(QStringLiteral("bob"))));
    test::await(graph().future(messageListProvider));
    run(MailThread(messages), MailAction::toggleRead);

    EXPECT_EQ(copiesOf(QStringLiteral("alice"), tag, 1), QStringList{"INBOX:Seen"});
    // Bob's message keeps its unread state on the server, and skipping his group counts as neither
    // a failure nor a reason for a notice.
    EXPECT_EQ(copiesOf(QStringLiteral("bob"), tag, 0), QStringList{"INBOX"});
    EXPECT_FALSE(failureLogged());
    EXPECT_TRUE(m_host.notices.isEmpty());
}

}  // namespace
}  // namespace qm::app
