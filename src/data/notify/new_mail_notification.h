#pragma once

#include "domain/models/new_mail_notice.h"

#include <QList>
#include <QString>

#include <functional>

namespace qm::data::notify {

// The localized texts of new-mail notifications, handed in by whoever knows the current language.
struct NewMailTexts {
    QString appTitle;                             // title of a notification for several messages
    QString unknownSender;                        // title when the one message names no sender
    QString noSubject;                            // body when the one message has no subject
    std::function<QString(int count)> newEmails;  // body for several messages, e.g. "3 new emails"
};

struct NewMailNotification {
    QString title;
    QString body;
    QString payload;  // text form of the MailOpenRequest a click opens

    friend bool operator==(const NewMailNotification &, const NewMailNotification &) = default;
};

// One notification for one batch of new mail: the message itself when there is one, otherwise the count
// and the first message's account. The batch must not be empty.
NewMailNotification newMailNotification(const QList<domain::NewMailNotice> &batch, const NewMailTexts &texts);

}  // namespace qm::data::notify
