// Reply and forward from an opened message on the real Dovecot: the account, the labels of the UI language, the
// attachments forwarded and the notice around their download, all the way to the composer.

#include "app/compose/message_actions.h"
#include "app/compose/composer_launcher.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "app/state/mailbox_cells.h"
#include "app/state/service_cells.h"
#include "core/logging/app_logger.h"
#include "l10n/mail_date_format.h"
#include "services/mailbox_service.h"

#include "data/mail/imap_test_support.h"
#include "support/app_graph.h"
#include "support/await.h"
#include "support/mail_stack.h"
#include "support/mail_stack_graph.h"

#include <QHash>
#include <QUuid>

#include <gtest/gtest.h>

namespace qm::app {
namespace {

using namespace std::chrono_literals;

// Records what it was asked to open; the composer itself is the UI's.
class TestComposer : public ComposerLauncher {
public:
    // Completes at once, so the draft is in drafts as soon as the awaited action returns.
    QCoro::Task<> open(graph::Graph &, domain::ComposeDraft draft) override {
        drafts.append(std::move(draft));
        co_return;
    }
    QList<domain::ComposeDraft> drafts;
};

// Records notices as "show <text> <ms>" and "hide <text of the notice named>".
class TestHost : public MessageHost {
public:
    // Each notice gets a fresh id mapped to its text, so hide() can record which notice it was
    // asked to take down; an id never shown records "hide " with nothing after it.
    NoticeId show(const Notice &notice) override {
        events.append(QStringLiteral("show %1 %2").arg(notice.text).arg(notice.duration.count()));
        const NoticeId id = NoticeId::next();
        texts.insert(id.value, notice.text);
        return id;
    }
    void hide(NoticeId id) override { events.append(QStringLiteral("hide ") + texts.value(id.value)); }

    QStringList events;
    QHash<quint64, QString> texts;
};

// The same 3000 bytes behind a PDF header on every call, so a test compares a downloaded
// attachment with a fresh call instead of keeping a copy.
QByteArray pdfBytes() {
    QByteArray bytes("%PDF-1.4\n");
    for (int i = 0; i < 3000; ++i) {
        bytes.append(char((i * 37 + 11) % 256));
    }
    return bytes;
}

// From Sam, to alice and Kim, with a PDF and a text file attached.
QByteArray messageWithAttachments(const QString &subject, const QString &alice) {
    const QByteArray text = "Two files for you.\r\n";
    // Lines end in CRLF as MIME needs. The PDF goes as base64 and the text part unencoded; the
    // CRLF before each boundary belongs to the delimiter, so notes.txt decodes to exactly "some
    // notes". The Message-ID is what a reply's inReplyTo must carry.
    return "From: Sam Sender <sam@example.org>\r\nTo: " + alice.toUtf8() +
           ", kim@example.org\r\nSubject: " + subject.toUtf8() +
           "\r\nDate: Tue, 03 Mar 2026 14:07:00 +0000\r\nMessage-ID: <forward-me@example.org>\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
           text +
           "--b1\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           pdfBytes().toBase64() +
           "\r\n--b1\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n"
           "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nsome notes\r\n--b1--\r\n";
}

class MessageActionsTest : public test::AppGraphTest {
protected:
    static void SetUpTestSuite() {
        // A fresh UUID in the subject lets the search in opened() find exactly this message even
        // when the shared mail stack still holds messages from earlier runs.
        subject = QStringLiteral("Figures ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        test::MailStack::shared().seed(
            QStringLiteral("alice"), QStringLiteral("INBOX"),
            messageWithAttachments(subject, test::fixtureAccount(QStringLiteral("alice")).email));
    }

    void SetUp() override {
        test::AppGraphTest::SetUp();
        // The base class's graph is destroyed before its replacement is built on the mail stack's
        // options, so two graphs never exist at once.
        m_graph.reset();
        graph::GraphOptions options = test::mailStackGraphOptions(m_store, m_credentials);
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        // English labels, so the expected notice texts and the "Fwd: " prefix hold; a test may
        // switch the language afterwards.
        m_graph->controller(app::uiLanguageProvider).set(l10n::Language::en);
        // The password is stored before the account counts as signed in, so it is in place for the
        // first action.
        test::await(
            m_credentials->savePassword(alice.email, test::MailStack::shared().password(QStringLiteral("alice"))));
        accounts().signedIn(alice);

        // The actions reach the composer and the notice host through these keys; installing the
        // fixture's recorders makes their calls visible to the assertions.
        composerKey().install(&composer);
        messengerKey().install(&host);
        core::AppLogger::setSink([this](const core::LogRecord &r) { logs.push_back(r); });
    }

    void TearDown() override {
        // The sink captures this, so it goes first; the recorders are uninstalled before the
        // members they point to are destroyed, and the graph is reset before the password it may
        // use is deleted.
        core::AppLogger::setSink({});
        messengerKey().uninstall(&host);
        composerKey().uninstall(&composer);
        m_graph.reset();
        test::await(m_credentials->deletePassword(alice.email));
    }

    // The seeded message as the reading pane has it: opened over IMAP.
    domain::MailDetail opened() {
        auto mailbox = graph().read(mailboxServiceProvider);
        const domain::MailFolder inbox{QStringLiteral("INBOX"), QStringLiteral("INBOX"), domain::FolderRole::inbox};
        const auto found = test::await(mailbox->search(alice, inbox, subject));
        // Any count other than one means the seed is missing or repeated; throwing fails the test
        // with a message instead of indexing past the list.
        if (found.size() != 1) {
            throw std::runtime_error("the seeded message is not in the inbox");
        }
        return test::await(mailbox->open(alice, found[0]));
    }

    static inline QString subject;
    const domain::MailAccount alice = test::fixtureAccount(QStringLiteral("alice"));
    std::shared_ptr<data::storage::CredentialStore> m_credentials =
        std::make_shared<data::storage::CredentialStore>(qm::test::credentialService());
    TestComposer composer;
    TestHost host;
    std::vector<core::LogRecord> logs;
};

// The host records the preparing notice with its text and its 4000 ms duration; the hide line
// carries only the text.
const QString kPreparing = QStringLiteral("show Preparing attachments… 4000");
const QString kPreparingHidden = QStringLiteral("hide Preparing attachments…");

TEST_F(MessageActionsTest, ForwardOpensWithTheDownloadedAttachmentsAfterTheNotice) {
    const auto detail = opened();
    // The PDF and notes.txt give the forward two downloads to make.
    ASSERT_EQ(detail.attachments.size(), 2);
    QObject view;
    test::await(MessageActions::forward(&view, graph(), detail));

    EXPECT_EQ(host.events, (QStringList{kPreparing, kPreparingHidden}));
    ASSERT_EQ(composer.drafts.size(), 1);
    const auto &draft = composer.drafts[0];
    EXPECT_EQ(draft.kind, domain::DraftKind::forward);
    EXPECT_EQ(draft.from, alice.email);
    EXPECT_EQ(draft.subject, QStringLiteral("Fwd: ") + subject);
    EXPECT_TRUE(draft.to.isEmpty());
    ASSERT_EQ(draft.attachments.size(), 2);
    EXPECT_EQ(draft.attachments[0].name, QStringLiteral("report.pdf"));
    EXPECT_EQ(*draft.attachments[0].bytes, pdfBytes());
    EXPECT_EQ(draft.attachments[1].name, QStringLiteral("notes.txt"));
    EXPECT_EQ(*draft.attachments[1].bytes, QByteArray("some notes"));
    ASSERT_TRUE(draft.quoted.has_value());
    // The header's date line uses the long English form of the message date, so it is computed
    // with the same formatter rather than written out.
    const QString date = l10n::MailDateFormat::longDate(detail.summary.date, l10n::Language::en);
    ASSERT_FALSE(date.isEmpty());
    EXPECT_EQ(draft.quoted->header,
              QStringLiteral("---------- Forwarded message ----------\nFrom: Sam Sender <sam@example.org>\nDate: ") +
                  date + QStringLiteral("\nSubject: ") + subject + QStringLiteral("\nTo: ") + alice.email +
                  QStringLiteral(", kim@example.org"));
    EXPECT_EQ(draft.quoted->text, QStringLiteral("Two files for you."));
    // A download that works logs nothing.
    EXPECT_TRUE(logs.empty());
}

// A stranger's HTML goes back out inside our reply or forward only through the sanitizer.
TEST_F(MessageActionsTest, QuotedHtmlOfRepliesAndForwardsIsSanitized) {
    // Each case names markup to quote, a substring the quoted HTML must keep and pieces it must
    // not contain in any letter case.
    const struct {
        const char *name;
        const char *html;
        const char *kept;
        std::vector<const char *> dropped;
    } cases[] = {
        {"scripts and handlers",
         "<p onclick=x()>Hi<script>steal()</script></p><img src=cid:a onerror=y()>",
         "<p>Hi</p>",
         {"script", "steal", "onclick", "onerror"}},
        {"frames, objects and forms",
         "<iframe srcdoc='<p>x'></iframe><object data=x></object><form action=http://t/f><input name=p>"
         "<button>Go</button></form>",
         "<button type=\"button\">Go</button>",
         {"iframe", "srcdoc", "object", "form", "input"}},
        {"meta and base",
         "<head><meta http-equiv=refresh content=0><base href=http://t/></head><b>x</b>",
         "<b>x</b>",
         {"meta", "base", "refresh"}},
        {"script addresses",
         "<a href=\"javascript:alert(1)\">a</a><a href=https://example.org/>b</a>",
         "<a href=\"https://example.org/\">b</a>",
         {"javascript"}},
    };
    // Without attachments the forward downloads nothing and opens its draft at once.
    auto base = opened();
    base.attachments.clear();
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        auto detail = base;
        detail.html = QString::fromUtf8(tc.html);
        // Cleared per case so the count below covers only this case's reply and forward.
        composer.drafts.clear();
        test::await(MessageActions::reply(graph(), detail, false));
        test::await(MessageActions::forward(nullptr, graph(), detail));
        ASSERT_EQ(composer.drafts.size(), 2);
        for (const auto &draft : composer.drafts) {
            ASSERT_TRUE(draft.quoted && draft.quoted->html);
            const QString &html = *draft.quoted->html;
            EXPECT_TRUE(html.contains(QString::fromUtf8(tc.kept))) << html.toStdString();
            for (const char *piece : tc.dropped) {
                EXPECT_FALSE(html.contains(QString::fromUtf8(piece), Qt::CaseInsensitive)) << piece;
            }
        }
    }
}

TEST_F(MessageActionsTest, ANoticeShownDuringTheDownloadIsNotTheOneHidden) {
    const auto detail = opened();
    // Not awaited yet: the expected order shows the forward's notice is already up when the next
    // notice is shown.
    auto forwarding = MessageActions::forward(nullptr, graph(), detail);
    // The outbox announces a send while the attachments are still downloading.
    ASSERT_TRUE(showNotice(Notice{QStringLiteral("Sending…"), 10s, NoticeAction{QStringLiteral("Undo"), [] {}}}));
    test::await(std::move(forwarding));

    // The send notice comes between, yet the hide still names the preparing notice, so the forward
    // hides the id it was given rather than whatever is on screen.
    EXPECT_EQ(host.events, (QStringList{kPreparing, QStringLiteral("show Sending… 10000"), kPreparingHidden}));
    EXPECT_EQ(composer.drafts.size(), 1);
}

TEST_F(MessageActionsTest, AFailedDownloadIsLoggedAndTheForwardGoesOnWithoutAttachments) {
    auto detail = opened();
    // A folder missing from the server makes the attachment download fail.
    detail.folderPath = QStringLiteral("Folder that is gone");
    test::await(MessageActions::forward(nullptr, graph(), detail));

    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].channel, QStringLiteral("QM.MessageActions"));
    EXPECT_EQ(logs[0].message, QStringLiteral("Could not download attachments to forward"));
    EXPECT_EQ(logs[0].level, core::AppLogger::errorLevel);
    // The notice is taken down even though the download failed.
    EXPECT_EQ(host.events, (QStringList{kPreparing, kPreparingHidden}));
    ASSERT_EQ(composer.drafts.size(), 1);
    EXPECT_TRUE(composer.drafts[0].attachments.isEmpty());
    EXPECT_EQ(composer.drafts[0].subject, QStringLiteral("Fwd: ") + subject);
}

TEST_F(MessageActionsTest, NothingOpensWhenTheAskingViewIsGoneByTheEndOfTheDownload) {
    const auto detail = opened();
    auto view = std::make_unique<QObject>();
    auto forwarding = MessageActions::forward(view.get(), graph(), detail);
    // The view is destroyed while the forward is under way.
    view.reset();
    test::await(std::move(forwarding));
    EXPECT_TRUE(composer.drafts.isEmpty());
    // With the asking view gone no composer opens, yet the notice is still hidden.
    EXPECT_EQ(host.events, (QStringList{kPreparing, kPreparingHidden})) << "the notice does not stay behind";
}

TEST_F(MessageActionsTest, ArabicUiRepliesThroughTheSessionAccountWhenTheMessageNamesNoSignedInOne) {
    graph().controller(app::uiLanguageProvider).set(l10n::Language::ar);
    auto detail = opened();
    // An address that no account is signed in with, so the reply falls back to the signed-in
    // account.
    detail.summary.accountEmail = QStringLiteral("someone-else@example.org");

    // With true, the original's other recipient goes to cc, the sender to To, and alice, who is
    // replying, to neither.
    test::await(MessageActions::reply(graph(), detail, true));
    ASSERT_EQ(composer.drafts.size(), 1);
    const auto &reply = composer.drafts[0];
    EXPECT_EQ(reply.kind, domain::DraftKind::reply);
    EXPECT_EQ(reply.from, alice.email);
    EXPECT_EQ(reply.to, QStringList{QStringLiteral("sam@example.org")});
    EXPECT_EQ(reply.cc, QStringList{QStringLiteral("kim@example.org")});
    EXPECT_EQ(reply.subject, QStringLiteral(u"رد: ") + subject);
    EXPECT_EQ(reply.inReplyTo, QStringLiteral("<forward-me@example.org>"));
    const QString date = l10n::MailDateFormat::longDate(detail.summary.date, l10n::Language::ar);
    // The Arabic header puts the long Arabic date after its first word and the sender's display
    // name at the end.
    EXPECT_EQ(reply.quoted->header, QStringLiteral(u"في ") + date + QStringLiteral(u"، كتب Sam Sender:"));

    // Nothing to download: no notice, and whatever notice is on screen stays.
    detail.attachments.clear();
    test::await(MessageActions::forward(nullptr, graph(), detail));
    ASSERT_EQ(composer.drafts.size(), 2);
    EXPECT_EQ(composer.drafts[1].subject, QStringLiteral(u"إعادة توجيه: ") + subject);
    // Neither the reply nor this forward showed a notice.
    EXPECT_TRUE(host.events.isEmpty());
}

TEST_F(MessageActionsTest, WithoutAnyAccountNothingOpens) {
    const auto detail = opened();
    // With the only account signed out there is none to send from.
    test::await(accounts().signOut(alice));
    test::await(MessageActions::reply(graph(), detail, false));
    test::await(MessageActions::forward(nullptr, graph(), detail));
    EXPECT_TRUE(composer.drafts.isEmpty());
    EXPECT_TRUE(host.events.isEmpty());
}

}  // namespace
}  // namespace qm::app
