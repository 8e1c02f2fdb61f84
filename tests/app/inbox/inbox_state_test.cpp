/*
 * Checks the inbox's derived state on top of a message list whose content is fixed in advance. It
 * covers grouping into conversations, the category filter, the selected conversation, and how a
 * failed or empty list reaches them. FixedMessageList replaces the list controller so that no
 * server is contacted. useList rebuilds the graph with that list and keeps threadsProvider
 * listened to, so reads see its current value. The last two tests use the default graph with no
 * account signed in.
 */
#include "app/inbox/inbox_cells.h"

#include "core/errors/errors.h"
#include "support/app_graph.h"
#include "support/await.h"

namespace qm::app {
namespace {

using domain::MailCategory;
using domain::MailSummary;
using domain::MailThread;

// A message list that holds the given state (or fails) without asking any server.
class FixedMessageList : public MessageListController {
public:
    // An empty optional makes every build throw, which is how the failure test gets an errored
    // list.
    explicit FixedMessageList(std::optional<MessageListState> state) : m_state(std::move(state)) {}
    QCoro::Task<MessageListState> build(graph::Ref) override {
        if (!m_state) {
            // The throw inside the coroutine fails the provider with ProtocolError, the type the
            // failure test awaits.
            throw core::ProtocolError(QStringLiteral("listing refused"));
        }
        co_return *m_state;
    }

private:
    std::optional<MessageListState> m_state;
};

// The Message-ID is derived from the uid, so a reply names its parent by passing that ID as
// inReplyTo, and the two summaries then form one conversation.
MailSummary summary(qint64 uid, int hour, MailCategory category, std::optional<QString> inReplyTo = std::nullopt) {
    MailSummary s;
    s.uid = uid;
    s.accountEmail = QStringLiteral("a@example.org");
    s.folderPath = QStringLiteral("INBOX");
    s.date = QDateTime(QDate(2026, 6, 1), QTime(hour, 0));
    s.messageId = QStringLiteral("<m%1@example.org>").arg(uid);
    s.inReplyTo = std::move(inReplyTo);
    s.category = category;
    return s;
}

class InboxStateTest : public test::AppGraphTest {
protected:
    void useList(std::optional<MessageListState> state) {
        m_graph.reset();
        graph::GraphOptions options;
        options.overrides.push_back(preferenceStoreProvider.overrideWithValue(m_store));
        options.overrides.push_back(
            messageListProvider.overrideWith([state] { return std::make_shared<FixedMessageList>(state); }));
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        // The subscription is kept in m_keep, so threadsProvider stays listened to until the next
        // useList or the end of the test.
        m_keep = graph().listen(threadsProvider, [](auto, auto) {});
    }

    // Returns the conversation keys in the order threadsProvider lists them; requireValue assumes
    // the list did not fail.
    QStringList threadKeys() {
        QStringList keys;
        const auto threads = graph().read(threadsProvider);
        for (const auto &thread : threads.requireValue()) {
            keys.append(thread.key());
        }
        return keys;
    }

    graph::Subscription m_keep;
};

TEST_F(InboxStateTest, TheCategoryFilterHidesTheSelectedConversationButKeepsItsKey) {
    // A two-message conversation from a person, an older newsletter.
    const auto person = summary(1, 9, MailCategory::people);
    const auto reply = summary(2, 11, MailCategory::people, QStringLiteral("<m1@example.org>"));
    const auto newsletter = summary(3, 10, MailCategory::newsletters);
    // The messages are given out of date order. The expectation puts the person's conversation
    // first and keys it by its first message, not by its newer reply.
    useList(MessageListState{{reply, newsletter, person}, {}, false});
    test::await(graph().future(messageListProvider));
    // The selection is made before any filter is set, on a thread that holds only the newsletter.
    graph().controller(selectedThreadKeyProvider).select(MailThread({newsletter}));

    struct Case {
        const char *name;
        std::optional<MailCategory> filter;
        QStringList threads;
        bool newsletterSelected;
    };
    // The cases run in order. The selected key stays the newsletter's in every case, while
    // selectedThreadProvider empties whenever the filter hides that thread. For example, "people"
    // clears it and the later "newsletters" brings it back.
    const Case cases[] = {
        {"all", std::nullopt, {person.key(), newsletter.key()}, true},
        {"people", MailCategory::people, {person.key()}, false},
        {"newsletters", MailCategory::newsletters, {newsletter.key()}, true},
        {"notifications", MailCategory::notifications, {}, false},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        graph().controller(categoryFilterProvider).set(tc.filter);
        EXPECT_EQ(threadKeys(), tc.threads);
        const auto selected = graph().read(selectedThreadProvider);
        EXPECT_EQ(selected.has_value(), tc.newsletterSelected);
        EXPECT_EQ(graph().read(selectedThreadKeyProvider), newsletter.key());
    }
}

TEST_F(InboxStateTest, AFailedListIsTheConversationsError) {
    useList(std::nullopt);
    // The list's failure comes out of its future as the same ProtocolError that the build threw.
    EXPECT_THROW(test::await(graph().future(messageListProvider)), core::ProtocolError);
    const auto threads = graph().read(threadsProvider);
    // The conversations carry the list's error rather than showing an empty list.
    EXPECT_TRUE(threads.hasError());
    EXPECT_EQ(graph().read(selectedThreadProvider), std::nullopt);
}

TEST_F(InboxStateTest, NoSourcesGiveAnEmptyListWithNothingMore) {
    // No account signed in: nothing to read from, and nothing is asked of a server.
    const auto state = test::await(graph().future(messageListProvider));
    EXPECT_TRUE(state.messages.isEmpty());
    EXPECT_FALSE(state.hasMore());
    EXPECT_TRUE(graph().read(threadsProvider).requireValue().isEmpty());
}

TEST_F(InboxStateTest, TheDetailOfASignedOutAccountFails) {
    // This summary's account was never signed in, so its detail has no account to load through.
    const auto orphan = summary(7, 9, MailCategory::people);
    // The listener keeps the detail provider alive while its future is awaited.
    auto keep = graph().listen(messageDetailProvider(orphan), [](auto, auto) {});
    try {
        test::await(graph().future(messageDetailProvider(orphan)));
        FAIL() << "the detail loaded";
    } catch (const core::StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Account signed out"));
    }
}

}  // namespace
}  // namespace qm::app
