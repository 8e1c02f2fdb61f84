/*
 * Builds one notification's title, body and click payload from a batch of new-mail notices,
 * falling back to the given texts for an empty sender or subject.
 */
#include "data/notify/new_mail_notification.h"

#include "domain/models/mail_open_request.h"

#include <stdexcept>

namespace qm::data::notify {

NewMailNotification newMailNotification(const QList<domain::NewMailNotice> &batch, const NewMailTexts &texts) {
    if (batch.isEmpty()) {
        throw std::invalid_argument("newMailNotification: empty batch");
    }
    const domain::NewMailNotice &first = batch.first();
    if (batch.size() == 1) {
        return {first.sender.isEmpty() ? texts.unknownSender : first.sender,
                first.subject.isEmpty() ? texts.noSubject : first.subject,
                domain::MailOpenRequest{first.account, first.uid}.toPayload()};
    }
    // With two or more notices the request carries no uid, only the first notice's account; e.g.
    // three notices give newEmails(3) as the body.
    return {texts.appTitle, texts.newEmails(static_cast<int>(batch.size())),
            domain::MailOpenRequest{first.account, std::nullopt}.toPayload()};
}

}  // namespace qm::data::notify
