#include "app/state/send_cells.h"

#include "app/state/mailbox_cells.h"
#include "app/state/service_cells.h"
#include "data/mail/imap_connector.h"
#include "data/smtp/smtp_sender.h"

namespace qm::app {

const graph::StateCell<std::shared_ptr<services::SendService>> sendServiceProvider{[](graph::Ref ref) {
    // The same trust as IMAP: the system's, plus the build's extra CA in demo builds.
    data::smtp::SmtpSettings settings;
    settings.tls = data::mail::ImapConnector::defaultOptions().ssl;
    return std::make_shared<services::SendService>(std::make_shared<const data::smtp::SmtpSender>(settings),
                                                   ref.watch(credentialStoreProvider),
                                                   ref.watch(mailboxServiceProvider));
}};

}  // namespace qm::app
