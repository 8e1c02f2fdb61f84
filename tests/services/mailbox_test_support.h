/*
 * Test helpers for the mailbox service tests: a shared harness that builds the service over a real
 * connection pool and the fixture credentials, plus small functions that name folders, build
 * messages and read flags back through doveadm.
 */
#pragma once

#include "data/mail/imap_test_support.h"
#include "data/storage/credential_store.h"
#include "services/mailbox_service.h"
#include "support/await.h"
#include "support/credential_service.h"

#include <QHash>

#include <algorithm>

namespace qm::test {

// A mailbox service over a real pool for the fixture users, their passwords in the test keyring.
class MailboxHarness {
public:
    // Built on first use and kept for the whole process, so every test shares one pool and its
    // connections.
    static MailboxHarness &shared() {
        static MailboxHarness harness;
        return harness;
    }

    services::MailboxService &service() { return *m_service; }
    // Saves the user's password in the test keyring only on the first call for each user; later
    // calls just return the fixture account.
    domain::MailAccount account(const QString &user) {
        if (!m_saved.contains(user)) {
            await(
                m_credentials->savePassword(MailStack::shared().user(user).email, MailStack::shared().password(user)));
            m_saved.insert(user, true);
        }
        return fixtureAccount(user);
    }

private:
    // Members are initialized in declaration order, and this chain depends on it: the pool needs
    // m_credentials and the service needs m_pool.
    MailboxHarness()
        : m_credentials(std::make_shared<data::storage::CredentialStore>(qm::test::credentialService())),
          m_pool(std::make_shared<data::mail::ImapSessionPool>(
              std::make_shared<const data::mail::ImapConnector>(fixtureOptions()), m_credentials)),
          m_service(std::make_shared<services::MailboxService>(m_pool)) {}

    std::shared_ptr<data::storage::CredentialStore> m_credentials;
    std::shared_ptr<data::mail::ImapSessionPool> m_pool;
    std::shared_ptr<services::MailboxService> m_service;
    // Users whose password is already saved; only the keys are consulted.
    QHash<QString, bool> m_saved;
};

// The name is the part after the last slash, so Reports/Inbox gives Inbox; a path without a slash
// is its own name. The role is always other.
inline domain::MailFolder folderAt(const QString &path) {
    return {path.section(QLatin1Char('/'), -1), path, domain::FolderRole::other};
}

// A small RFC 5322 message; `extra` holds further header lines, each ending in CRLF.
inline QByteArray mailMessage(const QByteArray &subject, const QByteArray &extra = {},
                              const QByteArray &body = "Hello.\r\n") {
    // extra is placed just before Content-Type, so it has to end in CRLF to keep the headers
    // apart.
    return "From: Noor Haddad <noor@example.org>\r\nTo: Sam Lee <sam@example.net>\r\nSubject: " + subject +
           "\r\nDate: Tue, 3 Jun 2025 14:07:00 +0200\r\nMIME-Version: 1.0\r\n" + extra +
           "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body;
}

// The flags of each message of a folder, in UID order, as doveadm sees them: sorted, without \Recent.
inline QList<QByteArray> folderFlags(const QString &user, const QString &folder) {
    const QByteArray out = MailStack::shared().doveadm(
        {"-f", "flow", "fetch", "-u", MailStack::shared().user(user).email, "flags", "mailbox", folder, "all"});
    QList<QByteArray> flags;
    for (const auto &line : out.split('\n')) {
        // One line per message; mid(6) strips the flags= prefix, and a message with no flags gives
        // an empty entry.
        if (line.startsWith("flags=")) {
            QList<QByteArray> names = line.mid(6).trimmed().split(' ');
            names.removeIf([](const QByteArray &n) { return n.isEmpty() || n == "\\Recent"; });
            std::sort(names.begin(), names.end());
            flags.push_back(names.join(' '));
        }
    }
    return flags;
}

}  // namespace qm::test
