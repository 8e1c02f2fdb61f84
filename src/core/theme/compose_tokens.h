#pragma once

// Sizes of the composer and of the two settings dialogs, in logical pixels. Colours come from the look
// (theme_tokens.h); only the sizes particular to these screens live here.

#include "core/theme/theme_tokens.h"

namespace qm::core::theme::compose {

// The composer opens as a dialog from this window width on, and as a pushed page below it.
inline constexpr int dialogBreakpoint = 840;
inline constexpr int dialogMaxWidth = 820;
inline constexpr double dialogMaxHeightFactor = 0.86;

inline constexpr int barPaddingH = tokens::spaceSm;
inline constexpr int barPaddingV = tokens::spaceSm;
inline constexpr int barSpacing = tokens::spaceXs;
inline constexpr int barIconSize = tokens::iconMd;
// The send icon sits a little smaller inside its filled button.
inline constexpr int sendIconSize = barIconSize - 2;
inline constexpr int titleFontPx = tokens::fontTitle;

inline constexpr int contentPaddingH = 20;
inline constexpr int rowPaddingV = 6;
inline constexpr int rowLabelWidth = 64;
inline constexpr int rowSpacing = tokens::spaceSm;

// The progress line of a send waiting for files.
inline constexpr int waitProgressWidth = 120;

inline constexpr int bodyMinLines = 10;
inline constexpr int bodyPaddingV = tokens::spaceMd;

inline constexpr int quoteBarWidth = 3;
inline constexpr int quoteSpacing = tokens::spaceMd;

// The settings dialogs.
inline constexpr int swipePickerWidth = 380;
// The explanation under the "keep a copy" choice wraps at the width of the other settings cards.
inline constexpr int mailCopyTextWidth = swipePickerWidth;
inline constexpr int signatureFieldWidth = 420;
inline constexpr int signatureMinLines = 3;
inline constexpr int signatureMaxLines = 8;
// Wrapped text lines of the default-mail-program dialog.
inline constexpr int settingsTextWidth = 420;

}  // namespace qm::core::theme::compose
