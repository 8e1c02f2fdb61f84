#pragma once

// Sizes of the mail window: its layouts, the folder pane and the conversation list.

#include "core/theme/theme_tokens.h"

namespace qm::core::theme::inbox {

// Layouts, in logical pixels.
inline constexpr int narrowBelow = 840;  // narrower than this: list alone, folders in a drawer
inline constexpr int foldersMin = 200;
inline constexpr int foldersMax = 380;
inline constexpr int listMin = 300;
inline constexpr int readingReserve = 360;  // kept free for the reading pane when bounding the list
inline constexpr int resizerWidth = 8;
inline constexpr int defaultFoldersWidth = 260;
inline constexpr int defaultListWidth = 420;
inline constexpr int resizerLine = 1;
inline constexpr int resizerLineHover = 3;
inline constexpr int resizerAnimationMs = 120;
inline constexpr int drawerWidth = 304;
inline constexpr int drawerAnimationMs = 200;
inline constexpr double scrimOpacity = 0.32;

// Folder pane.
inline constexpr int brandMark = 36;
inline constexpr int accountAvatar = 24;
inline constexpr int navTileHeight = 40;
inline constexpr int navTileGap = tokens::space2xs;
inline constexpr double selectedTileOpacity = 0.10;
inline constexpr int sectionDivider = 24;

// Conversation list (its rows and toolbar: component_styles.h).
inline constexpr int sectionHeaderHeight = 32;
inline constexpr int pinnedGap = tokens::spaceSm;
inline constexpr int spinnerRowHeight = 56;
inline constexpr int chipIcon = tokens::iconSm;
inline constexpr int chipIconsFrom = 480;  // the pane's width from which chips show icons
inline constexpr int chipSpacing = tokens::spaceXs;
inline constexpr double swipeThreshold = 0.4;  // share of the row's width that runs the action
inline constexpr int swipeSlideMs = 180;
inline constexpr int swipeCollapseMs = 160;
inline constexpr int pullThreshold = 80;  // pixels of over-scroll at the top that start a refresh
inline constexpr int pullIndicator = 28;
inline constexpr int fabHeight = 56;
inline constexpr int fabRadius = tokens::radiusLg;
inline constexpr int emptyIcon = tokens::iconXl;

}  // namespace qm::core::theme::inbox
