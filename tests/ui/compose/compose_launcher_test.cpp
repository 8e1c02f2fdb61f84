// The launcher between the composer and the outbox: dialog or page by the window's width, the senders, the
// signature and Sent folder handed to the outbox, the notices, and the draft brought back by Undo and by "Open"
// after a failure. The send pipeline is a recording stand-in here; the end-to-end tests use the real one.

#include "launcher_fixture.h"

#include "app/inbox/inbox_cells.h"
#include "app/outbox/outbox_controller.h"
#include "app/state/send_cells.h"
#include "app/state/service_cells.h"
#include "services/send_service.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using namespace std::chrono_literals;
using domain::ComposeDraft;

// One recorded call to send: the account's email, the draft as it was handed over, the Sent folder
// path if there was one, and the signature argument.
struct SentItem {
    QString account;
    ComposeDraft draft;
    std::optional<QString> sentFolder;
    QString signature;
};

// Records every send; refuses those whose subject contains "fail", and leaves those whose subject contains
// "unconfirmed" unanswered after the data went out.
class RecordingSendService : public services::SendService {
public:
    QCoro::Task<> send(domain::MailAccount account, ComposeDraft draft, std::optional<QString> sentFolder,
                       QString signature) override {
        // Both flags are read here, before the draft is moved into the record below, because a
        // moved-from subject can no longer be relied on.
        const bool refuse = draft.subject.contains(QStringLiteral("fail"));
        const bool unconfirmed = draft.subject.contains(QStringLiteral("unconfirmed"));
        // Appended before either throw, so refused and unconfirmed sends also show up in items.
        items.append({account.email, std::move(draft), std::move(sentFolder), std::move(signature)});
        // Checked before refusal, so a subject holding both words, such as "fail unconfirmed",
        // ends as unconfirmed.
        if (unconfirmed) {
            throw services::SendUnconfirmedException(QStringLiteral("answer lost"));
        }
        if (refuse) {
            throw services::SendFailedException(QStringLiteral("refused"));
        }
        // The co_return makes the whole body a coroutine, so the throws above surface when the
        // task is awaited, not when send is called.
        co_return;
    }
    // Filled in the order the sends reach the service; tests read it after their completion flag
    // is set.
    QList<SentItem> items;
};

// Offered by every account folder list except the "broken@" one; its path is the sentFolder a
// successful send is expected to carry.
const domain::MailFolder kSent{QStringLiteral("Sent Items"), QStringLiteral("Sent Items"), domain::FolderRole::sent};

class ComposeLauncherTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        // The 400 ms undo window suits most tests; tests that need another length call
        // makeLauncherGraph again.
        makeLauncherGraph(400ms);
    }

    void makeLauncherGraph(std::chrono::milliseconds undoWindow) {
        // The screen is reset before the graph because it was built on that graph. Each rebuild
        // also makes a new recording service, so items starts empty.
        m_screen.reset();
        m_graph.reset();
        service = std::make_shared<RecordingSendService>();
        graph::GraphOptions options;
        options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(m_store));
        options.overrides.push_back(app::sendServiceProvider.overrideWithValue(service));
        // The outbox gets the undo window: the time a send waits with "Sending…" and Undo shown
        // before it reaches the service.
        options.overrides.push_back(app::outboxProvider.overrideWith(
            [undoWindow] { return std::make_shared<app::OutboxController>(undoWindow); }));
        // "broken@" has no folder list: its mail goes without a Sent copy.
        options.overrides.push_back(app::accountFoldersProvider.overrideWith(
            [](graph::Ref, QString email) -> QCoro::Task<QList<domain::MailFolder>> {
                // The lookup throws for this account, and the cases expect its send to carry no
                // Sent folder.
                if (email.startsWith(QStringLiteral("broken@"))) {
                    throw core::IoError(QStringLiteral("offline"));
                }
                co_return QList<domain::MailFolder>{
                    {QStringLiteral("INBOX"), QStringLiteral("INBOX"), domain::FolderRole::inbox}, kSent};
            }));
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        setLanguage(l10n::Language::en);
        accounts().signedIn(account(QStringLiteral("me@x.org")));
    }

    // Types a recipient, subject and body into the composer and presses Send; returns what the composer gave
    // back (read at once: a finished composer is deleted on a later turn of the event loop).
    std::optional<ComposeDraft> writeAndSend(ui::ComposeScreen &screen, const QString &subject) {
        typeInto(field(screen, "toRowEdit"), QStringLiteral("sam@x.org"));
        typeInto(field(screen, "subjectEdit"), subject);
        typeInto(body(screen), QStringLiteral("Hello Sam"));
        // Send is clicked with the mouse here; pressSend is the keyboard path with Ctrl+Return.
        QTest::mouseClick(screen.findChild<QPushButton *>("sendButton"), Qt::LeftButton);
        // The result is read at once, before the event loop can delete a finished composer.
        return screen.result();
    }

    std::shared_ptr<RecordingSendService> service;
};

TEST_F(ComposeLauncherTest, DialogFromWidth840AndAPageBelow) {
    // 839 and 840 sit on either side of the threshold, so a move of one pixel either way fails a
    // case.
    for (const int width : {839, 840}) {
        SCOPED_TRACE(width);
        showWindow(QSize(width, 700));
        // The flag is handed to compose, and the test waits for it to turn true once the composer
        // is done with.
        auto done = std::make_shared<bool>(false);
        compose(ComposeDraft{}, done);
        ui::ComposeScreen *screen = composer();
        ASSERT_NE(screen, nullptr);
        auto *dialog = qobject_cast<QDialog *>(screen->window());
        if (width < 840) {
            EXPECT_EQ(dialog, nullptr);
            EXPECT_EQ(m_router->location(), QStringLiteral("/compose"));
            EXPECT_EQ(m_router->currentScreen(), screen);
        } else {
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->isModal());
            EXPECT_LE(dialog->width(), 820);
            // The dialog may take at most 86% of the window height: 700 × 0.86 = 602 pixels.
            EXPECT_LE(dialog->height(), int(700 * 0.86));
            EXPECT_EQ(m_router->location(), QStringLiteral("/home"));
        }
        // Escape on an untouched draft closes it without asking, since an empty draft counts as
        // unchanged.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return *done; }));
        EXPECT_EQ(m_router->location(), QStringLiteral("/home"));
        // The composer is deleted on a later turn of the event loop, so its disappearance has to
        // be waited for.
        EXPECT_TRUE(waitUntil([&] { return m_router->findChildren<ui::ComposeScreen *>().isEmpty(); }));
        EXPECT_TRUE(service->items.isEmpty());
    }
}

TEST_F(ComposeLauncherTest, SendersPutTheSessionAccountFirstAndFillFrom) {
    accounts().signedIn(account(QStringLiteral("second@x.org")));
    graph().controller(app::activeAccountProvider).set(QStringLiteral("second@x.org"));
    EXPECT_EQ(ui::ComposeLauncher::sendersFor(graph()), (QStringList{"second@x.org", "me@x.org"}));
    graph().controller(app::activeAccountProvider).set(std::nullopt);
    EXPECT_EQ(ui::ComposeLauncher::sendersFor(graph()), (QStringList{"me@x.org", "second@x.org"}))
        << "the unified view's session account is the first signed in";

    showWindow(QSize(1000, 700));
    compose(ComposeDraft{});
    ui::ComposeScreen *screen = composer();
    ASSERT_NE(screen, nullptr);
    // The draft's from was left empty, so the composer fills it with the first of the senders.
    EXPECT_EQ(screen->draft().from, QStringLiteral("me@x.org"));
    EXPECT_NE(screen->findChild<QWidget *>("fromRow"), nullptr);
}

TEST_F(ComposeLauncherTest, SentDraftGoesToTheOutboxWithItsSignatureInTheBodyNameAndSentFolder) {
    struct Case {
        const char *name;
        l10n::Language language;
        std::optional<QString> stored;
        QString from;
        QString signature;  // as the body ends
        std::optional<QString> sentFolder;
        std::optional<QString> storedName = std::nullopt;
        QString senderName = {};
    };
    const QList<Case> cases = {
        {"English default", l10n::Language::en, std::nullopt, "me@x.org", "Sent with Quillmar Mail", kSent.path},
        {"Arabic default", l10n::Language::ar, std::nullopt, "me@x.org", "أُرسلت عبر بريد كويلمار", kSent.path},
        {"a stored signature and name", l10n::Language::en, "Sam\n+1 555", "me@x.org", "Sam\n+1 555", kSent.path,
         " Sam  Lee ", "Sam  Lee"},
        {"an emptied signature stays empty", l10n::Language::en, "", "me@x.org", "", kSent.path},
        {"no folder list: no Sent copy", l10n::Language::en, std::nullopt, "broken@x.org", "Sent with Quillmar Mail",
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new graph and service so stores, language and items start fresh. The
        // 300 ms window keeps every case short.
        makeLauncherGraph(300ms);
        accounts().signedIn(account(QStringLiteral("broken@x.org")));
        setLanguage(c.language);
        if (c.stored) {
            // The signature is saved only when a case stores one. An empty stored string differs
            // from none: it removes the default.
            graph().read(app::signatureRepositoryProvider)->save(c.from, *c.stored);
        }
        // Without a stored name the system user's full name is taken; the test runs as a user that has none.
        graph().read(app::senderNameRepositoryProvider)->save(c.from, c.storedName.value_or(QString()));
        showWindow(QSize(1000, 700));
        auto done = std::make_shared<bool>(false);
        compose(draftWith({.from = c.from}), done);
        ui::ComposeScreen *screen = composer();
        ASSERT_NE(screen, nullptr);
        writeAndSend(*screen, QStringLiteral("Plans"));
        // During the undo window the notice reads "sending" with an Undo action; after the send it
        // reads "sent" and the action is hidden.
        ASSERT_TRUE(waitUntil([&] { return notice() == app::uiTexts(graph()).sending(); }));
        EXPECT_EQ(m_notices->actionButton()->text(), app::uiTexts(graph()).undo());
        ASSERT_TRUE(waitUntil([&] { return *done; }));
        EXPECT_EQ(notice(), app::uiTexts(graph()).emailSent());
        EXPECT_FALSE(m_notices->actionButton()->isVisible());
        ASSERT_EQ(service->items.size(), 1);
        const SentItem &item = service->items[0];
        EXPECT_EQ(item.account, c.from);
        EXPECT_EQ(item.draft.to, QStringList{"sam@x.org"});
        // Typed above the signature the composer showed; the send adds none of its own.
        EXPECT_EQ(item.draft.body,
                  QStringLiteral("Hello Sam") + (c.signature.isEmpty() ? QString() : "\n\n-- \n" + c.signature));
        EXPECT_TRUE(item.draft.signatureInBody);
        // The signature argument is empty because the text already sits in the body
        // (signatureInBody).
        EXPECT_EQ(item.signature, QString());
        EXPECT_EQ(item.draft.senderName.value_or(QString()), c.senderName);
        EXPECT_EQ(item.sentFolder, c.sentFolder);
    }
}

TEST_F(ComposeLauncherTest, UndoBringsTheSameDraftBackAndSendingAgainStartsAFreshWindow) {
    // A 3 s window leaves time to press Undo before anything reaches the service.
    makeLauncherGraph(3s);
    showWindow(QSize(800, 700));
    ComposeDraft start;
    start.attachments = {{QStringLiteral("plan.pdf"), std::make_shared<const QByteArray>("%PDF-1.4 plan")}};
    auto done = std::make_shared<bool>(false);
    compose(start, done);
    ui::ComposeScreen *screen = composer();
    ASSERT_NE(screen, nullptr);
    // Cc/Bcc rows start hidden; this opens them so Bcc can be typed into.
    QTest::mouseClick(screen->findChild<QPushButton *>("ccBccButton"), Qt::LeftButton);
    typeInto(field(*screen, "bccRowEdit"), QStringLiteral("kim@x.org"));
    const auto written = writeAndSend(*screen, QStringLiteral("Plans"));
    ASSERT_TRUE(written.has_value());
    ASSERT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Sending…"); }));
    // The notice action at this point is Undo, and pressing it reopens a composer on the written
    // draft.
    pressNoticeAction();

    ui::ComposeScreen *again = composer();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->draft(), *written) << "same addresses, subject, body and attachments";
    EXPECT_TRUE(field(*again, "bccRowEdit")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == body(*again); }))
        << "a draft with recipients opens at its text";
    // Undo does not finish the compose, and nothing has been sent yet.
    EXPECT_FALSE(*done);
    EXPECT_TRUE(service->items.isEmpty());

    // This second send goes by Ctrl+Return through pressSend and starts a new 3 s window.
    pressSend(*again);
    ASSERT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Sending…"); }));
    // 10 s covers the new 3 s window with room to spare.
    ASSERT_TRUE(waitUntil([&] { return *done; }, 10s));
    ASSERT_EQ(service->items.size(), 1);
    EXPECT_EQ(service->items[0].draft.attachments, written->attachments);
    EXPECT_EQ(service->items[0].draft.bcc, QStringList{"kim@x.org"});
}

// A subject that makes the stand-in fail or leave the send unconfirmed, and the notice that follows.
class SendOutcomeNoticeTest : public ComposeLauncherTest,
                              public ::testing::WithParamInterface<std::pair<const char *, const char *>> {};

TEST_P(SendOutcomeNoticeTest, OffersOpenWhichBringsTheDraftBack) {
    showWindow(QSize(1000, 700));
    auto done = std::make_shared<bool>(false);
    compose(ComposeDraft{}, done);
    ui::ComposeScreen *screen = composer();
    ASSERT_NE(screen, nullptr);
    // The first half of the pair is the subject that picks the service's outcome; the second is
    // the notice text expected for it.
    const auto written = writeAndSend(*screen, QString::fromUtf8(GetParam().first));
    ASSERT_TRUE(written.has_value());
    // The done flag turns true even though the send failed or stayed unconfirmed.
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(notice(), QString::fromUtf8(GetParam().second));
    EXPECT_EQ(m_notices->actionButton()->text(), QStringLiteral("Open"));
    // Here the action is "Open", and it brings back the exact draft that was sent.
    pressNoticeAction();
    ui::ComposeScreen *again = composer();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->draft(), *written);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SendOutcomeNoticeTest,
                         ::testing::Values(std::pair{"This will fail", "Couldn't send your email."},
                                           std::pair{"This stays unconfirmed",
                                                     "We couldn't confirm that your email was sent."}));

TEST_F(ComposeLauncherTest, TwoSendsWaitAtOnceAndTheNewerNoticeIsShown) {
    // With a 1500 ms window the second send is written while the first still waits, so both are
    // pending at once.
    makeLauncherGraph(1500ms);
    showWindow(QSize(1000, 700));
    auto first = std::make_shared<bool>(false);
    auto second = std::make_shared<bool>(false);
    compose(ComposeDraft{}, first);
    ui::ComposeScreen *screen = composer();
    ASSERT_NE(screen, nullptr);
    writeAndSend(*screen, QStringLiteral("First"));
    compose(ComposeDraft{}, second);
    ui::ComposeScreen *next = composer();
    ASSERT_NE(next, nullptr);
    writeAndSend(*next, QStringLiteral("Second"));
    ASSERT_TRUE(waitUntil([&] { return *first && *second; }, 10s));
    QStringList subjects;
    for (const auto &item : service->items) {
        subjects.append(item.draft.subject);
    }
    // They reach the service in the order they were sent, and the notice shows the outcome of the
    // newer send.
    EXPECT_EQ(subjects, (QStringList{"First", "Second"}));
    EXPECT_EQ(notice(), QStringLiteral("Email sent"));
}

}  // namespace
}  // namespace qm::test
