#pragma once

#include "core/graph/graph.h"
#include "domain/draft_factory.h"
#include "domain/models/mail_account.h"
#include "domain/models/mail_detail.h"
#include "l10n/language.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm::app {

// Reply, Reply all and Forward on an opened message: finds the account that received it, pre-fills the draft in
// the UI language and opens the composer with it (composerKey()). Each completes when the composer call has
// completed, or at once when there is nothing to do. The graph must outlive the call (the application's does).
class MessageActions {
public:
    static QCoro::Task<> reply(graph::Graph &graph, domain::MailDetail detail, bool all);

    // Downloads the attachments first, with a notice while that lasts; a failed download is logged and the
    // message is forwarded without them. Nothing opens when `requester` (the view that asked, if given) is
    // gone by then.
    static QCoro::Task<> forward(QObject *requester, graph::Graph &graph, domain::MailDetail detail);

    // The signed-in account with exactly the message's account e-mail, else the session account.
    static std::optional<domain::MailAccount> accountFor(graph::Graph &graph, const domain::MailDetail &detail);
    // The language of the installed message host, else the system's.
    static l10n::Language uiLanguage(graph::Graph &graph);
    static domain::DraftLabels labelsFor(l10n::Language language);
    static QCoro::Task<domain::ComposeDraft> quoteSafely(domain::ComposeDraft draft);
};

}  // namespace qm::app
