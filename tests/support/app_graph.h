/*
 * Gives each test a fresh graph whose preference store is a JSON file in a per-test temporary
 * folder and whose credential store uses the program's test keyring service name. SetUp creates
 * the store once, and makeGraph can run again later to build a new graph over that same store
 * object, so a rebuilt graph starts from whatever the previous one left there.
 */
#pragma once

#include "app/state/service_cells.h"
#include "support/accounts.h"
#include "support/credential_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {

// A graph whose preference store lives in a temporary folder and whose secrets go to a test service name.
class AppGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_store = std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("preferences.json")));
        makeGraph();
    }

    void makeGraph() {
        // The old graph is destroyed before the new one is built, so two graphs never hold the
        // store at the same time.
        m_graph.reset();
        graph::GraphOptions options;
        options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(m_store));
        options.overrides.push_back(app::credentialStoreProvider.overrideWithValue(
            std::make_shared<data::storage::CredentialStore>(qm::test::credentialService())));
        m_graph = std::make_unique<graph::Graph>(std::move(options));
    }

    graph::Graph &graph() { return *m_graph; }
    app::AccountsController &accounts() { return m_graph->controller(app::accountsProvider); }

    QTemporaryDir m_dir;
    std::shared_ptr<data::storage::PreferenceStore> m_store;
    std::unique_ptr<graph::Graph> m_graph;
};

// Keeps the accounts' order, so a test can compare the result with an expected list directly.
inline QStringList emails(const QList<domain::MailAccount> &accounts) {
    QStringList list;
    for (const auto &a : accounts) {
        list.append(a.email);
    }
    return list;
}

}  // namespace qm::test
