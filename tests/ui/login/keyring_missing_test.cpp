// Runs with the session bus pointing nowhere: the server accepts the password, but no keyring can keep it.

#include "core/logging/app_logger.h"
#include "l10n/app_localizations.h"
#include "login_fixture.h"

namespace qm::test {
namespace {

using l10n::Language;

// Uses the shared login fixture. Its teardown would delete every fixture user's password from a
// keyring that does not exist here, so this one only drops the router and then the graph.
class KeyringMissingTest : public LoginScreenTest {
protected:
    // No keyring to clean up after.
    void TearDown() override {
        m_router.reset();
        m_graph.reset();
    }
};

TEST_F(KeyringMissingTest, SignInSaysTheKeyringIsMissingAndStoresNothing) {
    const auto user = MailStack::shared().user("alice");
    std::vector<core::LogRecord> log;
    // Every record logged during the test is kept; the sink is cleared at the end because it
    // refers to the local `log`.
    core::AppLogger::setSink([&](const core::LogRecord &r) { log.push_back(r); });
    // The expected texts are written out rather than read from the localizations, so the exact
    // wording in each language is checked.
    const struct {
        Language language;
        QString text;
    } cases[] = {
        {Language::en, QStringLiteral("Your system keyring isn't available, so your password can't be stored safely.")},
        {Language::ar, QStringLiteral("حافظة كلمات المرور في نظامك غير متاحة، لذا لا يمكن حفظ كلمة المرور بأمان.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(l10n::languageCode(c.language).toStdString());
        // Each case checks only its own records.
        log.clear();
        // Puts the previous language back when the iteration ends.
        LanguageHost host(*m_graph, c.language);
        auto &screen = open("/login");
        fill(screen, user.email, user.password);

        screen.submit();
        // The server accepts the password; the failure comes only when the password is to be
        // stored.
        ASSERT_TRUE(settles(screen));
        EXPECT_EQ(shownError(screen), c.text);
        EXPECT_EQ(m_router->location(), "/login");
        EXPECT_TRUE(signedIn().isEmpty());
        EXPECT_TRUE(m_graph->read(app::accountRepositoryProvider)->all().isEmpty())
            << "an account whose password is nowhere could never be used";

        QStringList records;
        for (const auto &r : log) {
            records << r.channel + " " + r.message + " " + r.errorType;
        }
        // Exactly one record is expected, with its channel, message and error type joined by
        // spaces.
        EXPECT_EQ(records, QStringList{"QM.Login System keyring unavailable, password not stored StorageError"});
    }
    core::AppLogger::setSink({});
}

}  // namespace
}  // namespace qm::test
