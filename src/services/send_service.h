#pragma once

#include "core/async/task_group.h"
#include "core/errors/errors.h"
#include "domain/models/compose_draft.h"
#include "domain/models/mail_account.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace qm::data::smtp {
class SmtpSender;
}
namespace qm::data::storage {
class CredentialStore;
}
namespace qm::data::oauth {
class TokenKeeper;
}

namespace qm::services {

class MailboxService;

// The one failure a send reports; callers show their own fixed text.
class SendFailedException : public core::Error {
public:
    using Error::Error;
    const char *typeName() const noexcept override { return "SendFailedException"; }
};

// The message went out whole but the server's answer was lost: it may have been sent. The Sent copy is saved
// all the same and no draft is kept, so that the user decides (sending it again may deliver it twice).
class SendUnconfirmedException : public core::Error {
public:
    using Error::Error;
    const char *typeName() const noexcept override { return "SendUnconfirmedException"; }
};

// The send pipeline the outbox runs when a message's undo window has passed: password, composition, SMTP
// submission, then a copy into Sent. Tests may stand in for it by overriding send().
class SendService {
public:
    // With `tokens`, accounts without a password send with their OAuth tokens.
    SendService(std::shared_ptr<const data::smtp::SmtpSender> smtp,
                std::shared_ptr<const data::storage::CredentialStore> credentials,
                std::shared_ptr<MailboxService> mailbox, std::shared_ptr<data::oauth::TokenKeeper> tokens = nullptr);
    virtual ~SendService();

    // Completes when the message was submitted, whatever became of the Sent copy (that failure is only
    // logged); SendUnconfirmedException at once when its submission was not answered, the Sent copy then being
    // saved in the background (settled() waits for it);
    // SendFailedException as soon as it was not submitted. The composed message is then kept in the account's
    // Drafts folder (\Draft, \Seen), when there is one, in the background; that failure is only logged.
    virtual QCoro::Task<> send(domain::MailAccount account, domain::ComposeDraft draft,
                               std::optional<QString> sentFolderPath, QString signature);
    // Keeps a message whose send cannot finish any more (the application is ending) in the account's Drafts
    // folder, when it has one. Failures are only logged.
    virtual QCoro::Task<> keepUnsent(domain::MailAccount account, domain::ComposeDraft draft, QString signature);
    // Completes once every copy that a failed or unconfirmed send started (Drafts, Sent) has ended: quitting
    // waits for them, or the message would be lost with the process.
    QCoro::Task<> settled();

protected:
    SendService() = default;  // for test doubles

private:
    std::shared_ptr<const data::smtp::SmtpSender> m_smtp;
    std::shared_ptr<const data::storage::CredentialStore> m_credentials;
    std::shared_ptr<MailboxService> m_mailbox;
    std::shared_ptr<data::oauth::TokenKeeper> m_tokens;
    std::shared_ptr<core::TaskGroup> m_background = std::make_shared<core::TaskGroup>();
};

}  // namespace qm::services
