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

// The progress circle while the installer downloads.
inline constexpr int progressSize = 18;
inline constexpr int progressStroke = 2;
inline constexpr int progressTurnMs = 1000;

}  // namespace qm::core::theme::desktop
