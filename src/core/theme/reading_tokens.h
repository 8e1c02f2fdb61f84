#pragma once

// Sizes, times and colours of the reading pane. General scales live in theme_tokens.h.

#include "core/theme/theme_tokens.h"

namespace qm::core::theme::reading {

// The scrolling column: at most this wide, centred, with this margin on every side.
inline constexpr int columnMaxWidth = 900;
inline constexpr int columnMargin = tokens::spaceXl;
inline constexpr int sectionSpacing = tokens::spaceLg;  // between the header row and the entries, and between entries
inline constexpr int innerSpacing = tokens::spaceMd;    // between the parts of a card
inline constexpr int smallSpacing = 6;

inline constexpr int placeholderIcon = 64;
inline constexpr int subjectFontPx = tokens::fontTitle;
inline constexpr int subjectFontWeight = tokens::weightBold;

// Conversation entries.
inline constexpr int collapsedAvatar = 32;
inline constexpr int openAvatar = 44;
inline constexpr int cardPadding = tokens::spaceLg;
inline constexpr int senderFontPx = tokens::fontLabel;
inline constexpr int senderFontWeight = tokens::weightSemiBold;
inline constexpr int metaFontPx = tokens::fontCaption;  // address, people lines, dates
inline constexpr int bodyFontPx = tokens::fontBody;
inline constexpr int peopleLineMaxLines = 2;

// HTML bodies are drawn on white, as their senders designed them, whatever the look.
inline constexpr Rgb htmlCanvas = rgb(0xFFFFFF);
inline constexpr Rgb htmlText = rgb(0x0F172A);
inline constexpr int htmlRadius = 8;
inline constexpr int htmlPadding = tokens::spaceMd;
// How far a page wider than the pane is scaled down to fit; below this it is cut off instead.
inline constexpr double htmlMinZoom = 0.5;

// The HTML is laid out afresh only once the width has settled and moved by more than this.
inline constexpr int relayoutDelayMs = 150;
inline constexpr int relayoutThresholdPx = 4;
// An HTML view grows with its content up to this height and scrolls inside beyond it: the engine draws the
// whole view, and a view millions of pixels tall (a 5 MB newsletter) costs minutes and gigabytes.
inline constexpr int htmlMaxHeight = 16000;
// Height of an HTML view before its page reports its own.
inline constexpr int htmlInitialHeight = 48;

inline constexpr int spinnerSize = 28;

// The thin bar under an attachment chip while its file downloads.
inline constexpr int chipProgressHeight = 3;

}  // namespace qm::core::theme::reading
