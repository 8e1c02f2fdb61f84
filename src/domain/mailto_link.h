#pragma once

#include "domain/models/compose_draft.h"

#include <QStringView>

#include <optional>

namespace qm::domain {

// A "mailto:" address (RFC 6068) read into a new draft: the one reading for links in mail and links handed
// over by the system, since either may come from a stranger.
//
// The address is split at "?" and "&" (and each field at its first "=") before anything is percent-decoded, so
// an encoded "%26" or "%3F" never starts a field. Only to, cc, bcc, subject and body fill the draft, and
// in-reply-to only as a reference; every other field (attach, attachment, from, sender, reply-to, ...) is
// dropped, and so is any address with a field hidden inside it. Line breaks survive only in the body. Bytes
// are read as UTF-8, invalid sequences replaced. The draft is only ever shown: nothing sends it.
namespace mailto {

// Longer addresses are refused whole.
inline constexpr qsizetype maxLinkLength = 128 * 1024;
inline constexpr qsizetype maxSubjectLength = 998;
inline constexpr qsizetype maxBodyLength = 100'000;
// To, cc and bcc together.
inline constexpr qsizetype maxRecipients = 100;
inline constexpr qsizetype maxMessageIdLength = 998;

// Whether the text names the mailto scheme (any case), ignoring white space around it.
bool isMailtoLink(QStringView text);

// The new-message draft the link asks for; none when the text is no mailto address or is over the limit.
std::optional<ComposeDraft> readDraft(QStringView link);

}  // namespace mailto

}  // namespace qm::domain
