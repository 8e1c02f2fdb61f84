/*
 * Checks the three preference repositories against a real PreferenceStore file in a temporary
 * directory: defaults on a fresh file, values that survive a reopen, and how stored values the
 * repositories do not accept are handled. Each repository reaches the store through a callback
 * rather than holding it. So after reopen() swaps in a new PreferenceStore over the same file,
 * every repository reads that new instance. The test thereby sees only what was actually written
 * to disk.
 */
#include "core/errors/errors.h"
#include "data/storage/layout_repository.h"
#include "data/storage/preference_store.h"
#include "data/storage/signature_repository.h"
#include "data/storage/swipe_settings_repository.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qm::data::storage;
using qm::domain::MailAction;
using qm::domain::PaneWidths;
using qm::domain::SwipeSettings;

namespace {

class RepositoriesTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("preferences.json")); }
    // The lambda reads the store member at each call, not when it is built, so reopen() redirects
    // all three repositories without rebuilding them.
    PreferenceStoreAccess access() const {
        return [this] { return store; };
    }
    // A fresh store over the same file: what the next run of the client reads.
    void reopen() { store = std::make_shared<PreferenceStore>(path()); }

    QTemporaryDir dir;
    // Members are built in declaration order, so dir must stay declared above this line: path()
    // needs the temporary directory, and the repositories below need the store.
    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(path());
    LayoutRepository layout{access()};
    SignatureRepository signatures{access()};
    SwipeSettingsRepository swipes{access()};
};

TEST_F(RepositoriesTest, AFreshInstallationReadsTheDefaults) {
    EXPECT_EQ(layout.read(), (PaneWidths{260.0, 420.0}));
    EXPECT_EQ(signatures.read(QStringLiteral("ann@example.org")), std::nullopt);
    EXPECT_EQ(swipes.read(), (SwipeSettings{MailAction::toggleRead, MailAction::archive}));
    // Reading the defaults must not write them; the store stays empty.
    EXPECT_TRUE(store->keys().isEmpty());
}

TEST_F(RepositoriesTest, PaneWidthsAreStoredAsFloatingPointAndReadEachOnItsOwn) {
    layout.save(PaneWidths{300.0, 512.5});
    reopen();
    EXPECT_EQ(layout.read(), (PaneWidths{300.0, 512.5}));
    EXPECT_EQ(store->getDouble(LayoutRepository::foldersWidthKey), 300.0);

    // With one key removed, only that width falls back to its default of 420; the other keeps its
    // stored 300.
    store->remove(LayoutRepository::listWidthKey);
    EXPECT_EQ(layout.read(), (PaneWidths{300.0, 420.0}));

    // A string where a number belongs is a format error, not a silent fallback to the default.
    store->setString(LayoutRepository::foldersWidthKey, QStringLiteral("300"));
    EXPECT_THROW(layout.read(), qm::core::FormatError);
}

TEST_F(RepositoriesTest, SignaturesAreKeptPerExactEmail) {
    signatures.save(QStringLiteral("ann@example.org"), QStringLiteral("Ann\n-- \nExample Ltd"));
    // Keys compare emails exactly, so a case variant is its own entry, and an empty signature is
    // stored rather than treated as absent.
    signatures.save(QStringLiteral("Ann@example.org"), QString());
    signatures.save(QStringLiteral("bo@example.org"), QStringLiteral("Bo"));
    signatures.save(QStringLiteral("bo@example.org"), QStringLiteral("Bo, again"));
    reopen();
    EXPECT_EQ(signatures.read(QStringLiteral("ann@example.org")), QStringLiteral("Ann\n-- \nExample Ltd"));
    EXPECT_EQ(signatures.read(QStringLiteral("Ann@example.org")), QString());
    EXPECT_EQ(signatures.read(QStringLiteral("bo@example.org")), QStringLiteral("Bo, again"));
    EXPECT_EQ(signatures.read(QStringLiteral("cy@example.org")), std::nullopt);
    // The raw key is the email as given, after a "signature:" prefix.
    EXPECT_TRUE(store->contains(QStringLiteral("signature:Ann@example.org")));
}

TEST_F(RepositoriesTest, SwipeActionsAreStoredByNameAndUnknownNamesFallBackPerDirection) {
    swipes.save(SwipeSettings{MailAction::none, MailAction::delete_});
    EXPECT_EQ(store->getString(SwipeSettingsRepository::startToEndKey), QStringLiteral("none"));
    EXPECT_EQ(store->getString(SwipeSettingsRepository::endToStartKey), QStringLiteral("delete"));
    reopen();
    EXPECT_EQ(swipes.read(), (SwipeSettings{MailAction::none, MailAction::delete_}));

    // None of these four strings is an accepted action name (case and spelling differ), so each
    // direction falls back to its default.
    const std::vector<std::pair<QString, QString>> unknown = {{"Archive", "TOGGLEPIN"}, {"", "toggle_read"}};
    for (const auto &[start, end] : unknown) {
        store->setString(SwipeSettingsRepository::startToEndKey, start);
        store->setString(SwipeSettingsRepository::endToStartKey, end);
        EXPECT_EQ(swipes.read(), (SwipeSettings{MailAction::toggleRead, MailAction::archive})) << start.toStdString();
    }
}

}  // namespace
