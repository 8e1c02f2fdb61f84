/*
 * Checks how swipe settings are read from and written to the preference store through the graph's
 * swipe settings provider. The first test writes or removes each direction's key in the fixture's
 * store, rebuilds the graph and waits for the loaded value. The second shows that a change is
 * visible at once and that a fresh store over the same file reads it back. The third points the
 * store at a path it cannot create and shows that the write error reaches the caller while the
 * in-memory value keeps the change.
 */
#include "app/inbox/swipe_settings_controller.h"

#include "core/errors/errors.h"
#include "support/app_graph.h"
#include "support/await.h"

#include <QFile>

namespace qm::app {
namespace {

using data::storage::SwipeSettingsRepository;
using domain::MailAction;
using domain::SwipeSettings;

class SwipeSettingsTest : public test::AppGraphTest {
protected:
    // Waits for the provider's future, so a test only sees the settings once they have been read
    // from the store.
    SwipeSettings loaded() { return test::await(graph().future(swipeSettingsProvider)); }
};

TEST_F(SwipeSettingsTest, StoredNamesReadBackExactlyElseAsTheDirectionsDefault) {
    struct Case {
        const char *name;
        std::optional<QString> startToEnd;
        std::optional<QString> endToStart;
        SwipeSettings expected;
    };
    // Names are matched case-sensitively and per direction: "Archive" and "Delete" match nothing,
    // so both sides fall back to toggleRead and archive, while in the last case only "swipe" falls
    // back and "togglePin" is kept.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, {MailAction::toggleRead, MailAction::archive}},
        {"exact names", QStringLiteral("archive"), QStringLiteral("none"), {MailAction::archive, MailAction::none}},
        {"capitalised name",
         QStringLiteral("Archive"),
         QStringLiteral("Delete"),
         {MailAction::toggleRead, MailAction::archive}},
        {"unknown name",
         QStringLiteral("swipe"),
         QStringLiteral("togglePin"),
         {MailAction::toggleRead, MailAction::togglePin}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        for (const auto &[key, value] : {std::pair{SwipeSettingsRepository::startToEndKey, tc.startToEnd},
                                         std::pair{SwipeSettingsRepository::endToStartKey, tc.endToStart}}) {
            // A direction with no stored value has its key removed, so a value written by an
            // earlier case cannot carry over into this one.
            value ? m_store->setString(key, *value) : m_store->remove(key);
        }
        // The graph is rebuilt after the store is edited, so the provider reads the keys written
        // just above.
        makeGraph();
        EXPECT_EQ(loaded(), tc.expected);
    }
}

TEST_F(SwipeSettingsTest, ChangeShowsAtOnceAndIsStored) {
    loaded();
    const SwipeSettings chosen{MailAction::delete_, MailAction::togglePin};
    graph().controller(swipeSettingsProvider).change(chosen);
    // The value is read without waiting, so the change has to reach the provider's state before
    // change returns.
    EXPECT_EQ(graph().read(swipeSettingsProvider).requireValue(), chosen);

    // The next run of the client reads the same from the file.
    m_store = std::make_shared<data::storage::PreferenceStore>(m_store->filePath());
    makeGraph();
    EXPECT_EQ(loaded(), chosen);
}

TEST_F(SwipeSettingsTest, AFailedSaveReachesTheCallerAndTheNewValueStays) {
    // A plain file where the store's folder should be makes every write fail.
    QFile blocker(m_dir.filePath(QStringLiteral("blocked")));
    // The file only needs to exist; it stays empty.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_store = std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("blocked/prefs.json")));
    makeGraph();
    // A store whose file cannot be read still loads and yields a default-constructed
    // SwipeSettings.
    EXPECT_EQ(loaded(), SwipeSettings{});

    const SwipeSettings chosen{MailAction::none, MailAction::delete_};
    EXPECT_THROW(graph().controller(swipeSettingsProvider).change(chosen), core::IoError);
    // The throw does not undo the in-memory update: the provider still holds the chosen pair.
    EXPECT_EQ(graph().read(swipeSettingsProvider).requireValue(), chosen);
}

}  // namespace
}  // namespace qm::app
