// The composer driven by keys, clicks and drops: what Send returns, the error line, closing with and without
// asking, the From row, the oversize-file guard, reading directions, the quoted preview and completion.

#include "compose_fixture.h"

#include "app/state/service_cells.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QUrl>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using domain::ComposeDraft;

// Writes the bytes into a file of that name inside the temporary directory and returns its full
// path; the QFile closes when it goes out of scope at return, so the contents are on disk before a
// test hands the path to the composer.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A reply as it would arrive: one sender, one recipient, a body of two empty lines, and a quoted
// header and text. The closing test relies on it asking nothing when left untouched, and the
// preview test expects header and text joined by a blank line.
ComposeDraft replyDraft() {
    ComposeDraft draft;
    draft.kind = domain::DraftKind::reply;
    draft.from = QStringLiteral("me@x.org");
    draft.to = {QStringLiteral("sam@x.org")};
    draft.subject = QStringLiteral("Re: Plans");
    draft.body = QStringLiteral("\n\n");
    draft.quoted = domain::QuotedMessage{QStringLiteral("On Tue, Mar 3, 2026 14:07, Sam wrote:"),
                                         QStringLiteral("Shall we meet?"), std::nullopt};
    return draft;
}

// Finds the discard question among the screen's children by object name; null means no question is
// open, which the tests read as the screen having closed, or stayed, without asking.
QDialog *discardDialog(QWidget &screen) {
    return screen.findChild<QDialog *>(QStringLiteral("discardDialog"));
}

using ComposeScreenTest = ComposeTest;

// Walks a new message through every row: the title starts as the generic text and then follows the
// trimmed subject, and Send emits finished once with the draft as a value.
TEST_F(ComposeScreenTest, SendReturnsTheDraftAsTyped) {
    setLanguage(l10n::Language::en);
    // Two senders are offered and the empty draft names none, so the result must take the first of
    // them.
    auto &screen = open(ComposeDraft{}, {QStringLiteral("me@x.org"), QStringLiteral("other@x.org")});
    QSignalSpy finished(&screen, &ui::ComposeScreen::finished);
    EXPECT_EQ(screen.findChild<QLabel *>("composeTitle")->text(), QStringLiteral("New email"));

    // Both ';' and ',' split the list, and the empty piece after the trailing comma is dropped,
    // giving exactly two addresses.
    typeInto(field(screen, "toRowEdit"), QStringLiteral("a@x.org; b@x.org ,"));
    // The Cc/Bcc button reveals the Cc row and hides itself.
    QTest::mouseClick(screen.findChild<QPushButton *>("ccBccButton"), Qt::LeftButton);
    EXPECT_TRUE(field(screen, "ccRowEdit")->isVisible());
    EXPECT_FALSE(screen.findChild<QPushButton *>("ccBccButton")->isVisible());
    typeInto(field(screen, "ccRowEdit"), QStringLiteral("c@x.org"));
    QTest::keyClick(field(screen, "ccRowEdit"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), field(screen, "bccRowEdit")) << "Enter moves on";
    // The surrounding spaces are kept out of both the title and the sent subject.
    typeInto(field(screen, "subjectEdit"), QStringLiteral("  Plans  "));
    EXPECT_EQ(screen.findChild<QLabel *>("composeTitle")->text(), QStringLiteral("Plans"));
    QTest::keyClick(field(screen, "subjectEdit"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), body(screen));
    // Return in the subject put the focus in the body, with the cursor above the signature block.
    // Typing ' Hi' and Return leaves ' Hi\n', and the signature adds '\n\n-- \n' plus its text,
    // which is why the expected body holds three newlines in a row.
    typeText(body(screen), QStringLiteral(" Hi"));
    QTest::keyClick(body(screen), Qt::Key_Return);
    pressSend(screen);

    ASSERT_EQ(finished.size(), 1);
    ASSERT_TRUE(screen.result().has_value());
    const ComposeDraft sent = *screen.result();
    EXPECT_EQ(sent.from, QStringLiteral("me@x.org")) << "the first sender when the draft names none";
    EXPECT_EQ(sent.to, (QStringList{"a@x.org", "b@x.org"}));
    EXPECT_EQ(sent.cc, QStringList{"c@x.org"});
    EXPECT_TRUE(sent.bcc.isEmpty());
    EXPECT_EQ(sent.subject, QStringLiteral("Plans"));
    EXPECT_EQ(sent.body, QStringLiteral(" Hi\n\n\n-- \nSent with Quillmar Mail"))
        << "the body is sent untouched, the signature shown under it";
}

// Send with no recipients, or with one that cannot be parsed, sets the error line without
// finishing the screen; typing leaves the line, and it is cleared once added files finish loading.
TEST_F(ComposeScreenTest, ErrorLineStaysThroughTypingAndGoesWhenFilesAreAdded) {
    setLanguage(l10n::Language::en);
    QTemporaryDir dir;
    auto &screen = open(ComposeDraft{});
    QSignalSpy finished(&screen, &ui::ComposeScreen::finished);
    pressSend(screen);
    EXPECT_EQ(screen.errorText(), QStringLiteral("Add at least one recipient."));

    typeInto(field(screen, "toRowEdit"), QStringLiteral("Sam <sam@x.org>"));
    pressSend(screen);
    // The message names the part of the entry that failed, here 'Sam', not the whole text typed.
    EXPECT_EQ(screen.errorText(), QStringLiteral("This address isn't valid: Sam"));
    EXPECT_TRUE(screen.findChild<QLabel *>("errorLine")->isVisible());
    typeText(field(screen, "toRowEdit"), QStringLiteral("x"));
    EXPECT_EQ(screen.errorText(), QStringLiteral("This address isn't valid: Sam")) << "typing keeps it";

    screen.addFiles({writeFile(dir, QStringLiteral("notes.txt"), "some notes")});
    // Files load in the background, so the checks wait until loading ends; the chip then shows the
    // 10-byte file as 1 KB, so sizes under a kilobyte are shown as 1 KB.
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoadingFiles(); }));
    EXPECT_TRUE(screen.errorText().isEmpty());
    EXPECT_EQ(finished.size(), 0);
    const auto chips = screen.findChildren<QLabel *>("attachmentText");
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0]->text(), QStringLiteral("notes.txt · 1 KB"));
}

// Escape from whatever holds the focus closes the screen; a dialog appears only for the cases
// marked asks, and there Keep, a reject and Confirm are tried in turn on the same screen.
TEST_F(ComposeScreenTest, ClosingAsksOnlyWhenSomethingWouldBeLost) {
    setLanguage(l10n::Language::en);
    struct Case {
        const char *name;
        ComposeDraft draft;
        const char *field;  // typed into before closing; none when null
        bool asks;
    };
    const QList<Case> cases = {
        {"a reply left as it came", replyDraft(), nullptr, false},
        {"a new message with only an address", ComposeDraft{}, "toRowEdit", true},
        {"a new message with only a Cc", draftWith({.cc = QStringList{"c@x.org"}}), "ccRowEdit", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto &screen = open(c.draft);
        if (c.field) {
            typeInto(field(screen, c.field), QStringLiteral("a@x.org"));
        }
        // The key goes to the focused widget rather than the screen, as a user's key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Without a question the screen finishes at once with no result, so nothing is sent.
        if (!c.asks) {
            EXPECT_TRUE(screen.isFinished());
            EXPECT_FALSE(screen.result().has_value());
            EXPECT_EQ(discardDialog(screen), nullptr);
            continue;
        }
        ASSERT_NE(discardDialog(screen), nullptr);
        EXPECT_FALSE(screen.isFinished());
        QTest::mouseClick(discardDialog(screen)->findChild<QPushButton *>("discardKeepButton"), Qt::LeftButton);
        EXPECT_FALSE(screen.isFinished()) << "Keep editing stays";

        // requestClose asks again without a key press; the dialog must come back after each
        // refusal.
        screen.requestClose();
        ASSERT_NE(discardDialog(screen), nullptr);
        discardDialog(screen)->reject();  // dismissed some other way: also no
        EXPECT_FALSE(screen.isFinished());

        screen.requestClose();
        ASSERT_NE(discardDialog(screen), nullptr);
        QTest::mouseClick(discardDialog(screen)->findChild<QPushButton *>("discardConfirmButton"), Qt::LeftButton);
        // Only the confirm button finishes the screen, and still with an empty result: discarding
        // sends nothing.
        EXPECT_TRUE(screen.isFinished());
        EXPECT_FALSE(screen.result().has_value());
    }
}

// With one sender there is no From row at all; with two, a combo lists them in the given order,
// starts on the draft's sender, runs left to right like the address rows, and a new choice is
// written into draft() straight away.
TEST_F(ComposeScreenTest, FromRowOnlyWithAChoiceOfSenders) {
    setLanguage(l10n::Language::en);
    auto &single = open(ComposeDraft{}, {QStringLiteral("me@x.org")});
    EXPECT_EQ(single.findChild<QWidget *>("fromRow"), nullptr);

    auto &two = open(draftWith({.from = QStringLiteral("me@x.org")}),
                     {QStringLiteral("me@x.org"), QStringLiteral("other@x.org")});
    auto *from = two.findChild<QComboBox *>("fromCombo");
    ASSERT_NE(from, nullptr);
    ASSERT_EQ(from->count(), 2);
    EXPECT_EQ(from->itemText(0), QStringLiteral("me@x.org"));
    EXPECT_EQ(from->currentText(), QStringLiteral("me@x.org"));
    EXPECT_EQ(from->layoutDirection(), Qt::LeftToRight);
    from->setCurrentIndex(1);
    EXPECT_EQ(two.draft().from, QStringLiteral("other@x.org"));
}

// The limit is 20 MB, 20,971,520 bytes. big.bin holds 20,971,520 − 100 − 2048 = 20,969,372;
// small.txt brings it to 20,971,420 and fits.txt to exactly 20,971,520, which is accepted, so the
// limit is inclusive; over.txt would make 20,971,521 and is refused, as is the 4 GB file. Accepted
// files keep the order they were given in.
TEST_F(ComposeScreenTest, AFileThatWouldPassTheLimitIsRefusedWithoutBeingRead) {
    setLanguage(l10n::Language::en);
    QTemporaryDir dir;
    // Sparse: 4 GB on paper, nothing on disk. Reading it would take the memory of a small machine.
    const QString huge = dir.filePath(QStringLiteral("disk.img"));
    {
        // The inner braces close the file before the composer is asked to read it.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(4) * 1024 * 1024 * 1024));
    }
    const QString small = writeFile(dir, QStringLiteral("small.txt"), QByteArray(2048, 's'));
    ComposeDraft draft;
    // Already 20 MB less 100 bytes: one more 101-byte file does not fit, a 100-byte one does.
    draft.attachments = {
        {QStringLiteral("big.bin"), std::make_shared<const QByteArray>(QByteArray(20'971'520 - 100 - 2048, 'b'))}};
    auto &screen = open(draft);

    // One call carries all four paths; each is checked against the running total in the order
    // given, and a refusal still leaves the later files to be tried.
    screen.addFiles({huge, small, writeFile(dir, QStringLiteral("fits.txt"), QByteArray(100, 'f')),
                     writeFile(dir, QStringLiteral("over.txt"), QByteArray(1, 'o'))});
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoadingFiles(); }));

    const auto attached = screen.draft().attachments;
    QStringList names;
    for (const auto &a : attached) {
        names.append(a.name);
    }
    EXPECT_EQ(names, (QStringList{"big.bin", "small.txt", "fits.txt"}));
    EXPECT_EQ(screen.draft().attachmentsSize(), 20'971'520);
    // A refusal shows one error line stating the limit rather than naming the file.
    EXPECT_EQ(screen.errorText(), QStringLiteral("Attachments can be at most 20 MB in total."));
}

// The subject, the body (its widget and its document's default text option) and the title take the
// direction of the first strong letter in the text, falling back to the UI language when there is
// none, as with digits and a dash.
TEST_F(ComposeScreenTest, SubjectBodyAndTitleReadInTheirOwnDirection) {
    struct Case {
        const char *name;
        l10n::Language ui;
        QString text;
        Qt::LayoutDirection expected;
    };
    const QList<Case> cases = {
        {"Arabic text in the English UI", l10n::Language::en, QStringLiteral("مرحبا بك"), Qt::RightToLeft},
        {"English text in the Arabic UI", l10n::Language::ar, QStringLiteral("Hello there"), Qt::LeftToRight},
        {"digits take the UI's direction (Arabic)", l10n::Language::ar, QStringLiteral("2026 - 42"), Qt::RightToLeft},
        {"digits take the UI's direction (English)", l10n::Language::en, QStringLiteral("2026 - 42"), Qt::LeftToRight},
        {"the first strong letter decides", l10n::Language::en, QStringLiteral("123 مرحبا Hello"), Qt::RightToLeft},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The language is set before open so each screen is built under that UI.
        setLanguage(c.ui);
        auto &screen = open(ComposeDraft{});
        // The same text goes into subject and body, and the title follows the subject, so all four
        // checks share one expected value.
        typeInto(field(screen, "subjectEdit"), c.text);
        typeInto(body(screen), c.text);
        EXPECT_EQ(field(screen, "subjectEdit")->layoutDirection(), c.expected);
        EXPECT_EQ(body(screen)->layoutDirection(), c.expected);
        EXPECT_EQ(body(screen)->document()->defaultTextOption().textDirection(), c.expected);
        EXPECT_EQ(screen.findChild<QLabel *>("composeTitle")->layoutDirection(), c.expected);
        // Addresses run left to right whatever the UI.
        EXPECT_EQ(field(screen, "toRowEdit")->layoutDirection(), Qt::LeftToRight);
    }
}

// A reply opens with the focus in the body, which is polled because it may arrive after opening;
// the quoted message starts hidden and the toggle label swaps between its show and hide texts on
// each click, checked here in the Arabic UI.
TEST_F(ComposeScreenTest, ReplyFocusesTheBodyAndTogglesTheQuotedMessage) {
    setLanguage(l10n::Language::ar);
    auto &screen = open(replyDraft());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == body(screen); }));
    auto *toggle = screen.findChild<QPushButton *>("quotedToggle");
    auto *preview = screen.findChild<QWidget *>("quotedPreview");
    ASSERT_TRUE(toggle && preview);
    EXPECT_EQ(toggle->text(), QStringLiteral("إظهار الرسالة الأصلية"));
    EXPECT_FALSE(preview->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("إخفاء الرسالة الأصلية"));
    // The preview joins the quoted header and text with one blank line.
    EXPECT_EQ(screen.findChild<QLabel *>("quotedText")->text(),
              QStringLiteral("On Tue, Mar 3, 2026 14:07, Sam wrote:\n\nShall we meet?"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(preview->isVisible());

    // A draft with nothing quoted keeps the toggle hidden.
    auto &fresh = open(ComposeDraft{});
    EXPECT_FALSE(fresh.findChild<QPushButton *>("quotedToggle")->isVisible());
}

// A file dropped on the subject line or on the body is attached, and nothing is inserted as text.
// The body is targeted through its viewport, where a QTextEdit receives drag and drop events.
TEST_F(ComposeScreenTest, FilesDroppedOnAFieldOrTheBodyAreAttached) {
    setLanguage(l10n::Language::en);
    QTemporaryDir dir;
    auto &screen = open(ComposeDraft{});
    const QList<QWidget *> targets = {field(screen, "subjectEdit"), body(screen)->viewport()};
    for (qsizetype i = 0; i < targets.size(); ++i) {
        QWidget *target = targets[i];
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(writeFile(dir, QStringLiteral("drop%1.txt").arg(i), "dropped"))});
        const QPoint at = target->rect().center();
        // Enter, move and drop are sent in the order a real drag delivers them; the enter event
        // must be accepted, since a refused enter would end a real drag there.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        // Attaching is asynchronous; the count grows by one per drop, reaching i + 1 after the
        // drop on target i.
        ASSERT_TRUE(waitUntil([&] { return screen.draft().attachments.size() == i + 1; }));
    }
    EXPECT_TRUE(field(screen, "subjectEdit")->text().isEmpty()) << "no link typed into the field";
    EXPECT_EQ(body(screen)->toPlainText(), QStringLiteral("\n\n-- \nSent with Quillmar Mail")) << "only the signature";
}

TEST_F(ComposeScreenTest, AddressFieldsCompleteTheLastAddressWithTabOrEnter) {
    setLanguage(l10n::Language::en);
    struct Case {
        const char *name;
        Qt::Key key;
        const char *focusAfter;  // the field that has the focus once the address is accepted
    };
    for (const Case c :
         {Case{"Tab moves on", Qt::Key_Tab, "subjectEdit"}, Case{"Enter stays", Qt::Key_Return, "toRowEdit"}}) {
        SCOPED_TRACE(c.name);
        auto &screen = open(ComposeDraft{});
        screen.setKnownAddresses(
            {QStringLiteral("me@x.org"), QStringLiteral("Robert@y.org"), QStringLiteral("carol@x.org")});
        QLineEdit *to = field(screen, "toRowEdit");
        typeInto(to, QStringLiteral("a@x.org, rob"));
        QAbstractItemView *popup = to->completer()->popup();
        // The list may appear only after events are processed, so the test waits for it to be
        // shown.
        ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
        EXPECT_EQ(to->completer()->completionCount(), 1);
        // The key goes to the popup, which holds the keyboard while open; Tab must then move on to
        // Subject and Return keep the focus in To.
        QTest::keyClick(popup, c.key);
        EXPECT_EQ(to->text(), QStringLiteral("a@x.org, Robert@y.org, "));
        EXPECT_FALSE(popup->isVisible());
        // On failure the message names the object and class of the focused widget, or 'none'.
        EXPECT_EQ(QApplication::focusWidget(), field(screen, c.focusAfter))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() +
                                                  QApplication::focusWidget()->metaObject()->className()
                                            : "none");
    }
}

// Typing a whole known address leaves its suggestion open; what the user does next must go where they mean:
// Tab on to Subject and then the body, a click on Subject there, Escape only closing the list.
TEST_F(ComposeScreenTest, AnOpenSuggestionListNeverMisfilesWhatComesNext) {
    setLanguage(l10n::Language::en);
    enum class Next { tab, clickSubject, escape };
    struct Case {
        const char *name;
        Next next;
    };
    for (const Case c :
         {Case{"Tab", Next::tab}, Case{"click on Subject", Next::clickSubject}, Case{"Escape", Next::escape}}) {
        SCOPED_TRACE(c.name);
        auto &screen = open(ComposeDraft{});
        screen.setKnownAddresses({QStringLiteral("bob@quillmar.test")});
        QLineEdit *to = field(screen, "toRowEdit");
        QLineEdit *subject = field(screen, "subjectEdit");
        typeInto(to, QStringLiteral("bob@quillmar.test"));
        QAbstractItemView *popup = to->completer()->popup();
        ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));

        // Each case sends its next action while the popup is still open over To.
        switch (c.next) {
            case Next::tab:
                QTest::keyClick(popup, Qt::Key_Tab);
                // Text goes to whatever has the focus after Tab, so the subject check proves where
                // the focus went, and a second Tab then reaches the body.
                typeText(QApplication::focusWidget(), QStringLiteral("Lunch on Friday"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                typeText(QApplication::focusWidget(), QStringLiteral("See you"));
                EXPECT_EQ(subject->text(), QStringLiteral("Lunch on Friday"));
                // The typed body text sits above the signature block.
                EXPECT_EQ(body(screen)->toPlainText(), QStringLiteral("See you\n\n-- \nSent with Quillmar Mail"));
                break;
            case Next::clickSubject:
                // An open popup grabs the mouse, so the press outside it arrives at the popup.
                QTest::mouseClick(popup, Qt::LeftButton, {},
                                  popup->mapFromGlobal(subject->mapToGlobal(subject->rect().center())));
                ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == subject; }));
                typeText(subject, QStringLiteral("Lunch on Friday"));
                EXPECT_EQ(subject->text(), QStringLiteral("Lunch on Friday"));
                break;
            case Next::escape:
                QTest::keyClick(popup, Qt::Key_Escape);
                EXPECT_EQ(discardDialog(screen), nullptr) << "Escape with the list open only closes the list";
                EXPECT_EQ(QApplication::focusWidget(), to);
                break;
        }
        // In every case the popup ends closed and To still begins with the address and holds none
        // of the later typing, so no keystroke went into the wrong field.
        EXPECT_FALSE(popup->isVisible());
        EXPECT_TRUE(to->text().startsWith(QStringLiteral("bob@quillmar.test"))) << to->text().toStdString();
        EXPECT_FALSE(to->text().contains(QStringLiteral("Lunch")));
    }
}

// The empty body is at least ten line spacings high; after thirty typed lines it must be more than
// fifteen line spacings taller than it was, so it grows with its contents.
TEST_F(ComposeScreenTest, BodyIsTenLinesAtLeastAndGrowsWithItsText) {
    setLanguage(l10n::Language::en);
    auto &screen = open(ComposeDraft{});
    QTextEdit *edit = body(screen);
    const int empty = edit->height();
    EXPECT_GE(empty, edit->fontMetrics().lineSpacing() * 10);
    typeInto(edit, QString(QStringLiteral("line\n")).repeated(30));
    EXPECT_GT(edit->height(), empty + edit->fontMetrics().lineSpacing() * 15);
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// Signatures are stored per sender, one of them empty. The body starts with the first sender's
// signature under '\n\n-- \n', typed text goes above it, and while untouched it is swapped for the
// new sender's, or removed with its separator when that sender's is empty, leaving just 'Hi'.
TEST_F(ComposeScreenTest, TheSignatureIsShownInTheBodyOnceAndFollowsTheSenderUntilEdited) {
    setLanguage(l10n::Language::en);
    const auto signatures = graph().read(app::signatureRepositoryProvider);
    signatures->save(QStringLiteral("me@x.org"), QStringLiteral("Me\n+1 555"));
    signatures->save(QStringLiteral("other@x.org"), QStringLiteral("Other"));
    signatures->save(QStringLiteral("none@x.org"), QString());
    auto &screen =
        open(ComposeDraft{}, {QStringLiteral("me@x.org"), QStringLiteral("other@x.org"), QStringLiteral("none@x.org")});
    EXPECT_EQ(body(screen)->toPlainText(), QStringLiteral("\n\n-- \nMe\n+1 555"));
    typeInto(body(screen), QStringLiteral("Hi"));
    EXPECT_EQ(body(screen)->toPlainText(), QStringLiteral("Hi\n\n-- \nMe\n+1 555")) << "the text goes above it";

    // The From combo is found by type alone.
    auto *from = screen.findChild<QComboBox *>();
    ASSERT_NE(from, nullptr);
    from->setCurrentText(QStringLiteral("other@x.org"));
    EXPECT_EQ(body(screen)->toPlainText(), QStringLiteral("Hi\n\n-- \nOther")) << "an untouched one follows";
    from->setCurrentText(QStringLiteral("none@x.org"));
    EXPECT_EQ(body(screen)->toPlainText(), QStringLiteral("Hi"));
    from->setCurrentText(QStringLiteral("other@x.org"));
    EXPECT_EQ(body(screen)->toPlainText(), QStringLiteral("Hi\n\n-- \nOther"));

    // Edited, it is the user's: it stays through a change of sender and is sent as it stands.
    QTextCursor end = body(screen)->textCursor();
    // The cursor is moved to the end so ' (mobile)' lands inside the signature, which makes it an
    // edited one.
    end.movePosition(QTextCursor::End);
    body(screen)->setTextCursor(end);
    typeText(body(screen), QStringLiteral(" (mobile)"));
    from->setCurrentText(QStringLiteral("me@x.org"));
    EXPECT_EQ(body(screen)->toPlainText(), QStringLiteral("Hi\n\n-- \nOther (mobile)"));
    typeInto(field(screen, "toRowEdit"), QStringLiteral("sam@x.org"));
    pressSend(screen);
    ASSERT_TRUE(screen.result().has_value());
    EXPECT_EQ(screen.result()->body, QStringLiteral("Hi\n\n-- \nOther (mobile)"));
    // The result records that the signature is already inside the body text.
    EXPECT_TRUE(screen.result()->signatureInBody);

    // A draft that comes back (undo, a failed send) already holds it: none is added a second time.
    auto &again = open(*screen.result());
    EXPECT_EQ(body(again)->toPlainText(), QStringLiteral("Hi\n\n-- \nOther (mobile)"));
}

// In both languages a stored value of the wrong type makes the signature unreadable: the error
// line shows the localized notice, the body stays empty, and the send goes ahead with an empty
// body, still marked as holding its signature.
TEST_F(ComposeScreenTest, ASignatureThatCannotBeReadIsSaidAndTheMessageStillGoes) {
    for (const auto language : {l10n::Language::en, l10n::Language::ar}) {
        SCOPED_TRACE(int(language));
        setLanguage(language);
        // A stored value of the wrong type: the store's read fails.
        m_store->setInt(QStringLiteral("signature:me@x.org"), 7);
        auto &screen = open(ComposeDraft{});
        EXPECT_EQ(screen.errorText(), app::uiTexts(graph()).signatureNotAdded());
        EXPECT_TRUE(screen.findChild<QLabel *>("errorLine")->isVisible());
        EXPECT_EQ(body(screen)->toPlainText(), QString());
        typeInto(field(screen, "toRowEdit"), QStringLiteral("sam@x.org"));
        pressSend(screen);
        ASSERT_TRUE(screen.result().has_value());
        EXPECT_EQ(screen.result()->body, QString());
        EXPECT_TRUE(screen.result()->signatureInBody) << "what was shown is what is sent: no signature";
    }
}

// Send pressed while a file is still loading waits instead of finishing and shows a wait line.
// When loading ends the send goes ahead unless Cancel was pressed or a path failed, and then the
// screen stays, with the error line in the failed case; the readable file is attached in every
// case.
TEST_F(ComposeScreenTest, SendWaitsForFilesStillBeingAddedAndCloseAsksFirst) {
    enum class Then { wait, cancelWait, close };
    struct Case {
        const char *name;
        Then then;
        bool withUnreadable;  // one more path that is no file
        bool sent;
        int attached;
        QString error;
    };
    const Case cases[] = {
        {"sends once the file is in, with it", Then::wait, false, true, 1, {}},
        {"Cancel on the progress line stops the wait", Then::cancelWait, false, false, 1, {}},
        {"a file that could not be added stops the send", Then::wait, true, false, 1,
         QStringLiteral("Some files couldn't be added.")},
    };
    setLanguage(l10n::Language::en);
    QTemporaryDir dir;
    // 300 KB, so the attached file can be checked by its exact size.
    constexpr qsizetype kSize = 300 * 1024;
    const QString file = writeFile(dir, QStringLiteral("plan.pdf"), QByteArray(kSize, 'p'));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto &screen = open(ComposeDraft{});
        typeInto(field(screen, "toRowEdit"), QStringLiteral("sam@x.org"));
        QStringList paths{file};
        if (c.withUnreadable) {
            // A directory path cannot be read as a file, which makes one of the two paths fail.
            paths.append(dir.path());
        }
        // The file is still being read when Send is pressed.
        HeldWorkers held;
        // While held is alive the loading stays unfinished, as the next assertion checks, and
        // release lets it complete.
        screen.addFiles(paths);
        ASSERT_TRUE(screen.isLoadingFiles());
        QTest::mouseClick(screen.findChild<QPushButton *>("sendButton"), Qt::LeftButton);
        EXPECT_FALSE(screen.isFinished()) << "not sent without the file";
        EXPECT_TRUE(screen.isWaitingToSend());
        auto *line = screen.findChild<QWidget *>("sendWaitLine");
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isVisible());
        // Cancel hides the wait line at once; the file still loads, but nothing is sent.
        if (c.then == Then::cancelWait) {
            QTest::mouseClick(screen.findChild<QPushButton *>("stopWaitingButton"), Qt::LeftButton);
            EXPECT_FALSE(line->isVisible());
        }
        held.release();
        ASSERT_TRUE(waitUntil([&] { return !screen.isLoadingFiles(); }));
        EXPECT_EQ(screen.isFinished(), c.sent);
        EXPECT_FALSE(screen.isWaitingToSend());
        EXPECT_FALSE(line->isVisible());
        EXPECT_EQ(screen.errorText(), c.error);
        // result() has a value only after a send, so the other cases read the attachments left in
        // the draft.
        const auto attachments = c.sent ? screen.result()->attachments : screen.draft().attachments;
        ASSERT_EQ(attachments.size(), c.attached);
        EXPECT_EQ(attachments[0].size(), kSize);
    }

    // Closing an untouched composer while a file is being read asks first, and says why.
    auto &screen = open(ComposeDraft{});
    // The hold lives in a unique_ptr so it can be ended by reset after the question is answered.
    auto held = std::make_unique<HeldWorkers>();
    screen.addFiles({file});
    screen.requestClose();
    QDialog *asked = discardDialog(screen);
    ASSERT_NE(asked, nullptr);
    EXPECT_FALSE(screen.isFinished());
    QStringList texts;
    for (auto *label : asked->findChildren<QLabel *>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Files are still being added. What you wrote will be lost.")));
    QTest::mouseClick(asked->findChild<QPushButton *>("discardKeepButton"), Qt::LeftButton);
    // Ending the hold lets the loading finish, and that must not finish the screen the user chose
    // to keep.
    held.reset();
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoadingFiles(); }));
    EXPECT_FALSE(screen.isFinished());
}

}  // namespace
}  // namespace qm::test
