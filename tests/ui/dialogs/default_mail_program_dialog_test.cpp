// The "Default mail program" dialog over a stand-in for the system: it says whether the client is the mail
// program, makes it so and undoes it, in both languages; where the system keeps the choice it says so.

#include "ui/compose/compose_fixture.h"

#include "app/shell/default_mail_program.h"
#include "core/errors/errors.h"
#include "ui/dialogs/default_mail_program_dialog.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

class StandInMailProgram : public app::DefaultMailProgram {
public:
    explicit StandInMailProgram(bool systemChooses) : m_systemChooses(systemChooses) {}
    // Answers with whatever isDefaultNow holds at the moment of the call, so a test can change it
    // between presses.
    QCoro::Task<bool> isDefault() override { co_return isDefaultNow; }
    QCoro::Task<> makeDefault() override {
        // Counted before the failure check, so an attempt that throws still shows up in made.
        ++made;
        // With fail set, the coroutine throws core::IoError and leaves isDefaultNow as it was.
        if (fail)
            throw core::IoError(QStringLiteral("read-only"));
        // Where the system chooses, the user has not chosen yet when the page opens.
        isDefaultNow = !m_systemChooses;
        co_return;
    }
    // Clears the flag regardless of fail, so undo never throws here.
    QCoro::Task<> undo() override {
        isDefaultNow = false;
        co_return;
    }
    // Fixed at construction; the second test expects the dialog to show its defaultMailHint label
    // when this is true.
    bool systemChooses() const override { return m_systemChooses; }

    bool isDefaultNow = false;
    bool fail = false;
    // Number of makeDefault calls, including those that threw.
    int made = 0;

private:
    bool m_systemChooses;
};

class DefaultMailProgramDialogTest : public ComposeTest {
protected:
    // The program is shared with the dialog so the test keeps a handle on its fields; the dialog
    // is parented to m_window.
    ui::DefaultMailProgramDialog *open(std::shared_ptr<StandInMailProgram> program) {
        m_window.resize(900, 700);
        m_window.show();
        m_dialog = new ui::DefaultMailProgramDialog(graph(), program, &m_window);
        m_dialog->present();
        // present() starts the isDefault query; waiting until the dialog is no longer busy lets
        // the status label reflect the answer.
        EXPECT_TRUE(waitUntil([&] { return !m_dialog->isBusy(); }));
        return m_dialog;
    }
    // Clicks as a user would, then waits for the call that button started to complete.
    void press(QPushButton *button) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !m_dialog->isBusy(); }));
    }

    QWidget m_window;
    // QPointer reads null once the dialog object is destroyed.
    QPointer<ui::DefaultMailProgramDialog> m_dialog;
};

// Each case runs the whole make-then-undo cycle in one language, comparing every visible string
// exactly against its translation.
TEST_F(DefaultMailProgramDialogTest, MakesItTheDefaultAndUndoesItInBothLanguages) {
    const struct {
        l10n::Language language;
        const char *make;
        const char *is;
        const char *isNot;
    } cases[] = {
        {l10n::Language::en, "Make Quillmar Mail your default mail program",
         "Quillmar Mail opens email links on this computer.", "Email links open in another program."},
        {l10n::Language::ar, "اجعل بريد كويلمار برنامج البريد الافتراضي",
         "يفتح بريد كويلمار روابط البريد الإلكتروني على هذا الحاسوب.", "تُفتح روابط البريد الإلكتروني في برنامج آخر."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(l10n::languageCode(c.language).toStdString());
        setLanguage(c.language);
        auto program = std::make_shared<StandInMailProgram>(false);
        auto *dialog = open(program);
        // Arabic must lay the dialog out right to left, English left to right.
        EXPECT_EQ(dialog->layoutDirection(), c.language == l10n::Language::ar ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(dialog->status()->text(), QString::fromUtf8(c.isNot));
        EXPECT_TRUE(dialog->makeDefaultButton()->isVisible());
        EXPECT_EQ(dialog->makeDefaultButton()->text(), QString::fromUtf8(c.make));
        EXPECT_FALSE(dialog->undoButton()->isVisible());
        EXPECT_FALSE(dialog->findChild<QLabel *>(QStringLiteral("defaultMailHint"))->isVisible());

        // After the make button, the status must turn to the "is" text and the make button must
        // give way to the undo button.
        press(dialog->makeDefaultButton());
        EXPECT_TRUE(program->isDefaultNow);
        EXPECT_EQ(dialog->status()->text(), QString::fromUtf8(c.is));
        EXPECT_FALSE(dialog->makeDefaultButton()->isVisible());
        EXPECT_TRUE(dialog->undoButton()->isVisible());

        // Undo must bring back the starting status and the make button.
        press(dialog->undoButton());
        EXPECT_FALSE(program->isDefaultNow);
        EXPECT_EQ(dialog->status()->text(), QString::fromUtf8(c.isNot));
        EXPECT_TRUE(dialog->makeDefaultButton()->isVisible());
        dialog->close();
    }
}

// With systemChooses true, makeDefault leaves isDefaultNow false, so the dialog must keep saying
// another program opens links and offer the button again.
TEST_F(DefaultMailProgramDialogTest, WhereTheSystemChoosesItSaysSoAndAFailureIsShown) {
    setLanguage(l10n::Language::en);
    auto program = std::make_shared<StandInMailProgram>(true);
    auto *dialog = open(program);
    EXPECT_TRUE(dialog->findChild<QLabel *>(QStringLiteral("defaultMailHint"))->isVisible());
    press(dialog->makeDefaultButton());
    EXPECT_EQ(program->made, 1);
    EXPECT_EQ(dialog->status()->text(), QStringLiteral("Email links open in another program."));
    EXPECT_TRUE(dialog->makeDefaultButton()->isVisible()) << "it can be asked again";

    // From here makeDefault throws; the dialog must show the failure text and leave the button
    // enabled for another try.
    program->fail = true;
    press(dialog->makeDefaultButton());
    EXPECT_EQ(dialog->status()->text(), QStringLiteral("Couldn't change the default mail program."));
    EXPECT_TRUE(dialog->makeDefaultButton()->isEnabled());
}

}  // namespace
}  // namespace qm::test
