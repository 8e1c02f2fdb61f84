/*
 * Drives the path from new mail to a clicked notification. A notification service over a
 * freedesktop client, bound to a private D-Bus whose server is a test fake, is overridden into the
 * graph together with an update controller that does nothing, and then an account signs in. The
 * test waits for the account's mail watcher to idle and for the service to be ready, seeds one
 * message and waits for one Notify call. It then invokes the notification's default action and
 * checks that the window shows and that the opener, the selected thread and the active account all
 * point at the new message.
 */
#include "app/inbox/inbox_cells.h"
#include "app/notify/new_mail_monitor.h"
#include "app/opener/mail_opener.h"
#include "app/shell/ui_language.h"
#include "app/update/update_cells.h"
#include "data/notify/platform/linux/freedesktop_notifications.h"
#include "desktop/integration/desktop_integration.h"
#include "ui/widgets/router.h"

#include "support/fake_notifications.h"
#include "support/mail_fixture.h"

#include <QDBusConnection>
#include <QLabel>
#include <QSystemTrayIcon>

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using test::MailStack;

// No update check goes out.
class NoUpdates : public app::UpdateController {
public:
    // Returns a default-constructed UpdateState, so the update cells only ever see an empty state.
    domain::UpdateState build(graph::Ref) override { return {}; }
};

// Mail arrives on the real Dovecot while the window is hidden; the notification goes to a fake server on a
// private bus, which clicks it; the window comes forward with the conversation selected.
class NotificationClickTest : public test::DesktopMailTest {
protected:
    // Releases the integration, which was built over the graph and the shell, and the thread
    // subscription before the base class tears those down; the named bus connection opened by the
    // test is closed last.
    void TearDown() override {
        integration.reset();
        m_keepThreads = {};
        test::DesktopMailTest::TearDown();
        QDBusConnection::disconnectFromBus(QStringLiteral("click-test"));
    }

    test::PrivateBus bus;
    test::FakeNotifications server{bus.address()};
    std::unique_ptr<DesktopIntegration> integration;
    // An empty listener whose only job is to keep the selected-thread cell subscribed while the
    // test runs.
    graph::Subscription m_keepThreads;
};

TEST_F(NotificationClickTest, ClickingTheNotificationShowsTheWindowWithItsConversationSelected) {
    auto notifications =
        std::make_shared<data::notify::NotificationService>(std::make_unique<data::notify::FreedesktopNotifications>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("click-test"))));
    graph({app::notificationServiceProvider.overrideWithValue(notifications),
           app::updateControllerProvider.overrideWith([] { return std::make_shared<NoUpdates>(); })});
    graph().controller(app::uiLanguageProvider).set(l10n::Language::en);
    const QString alice = QStringLiteral("alice");
    const QString email = MailStack::shared().user(alice).email;
    graph().controller(app::accountsProvider).signedIn(test::fixtureAccount(alice));
    m_keepThreads = graph().listen(app::selectedThreadProvider, [](auto, const auto &) {});

    ui::Router router(&window);
    router.addRoute(QStringLiteral("/"), [](ui::Router &) { return new QLabel(QStringLiteral("mail")); });
    integration = std::make_unique<DesktopIntegration>(graph(), *shell);
    // The wrapper is set before go(), so the first screen is already wrapped by the integration.
    router.setWrapper([this](QWidget *screen) { return integration->wrap(screen); });
    router.go(QStringLiteral("/"));
    // The message is seeded only after the account's watcher is idling and the notification
    // service is ready, with up to 20 seconds allowed for both.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto *watcher = graph().controller(app::newMailMonitorProvider).watcherFor(email);
            return watcher && watcher->isIdling() && notifications->isReady();
        },
        20s));
    // The window starts hidden, so only the click can be what brings it forward.
    ASSERT_FALSE(window.isVisible());

    // The process id makes the subject, and the Message-ID built from it, differ from one run to
    // the next on the shared mail stack.
    const QString subject = QStringLiteral("Clicked-%1").arg(QCoreApplication::applicationPid());
    MailStack::shared().seed(alice, QStringLiteral("INBOX"),
                             "From: Dana <dana@quillmar.test>\r\nTo: " + email.toUtf8() +
                                 "\r\nSubject: " + subject.toUtf8() + "\r\nMessage-ID: <" + subject.toUtf8() +
                                 "@quillmar.test>\r\n\r\nbody\r\n");
    ASSERT_TRUE(server.waitForNotifies(1));
    EXPECT_EQ(shell->tray()->toolTip(), QStringLiteral("Quillmar Mail — 1 new"));
    const auto notice = server.notifies().last();
    EXPECT_EQ(notice[QStringLiteral("body")].toString(), subject);
    // The new message's UID is taken to be the mailbox's message count: a third message gives UID
    // 3, which holds when UIDs run from 1 with no gaps.
    const qint64 uid = MailStack::shared().mailboxMessages(alice, QStringLiteral("INBOX")).size();

    // "default" is the action key that freedesktop notifications use for a click on the
    // notification itself.
    server.invokeAction(uint(notice[QStringLiteral("id")].toInt()), QStringLiteral("default"));
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    // Opener and selection keys have the form email|INBOX|uid, for example alice's address
    // followed by |INBOX|3.
    const QString key = email + QStringLiteral("|INBOX|") + QString::number(uid);
    ASSERT_TRUE(test::waitUntil([&] { return graph().read(app::mailOpenerProvider) == key; }, 20s));
    EXPECT_EQ(graph().read(app::selectedThreadKeyProvider), key);
    EXPECT_EQ(graph().read(app::activeAccountProvider), email);
}

}  // namespace
}  // namespace qm::desktop
