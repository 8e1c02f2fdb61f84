// The swipe-actions and signature dialogs as the folder pane opens them: what the signature dialog starts from
// and stores, and a swipe choice taking effect at once.

#include "ui/compose/compose_fixture.h"

#include "app/compose/sender_identity.h"
#include "app/inbox/swipe_settings_controller.h"
#include "app/shell/message_host.h"
#include "app/state/service_cells.h"
#include "ui/dialogs/signature_dialog.h"
#include "ui/dialogs/swipe_settings_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Gives every test a shown, exposed 900 by 700 parent window, so dialogs opened over it are on
// screen before keys and clicks are sent.
class SettingsDialogsTest : public ComposeTest {
protected:
    void SetUp() override {
        ComposeTest::SetUp();
        m_window.resize(900, 700);
        m_window.show();
        // The assertion in SetUp stops the test here if the window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // Reads straight from the signature repository rather than the dialog; nullopt means nothing
    // is stored for that address.
    std::optional<QString> stored(const QString &email) {
        return graph().read(app::signatureRepositoryProvider)->read(email);
    }

    QWidget m_window;
};

// How a case leaves the signature dialog: its Save button, its Cancel button, or a click on the
// parent window.
enum class Answer { save, cancel, clickOutside };

// Each case resets the stored signature, opens the dialog, may replace the text, leaves the dialog
// one way and then checks what the store holds.
TEST_F(SettingsDialogsTest, SignatureStartsFromTheDefaultAndStoresWhatIsSavedTrimmed) {
    struct Case {
        const char *name;
        std::optional<QString> before;
        std::optional<QString> typed;  // replaces the field's text; none leaves it
        Answer answer;
        // The stored value expected afterwards; nullopt would mean nothing stored.
        std::optional<QString> after;
        QString shown;  // what the field held when it opened
    };
    // With nothing stored the field opens with "Sent with Quillmar Mail", while a stored empty
    // string opens empty with no fallback; blanks and line breaks at both ends are trimmed on
    // save, so "  \n Sam Lee\n+1 555 \n\n" is stored as "Sam Lee\n+1 555".
    const QList<Case> cases = {
        {"the default saved as it is", std::nullopt, std::nullopt, Answer::save, "Sent with Quillmar Mail",
         "Sent with Quillmar Mail"},
        {"cleared and saved: no signature from then on", "Sam", "", Answer::save, "", "Sam"},
        {"blanks and line breaks around it are removed", std::nullopt, "  \n Sam Lee\n+1 555 \n\n", Answer::save,
         "Sam Lee\n+1 555", "Sent with Quillmar Mail"},
        {"Cancel keeps the stored one", "Sam", "", Answer::cancel, "Sam", "Sam"},
        {"a click outside keeps it too", "Sam", "Kim", Answer::clickOutside, "Sam", "Sam"},
        {"an empty stored signature opens empty", "", std::nullopt, Answer::cancel, "", ""},
    };
    setLanguage(l10n::Language::en);
    accounts().signedIn(account(QStringLiteral("me@x.org")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the key from the preference store directly gives each case a start with nothing
        // stored.
        m_store->remove(QStringLiteral("signature:me@x.org"));
        // A given before value is saved through the same repository the dialog reads from.
        if (c.before) {
            graph().read(app::signatureRepositoryProvider)->save(QStringLiteral("me@x.org"), *c.before);
        }
        ui::openSignatureDialog(graph(), &m_window);
        // The dialog is found as a child of m_window; the same lookup later tells the test it has
        // gone.
        auto *dialog = m_window.findChild<ui::SignatureDialog *>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(dialog->field()->toPlainText(), c.shown);
        // Select all and Delete empty the field first, so typed text replaces the old text; an
        // empty typed string just clears it.
        if (c.typed) {
            dialog->field()->selectAll();
            QTest::keyClick(dialog->field(), Qt::Key_Delete);
            typeText(dialog->field(), *c.typed);
        }
        switch (c.answer) {
            case Answer::save:
                QTest::mouseClick(dialog->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
                break;
            case Answer::cancel:
                QTest::mouseClick(dialog->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
                break;
            case Answer::clickOutside:
                // Sent through the window handle at point (5, 5) of the parent window, as a
                // window-system click outside the dialog.
                QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
                break;
        }
        // Every answer, Save included, must close the dialog; only then is the store checked.
        ASSERT_TRUE(waitUntil([&] { return m_window.findChild<ui::SignatureDialog *>() == nullptr; }));
        EXPECT_EQ(stored(QStringLiteral("me@x.org")), c.after);
    }
}

// Opening must do nothing without an account; with two accounts and no active one, only the first
// signed-in account's signature is written.
TEST_F(SettingsDialogsTest, SignatureEditsTheSessionAccountAndNeedsOne) {
    setLanguage(l10n::Language::ar);
    ui::openSignatureDialog(graph(), &m_window);
    EXPECT_EQ(m_window.findChild<ui::SignatureDialog *>(), nullptr) << "nothing without an account";

    accounts().signedIn(account(QStringLiteral("first@x.org")));
    accounts().signedIn(account(QStringLiteral("second@x.org")));
    // Setting the active account to nullopt selects the unified view, where no single account is
    // active.
    graph().controller(app::activeAccountProvider).set(std::nullopt);  // the unified view
    ui::openSignatureDialog(graph(), &m_window);
    auto *dialog = m_window.findChild<ui::SignatureDialog *>();
    ASSERT_NE(dialog, nullptr);
    // Nothing is stored, so the field opens with the Arabic default signature.
    EXPECT_EQ(dialog->field()->toPlainText(), QStringLiteral("أُرسلت عبر بريد كويلمار"));
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    QTest::mouseClick(dialog->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
    EXPECT_EQ(stored(QStringLiteral("first@x.org")), QStringLiteral("أُرسلت عبر بريد كويلمار"));
    EXPECT_EQ(stored(QStringLiteral("second@x.org")), std::nullopt);
}

// Message host that records the text of every notice shown and hands out a fresh id each time;
// hide does nothing, so shown keeps them all.
class RecordingHost : public app::MessageHost {
public:
    app::NoticeId show(const app::Notice &notice) override {
        shown.append(notice.text);
        return app::NoticeId::next();
    }
    void hide(app::NoticeId) override {}
    QStringList shown;
};

// The name field starts from the system user's full name; on save the ends are trimmed and inner
// runs of spaces collapse to one, so "  سارة   الأحمد " is stored as "سارة الأحمد".
TEST_F(SettingsDialogsTest, TheSenderNameStartsFromTheSystemsAndIsStoredTrimmed) {
    setLanguage(l10n::Language::en);
    accounts().signedIn(account(QStringLiteral("me@x.org")));
    ui::openSignatureDialog(graph(), &m_window);
    auto *dialog = m_window.findChild<ui::SignatureDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameField()->text(), app::systemUserFullName());
    dialog->nameField()->setText(QStringLiteral(u"  سارة   الأحمد "));
    QTest::mouseClick(dialog->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_window.findChild<ui::SignatureDialog *>() == nullptr; }));
    EXPECT_EQ(graph().read(app::senderNameRepositoryProvider)->read(QStringLiteral("me@x.org")),
              QStringLiteral(u"سارة الأحمد"));
    // senderNameFor must return the stored name, not the system's.
    EXPECT_EQ(app::senderNameFor(graph(), QStringLiteral("me@x.org")), QStringLiteral(u"سارة الأحمد"));
}

// Failures of the store end in words the user sees: nothing escapes the click that opened or saved the dialog.
TEST_F(SettingsDialogsTest, SignatureStoreFailuresAreShownNotLost) {
    // Installed as the messenger for this test only, so notices land in shown; uninstalled at the
    // end.
    RecordingHost host;
    app::messengerKey().install(&host);
    setLanguage(l10n::Language::ar);
    accounts().signedIn(account(QStringLiteral("me@x.org")));

    // An int stored where a signature string belongs makes the read fail: the dialog must not
    // open, and exactly one notice tells the user.
    m_store->setInt(QStringLiteral("signature:me@x.org"), 7);
    ui::openSignatureDialog(graph(), &m_window);
    EXPECT_EQ(m_window.findChild<ui::SignatureDialog *>(), nullptr);
    EXPECT_EQ(host.shown, QStringList{QStringLiteral("تعذّرت قراءة توقيعك.")});

    // Removing the bad value lets the dialog open on the next try.
    m_store->remove(QStringLiteral("signature:me@x.org"));
    ui::openSignatureDialog(graph(), &m_window);
    auto *dialog = m_window.findChild<ui::SignatureDialog *>();
    ASSERT_NE(dialog, nullptr);
    // A file where the store's folder was: the write fails.
    const QString folder = QFileInfo(m_store->filePath()).path();
    // removeRecursively deletes the preferences file along with its folder.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Opening the QFile write-only creates an empty file at the folder's path.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    typeText(dialog->field(), QStringLiteral("x"));
    QTest::mouseClick(dialog->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
    // A failed save keeps the dialog open and shows the error inside it, not as a notice.
    EXPECT_EQ(m_window.findChild<ui::SignatureDialog *>(), dialog) << "stays open with what was typed";
    auto *error = dialog->findChild<QLabel *>("signatureError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("تعذّر حفظ توقيعك. حاول مرة أخرى."));
    // Cancel closes the dialog before the host is uninstalled.
    QTest::mouseClick(dialog->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
    app::messengerKey().uninstall(&host);
}

// Each pick in the swipe dialog is applied and stored at once; closing needs no Save.
TEST_F(SettingsDialogsTest, SwipeChoiceTakesEffectAtOnceAndIsStored) {
    setLanguage(l10n::Language::ar);
    ui::openSwipeSettingsDialog(graph(), &m_window);
    auto *dialog = m_window.findChild<ui::SwipeSettingsDialog *>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QComboBox *right = dialog->startToEndPicker();
    QComboBox *left = dialog->endToStartPicker();
    // In Arabic the start-to-end swipe runs leftwards, and its label says so.
    EXPECT_EQ(dialog->findChild<QLabel *>("startToEndLabel")->text(), QStringLiteral("اسحب لليسار"));
    EXPECT_EQ(dialog->findChild<QLabel *>("endToStartLabel")->text(), QStringLiteral("اسحب لليمين"));
    // The picker is 380 pixels wide and offers 5 actions.
    EXPECT_EQ(right->width(), 380);
    EXPECT_EQ(right->count(), 5);
    // The current indices are checked only once the settings provider has data.
    ASSERT_TRUE(waitUntil([&] { return graph().read(app::swipeSettingsProvider).hasData(); }));
    // Defaults: toggleRead for start to end, archive for end to start.
    EXPECT_EQ(right->currentIndex(), 2) << "toggleRead";
    EXPECT_EQ(left->currentIndex(), 0) << "archive";

    // archive, delete, toggleRead, togglePin, none: one down from toggleRead is togglePin.
    right->setFocus();
    // One Down on the focused combo box moves its choice by one, which the dialog applies straight
    // away.
    QTest::keyClick(right, Qt::Key_Down);
    const auto now = app::swipeSettingsOrDefaults(graph().read(app::swipeSettingsProvider));
    EXPECT_EQ(now.startToEnd, domain::MailAction::togglePin) << "in effect at once";
    EXPECT_EQ(now.endToStart, domain::MailAction::archive);

    // The same action for both directions is allowed.
    left->setFocus();
    // Three Downs from archive pass delete and toggleRead and land on togglePin.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(left, Qt::Key_Down);
    }
    const auto both = app::swipeSettingsOrDefaults(graph().read(app::swipeSettingsProvider));
    EXPECT_EQ(both.endToStart, domain::MailAction::togglePin);
    // The repository must hold both choices, not only the live settings.
    EXPECT_EQ(graph().read(app::swipeSettingsRepositoryProvider)->read(),
              (domain::SwipeSettings{domain::MailAction::togglePin, domain::MailAction::togglePin}))
        << "stored";

    // Close must remove the dialog from the window.
    QTest::mouseClick(dialog->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return m_window.findChild<ui::SwipeSettingsDialog *>() == nullptr; }));
}

}  // namespace
}  // namespace qm::test
