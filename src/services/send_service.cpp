#include "services/send_service.h"

#include "core/logging/app_logger.h"
#include "data/mime/mime_composer.h"
#include "data/oauth/token_keeper.h"
#include "data/smtp/smtp_sender.h"
#include "data/storage/credential_store.h"
#include "services/mailbox_service.h"

namespace qm::services {

namespace {

const core::AppLogger log{QStringLiteral("Send")};

// A message that could not be sent would otherwise live only as long as the failure notice: keep it in the
// account's Drafts folder, when it has one. Runs after the send has reported its failure; a failure here is
// only logged.
QCoro::Task<> keepInDrafts(std::shared_ptr<MailboxService> mailbox, domain::MailAccount account, QByteArray message) {
    try {
        auto listing = mailbox->folders(account);
        const QList<domain::MailFolder> folders = co_await std::move(listing);
        std::optional<QString> drafts;
        for (const auto &folder : folders) {
            if (folder.role == domain::FolderRole::drafts) {
                drafts = folder.path;
                break;
            }
        }
        if (drafts) {
            auto saving = mailbox->saveDraft(account, *drafts, message);
            co_await std::move(saving);
            log.info(QStringLiteral("Unsent message kept in Drafts"));
        }
    } catch (const core::Error &error) {
        log.error(QStringLiteral("Could not keep the unsent message in Drafts"), error);
    }
}

// The copy keeps its Bcc header; only the submission left it out. A failure is only logged.
QCoro::Task<> saveSentCopy(std::shared_ptr<MailboxService> mailbox, domain::MailAccount account,
                           std::optional<QString> sentFolderPath, QByteArray message) {
    if (!sentFolderPath || !mailbox) {
        co_return;
    }
    try {
        auto saving = mailbox->saveToFolder(account, *sentFolderPath, message);
        co_await std::move(saving);
    } catch (const core::Error &error) {
        log.error(QStringLiteral("Could not save a copy in Sent"), error);
    }
}

}  // namespace

SendService::SendService(std::shared_ptr<const data::smtp::SmtpSender> smtp,
                         std::shared_ptr<const data::storage::CredentialStore> credentials,
                         std::shared_ptr<MailboxService> mailbox, std::shared_ptr<data::oauth::TokenKeeper> tokens)
    : m_smtp(std::move(smtp)),
      m_credentials(std::move(credentials)),
      m_mailbox(std::move(mailbox)),
      m_tokens(std::move(tokens)) {}

SendService::~SendService() = default;

QCoro::Task<> SendService::send(domain::MailAccount account, domain::ComposeDraft draft,
                                std::optional<QString> sentFolderPath, QString signature) {
    // Everything the pipeline needs is held by this frame: the service may be dropped while it waits.
    auto smtp = m_smtp;
    auto credentials = m_credentials;
    auto mailbox = m_mailbox;
    auto tokens = m_tokens;
    auto background = m_background;

    std::optional<data::mail::LoginSecret> secret;
    try {
        if (tokens) {
            secret = co_await tokens->secretFor(account.email);
        } else {
            const std::optional<QString> password = co_await credentials->readPassword(account.email);
            if (password) {
                secret = data::mail::LoginSecret{*password, nullptr};
            }
        }
    } catch (const core::Error &) {
    }
    if (!secret) {
        throw SendFailedException(QStringLiteral("No password"));
    }
    const data::mime::MimeComposer composer;
    const auto message = composer.compose(draft, account.email, signature);
    bool submitted = false;
    bool unconfirmed = false;
    try {
        co_await smtp->send(account.outgoing, account.loginName(), *secret, message);
        submitted = true;
    } catch (const data::smtp::SubmissionUnconfirmed &) {
        unconfirmed = true;
    } catch (const core::Error &) {
        // The cause stays behind: the user sees a fixed text, the log only the failure.
    }
    if (unconfirmed) {
        // Probably delivered: the Sent copy shows what went out; a kept draft would invite a second send.
        // The user hears of it at once, as of a failure; the copy follows in the background (quitting waits).
        log.info(QStringLiteral("Message may have been sent"));
        background->spawn(saveSentCopy(mailbox, account, sentFolderPath, message.render()), QStringLiteral("Send"),
                          QStringLiteral("Saving the Sent copy"));
        throw SendUnconfirmedException(QStringLiteral("Submission not confirmed"));
    }
    if (!submitted) {
        // The failure is the user's news now; the copy can take as long as the network makes it.
        if (mailbox) {
            background->spawn(keepInDrafts(mailbox, account, message.render()), QStringLiteral("Send"),
                              QStringLiteral("Keeping the unsent message in Drafts"));
        }
        throw SendFailedException(QStringLiteral("Not submitted"));
    }
    log.info(QStringLiteral("Message sent"), {{QStringLiteral("recipients"), qint64(draft.allRecipients().size())},
                                              {QStringLiteral("attachments"), qint64(draft.attachments.size())}});
    auto saving = saveSentCopy(mailbox, account, sentFolderPath, message.render());
    co_await std::move(saving);
}

QCoro::Task<> SendService::settled() {
    return m_background->idle();
}

QCoro::Task<> SendService::keepUnsent(domain::MailAccount account, domain::ComposeDraft draft, QString signature) {
    auto mailbox = m_mailbox;
    if (!mailbox)
        co_return;
    const data::mime::MimeComposer composer;
    const QByteArray message = composer.compose(draft, account.email, signature).render();
    auto keeping = keepInDrafts(mailbox, account, message);
    co_await std::move(keeping);
}

}  // namespace qm::services
