/*
 * Checks how mailSourcesProvider picks the folders to read, one per account, from the
 * active-account choice and each account's folder roles. It also checks how currentFolderProvider
 * and isInboxViewProvider follow from that choice. useFolders rebuilds the graph with a fake
 * folder lister keyed by e-mail, so it has to run before accounts are signed in on the new graph.
 * The last test checks that picking a folder or switching account clears the search, the category
 * filter and the selected thread.
 */
#include "app/inbox/inbox_cells.h"

#include "support/app_graph.h"
#include "support/await.h"

#include <QHash>

namespace qm::app {
namespace {

using domain::FolderRole;
using domain::MailFolder;

// The display name is the last '/'-separated segment of the path: "Work/Projects" gives
// "Projects", and a path with no '/' is its own name.
MailFolder folder(const QString &path, FolderRole role) {
    return {path.section(QLatin1Char('/'), -1), path, role};
}

// Folder lists per e-mail stand in for the server: these cases are about which folder each account contributes.
class InboxSourcesTest : public test::AppGraphTest {
protected:
    // Drops the current graph and builds a fresh one that shares m_store, so preferences carry
    // over. An e-mail missing from the map gets an empty folder list from QHash::value.
    void useFolders(QHash<QString, QList<MailFolder>> folders) {
        m_graph.reset();
        graph::GraphOptions options;
        options.overrides.push_back(preferenceStoreProvider.overrideWithValue(m_store));
        options.overrides.push_back(
            accountFoldersProvider.overrideWith([folders](graph::Ref, QString email) -> QCoro::Task<QList<MailFolder>> {
                co_return folders.value(email);
            }));
        m_graph = std::make_unique<graph::Graph>(std::move(options));
    }

    // Awaits the provider's future, so each call returns only once the sources have been built.
    QList<domain::MailSource> sources() { return test::await(graph().future(mailSourcesProvider)); }

    const MailFolder inbox = folder(QStringLiteral("INBOX"), FolderRole::inbox);
    const MailFolder archive = folder(QStringLiteral("Archive"), FolderRole::archive);
    const MailFolder projects = folder(QStringLiteral("Projects"), FolderRole::other);
};

// cursorKey writes each source as "email|path", which is the form the expectations below spell
// out.
QStringList keysOf(const QList<domain::MailSource> &sources) {
    QStringList keys;
    for (const auto &source : sources) {
        keys.append(cursorKey(source));
    }
    return keys;
}

TEST_F(InboxSourcesTest, SourcesFollowTheViewAndTheFolderRoles) {
    struct Case {
        const char *name;
        std::optional<QString> active;
        QStringList expected;
        std::optional<QString> current;
        bool inboxView;
    };
    const QString a = QStringLiteral("a@example.org"), b = QStringLiteral("b@example.org"),
                  c = QStringLiteral("c@example.org"), d = QStringLiteral("d@example.org");
    // The cases run in order on one graph and change only the active account. With no active
    // account the view is unified and reads the inbox-role folder of every account that has one.
    const Case cases[] = {
        // b has no inbox-role folder and is left out; sign-in order c, a, b kept.
        {"unified", std::nullopt, {c + "|INBOX", a + "|INBOX"}, std::nullopt, true},
        {"single with inbox", a, {a + "|INBOX"}, QStringLiteral("INBOX"), true},
        {"single without inbox falls back to the first folder", b, {b + "|Archive"}, QStringLiteral("Archive"), false},
        {"single with no folders", d, {}, std::nullopt, false},
    };
    useFolders({{a, {projects, inbox}}, {b, {archive, projects}}, {c, {inbox}}, {d, {}}});
    // The sign-in order c, a, b, d is not alphabetical, so the unified expectation shows that
    // source order follows sign-in.
    for (const auto &email : {c, a, b, d}) {
        accounts().signedIn(test::account(email));
    }
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        graph().controller(activeAccountProvider).set(tc.active);
        EXPECT_EQ(keysOf(sources()), tc.expected);
        const auto current = graph().read(currentFolderProvider);
        // The current folder is compared by path only; std::nullopt stands for no current folder
        // at all.
        EXPECT_EQ(current ? std::optional<QString>(current->path) : std::nullopt, tc.current);
        // Account b falls back to Archive, which is not an inbox, so b is not in the inbox view
        // even though it has a source. Account d has neither a source nor the inbox view.
        EXPECT_EQ(graph().read(isInboxViewProvider), tc.inboxView);
    }
}

TEST_F(InboxSourcesTest, UnifiedWithOnlyInboxlessAccountsIsEmpty) {
    useFolders({{QStringLiteral("b@example.org"), {archive}}});
    accounts().signedIn(test::account(QStringLiteral("b@example.org")));
    graph().controller(activeAccountProvider).set(std::nullopt);
    // The unified view still counts as the inbox view even when no account contributes a folder.
    EXPECT_TRUE(sources().isEmpty());
    EXPECT_TRUE(graph().read(isInboxViewProvider));
}

TEST_F(InboxSourcesTest, ResetsFollowTheWatches) {
    const QString a = QStringLiteral("a@example.org"), b = QStringLiteral("b@example.org");
    useFolders({{a, {inbox, projects}}, {b, {inbox, projects}}});
    accounts().signedIn(test::account(a));
    accounts().signedIn(test::account(b));
    // The listener holds mailSourcesProvider for the whole test, so the sources persist between
    // reads instead of being built afresh each time.
    auto keepSources = graph().listen(mailSourcesProvider, [](auto, auto) {});
    auto &search = graph().controller(searchQueryProvider);
    auto &folders = graph().controller(selectedFolderProvider);
    auto &category = graph().controller(categoryFilterProvider);
    auto &selection = graph().controller(selectedThreadKeyProvider);
    // The sources are built once before any edit, so the later folder pick changes sources that
    // already exist.
    sources();

    auto setEverything = [&] {
        // The stored query comes back trimmed: "  invoice \n" reads back as "invoice", as the next
        // check confirms.
        search.search(QStringLiteral("  invoice \n"));
        category.set(domain::MailCategory::newsletters);
        selection.setState(QStringLiteral("k"));
    };

    // Picking a folder clears the search and, through the new sources, the filter and the selection.
    setEverything();
    EXPECT_EQ(graph().read(searchQueryProvider), QStringLiteral("invoice"));
    folders.set(projects);
    // After the pick only b's Projects folder is read, although both accounts have a Projects
    // folder.
    EXPECT_EQ(keysOf(sources()), QStringList{b + "|Projects"});
    EXPECT_EQ(graph().read(searchQueryProvider), QString());
    EXPECT_EQ(graph().read(categoryFilterProvider), std::nullopt);
    EXPECT_EQ(graph().read(selectedThreadKeyProvider), std::nullopt);

    // Switching account forgets the picked folder: the other account shows its inbox.
    setEverything();
    graph().controller(activeAccountProvider).set(a);
    EXPECT_EQ(keysOf(sources()), QStringList{a + "|INBOX"});
    // The picked folder is cleared on the account switch, so account a falls back to its inbox
    // rather than its Projects folder.
    EXPECT_EQ(graph().read(selectedFolderProvider), std::nullopt);
    EXPECT_EQ(graph().read(searchQueryProvider), QString());
    EXPECT_EQ(graph().read(categoryFilterProvider), std::nullopt);
    EXPECT_EQ(graph().read(selectedThreadKeyProvider), std::nullopt);
}

}  // namespace
}  // namespace qm::app
