// The reading pane on the real Dovecot: a conversation of three opens with its unread message, which the server
// then has as read; Reply reaches the composer with the right draft; attachments download to a chosen file or
// to a private copy handed to the system (never with an exec bit, never a program whatever its name), and a
// missing one shows a notice; the thread toolbar pins and archives.

#include "app/compose/composer_launcher.h"
#include "app/inbox/inbox_cells.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "ui/reading/attachment_chip.h"
#include "ui/reading/conversation_entry.h"
#include "ui/reading/message_view.h"
#include "ui/reading/plain_body_view.h"
#include "ui/reading/reading_pane.h"

#include "data/mail/imap_test_support.h"
#include "support/app_graph.h"
#include "support/await.h"
#include "support/mail_stack.h"
#include "support/mail_stack_graph.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Stands in for the real composer: each draft the pane opens is appended to `drafts` so the reply
// test can inspect it, and nothing is shown.
class TestComposer : public app::ComposerLauncher {
public:
    QCoro::Task<> open(graph::Graph &, domain::ComposeDraft draft) override {
        drafts.append(std::move(draft));
        co_return;
    }
    QList<domain::ComposeDraft> drafts;
};

// Stands in for the notice area: keeps each notice's text in `shown` and only the most recent
// action in `lastAction`, which the attachment test later presses to reach "Save as…".
class TestHost : public app::MessageHost {
public:
    app::NoticeId show(const app::Notice &notice) override {
        shown.append(notice.text);
        lastAction = notice.action;
        return app::NoticeId::next();
    }
    void hide(app::NoticeId) override {}
    QStringList shown;
    std::optional<app::NoticeAction> lastAction;
};

// The desktop's file-chooser portal on the test's session bus, on a connection of its own: records what
// SaveFile was asked and answers with `answer` (none: the user cancelled).
class FakeFileChooser : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    // Uses a bus connection named "portal", separate from the application's own, so the
    // application reaches this object as another peer on the session bus.
    FakeFileChooser() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"))) {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
        // `registered` stays false when another owner already holds the portal's name; the test
        // asserts on it before relying on this object.
        registered = m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // Releases the portal name and drops the connection, so dialogs asked for after this object is
    // gone fall back to Qt's own file dialog.
    ~FakeFileChooser() override {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }

    bool registered = false;
    QVariantMap options;
    std::optional<QString> answer;

public Q_SLOTS:
    // Builds the request object path the way the portal does, from the caller's unique bus name
    // and the `handle_token` it chose. For example, a caller ":1.42" with token "t7" gets
    // ".../request/1_42/t7".
    QDBusObjectPath SaveFile(const QString &, const QString &, const QVariantMap &asked) {
        options = asked;
        QString sender = message().service();
        sender.remove(0, 1).replace(u'.', u'_');
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' +
                             asked.value(QStringLiteral("handle_token")).toString();
        // The Response signal is posted to the event loop rather than sent here, so the method's
        // reply, which carries the request path, goes out before the answer does.
        QTimer::singleShot(0, this, [this, path] {
            QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
            QVariantMap results;
            if (answer) {
                results.insert(QStringLiteral("uris"), QStringList{QUrl::fromLocalFile(*answer).toString()});
            }
            // Response code 0 means the user chose a file and the URI is in `uris`; code 1 means
            // cancelled, with empty results.
            response << uint(answer ? 0 : 1) << results;
            m_bus.send(response);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

// A program for one media type, as a desktop entry in the user's applications folder.
class DesktopEntry {
public:
    // Writes a desktop entry claiming `mediaType` into the user's data folder so that the system
    // finds a program for that type. Its Exec line runs `true`, and the test's URL handler catches
    // the file before anything is launched.
    explicit DesktopEntry(const QString &mediaType)
        : m_path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/applications/quillmar-test-viewer.desktop")) {
        QDir().mkpath(QFileInfo(m_path).path());
        QFile file(m_path);
        file.open(QIODevice::WriteOnly);
        file.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\nMimeType=" + mediaType.toUtf8() +
                   ";\n");
    }
    // Removing the entry on destruction is what the "no program" step relies on once `viewer` is
    // reset.
    ~DesktopEntry() { QFile::remove(m_path); }

private:
    QString m_path;
};

// Receives files handed to the system.
class FileCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // Registered as the handler for "file" URLs, it takes the place of launching a program, so the
    // test can see which local file would have been opened.
    void open(const QUrl &url) { opened.append(url); }
};

// 9 header bytes plus 5000 filler bytes, 5009 in all, which the chip is expected to show as "5
// KB".
const QByteArray kAttachment = QByteArray("%PDF-1.4\n").append(QByteArray(5000, '\x7f'));
// A program that calls itself a document.
const QByteArray kProgram = QByteArray(
                                "\x7f"
                                "ELF\x02\x01\x01\0",
                                8)
                                .append(QByteArray(200, '\0'));

QByteArray mail(int n, const QString &to, const QString &tag, bool withAttachment) {
    QByteArray head = "From: Person " + QByteArray::number(n) + " <p" + QByteArray::number(n) +
                      "@example.org>\r\nTo: " + to.toUtf8() + "\r\nSubject: " + (n > 1 ? "Re: " : "") + "Plans " +
                      tag.toUtf8() + "\r\nDate: Tue, 0" + QByteArray::number(n) +
                      " Mar 2026 10:00:00 +0000\r\nMessage-ID: <" + tag.toUtf8() + "-" + QByteArray::number(n) +
                      "@example.org>\r\n";
    if (n > 1) {
        head += "In-Reply-To: <" + tag.toUtf8() + "-" + QByteArray::number(n - 1) + "@example.org>\r\n";
    }
    if (!withAttachment) {
        return head + "Content-Type: text/plain; charset=utf-8\r\n\r\nMessage " + QByteArray::number(n) + "\r\n";
    }
    // When `withAttachment` is set, the body is multipart: a text part, then "plan.pdf" carrying
    // kAttachment, then "notes.pdf" carrying kProgram, both base64 and both labelled
    // application/pdf.
    return head +
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nWith the plan.\r\n"
           "--b\r\nContent-Type: application/pdf; name=\"plan.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"plan.pdf\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           kAttachment.toBase64() +
           "\r\n--b\r\nContent-Type: application/pdf; name=\"notes.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"notes.pdf\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           kProgram.toBase64() + "\r\n--b--\r\n";
}

// Created once on first use and then shared by the seeding code and by the test that finds the
// "Lunch" thread by its subject suffix.
const QString &lunchTag() {
    static const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return tag;
}

// A message of the "Lunch" conversation, older than the "Plans" one so that it is never the first thread.
QByteArray lunchMail(const QString &from, const QString &to, int day, const QString &id, const QString &inReplyTo,
                     const QString &references) {
    // The day is written after a leading "0", so only single-digit days give a valid date. Empty
    // `inReplyTo` or `references` leave that header out.
    QByteArray head = "From: " + from.toUtf8() + "\r\nTo: " + to.toUtf8() + "\r\nSubject: Lunch " +
                      lunchTag().toUtf8() + "\r\nDate: Mon, 0" + QByteArray::number(day) +
                      " Feb 2026 10:00:00 +0000\r\nMessage-ID: " + id.toUtf8() + "\r\n";
    if (!inReplyTo.isEmpty()) {
        head += "In-Reply-To: " + inReplyTo.toUtf8() + "\r\n";
    }
    if (!references.isEmpty()) {
        head += "References: " + references.toUtf8() + "\r\n";
    }
    return head + "Content-Type: text/plain; charset=utf-8\r\n\r\nDay " + QByteArray::number(day) + "\r\n";
}

class ReadingEndToEndTest : public AppGraphTest {
protected:
    // Runs once for the suite on the shared server. A fresh tag keeps this run's "Plans" messages
    // apart from any left by earlier runs.
    static void SetUpTestSuite() {
        tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto &stack = MailStack::shared();
        const QString alice = fixtureAccount(QStringLiteral("alice")).email;
        for (int n = 1; n <= 3; ++n) {
            // Only the third message carries attachments, and it is the unread one that the pane
            // opens.
            stack.seed(QStringLiteral("alice"), QStringLiteral("INBOX"), mail(n, alice, tag, n == 3));
        }
        seedLunch(alice);
        // The two older ones were read already.
        stack.doveadm({QStringLiteral("flags"), QStringLiteral("add"), QStringLiteral("-u"), alice,
                       QStringLiteral("\\Seen"), QStringLiteral("mailbox"), QStringLiteral("INBOX"),
                       QStringLiteral("uid"), QStringLiteral("1:2")});
    }

    void SetUp() override {
        AppGraphTest::SetUp();
        // Drops any graph the base fixture made before building one against the mail server, so
        // that only one graph runs.
        m_graph.reset();
        m_graph = std::make_unique<graph::Graph>(mailStackGraphOptions(m_store, m_credentials));
        // English is fixed because the tests compare notice and button texts word for word.
        m_graph->controller(app::uiLanguageProvider).set(l10n::Language::en);
        await(m_credentials->savePassword(alice.email, MailStack::shared().password(QStringLiteral("alice"))));
        accounts().signedIn(alice);
        // The fakes must be installed before the pane exists so that Reply and notices reach them.
        app::composerKey().install(&composer);
        app::messengerKey().install(&host);
        // The empty listener keeps the thread list alive and loading; without a subscriber,
        // reading it once would not keep it updated.
        m_keep = m_graph->listen(app::threadsProvider, [](auto, auto) {});
        ASSERT_TRUE(waitUntil(
            [this] {
                const auto threads = m_graph->read(app::threadsProvider);
                return threads.hasData() && !threads.requireValue().isEmpty();
            },
            std::chrono::seconds{30}));
        // The first thread is "Plans", because the "Lunch" messages are dated earlier.
        m_graph->controller(app::selectedThreadKeyProvider)
            .select(m_graph->read(app::threadsProvider).requireValue()[0]);
        m_pane = std::make_unique<ui::ReadingPane>(*m_graph, nullptr);
        // 900 pixels is the wide layout; the toolbar test rebuilds the pane at 500 pixels for the
        // narrow one.
        m_pane->resize(900, 800);
        m_pane->show();
    }

    // Tears down in reverse order of SetUp: the pane goes before the fakes it reports to are
    // uninstalled, and the graph goes before the stored password is deleted.
    void TearDown() override {
        m_pane.reset();
        app::messengerKey().uninstall(&host);
        app::composerKey().uninstall(&composer);
        m_keep.reset();
        m_graph.reset();
        await(m_credentials->deletePassword(alice.email));
    }

    // Waits up to 30 seconds for the last, newest entry to finish loading its message. It returns
    // nullptr on timeout, which each caller asserts against.
    ui::reading::MessageView *newestView() {
        ui::reading::MessageView *view = nullptr;
        waitUntil(
            [&] {
                const auto entries = m_pane->entries();
                view = entries.isEmpty() ? nullptr : entries.last()->messageView();
                return view != nullptr;
            },
            std::chrono::seconds{30});
        return view;
    }

    // Returns doveadm's raw output for one INBOX uid; callers only test whether it contains a flag
    // name.
    QByteArray serverFlags(int uid) {
        return MailStack::shared().doveadm({QStringLiteral("fetch"), QStringLiteral("-u"), alice.email,
                                            QStringLiteral("flags"), QStringLiteral("mailbox"), QStringLiteral("INBOX"),
                                            QStringLiteral("uid"), QString::number(uid)});
    }

    // The user started the "Lunch" conversation from this client and answered once; only the others' messages
    // are in the inbox. Sent also holds an unrelated mail and one whose References merely contain an id of the
    // conversation as part of a longer id.
    static void seedLunch(const QString &alice) {
        // Builds each Message-ID from a name and the lunch tag, and chains In-Reply-To and
        // References so that days 1 to 4 form one conversation split across Sent and INBOX.
        auto &stack = MailStack::shared();
        const QString bob = QStringLiteral("bob@example.org");
        const auto id = [](const char *name) { return QStringLiteral("<%1-%2@example.org>").arg(name, lunchTag()); };
        const QString start = id("start"), answer = id("answer"), mine = id("mine"), again = id("again");
        const QString inbox = QStringLiteral("INBOX"), sent = QStringLiteral("Sent"), user = QStringLiteral("alice");
        stack.seed(user, sent, lunchMail(alice, bob, 1, start, {}, {}));
        stack.seed(user, inbox, lunchMail(bob, alice, 2, answer, start, start));
        stack.seed(user, sent, lunchMail(alice, bob, 3, mine, answer, start + ' ' + answer));
        stack.seed(user, inbox, lunchMail(bob, alice, 4, again, mine, start + ' ' + answer + ' ' + mine));
        stack.seed(user, sent, lunchMail(alice, bob, 5, id("other"), {}, {}));
        stack.seed(user, sent, lunchMail(alice, bob, 6, id("lookalike"), {}, QStringLiteral("<x") + answer.mid(1)));
        // Sent mail was read when written; its cards start collapsed.
        stack.doveadm({QStringLiteral("flags"), QStringLiteral("add"), QStringLiteral("-u"), alice,
                       QStringLiteral("\\Seen"), QStringLiteral("mailbox"), sent, QStringLiteral("all")});
    }

    // Static because SetUpTestSuite sets it, and the tests later compare subjects and Message-IDs
    // against it.
    static inline QString tag;
    const domain::MailAccount alice = fixtureAccount(QStringLiteral("alice"));
    std::shared_ptr<data::storage::CredentialStore> m_credentials =
        std::make_shared<data::storage::CredentialStore>(credentialService());
    TestComposer composer;
    TestHost host;
    // Holds the listener made in SetUp; resetting it in TearDown lets the thread list stop.
    graph::Subscription m_keep;
    std::unique_ptr<ui::ReadingPane> m_pane;
};

// The newest message opens by itself, while the two already-read ones stay collapsed. Opening it
// sets \Seen on uid 3 on the server, and the pane's summary row follows.
TEST_F(ReadingEndToEndTest, TheUnreadMessageOpensIsMarkedReadAndReplyOpensTheComposer) {
    ASSERT_EQ(m_pane->entries().size(), 3);
    auto *view = newestView();
    ASSERT_TRUE(view);
    EXPECT_FALSE(m_pane->entries()[0]->isOpen());
    EXPECT_FALSE(m_pane->entries()[1]->isOpen());
    EXPECT_TRUE(serverFlags(3).contains("\\Seen"));
    // The list follows: the newest row reads as read.
    EXPECT_TRUE(waitUntil([&] { return m_pane->entries().last()->summary().isSeen; }));

    view->findChild<QPushButton *>(QStringLiteral("replyButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return !composer.drafts.isEmpty(); }));
    const auto &draft = composer.drafts[0];
    EXPECT_EQ(draft.kind, domain::DraftKind::reply);
    EXPECT_EQ(draft.from, alice.email);
    EXPECT_EQ(draft.to, QStringList{QStringLiteral("p3@example.org")});
    EXPECT_EQ(draft.subject, QStringLiteral("Re: Plans ") + tag);
    EXPECT_EQ(draft.inReplyTo, QStringLiteral("<%1-3@example.org>").arg(tag));
}

TEST_F(ReadingEndToEndTest, AttachmentsSaveOpenAsPrivateCopiesAndAMissingOneShowsANotice) {
    auto *view = newestView();
    ASSERT_TRUE(view);
    // Finds a chip in the open message by attachment file name, or returns nullptr when there is
    // none.
    const auto chipFor = [view](const QString &name) -> ui::reading::AttachmentChip * {
        for (auto *chip : view->findChildren<ui::reading::AttachmentChip *>()) {
            if (chip->attachment().fileName == name) {
                return chip;
            }
        }
        return nullptr;
    };
    auto *chip = chipFor(QStringLiteral("plan.pdf"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), QStringLiteral("plan.pdf · 5 KB"));

    // The target already holds an empty file with the owner's execute bit set, so the save has to
    // overwrite it and clear that bit.
    QTemporaryDir target;
    // Saving over a file that could run leaves one that cannot.
    QFile existing(target.filePath(QStringLiteral("saved.pdf")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    ASSERT_TRUE(existing.setPermissions(existing.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser));
    // Every download reports through `finished`, so the same spy is reused for the later open and
    // save steps; `wait` returns on each new emission.
    QSignalSpy done(chip, &ui::reading::AttachmentChip::finished);
    chip->saveTo(target.filePath(QStringLiteral("saved.pdf")));
    // The download runs asynchronously, so the chip is still busy right after saveTo returns.
    EXPECT_TRUE(chip->isDownloading());
    ASSERT_TRUE(done.wait(30000));
    QFile saved(target.filePath(QStringLiteral("saved.pdf")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), kAttachment);
    EXPECT_FALSE(QFileInfo(saved).isExecutable());
    EXPECT_FALSE(chip->isDownloading());

    FileCatcher catcher;
    // Registers a program for PDF so that the system can open the type; the URL handler below
    // catches the hand-off.
    auto viewer = std::make_unique<DesktopEntry>(QStringLiteral("application/pdf"));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    chip->openWithSystem();
    ASSERT_TRUE(done.wait(30000));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.opened.size(), 1);
    const QFileInfo copy(catcher.opened[0].toLocalFile());
    EXPECT_EQ(copy.fileName(), QStringLiteral("plan.pdf"));
    // Only the user can reach the folders above the copy.
    EXPECT_EQ(QFileInfo(copy.dir().absolutePath() + QStringLiteral("/..")).permissions() & 0x0077, 0);
    EXPECT_FALSE(copy.isExecutable());
    QFile copied(copy.filePath());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), kAttachment);

    // A program under a document's name is offered for opening, but once its bytes are in, it is not handed
    // to the system: a notice says why and only "Save as…" is left.
    auto *program = chipFor(QStringLiteral("notes.pdf"));
    ASSERT_TRUE(program);
    // Lists the chip's menu entries in order, so the menu can be checked before and after the
    // program is detected.
    const auto offered = [program] {
        QStringList texts;
        for (const QAction *action : program->menu()->actions()) {
            texts.append(action->text());
        }
        return texts;
    };
    EXPECT_EQ(offered(), (QStringList{QStringLiteral("Open"), QStringLiteral("Save as…")}));
    QSignalSpy programDone(program, &ui::reading::AttachmentChip::finished);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    program->openWithSystem();
    ASSERT_TRUE(programDone.wait(30000));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.opened.size(), 1) << "nothing more was handed to the system";
    // A failed open reports an empty path through `finished`.
    EXPECT_EQ(programDone.at(0).at(0).toString(), QString());
    EXPECT_EQ(offered(), QStringList{QStringLiteral("Save as…")});
    ASSERT_EQ(host.shown.size(), 1);
    EXPECT_EQ(host.shown[0],
              QStringLiteral("This file contains a program, so it wasn't opened. Save it only if you trust it."));
    host.shown.clear();

    // No program for the type: nothing is handed over, a notice says so and offers "Save as…", which asks the
    // desktop's portal, starting in Downloads.
    viewer.reset();
    // A system with no program for anything: the system folders of applications are left out.
    QTemporaryDir noPrograms;
    // The current values are kept so they can be restored after this step.
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray configDirs = qgetenv("XDG_CONFIG_DIRS");
    // Pointing both search paths at an empty folder hides the system's applications, and `viewer`
    // has already been reset, so nothing is left that opens PDF.
    qputenv("XDG_DATA_DIRS", noPrograms.path().toUtf8());
    qputenv("XDG_CONFIG_DIRS", noPrograms.path().toUtf8());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    chip->openWithSystem();
    ASSERT_TRUE(done.wait(30000));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.opened.size(), 1) << "nothing more was handed to the system";
    qputenv("XDG_DATA_DIRS", dataDirs);
    qputenv("XDG_CONFIG_DIRS", configDirs);
    // `done.last()` is the open that just failed, which reports an empty path.
    EXPECT_EQ(done.last().at(0).toString(), QString());
    EXPECT_EQ(host.shown, QStringList{QStringLiteral("No program on this computer opens this kind of file.")});
    ASSERT_TRUE(host.lastAction.has_value());
    EXPECT_EQ(host.lastAction->label, QStringLiteral("Save as…"));
    {
        // The fake portal lives only inside this block, so its name is gone again before the Qt
        // dialog step below.
        FakeFileChooser portal;
        ASSERT_TRUE(portal.registered);
        portal.answer = target.filePath(QStringLiteral("kept.pdf"));
        host.lastAction->onPressed();
        ASSERT_TRUE(done.wait(30000));
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // The portal takes `current_folder` as bytes ending in a NUL, hence the trailing '\0'.
        EXPECT_EQ(portal.options.value(QStringLiteral("current_folder")).toByteArray(),
                  QFile::encodeName(downloads) + '\0');
        EXPECT_EQ(portal.options.value(QStringLiteral("current_name")).toString(), QStringLiteral("plan.pdf"));
        QFile kept(target.filePath(QStringLiteral("kept.pdf")));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), kAttachment);
    }
    // Without a portal, Qt's dialog opens in Downloads.
    host.lastAction->onPressed();
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = m_pane->findChild<QFileDialog *>(QStringLiteral("saveFileDialog"));
        return dialog != nullptr && dialog->isVisible();
    }));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).canonicalPath());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // Closes the dialog without saving, so no further download starts.
    dialog->reject();
    host.shown.clear();

    // A part the message no longer has.
    auto detail = view->detail();
    // A chip built by hand for part "9", which the message does not have, so fetching it fails.
    ui::reading::AttachmentChip gone(*m_graph, detail,
                                     domain::MailAttachment{QStringLiteral("gone.txt"), QStringLiteral("9")});
    QSignalSpy failed(&gone, &ui::reading::AttachmentChip::finished);
    gone.saveTo(target.filePath(QStringLiteral("gone.txt")));
    ASSERT_TRUE(failed.wait(30000));
    EXPECT_EQ(failed.at(0).at(0).toString(), QString());
    // A failed save leaves no file behind at the target path.
    EXPECT_FALSE(QFile::exists(target.filePath(QStringLiteral("gone.txt"))));
    EXPECT_EQ(host.shown, QStringList{QStringLiteral("Couldn't download the attachment.")});
}

// The inbox thread holds only Bob's two messages, yet the pane shows four, because the user's own
// mails are pulled in from Sent.
TEST_F(ReadingEndToEndTest, TheUsersOwnMessagesInSentJoinTheConversationMarkedAsTheirs) {
    const auto threads = m_graph->read(app::threadsProvider).requireValue();
    const auto lunch = std::find_if(threads.cbegin(), threads.cend(), [](const domain::MailThread &thread) {
        return thread.latest().subject.endsWith(lunchTag());
    });
    ASSERT_NE(lunch, threads.cend());
    ASSERT_EQ(lunch->messages().size(), 2);
    m_graph->controller(app::selectedThreadKeyProvider).select(*lunch);

    // Oldest first: the user's first mail, the answer, the user's reply, the newest answer. Neither the unrelated
    // mail nor the lookalike joins.
    const auto days = [&] {
        QStringList shown;
        for (auto *entry : m_pane->entries()) {
            shown.append(entry->summary().folderPath + ' ' + QString::number(entry->summary().date->date().day()));
        }
        return shown;
    };
    const QStringList expected{QStringLiteral("Sent 1"), QStringLiteral("INBOX 2"), QStringLiteral("Sent 3"),
                               QStringLiteral("INBOX 4")};
    ASSERT_TRUE(waitUntil([&] { return days() == expected; }, std::chrono::seconds{20}))
        << days().join(u',').toStdString();
    // Own mails are days 1 and 3 from Sent. Collapsed own entries show "You" as the sender, and
    // the others show their sender's name.
    const QList<bool> own{true, false, true, false};
    for (int i = 0; i < own.size(); ++i) {
        auto *entry = m_pane->entries()[i];
        EXPECT_EQ(entry->isOwn(), own[i]) << i;
        if (!entry->isOpen()) {
            auto *sender = entry->findChild<ui::reading::ElidedLabel *>(QStringLiteral("collapsedSender"));
            ASSERT_TRUE(sender) << i;
            EXPECT_EQ(sender->fullText() == QStringLiteral("You"), own[i]) << i;
        }
    }

    // An own message opens from Sent like any other.
    m_pane->entries()[2]->setOpen(true);
    EXPECT_TRUE(waitUntil([&] { return m_pane->entries()[2]->messageView() != nullptr; }, std::chrono::seconds{20}));
}

// Rebuilds the pane at 500 pixels with a close callback counted in `closes`. In this narrow view,
// archiving is expected to call it once.
TEST_F(ReadingEndToEndTest, TheThreadToolbarNamesWhatEachButtonWillDoAndArchiveLeavesTheNarrowView) {
    int closes = 0;
    m_pane = std::make_unique<ui::ReadingPane>(*m_graph, [&closes] { ++closes; });
    m_pane->resize(500, 800);
    m_pane->show();
    ASSERT_TRUE(newestView());
    ASSERT_TRUE(waitUntil([&] { return m_pane->entries().last()->summary().isSeen; }));
    // The button's name; its tooltip adds the key.
    const auto tip = [&](domain::MailAction action) { return m_pane->toolbarButton(action)->accessibleName(); };
    EXPECT_EQ(tip(domain::MailAction::toggleRead), QStringLiteral("Mark as unread"));
    EXPECT_EQ(tip(domain::MailAction::togglePin), QStringLiteral("Pin"));

    // Pinning flags the newest message on the server and turns the button into its opposite.
    m_pane->toolbarButton(domain::MailAction::togglePin)->click();
    // Pinning sets \Flagged on uid 3, the newest "Plans" message.
    EXPECT_TRUE(waitUntil([&] { return serverFlags(3).contains("\\Flagged"); }, std::chrono::seconds{20}));
    EXPECT_TRUE(waitUntil([&] { return tip(domain::MailAction::togglePin) == QStringLiteral("Unpin"); }));
    EXPECT_EQ(closes, 0);

    // Archiving moves the conversation out of the inbox and leaves the narrow reading view.
    const auto inInbox = [&] {
        return !MailStack::shared()
                    .doveadm({QStringLiteral("search"), QStringLiteral("-u"), alice.email, QStringLiteral("mailbox"),
                              QStringLiteral("INBOX"), QStringLiteral("header"), QStringLiteral("Message-ID"), tag})
                    .trimmed()
                    .isEmpty();
    };
    ASSERT_TRUE(inInbox());
    // One action at a time: the toolbar comes back once the pin is done.
    ASSERT_TRUE(waitUntil([&] { return m_pane->toolbarButton(domain::MailAction::archive)->isEnabled(); }));
    m_pane->toolbarButton(domain::MailAction::archive)->click();
    // The close callback runs once after archiving, and by then the conversation is no longer in
    // INBOX.
    EXPECT_TRUE(waitUntil([&] { return closes == 1; }, std::chrono::seconds{20}));
    EXPECT_FALSE(inInbox());
}

}  // namespace
}  // namespace qm::test

#include "reading_end_to_end_test.moc"
