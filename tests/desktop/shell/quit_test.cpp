/*
 * Checks that quitting delivers or keeps the mail still waiting in the outbox. Each test schedules
 * one item from alice to bob, installs flushOutbox as the shell's before-quit step and awaits
 * shell->quit(). Three outcomes are covered: delivery within the undo window, a stalled outgoing
 * server limited by QuitBounds with the mail kept in Drafts, and a refused connection whose draft
 * copy already exists when quit returns.
 */
#include "app/outbox/outbox_controller.h"
#include "desktop/shell/quit_flush.h"

#include "support/mail_fixture.h"

#include <QCoreApplication>

#include <algorithm>

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;

// Wraps flushOutbox in a plain QCoro::Task<>; it takes a graph pointer so the lambda given to
// setBeforeQuit can build a new task when quit runs.
QCoro::Task<> flushWithin(graph::Graph *graph, QuitBounds bounds) {
    auto flushing = flushOutbox(*graph, bounds);
    co_await std::move(flushing);
}

class QuitTest : public test::DesktopMailTest {
protected:
    app::OutboxItem item(domain::MailAccount from, const QString &subject) {
        domain::ComposeDraft draft;
        draft.to = {test::MailStack::shared().user(QStringLiteral("bob")).email};
        draft.subject = subject;
        draft.body = QStringLiteral("Sent while quitting");
        // The account, the draft, an empty string and "Sent" make up the item, in the order
        // OutboxItem expects.
        return {std::move(from), draft, QString(), QStringLiteral("Sent")};
    }
    QString subject(const char *name) const {
        // Adding the process id keeps subjects apart between runs on the shared mail stack, so
        // found() counts only this run's message.
        return QStringLiteral("%1-%2").arg(QString::fromLatin1(name)).arg(QCoreApplication::applicationPid());
    }
};

TEST_F(QuitTest, MailInItsUndoWindowIsDeliveredBeforeTheProcessEnds) {
    const QString text = subject("Quit");
    auto [number, result] =
        graph().controller(app::outboxProvider).schedule(item(test::fixtureAccount(QStringLiteral("alice")), text));
    // Quit one second into the ten-second undo window.
    test::waitUntil([] { return false; }, 1s);
    graph::Graph *g = &graph();
    shell->setBeforeQuit([g] { return flushWithin(g, QuitBounds{}); });
    test::await(shell->quit(), 60s);
    // exitCodes collects each code passed to the shell's exit callback; exactly one 0 is expected.
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    // Finished before the process would end.
    EXPECT_EQ(graph().read(app::outboxProvider), 0);
    EXPECT_EQ(test::await(std::move(result), 1s), app::OutboxResult::sent);
    EXPECT_EQ(found(QStringLiteral("bob"), QStringLiteral("INBOX"), domain::FolderRole::inbox, text), 1);
}

TEST_F(QuitTest, AStalledServerDoesNotHoldTheQuitPastTheBoundAndTheMailIsKeptInDrafts) {
    const QString text = subject("Stalled");
    test::SilentServer stalled;
    auto from = test::fixtureAccount(QStringLiteral("alice"));
    // Points alice's outgoing server at the stalled test server with STARTTLS, while incoming mail
    // still uses the fixture.
    from.outgoing = stalled.endpoint(domain::ConnectionSecurity::starttls);
    auto [number, result] = graph().controller(app::outboxProvider).schedule(item(from, text));
    graph::Graph *g = &graph();
    // QuitBounds{2s, 20s} must end the quit well before the 40-second wait on the next line.
    shell->setBeforeQuit([g] { return flushWithin(g, QuitBounds{2s, 20s}); });
    test::await(shell->quit(), 40s);
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(found(QStringLiteral("alice"), QStringLiteral("Drafts"), domain::FolderRole::drafts, text), 1);
    EXPECT_EQ(found(QStringLiteral("bob"), QStringLiteral("INBOX"), domain::FolderRole::inbox, text), 0);
}

TEST_F(QuitTest, AMessageRefusedJustBeforeTheQuitIsInDraftsWhenTheQuitEnds) {
    auto &stack = test::MailStack::shared();
    const QString text = subject("Refused");
    auto from = test::fixtureAccount(QStringLiteral("alice"));
    // Connecting to the closed port is refused at once, so the send fails during the flush.
    from.outgoing = {QStringLiteral("127.0.0.1"), test::closedPort(), domain::ConnectionSecurity::starttls};
    auto [number, result] = graph().controller(app::outboxProvider).schedule(item(from, text));
    graph::Graph *g = &graph();
    shell->setBeforeQuit([g] { return flushWithin(g, QuitBounds{}); });
    test::await(shell->quit(), 60s);
    EXPECT_EQ(test::await(std::move(result), 1s), app::OutboxResult::failed);
    // Read straight from the maildir, without turning the event loop: the copy must be there already.
    const auto drafts = stack.mailboxMessages(QStringLiteral("alice"), QStringLiteral("Drafts"));
    EXPECT_TRUE(
        std::any_of(drafts.begin(), drafts.end(), [&](const QByteArray &m) { return m.contains(text.toUtf8()); }));
}

}  // namespace
}  // namespace qm::desktop
