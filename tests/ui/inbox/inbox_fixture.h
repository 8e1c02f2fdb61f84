/*
 * Builds an offline mail window for inbox tests: SetUp makes a graph whose preferences live in a
 * temporary directory and whose folder lists and message list come from shared objects the test
 * fills. FixedMessageList, standardFolders, Msg, summaryOf and listOf turn short table rows into
 * the states the list controller returns. A test signs in accounts, calls useList, then show() to
 * build the router and screen, and settle() waits for the list. The overrides capture shared
 * pointers rather than values, so changes to m_folders or m_state made after SetUp still reach the
 * next folder listing or list build.
 */
#pragma once

// A mail window on a graph without servers: the folder lists and the message list are fixed by the test, and
// accounts point at a closed loopback port, so any server step of an action fails fast and reloads the list.

#include "app/inbox/inbox_cells.h"
#include "app/shell/ui_language.h"
#include "app/state/mailbox_cells.h"
#include "app/state/service_cells.h"
#include "core/errors/errors.h"
#include "support/accounts.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "ui/inbox/inbox_screen.h"
#include "ui/widgets/router.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {

// Holds whatever state the test puts into `state` and builds it again on every refresh.
class FixedMessageList : public app::MessageListController {
public:
    // The pointer is shared with the fixture, so useList after construction changes what the next
    // build returns.
    explicit FixedMessageList(std::shared_ptr<std::optional<app::MessageListState>> state)
        : m_state(std::move(state)) {}
    QCoro::Task<app::MessageListState> build(graph::Ref ref) override {
        // The build depends on the search query and waits for the mail sources, though the state
        // it returns comes only from m_state.
        ref.watch(app::searchQueryProvider);
        auto sources = ref.future(app::mailSourcesProvider);
        co_await std::move(sources);
        // An empty optional makes every build throw core::ProtocolError as a refused listing;
        // otherwise the held state is returned.
        if (!*m_state)
            throw core::ProtocolError(QStringLiteral("listing refused"));
        co_return **m_state;
    }

private:
    std::shared_ptr<std::optional<app::MessageListState>> m_state;
};

// The display name is the last path segment, so "Lists/Receipts" gives "Receipts"; the path is
// kept whole.
inline domain::MailFolder folder(const QString &path, domain::FolderRole role) {
    return {path.section(QLatin1Char('/'), -1), path, role};
}

inline QList<domain::MailFolder> standardFolders() {
    using domain::FolderRole;
    return {folder(QStringLiteral("INBOX"), FolderRole::inbox), folder(QStringLiteral("Sent"), FolderRole::sent),
            folder(QStringLiteral("Archive"), FolderRole::archive), folder(QStringLiteral("Trash"), FolderRole::trash),
            folder(QStringLiteral("Receipts"), FolderRole::other)};
}

// One message of a fixed list, written as a table row.
struct Msg {
    Msg(qint64 uid, QString from, QString subject, int minutesAgo = 0, bool seen = true, bool flagged = false,
        QString account = QStringLiteral("ann@example.org"), std::optional<qint64> replyTo = std::nullopt,
        bool attachment = false)
        : uid(uid),
          from(std::move(from)),
          subject(std::move(subject)),
          minutesAgo(minutesAgo),
          seen(seen),
          flagged(flagged),
          account(std::move(account)),
          replyTo(replyTo),
          attachment(attachment) {}

    qint64 uid;
    QString from;  // "Name <address>" or an address
    QString subject;
    int minutesAgo;
    bool seen;
    bool flagged;
    QString account;
    std::optional<qint64> replyTo;  // uid of the message this one answers
    bool attachment;
};

// Turns one row into the summary the list shows: from is split into name and address, the date is
// minutesAgo before now, and ids are built from uid and account so replyTo can point at another
// row.
inline domain::MailSummary summaryOf(const Msg &m) {
    domain::MailSummary s;
    s.uid = m.uid;
    const qsizetype open = m.from.indexOf(QLatin1Char('<'));
    if (open >= 0) {
        s.from.name = m.from.left(open).trimmed();
        s.from.email = m.from.mid(open + 1).chopped(1);
    } else {
        s.from.email = m.from;
    }
    s.subject = m.subject;
    s.date = QDateTime::currentDateTime().addSecs(-60LL * m.minutesAgo);
    s.isSeen = m.seen;
    s.isFlagged = m.flagged;
    s.hasAttachments = m.attachment;
    s.accountEmail = m.account;
    s.folderPath = QStringLiteral("INBOX");
    s.messageId = QStringLiteral("<m%1@%2>").arg(m.uid).arg(m.account);
    if (m.replyTo)
        s.inReplyTo = QStringLiteral("<m%1@%2>").arg(*m.replyTo).arg(m.account);
    return s;
}

inline app::MessageListState listOf(const QList<Msg> &messages, bool hasMore = false) {
    app::MessageListState state;
    for (const auto &m : messages)
        state.messages.append(summaryOf(m));
    // Rows may be written in any order; the controller's own newestFirst sorts them.
    state.messages = app::MessageListController::newestFirst(state.messages);
    if (hasMore)
        state.cursors[QStringLiteral("ann@example.org|INBOX")] = 1;
    return state;
}

class InboxFixture : public ::testing::Test {
protected:
    // The overrides are gathered before the graph is built, so anything that shapes them, such as
    // m_serviceFails, must be set before SetUp runs.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Resets the direction in case an earlier test left it right to left.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        m_store = std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("preferences.json")));
        graph::GraphOptions options;
        options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(m_store));
        options.overrides.push_back(app::credentialStoreProvider.overrideWithValue(
            std::make_shared<data::storage::CredentialStore>(credentialService())));
        auto folders = m_folders;
        // An address mapped to an empty optional gets a refused listing; unmapped addresses get
        // standardFolders().
        options.overrides.push_back(app::accountFoldersProvider.overrideWith(
            [folders](graph::Ref, QString email) -> QCoro::Task<QList<domain::MailFolder>> {
                if (folders->contains(email) && !folders->value(email))
                    throw core::ProtocolError(QStringLiteral("listing refused"));
                co_return folders->value(email).value_or(standardFolders());
            }));
        auto state = m_state;
        options.overrides.push_back(
            app::messageListProvider.overrideWith([state] { return std::make_shared<FixedMessageList>(state); }));
        // When set, building the mailbox service throws core::StateError, so each action needing
        // it fails before any server step.
        if (m_serviceFails)
            options.overrides.push_back(
                app::mailboxServiceProvider.overrideWith([](graph::Ref) -> std::shared_ptr<services::MailboxService> {
                    throw core::StateError(QStringLiteral("no service"));
                }));
        // A derived fixture's overrides come after all of these.
        addOverrides(options);
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        // English unless a test sets another language through this controller.
        m_graph->controller(app::uiLanguageProvider).set(l10n::Language::en);
    }

    // The router goes first, since the screen it holds was built with a reference to the graph.
    void TearDown() override {
        m_router.reset();
        m_graph.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // More overrides for a derived fixture, added last.
    virtual void addOverrides(graph::GraphOptions &) {}

    // Each address becomes an offline account through the accounts controller, in the given order.
    void signIn(const QStringList &emails) {
        for (const auto &email : emails)
            m_graph->controller(app::accountsProvider).signedIn(offlineAccount(email));
    }

    // Set before SetUp: every mail action fails before it reaches a server.
    bool m_serviceFails = false;

    // Passing nullopt makes the next build throw.
    void useList(std::optional<app::MessageListState> state) { *m_state = std::move(state); }

    // The router showing the mail window at the given size, once the list has settled.
    ui::InboxScreen &show(int width, int height = 700, ui::InboxScreen::Options options = {}) {
        // Replaces any earlier router, destroying the screen it held.
        m_router = std::make_unique<ui::Router>();
        // options is captured by value, so the route builds the screen with them whenever /home is
        // visited.
        m_router->addRoute(QStringLiteral("/home"), [this, options](ui::Router &router) {
            return new ui::InboxScreen(*m_graph, router, options);
        });
        // Plain widgets for routes the screen may navigate to.
        for (const char *path : {"/login", "/add-account"})
            m_router->addRoute(QString::fromLatin1(path), [](ui::Router &) { return new QWidget; });
        // Resized before navigating, so the first screen is built in a window of the tested width.
        m_router->resize(width, height);
        m_router->go(QStringLiteral("/home"));
        m_router->show();
        settle();
        return screen();
    }

    // Valid only while /home is the current route.
    ui::InboxScreen &screen() { return *qobject_cast<ui::InboxScreen *>(m_router->currentScreen()); }

    // Lets the list load and the first frame's work run.
    void settle() {
        // Waits only if the list provider already exists, so settle never creates it; a failing
        // build is swallowed, since tests with a refused listing still need to settle.
        if (m_graph->exists(app::messageListProvider)) {
            try {
                await(m_graph->future(app::messageListProvider));
            } catch (const std::exception &) {
            }
        }
        // A short event-loop wait lets queued layout and paint work run.
        QTest::qWait(10);
    }

    // Holds preferences.json for this fixture.
    QTemporaryDir m_dir;
    std::shared_ptr<data::storage::PreferenceStore> m_store;
    // Per e-mail: the folders, or none for a listing that fails; absent e-mails get standardFolders().
    std::shared_ptr<QHash<QString, std::optional<QList<domain::MailFolder>>>> m_folders =
        std::make_shared<QHash<QString, std::optional<QList<domain::MailFolder>>>>();
    // Starts as an empty list state, so a test that never calls useList sees no messages rather
    // than a failure.
    std::shared_ptr<std::optional<app::MessageListState>> m_state =
        std::make_shared<std::optional<app::MessageListState>>(app::MessageListState{});
    std::unique_ptr<graph::Graph> m_graph;
    std::unique_ptr<ui::Router> m_router;
};

}  // namespace qm::test
