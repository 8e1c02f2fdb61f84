#pragma once

// Tokens of the desktop shell: the main window, the tray icon and the update banner.

#include "core/theme/theme_tokens.h"

namespace qm::core::theme::desktop {

// The main window, in logical pixels.
inline constexpr int windowWidth = 1280;
inline constexpr int windowHeight = 800;
inline constexpr int windowMinWidth = 480;
inline constexpr int windowMinHeight = 560;

// The tray icon's shown size.
inline constexpr int trayIconSize = 18;

// The update banner: a full-width brand strip with white contents.
inline constexpr Rgb bannerBackground = rgb(0x4F46E5);
inline constexpr Rgb bannerForeground = rgb(0xFFFFFF);
inline constexpr int bannerPaddingH = 16;
inline constexpr int bannerPaddingV = 8;
inline constexpr int bannerSpacing = 12;
inline constexpr int bannerIconSize = 18;
inline constexpr int bannerFontPx = 14;
inline constexpr int bannerButtonFontWeight = 600;
// The progress circle while the installer downloads.
inline constexpr int progressSize = 18;
inline constexpr int progressStroke = 2;
inline constexpr int progressTurnMs = 1000;

// The "Update required" dialog.
inline constexpr int dialogWidth = 420;
inline constexpr int dialogPadding = 24;
inline constexpr int dialogSpacing = 16;
inline constexpr int dialogTitlePx = 20;

}  // namespace qm::core::theme::desktop
