#pragma once

#include "domain/models/mail_summary.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace qm::domain {

// Answers, for a header name, the value of the first header of that name (compared case-insensitively), or none.
using HeaderLookup = std::function<std::optional<QString>(QStringView name)>;

// Sorts a message into people, notifications or newsletters from its sender and a few list headers, so that the
// list can be filtered without training or server support. Stateless.
class MailClassifier {
public:
    // Only Precedence, List-Unsubscribe, List-Id and Auto-Submitted are asked for.
    static MailCategory classify(const QString &senderEmail, const HeaderLookup &headers);

    // Every "<id>" (no angle brackets or white space inside, at least one character) in the value, left to right,
    // brackets kept. Anything else in the value is ignored.
    static QStringList parseIds(const std::optional<QString> &value);
    static QStringList parseIds(QStringView value);

    // Whether a local part names a machine sender: noreply, do-not-reply, notifications, bounces, root, ...
    // optionally followed by one of "+._-" and a tag.
    static bool isAutomatedLocalPart(QStringView localPart);
};

}  // namespace qm::domain
