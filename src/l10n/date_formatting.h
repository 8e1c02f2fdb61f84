#pragma once

namespace qm::l10n {

// Loads the CLDR date data (patterns, skeleton generators) of every language the client shows, so that the
// first list of messages formats its dates without a pause. Safe to call more than once.
void initializeDateFormatting();

}  // namespace qm::l10n
