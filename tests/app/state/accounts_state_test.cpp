/*
 * Tests the account list held in the app graph: signing in, which account is active, the session
 * derived from it, lookup by email and restoring the list from the store. The AppGraphTest fixture
 * supplies graph(), accounts(), m_store and makeGraph(), and makeGraph() rebuilds the graph over
 * the same store. Each test drives the list through accounts() and reads the result back through
 * the providers, so what is checked is what the rest of the app would observe.
 */
#include "support/app_graph.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace qm;
using qm::test::account;
using qm::test::emails;

namespace {

// Adds nothing to the fixture; every test starts from the graph it builds.
class AccountsStateTest : public test::AppGraphTest {};

// The active account follows its rule: the newest sign-in while the list only grows by sign-ins.
// After any other list change it reads the rule again, which gives nullopt for two accounts and
// the sole account for one.
TEST_F(AccountsStateTest, ActiveAccountFollowsTheRuleUntilSetAndReturnsToItOnAnyListChange) {
    std::vector<std::optional<QString>> seen;
    // seen records each value the listener receives; only the last one is checked, to show that
    // listeners see the same value a read returns.
    auto sub =
        graph().listen(app::activeAccountProvider, [&](auto, const std::optional<QString> &v) { seen.push_back(v); });
    accounts().signedIn(account(QStringLiteral("a@x.test")));
    EXPECT_EQ(graph().read(app::activeAccountProvider), QStringLiteral("a@x.test"));
    accounts().signedIn(account(QStringLiteral("b@x.test")));
    EXPECT_EQ(graph().read(app::activeAccountProvider), QStringLiteral("b@x.test"))
        << "a newly signed-in account is shown";
    EXPECT_EQ(seen.back(), QStringLiteral("b@x.test"));

    // Setting the list to itself still counts as a change: with a and b both present the active
    // account falls back to nullopt.
    accounts().setState(accounts().state());  // any later change of the list
    EXPECT_EQ(graph().read(app::activeAccountProvider), std::nullopt);
    accounts().setState({account(QStringLiteral("b@x.test"))});
    EXPECT_EQ(graph().read(app::activeAccountProvider), QStringLiteral("b@x.test"));
}

// Signing in again with an email already in the list replaces that entry, so the new providerId is
// kept. The entry moves to the end and becomes the active account: [a, b] plus a gives [b, a].
TEST_F(AccountsStateTest, SignedInReplacesTheSameEmailAndMovesItToTheEnd) {
    accounts().signedIn(account(QStringLiteral("a@x.test")));
    accounts().signedIn(account(QStringLiteral("b@x.test")));
    auto again = account(QStringLiteral("a@x.test"));
    again.providerId = QStringLiteral("other");
    accounts().signedIn(again);
    const auto list = graph().read(app::accountsProvider);
    EXPECT_EQ(emails(list), (QStringList{QStringLiteral("b@x.test"), QStringLiteral("a@x.test")}));
    EXPECT_EQ(list.back().providerId, QStringLiteral("other"));
    EXPECT_EQ(graph().read(app::activeAccountProvider), QStringLiteral("a@x.test"));
}

TEST_F(AccountsStateTest, SessionAccountAndLookupCompareEmailsExactly) {
    struct Case {
        const char *name;
        std::optional<QString> active;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"unified view takes the first", std::nullopt, QStringLiteral("a@x.test")},
        {"active second", QStringLiteral("b@x.test"), QStringLiteral("b@x.test")},
        {"different letter case falls back to the first", QStringLiteral("B@x.test"), QStringLiteral("a@x.test")},
    };
    accounts().setState({account(QStringLiteral("a@x.test")), account(QStringLiteral("b@x.test"))});
    for (const auto &c : cases) {
        // Sets the active account directly, skipping the rule, so each case controls what the
        // session sees.
        graph().controller(app::activeAccountProvider).set(c.active);
        const auto session = graph().read(app::sessionProvider);
        ASSERT_TRUE(session.has_value()) << c.name;
        EXPECT_EQ(session->email, *c.expected) << c.name;
    }
    EXPECT_TRUE(accounts().byEmail(QStringLiteral("b@x.test")).has_value());
    // byEmail also matches letter case exactly, like the session.
    EXPECT_FALSE(accounts().byEmail(QStringLiteral("B@X.test")).has_value());

    // With no accounts there is no session at all, not an empty one.
    accounts().setState({});
    EXPECT_FALSE(graph().read(app::sessionProvider).has_value());
}

// restore() returns whether it read any account, skips entries it cannot read and reports
// unreadable text as false instead of throwing.
TEST_F(AccountsStateTest, RestoreYieldsWhatCanBeReadAndNeverFails) {
    EXPECT_FALSE(accounts().restore()) << "a fresh installation has no accounts";

    const auto valid = QString::fromStdString(account(QStringLiteral("a@x.test")).toJson().dump());
    // A stored array whose number and null entries are skipped, leaving only the one valid
    // account.
    m_store->setString(QStringLiteral("accounts"), QStringLiteral("[1,") + valid + QStringLiteral(",null]"));
    // Rebuilds the graph so the next restore() reads the text just written.
    makeGraph();
    EXPECT_TRUE(accounts().restore());
    EXPECT_EQ(emails(graph().read(app::accountsProvider)), QStringList{QStringLiteral("a@x.test")});
    EXPECT_EQ(graph().read(app::activeAccountProvider), QStringLiteral("a@x.test"));

    m_store->setString(QStringLiteral("accounts"), QStringLiteral("{not json"));
    makeGraph();
    EXPECT_NO_THROW(EXPECT_FALSE(accounts().restore()));
}

}  // namespace
