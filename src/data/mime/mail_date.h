#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <optional>

namespace qm::data::mime {

// An RFC 5322 date ("Tue, 3 Jun 2025 14:07:00 +0200") as local time. Also reads the obsolete forms real
// mail carries: no day name or seconds, two- and three-digit years, zone names (UT, GMT, EST ... PDT,
// military letters), comments, and the asctime order ("Tue Jun  3 14:07:00 2025"). A date without a
// zone is taken as UTC. None when no date can be read.
std::optional<QDateTime> parseMailDate(QByteArrayView text);

// The RFC 5322 form of a time, with its own offset from UTC and English day and month names.
QByteArray formatMailDate(const QDateTime &time);

}  // namespace qm::data::mime
