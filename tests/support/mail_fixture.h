/*
 * Provides a gtest fixture for desktop tests against the shared mail stack. SetUp makes a
 * preference store in a temporary folder, saves every stack user's password through the credential
 * store, and builds a desktop shell attached to a plain widget. TearDown releases the shell and
 * graph and deletes the passwords again. graph() builds the dependency graph lazily on its first
 * call, and found() searches a folder over IMAP through that graph's session pool.
 */
#pragma once

#include "app/state/accounts_controller.h"
#include "app/state/mailbox_cells.h"
#include "app/state/send_cells.h"
#include "app/state/service_cells.h"
#include "data/smtp/smtp_sender.h"
#include "desktop/shell/desktop_shell.h"
#include "desktop/startup/xdg_autostart_registration.h"
#include "services/mailbox_service.h"
#include "services/send_service.h"

#include "data/mail/imap_test_support.h"
#include "mail_stack_graph.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/mail_stack.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {

// A graph over the mail stack whose sends go to its SMTP server, the users' passwords in the keyring, and a
// shell (started hidden) with its window; the exit is recorded instead of ending the loop.
class DesktopMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // ASSERT_TRUE returns from SetUp on failure, and gtest then skips the test body.
        m_store = std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("preferences.json")));
        // await blocks until each save completes, so the keyring holds every password before the
        // shell exists.
        for (const auto &user : MailStack::shared().users())
            test::await(m_credentials->savePassword(user.email, user.password));

        desktop::DesktopShell::Options options;
        // The autostart registration writes under the test's temporary folder.
        options.startup = std::make_unique<desktop::XdgAutostartRegistration>(QStringLiteral("/q"), m_dir.path());
        // A test checks exitCodes instead of losing its event loop to a real exit.
        options.exit = [this](int code) { exitCodes.push_back(code); };
        // As on a desktop with a tray, where a window started minimised stays hidden.
        options.trayAvailable = [] { return true; };
        shell = std::make_unique<desktop::DesktopShell>(std::move(options));
        shell->setLanguage(l10n::Language::en);
        shell->init(true);
        shell->attachWindow(&window);
    }

    void TearDown() override {
        shell.reset();
        m_graph.reset();
        for (const auto &user : MailStack::shared().users())
            test::await(m_credentials->deletePassword(user.email));
    }

    // Built once: `extra` counts only on the first call, and later calls return the same graph and
    // ignore their argument.
    graph::Graph &graph(std::vector<graph::Override> extra = {}) {
        if (!m_graph) {
            graph::GraphOptions options = mailStackGraphOptions(m_store, m_credentials);
            data::smtp::SmtpSettings smtp;
            smtp.tls = MailStack::shared().sslConfiguration();
            // Sends go through an SmtpSender trusting the stack's CA. The settings are captured by
            // value, so they outlive this call.
            options.overrides.push_back(app::sendServiceProvider.overrideWith([smtp](graph::Ref ref) {
                return std::make_shared<services::SendService>(std::make_shared<const data::smtp::SmtpSender>(smtp),
                                                               ref.watch(app::credentialStoreProvider),
                                                               ref.watch(app::mailboxServiceProvider));
            }));
            for (auto &o : extra)
                options.overrides.push_back(std::move(o));
            m_graph = std::make_unique<graph::Graph>(std::move(options));
        }
        return *m_graph;
    }

    // Messages of a user's folder whose subject holds the text, searched over IMAP.
    qsizetype found(const QString &user, const QString &path, domain::FolderRole role, const QString &subject) {
        // Calling graph() here builds the graph without extra overrides if the test has not built
        // it yet.
        services::MailboxService mailbox(graph().read(app::sessionPoolProvider));
        const domain::MailFolder folder{path, path, role};
        // Counts the matching messages once the search has completed.
        return test::await(mailbox.search(fixtureAccount(user), folder, subject)).size();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<data::storage::PreferenceStore> m_store;
    // Initialised at construction, before SetUp, which already saves passwords through it.
    std::shared_ptr<data::storage::CredentialStore> m_credentials =
        std::make_shared<data::storage::CredentialStore>(credentialService());
    std::unique_ptr<graph::Graph> m_graph;
    // Declared before shell, so the shell is destroyed first, even if TearDown did not run.
    QWidget window;
    std::unique_ptr<desktop::DesktopShell> shell;
    std::vector<int> exitCodes;
};

}  // namespace qm::test
