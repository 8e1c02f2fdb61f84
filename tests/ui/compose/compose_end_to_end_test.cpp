// The composer as a user drives it, with keys and mouse clicks, against the real mail stack: a written message
// arrives over IMAP with its signature and is kept in Sent; Undo brings the composer back as it was; a refused
// submission offers "Open" and leaves the message in Drafts; a reply quotes and threads.

#include "launcher_fixture.h"

#include "app/compose/message_actions.h"
#include "app/inbox/inbox_cells.h"
#include "app/outbox/outbox_controller.h"
#include "app/state/mailbox_cells.h"
#include "app/state/send_cells.h"
#include "app/state/service_cells.h"
#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"
#include "data/smtp/smtp_sender.h"
#include "services/mailbox_service.h"
#include "services/send_service.h"
#include "support/mail_stack.h"
#include "support/mail_stack_graph.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QUuid>

#include <algorithm>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using namespace std::chrono_literals;

// Each test drives one composer through the window that LauncherTest shows and then checks the
// result on the shared mail stack. SetUp stores both users' passwords and builds the graph with
// makeStackGraph, which rebuilds the graph and window with a chosen undo window and outgoing
// server. compose is given a shared `done` flag, and the tests poll it because sending finishes
// after the click returns. Each test then checks the outcome in two ways: fetch reads the parsed
// message over IMAP, and rawWith reads the bytes as the stack stored them.
const domain::MailFolder kInbox{QStringLiteral("INBOX"), QStringLiteral("INBOX"), domain::FolderRole::inbox};

// A UUID after the word keeps messages left in the shared stack's mailboxes by other tests or runs
// from matching a subject search, e.g. "Lunch 3f2a…" rather than "Lunch".
QString uniqueSubject(const char *what) {
    return QString::fromLatin1(what) + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class ComposeEndToEndTest : public LauncherTest {
protected:
    // Passwords are saved before makeStackGraph, so that alice is signed in and SendService finds
    // credentials for her from the start; 600 ms is the default undo window.
    void SetUp() override {
        LauncherTest::SetUp();
        auto &stack = MailStack::shared();
        for (const char *user : {"alice", "bob"}) {
            await(m_credentials->savePassword(stack.user(QString::fromLatin1(user)).email,
                                              stack.password(QString::fromLatin1(user))));
        }
        makeStackGraph(600ms);
    }

    // The base TearDown runs first; then both users' passwords are removed from the credential
    // service.
    void TearDown() override {
        LauncherTest::TearDown();
        for (const char *user : {"alice", "bob"}) {
            await(m_credentials->deletePassword(MailStack::shared().user(QString::fromLatin1(user)).email));
        }
    }

    // A graph over the stack whose outbox waits `undoWindow`; alice signed in, sending through `outgoing`.
    void makeStackGraph(std::chrono::milliseconds undoWindow, std::optional<domain::ServerEndpoint> outgoing = {}) {
        // The old screen is reset before the graph it was built over, then the graph itself, so a
        // rebuilt graph starts from nothing.
        m_screen.reset();
        m_graph.reset();
        auto options = mailStackGraphOptions(m_store, m_credentials);
        // The outbox holds each sent message for `undoWindow` before it goes out: 600 ms keeps
        // most tests quick, and the Undo test asks for 10 s to click Undo in time.
        options.overrides.push_back(app::outboxProvider.overrideWith(
            [undoWindow] { return std::make_shared<app::OutboxController>(undoWindow); }));
        // SMTP is given the stack's TLS configuration so that its certificate is accepted;
        // credentials and mailbox service come from the same graph.
        options.overrides.push_back(app::sendServiceProvider.overrideWith([](graph::Ref ref) {
            data::smtp::SmtpSettings settings;
            settings.tls = MailStack::shared().sslConfiguration();
            return std::make_shared<services::SendService>(std::make_shared<const data::smtp::SmtpSender>(settings),
                                                           ref.watch(app::credentialStoreProvider),
                                                           ref.watch(app::mailboxServiceProvider));
        }));
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        setLanguage(l10n::Language::en);
        alice = fixtureAccount(QStringLiteral("alice"));
        // Only the refused-submission test passes `outgoing`, pointing alice's SMTP at a port
        // nothing listens on.
        if (outgoing) {
            alice.outgoing = *outgoing;
        }
        accounts().signedIn(alice);
        showWindow(QSize(1100, 800));
    }

    // Addresses, subject and body typed, then Send clicked; returns what the composer gave back (read at once:
    // a finished composer is deleted on a later turn of the event loop).
    std::optional<domain::ComposeDraft> writeAndSend(ui::ComposeScreen &screen, const QString &subject,
                                                     const QString &text) {
        // This relies on Return moving focus from the To row to the subject and from the subject
        // to the body, since the next two texts go to whatever widget has focus.
        typeInto(field(screen, "toRowEdit"), bob().email);
        QTest::keyClick(field(screen, "toRowEdit"), Qt::Key_Return);
        typeText(QApplication::focusWidget(), subject);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        typeText(QApplication::focusWidget(), text);
        QTest::mouseClick(screen.findChild<QPushButton *>("sendButton"), Qt::LeftButton);
        // Read at once, before the finished composer is deleted on a later turn of the event loop.
        return screen.result();
    }

    // The messages with this subject in a folder of a user, opened over IMAP.
    QList<domain::MailDetail> fetch(const QString &user, const domain::MailFolder &folder, const QString &subject) {
        // Search by subject, then one open per hit; an empty list means no message matched.
        auto mailbox = graph().read(app::mailboxServiceProvider);
        const auto account = fixtureAccount(user);
        QList<domain::MailDetail> details;
        for (const auto &summary : await(mailbox->search(account, folder, subject))) {
            details.append(await(mailbox->open(account, summary)));
        }
        return details;
    }

    // Scans the raw stored messages for the subject's UTF-8 bytes and returns the first match; the
    // empty QByteArray on no match is what tests check to prove nothing arrived.
    QByteArray rawWith(const QString &user, const QString &folder, const QString &subject) {
        for (const auto &raw : MailStack::shared().mailboxMessages(user, folder)) {
            if (raw.contains(subject.toUtf8())) {
                return raw;
            }
        }
        return {};
    }

    static MailUser bob() { return MailStack::shared().user(QStringLiteral("bob")); }

    // Kept outside the graph, so the passwords saved in SetUp survive each makeStackGraph rebuild.
    std::shared_ptr<data::storage::CredentialStore> m_credentials =
        std::make_shared<data::storage::CredentialStore>(credentialService());
    domain::MailAccount alice;
};

TEST_F(ComposeEndToEndTest, WrittenMessageArrivesWithTheSignatureAndIsKeptInSent) {
    const QString subject = uniqueSubject("Lunch");
    QTemporaryDir dir;
    const QString menu = dir.filePath(QStringLiteral("menu.txt"));
    {
        QFile file(menu);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("soup, bread");
    }
    // Set once the composer is done; the tests poll it with waitUntil because sending finishes
    // after the click returns.
    auto done = std::make_shared<bool>(false);
    compose(domain::ComposeDraft::emptyNewMessage(), done);
    ui::ComposeScreen *screen = composer();
    ASSERT_NE(screen, nullptr);
    // Files are added while the composer goes on; waiting here makes sure menu.txt is attached
    // before anything is typed or sent.
    screen->addFiles({menu});
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingFiles(); }));
    // The draft writeAndSend returns is not needed here; the mailboxes are checked instead.
    writeAndSend(*screen, subject, QStringLiteral("See you at noon?"));
    ASSERT_TRUE(waitUntil([&] { return *done; }, 30s));
    EXPECT_EQ(notice(), QStringLiteral("Email sent"));

    const auto received = fetch(QStringLiteral("bob"), kInbox, subject);
    ASSERT_EQ(received.size(), 1);
    ASSERT_TRUE(received[0].plainText.has_value());
    EXPECT_TRUE(received[0].plainText->contains(QStringLiteral("See you at noon?")));
    // The default signature text must reach the recipient.
    EXPECT_TRUE(received[0].plainText->contains(QStringLiteral("Sent with Quillmar Mail")));
    ASSERT_EQ(received[0].attachments.size(), 1);
    EXPECT_EQ(received[0].attachments[0].fileName, QStringLiteral("menu.txt"));
    // The same subject is searched on alice's side to find her kept copy.
    const domain::MailFolder sent{QStringLiteral("Sent"), QStringLiteral("Sent"), domain::FolderRole::sent};
    EXPECT_EQ(fetch(QStringLiteral("alice"), sent, subject).size(), 1);
}

// What bob receives: alice's name beside her address (encoded words for Arabic), the signature once and as she
// edited it in the body, and HTML that names the client's sans-serif faces.
TEST_F(ComposeEndToEndTest, TheSentMailCarriesTheNameTheEditedSignatureOnceAndTheClientsFont) {
    struct Case {
        l10n::Language language;
        QString name;
        QByteArray fromStart;  // how the From header begins on the wire
    };
    // An English name goes on the wire as plain text before the address, while the Arabic name is
    // sent as a UTF-8 Q-encoded word, so only the prefix is compared.
    const Case cases[] = {
        {l10n::Language::en, QStringLiteral("Alice Liddell"), "Alice Liddell <"},
        {l10n::Language::ar, QStringLiteral(u"أليس ليدل"), "=?utf-8?Q?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.language));
        setLanguage(c.language);
        // Saved before compose, so the From header of this message uses the name of this case.
        graph().read(app::senderNameRepositoryProvider)->save(alice.email, c.name);
        const QString subject = uniqueSubject("Signed");
        auto done = std::make_shared<bool>(false);
        compose(domain::ComposeDraft::emptyNewMessage(), done);
        ui::ComposeScreen *screen = composer();
        ASSERT_NE(screen, nullptr);
        const QString signature = app::uiTexts(graph()).defaultSignature();
        // A new composer opens with two empty lines, the "-- " delimiter line and then the
        // signature.
        EXPECT_EQ(body(*screen)->toPlainText(), QStringLiteral("\n\n-- \n") + signature) << "shown before sending";

        typeInto(field(*screen, "toRowEdit"), bob().email);
        typeInto(field(*screen, "subjectEdit"), subject);
        // Moving to the end and typing appends " (desk)" to the signature; moving back to the
        // start puts the reply text above the delimiter, giving the layout checked below.
        QTextCursor cursor = body(*screen)->textCursor();
        cursor.movePosition(QTextCursor::End);
        body(*screen)->setTextCursor(cursor);
        typeInto(body(*screen), QStringLiteral(" (desk)"));
        cursor.movePosition(QTextCursor::Start);
        body(*screen)->setTextCursor(cursor);
        typeText(body(*screen), QStringLiteral("Noon works."));
        QTest::mouseClick(screen->findChild<QPushButton *>("sendButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return *done; }, 30s));

        const QByteArray raw = rawWith(QStringLiteral("bob"), QStringLiteral("INBOX"), subject);
        ASSERT_FALSE(raw.isEmpty());
        // 8 is the length of "\r\nFrom: ", so mid(from + 8) starts at the header's value.
        const qsizetype from = raw.indexOf("\r\nFrom: ");
        ASSERT_GE(from, 0);
        EXPECT_TRUE(raw.mid(from + 8).startsWith(c.fromStart)) << raw.mid(from, 80).constData();
        const auto received = fetch(QStringLiteral("bob"), kInbox, subject);
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0].summary.from.name, c.name);
        EXPECT_EQ(received[0].summary.from.email, alice.email);
        ASSERT_TRUE(received[0].plainText.has_value());
        const QString plain = *received[0].plainText;
        EXPECT_TRUE(plain.startsWith(QStringLiteral("Noon works.\n\n-- \n") + signature + QStringLiteral(" (desk)")))
            << plain.toStdString();
        // The signature and its delimiter appear once each, so the edited signature was not added
        // a second time.
        EXPECT_EQ(plain.count(signature), 1);
        EXPECT_EQ(plain.count(QStringLiteral("-- \n")), 1);
        ASSERT_TRUE(received[0].html.has_value());
        // A 7bit part may break long lines at blanks: whitespace in HTML either way.
        const QString html = received[0].html->simplified();
        // The HTML part opens with a div naming system-ui first, the Arabic face among the others
        // and sans-serif last.
        EXPECT_TRUE(html.startsWith(QStringLiteral("<div style=\"font-family:system-ui,")));
        EXPECT_TRUE(html.contains(QStringLiteral("'Noto Sans Arabic',")));
        EXPECT_TRUE(html.contains(QStringLiteral(", sans-serif\">")));
        EXPECT_EQ(html.count(QStringLiteral(" (desk)")), 1);
    }
}

// Send pressed while a file is still being read waits for it, with a progress line; the file arrives with the
// message.
TEST_F(ComposeEndToEndTest, SendWaitsForAFileStillBeingAddedAndTheMailArrivesWithIt) {
    const QString subject = uniqueSubject("Slides");
    QTemporaryDir dir;
    const QString slides = dir.filePath(QStringLiteral("slides.pdf"));
    // 3 MiB of i*31 mod 251, e.g. 0, 31, 62 … with i = 9 giving 28, so a cut, shifted or
    // re-encoded attachment fails the byte comparison below.
    QByteArray bytes(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i * 31 % 251);
    }
    {
        QFile file(slides);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    auto done = std::make_shared<bool>(false);
    compose(domain::ComposeDraft::emptyNewMessage(), done);
    ui::ComposeScreen *screen = composer();
    ASSERT_NE(screen, nullptr);
    typeInto(field(*screen, "toRowEdit"), bob().email);
    typeInto(field(*screen, "subjectEdit"), subject);
    typeInto(body(*screen), QStringLiteral("Slides attached."));
    // The file is still being read when Send is clicked.
    HeldWorkers held;
    screen->addFiles({slides});
    QTest::mouseClick(screen->findChild<QPushButton *>("sendButton"), Qt::LeftButton);
    // Send has not gone out: the composer stays open and shows its wait line.
    EXPECT_FALSE(screen->isFinished());
    EXPECT_TRUE(screen->findChild<QWidget *>("sendWaitLine")->isVisible());
    // After release the file read completes and the waiting send goes on by itself.
    held.release();
    ASSERT_TRUE(waitUntil([&] { return *done; }, 30s));
    EXPECT_EQ(notice(), QStringLiteral("Email sent"));

    const auto received = fetch(QStringLiteral("bob"), kInbox, subject);
    ASSERT_EQ(received.size(), 1);
    ASSERT_EQ(received[0].attachments.size(), 1);
    EXPECT_EQ(received[0].attachments[0].fileName, QStringLiteral("slides.pdf"));
    const QByteArray raw = rawWith(QStringLiteral("bob"), QStringLiteral("INBOX"), subject);
    // The raw message is parsed and the attachment is decoded from its transfer encoding, so the
    // bytes can be compared with those written to disk.
    const auto parsed = data::mime::MimeParser::parse(raw);
    const auto parts = data::mime::MimeTextReader::attachments(parsed);
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(data::mime::MimeTextReader::contentBytes(*parsed.findPart(parts[0].fetchId)), bytes);
}

TEST_F(ComposeEndToEndTest, TheSentListOnScreenShowsTheNewMessageOnceItIsSent) {
    const domain::MailFolder sent{QStringLiteral("Sent"), QStringLiteral("Sent"), domain::FolderRole::sent};
    graph().controller(app::selectedFolderProvider).set(sent);
    // Holding the subscription in `shown` keeps the message list watched during the test, so it
    // reloads when Sent changes; the callback does nothing.
    auto shown = graph().listen(app::messageListProvider, [](auto, auto) {});
    // False while the list has no data yet, true once a listed message has exactly this subject.
    const auto listed = [&](const QString &subject) {
        const auto list = graph().read(app::messageListProvider);
        if (!list.hasData())
            return false;
        const auto &messages = list.requireValue().messages;
        return std::any_of(messages.begin(), messages.end(), [&](const auto &m) { return m.subject == subject; });
    };
    // The first load of Sent must finish before sending, so the later match comes from a reload.
    ASSERT_TRUE(waitUntil([&] { return graph().read(app::messageListProvider).hasData(); }, 30s));

    const QString subject = uniqueSubject("Minutes");
    auto done = std::make_shared<bool>(false);
    compose(domain::ComposeDraft::emptyNewMessage(), done);
    ui::ComposeScreen *screen = composer();
    ASSERT_NE(screen, nullptr);
    writeAndSend(*screen, subject, QStringLiteral("Attached are the minutes."));
    ASSERT_TRUE(waitUntil([&] { return *done; }, 30s));
    // No refresh by hand: the list of Sent reloads by itself.
    EXPECT_TRUE(waitUntil([&] { return listed(subject); }, 30s));
}

TEST_F(ComposeEndToEndTest, UndoBringsTheComposerBackAsItWasAndNothingIsSent) {
    // A 10 s undo window leaves time to find the notice and click Undo before the outbox sends.
    makeStackGraph(10s);
    const QString subject = uniqueSubject("Second thoughts");
    auto done = std::make_shared<bool>(false);
    domain::ComposeDraft start;
    // An attachment in the starting draft makes the draft comparison after Undo cover attachments
    // too.
    start.attachments = {{QStringLiteral("draft.txt"), std::make_shared<const QByteArray>("v1")}};
    compose(start, done);
    ui::ComposeScreen *screen = composer();
    ASSERT_NE(screen, nullptr);
    const auto written = writeAndSend(*screen, subject, QStringLiteral("On second thought…"));
    ASSERT_TRUE(written.has_value());
    // "Sending…" is shown during the undo window; its action button is Undo.
    ASSERT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Sending…"); }));
    QTest::mouseClick(m_notices->actionButton(), Qt::LeftButton);

    ui::ComposeScreen *again = composer();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(field(*again, "toRowEdit")->text(), bob().email);
    EXPECT_EQ(field(*again, "subjectEdit")->text(), subject);
    EXPECT_EQ(body(*again)->toPlainText(), QStringLiteral("On second thought…\n\n-- \nSent with Quillmar Mail"))
        << "the signature once, as the first composer showed it";
    EXPECT_EQ(again->draft(), *written) << "attachments included";

    // Closing now discards it: nothing ever reaches the server.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    auto *confirm = again->findChild<QDialog *>(QStringLiteral("discardDialog"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm->findChild<QPushButton *>("discardConfirmButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    // Zero from the outbox provider means nothing is still waiting to be sent.
    EXPECT_EQ(graph().read(app::outboxProvider), 0);
    EXPECT_TRUE(rawWith(QStringLiteral("bob"), QStringLiteral("INBOX"), subject).isEmpty());
}

TEST_F(ComposeEndToEndTest, ARefusedSubmissionOffersOpenAndKeepsTheMessageInDrafts) {
    // A closed local port makes the connection fail, so the submission is refused without any
    // server answering.
    makeStackGraph(300ms, domain::ServerEndpoint{QStringLiteral("127.0.0.1"), quint16(closedPort()),
                                                 domain::ConnectionSecurity::starttls});
    const QString subject = uniqueSubject("Unsent");
    auto done = std::make_shared<bool>(false);
    compose(domain::ComposeDraft::emptyNewMessage(), done);
    ui::ComposeScreen *screen = composer();
    ASSERT_NE(screen, nullptr);
    const auto written = writeAndSend(*screen, subject, QStringLiteral("Are you there?"));
    ASSERT_TRUE(written.has_value());
    // Up to 60 s, because the failure only comes after the undo window and a failed connection
    // attempt.
    ASSERT_TRUE(waitUntil([&] { return *done; }, 60s));
    EXPECT_EQ(notice(), QStringLiteral("Couldn't send your email."));
    // The failure is reported at once; the copy in Drafts follows.
    EXPECT_TRUE(
        waitUntil([&] { return !rawWith(QStringLiteral("alice"), QStringLiteral("Drafts"), subject).isEmpty(); }, 30s));

    // The failure notice's action opens the unsent message again, with the same draft that was
    // written.
    QTest::mouseClick(m_notices->actionButton(), Qt::LeftButton);
    ui::ComposeScreen *again = composer();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->draft(), *written);
}

TEST_F(ComposeEndToEndTest, ReplyFromTheReadingPaneQuotesAndThreads) {
    const QString subject = uniqueSubject("Weekend");
    // The seeded message has its own Message-ID and one earlier reference, so the reply's
    // threading headers can be checked exactly.
    const QByteArray raw = "From: Bob <" + bob().email.toUtf8() + ">\r\nTo: " + alice.email.toUtf8() +
                           "\r\nSubject: " + subject.toUtf8() +
                           "\r\nDate: Tue, 03 Mar 2026 14:07:00 +0000\r\nMessage-ID: <weekend-2@x.test>\r\n"
                           "References: <weekend-1@x.test>\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: text/plain; charset=utf-8\r\n\r\nHiking on Saturday?\r\n";
    // Seeded straight into alice's INBOX on the stack; fetching it gives the MailDetail that reply
    // needs.
    MailStack::shared().seed(QStringLiteral("alice"), QStringLiteral("INBOX"), raw);
    const auto opened = fetch(QStringLiteral("alice"), kInbox, subject);
    ASSERT_EQ(opened.size(), 1);

    // The reply runs as a spawned task, and the composer it opens is then looked up.
    core::spawn(app::MessageActions::reply(graph(), opened[0], false), QStringLiteral("Test"), QStringLiteral("reply"));
    ui::ComposeScreen *screen = composer();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(field(*screen, "toRowEdit")->text(), bob().email);
    // Typing waits until focus has reached the body, where a reply puts it.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == body(*screen); }));
    // The quoted message is checked only after its toggle is clicked.
    QTest::mouseClick(screen->findChild<QPushButton *>("quotedToggle"), Qt::LeftButton);
    EXPECT_TRUE(screen->findChild<QLabel *>("quotedText")->text().contains(QStringLiteral("Hiking on Saturday?")));
    typeText(body(*screen), QStringLiteral("Count me in."));
    pressSend(*screen);

    // "Email sent" comes once the message went out and its copy is in Sent.
    ASSERT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Email sent"); }, 30s));
    const QByteArray reply = rawWith(QStringLiteral("bob"), QStringLiteral("INBOX"), QStringLiteral("Re: ") + subject);
    // In-Reply-To names the message replied to, and References keeps the earlier chain and appends
    // that message's ID.
    EXPECT_TRUE(reply.contains("\r\nIn-Reply-To: <weekend-2@x.test>\r\n"));
    EXPECT_TRUE(reply.contains("\r\nReferences: <weekend-1@x.test> <weekend-2@x.test>\r\n"));
    EXPECT_TRUE(reply.contains("Count me in."));
    // The original text comes back quoted with "> " in the sent reply.
    EXPECT_TRUE(reply.contains("> Hiking on Saturday?"));
}

}  // namespace
}  // namespace qm::test
