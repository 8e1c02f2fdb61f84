// Runs with the session bus pointing nowhere: the secure store is unreachable.

#include "core/errors/errors.h"
#include "data/storage/credential_store.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using qm::core::IoError;
using qm::data::storage::CredentialStore;
using qm::test::await;

namespace {

TEST(CredentialStoreUnavailable, EveryOperationFailsAsIoErrorWithoutTheAddress) {
    const CredentialStore store;
    const QString email = QStringLiteral("ann@example.test");
    const std::vector<std::pair<const char *, std::function<void()>>> operations = {
        {"read", [&] { await(store.readPassword(email)); }},
        {"save", [&] { await(store.savePassword(email, QStringLiteral("pw"))); }},
        {"delete", [&] { await(store.deletePassword(email)); }},
    };
    for (const auto &[name, operation] : operations) {
        try {
            operation();
            ADD_FAILURE() << name << " succeeded without a secure store";
        } catch (const IoError &e) {
            EXPECT_FALSE(e.message().contains(QStringLiteral("example"))) << name;
        }
    }
}

}  // namespace
