#include "app/state/send_cells.h"

#include "app/state/mailbox_cells.h"
#include "app/state/service_cells.h"
#include "data/smtp/smtp_sender.h"

namespace qm::app {

const graph::StateCell<std::shared_ptr<services::SendService>> sendServiceProvider{[](graph::Ref ref) {
    // Default settings: the system's trust, plus the build's extra CA in demo builds.
    return std::make_shared<services::SendService>(std::make_shared<const data::smtp::SmtpSender>(),
                                                   ref.watch(credentialStoreProvider),
                                                   ref.watch(mailboxServiceProvider), ref.watch(oauthTokensProvider));
}};

}  // namespace qm::app
