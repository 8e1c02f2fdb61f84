#pragma once

#include "domain/models/compose_draft.h"
#include "l10n/app_localizations.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qm::ui::compose_rules {

// The most all attachments of one message may weigh together.
inline constexpr qint64 attachmentsLimit = 20 * 1024 * 1024;

// The addresses in a recipient text: split at every run of commas, semicolons and white space, empty pieces
// dropped. Display names are not recognised: "Sam <sam@example.org>" gives two pieces.
QStringList parseRecipients(const QString &text);

// Why a draft cannot be sent (or attachments were refused), kept apart from its text so that the composer can
// show it again in another language.
struct Problem {
    // The last two are news rather than refusals: files that could not be read, a signature that could not be.
    enum class Kind { noRecipient, invalidAddress, attachmentsTooLarge, filesUnreadable, signatureUnreadable };
    Kind kind = Kind::noRecipient;
    QString address;  // the address as typed, for invalidAddress

    QString message(const l10n::AppLocalizations &texts) const;
    friend bool operator==(const Problem &, const Problem &) = default;
};

// The first reason the draft cannot be sent: no recipient, then the first invalid address (To, then Cc, then
// Bcc), then attachments over the limit.
std::optional<Problem> validate(const domain::ComposeDraft &draft);

// "1 KB" up to 1,048,575 bytes (kilobytes rounded up), "1.0 MB" from there on.
QString sizeText(qint64 bytes);

// Whether closing would lose something the user did: body, subject or attachment count differ from the start,
// or a new message has an address in To. Cc, Bcc and the sender alone do not count.
bool isChanged(const domain::ComposeDraft &start, const domain::ComposeDraft &current);

}  // namespace qm::ui::compose_rules
