#pragma once

#include "core/errors/errors.h"
#include "domain/models/compose_draft.h"
#include "domain/models/mail_account.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm::services {

// The one failure a send reports; callers show their own fixed text.
class SendFailedException : public core::Error {
public:
    using Error::Error;
    const char *typeName() const noexcept override { return "SendFailedException"; }
};

// The send pipeline the outbox runs when a message's undo window has passed: password, composition, SMTP
// submission, then a copy into Sent. Virtual so that tests can stand in for the network.
class SendService {
public:
    virtual ~SendService() = default;
    // Completes when the message was submitted (whatever became of the Sent copy); SendFailedException when not.
    virtual QCoro::Task<> send(domain::MailAccount account, domain::ComposeDraft draft,
                               std::optional<QString> sentFolderPath, QString signature) = 0;
};

}  // namespace qm::services
