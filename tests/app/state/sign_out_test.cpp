/*
 * Tests signing out: the password in the credential store and the entry in the account repository
 * are removed for that account only, and the in-memory list shrinks. The process id in each email
 * keeps parallel test processes apart in a shared credential store. signOut() yields true while
 * accounts remain and false once the list is empty, and the stored "accounts" value then holds an
 * empty array.
 */
#include "support/app_graph.h"

#include "support/await.h"

#include <gtest/gtest.h>

using namespace qm;
using qm::test::account;
using qm::test::emails;

namespace {

class SignOutTest : public test::AppGraphTest {};

TEST_F(SignOutTest, ForgetsPasswordAndStoredEntryThenShrinksTheList) {
    const QString a = QStringLiteral("signout-a-%1@x.test").arg(QCoreApplication::applicationPid());
    const QString b = QStringLiteral("signout-b-%1@x.test").arg(QCoreApplication::applicationPid());
    auto credentials = graph().read(app::credentialStoreProvider);
    auto repository = graph().read(app::accountRepositoryProvider);
    for (const auto &email : {a, b}) {
        test::await(credentials->savePassword(email, QStringLiteral("pw-") + email));
        repository->save(account(email));
        accounts().signedIn(account(email));
    }
    EXPECT_EQ(graph().read(app::activeAccountProvider), b);

    EXPECT_TRUE(test::await(accounts().signOut(account(a))));
    EXPECT_EQ(test::await(credentials->readPassword(a)), std::nullopt);
    EXPECT_EQ(test::await(credentials->readPassword(b)), QStringLiteral("pw-") + b);
    EXPECT_EQ(emails(repository->all()), QStringList{b});
    EXPECT_EQ(emails(graph().read(app::accountsProvider)), QStringList{b});
    // After a is removed, the list change puts the active account back on the rule, which picks
    // the only remaining account.
    EXPECT_EQ(graph().read(app::activeAccountProvider), b) << "the one remaining account is shown";

    EXPECT_FALSE(test::await(accounts().signOut(account(b))));
    EXPECT_TRUE(graph().read(app::accountsProvider).isEmpty());
    EXPECT_EQ(m_store->getString(QStringLiteral("accounts")), QStringLiteral("[]"));
}

}  // namespace
