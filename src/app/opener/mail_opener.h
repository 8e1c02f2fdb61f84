#pragma once

#include "core/graph/graph.h"
#include "domain/models/mail_open_request.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm::app {

// Shows the mail a clicked notification stands for: that account's inbox, without search or category filter,
// freshly loaded, with the conversation holding the message selected. The value is the key of the message the
// mail window should open now; none when nothing waits.
class MailOpener : public graph::Controller<std::optional<QString>> {
public:
    // Retries a waiting request whenever the account list changes.
    std::optional<QString> build(graph::Ref ref) override;

    // Replaces any waiting request. A request for an account that is not signed in waits for it.
    QCoro::Task<> open(domain::MailOpenRequest request);
    // The mail window has opened the message.
    void shown() { setState(std::nullopt); }

    const std::optional<domain::MailOpenRequest> &pending() const { return m_pending; }

private:
    QCoro::Task<> process();

    std::optional<domain::MailOpenRequest> m_pending;
};

extern const graph::ControllerCell<MailOpener> mailOpenerProvider;

}  // namespace qm::app
