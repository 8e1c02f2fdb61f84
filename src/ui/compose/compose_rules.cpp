/*
 * Rules for the composer with no widgets involved: splitting a recipient field into addresses,
 * checking a draft before sending, formatting attachment sizes and telling whether a draft changed
 * since it opened.
 */
#include "ui/compose/compose_rules.h"

#include "domain/email_address.h"

#include <QRegularExpression>

namespace qm::ui::compose_rules {

QStringList parseRecipients(const QString &text) {
    // Commas, semicolons and whitespace all separate, and a run of them counts as one. Example:
    // "a, b;;c" gives a, b and c.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    QStringList addresses;
    for (const QString &piece : text.split(separators, Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) {
            addresses.append(trimmed);
        }
    }
    return addresses;
}

QString Problem::message(const l10n::AppLocalizations &texts) const {
    switch (kind) {
        case Kind::noRecipient:
            return texts.noRecipient();
        case Kind::invalidAddress:
            return texts.invalidAddress(address);
        case Kind::attachmentsTooLarge:
            return texts.attachmentsTooLarge();
        case Kind::filesUnreadable:
            return texts.filesUnreadable();
        case Kind::signatureUnreadable:
            return texts.signatureNotAdded();
    }
    return {};
}

// The first problem found is returned, in this order: no recipient, then the first invalid address
// in allRecipients order, then a total attachment size above attachmentsLimit (equal passes).
std::optional<Problem> validate(const domain::ComposeDraft &draft) {
    const QStringList all = draft.allRecipients();
    if (all.isEmpty()) {
        return Problem{Problem::Kind::noRecipient, {}};
    }
    for (const QString &address : all) {
        if (!domain::EmailAddress::isValid(address)) {
            return Problem{Problem::Kind::invalidAddress, address};
        }
    }
    if (draft.attachmentsSize() > attachmentsLimit) {
        return Problem{Problem::Kind::attachmentsTooLarge, {}};
    }
    return std::nullopt;
}

QString sizeText(qint64 bytes) {
    constexpr qint64 kilo = 1024;
    constexpr qint64 mega = kilo * kilo;
    if (bytes < mega) {
        // Under 1 MiB the size rounds up to whole KB: 0 bytes gives 0 KB, 1 byte 1 KB, 1025 bytes
        // 2 KB. From 1 MiB it shows one decimal: 1572864 bytes gives 1.5 MB.
        return QString::number((bytes + kilo - 1) / kilo) + QStringLiteral(" KB");
    }
    return QString::number(double(bytes) / double(mega), 'f', 1) + QStringLiteral(" MB");
}

bool isChanged(const domain::ComposeDraft &start, const domain::ComposeDraft &current) {
    // Whitespace-only edits to body or subject do not count, and attachments compare by count
    // alone. To counts only for a new message, and only as non-empty; Cc and Bcc are not compared.
    return current.body.trimmed() != start.body.trimmed() || current.subject.trimmed() != start.subject.trimmed() ||
           current.attachments.size() != start.attachments.size() ||
           (start.kind == domain::DraftKind::newMessage && !current.to.isEmpty());
}

}  // namespace qm::ui::compose_rules
