#pragma once

// Typed styles of the components screens are made of, each declared once and built from the one scale of
// theme_tokens.h. A variant is another value of the same type, never a branch in a painter.

#include "core/theme/theme_tokens.h"

namespace qm::core::theme {

// A rounded chip: an attached file in the composer and in the reading pane alike.
struct ChipStyle {
    int radius;
    int paddingH;
    int paddingV;
    int spacing;  // between icon, text and the close control
    int icon;
    int maxNameWidth;  // a longer file name is elided in the middle
};

// A row of tool buttons: the hover toolbar of the conversation list, the reading pane's toolbar.
struct ToolbarStyle {
    int button;  // square buttons of this side
    int icon;
    int radius;
    int spacing;
    int inset;  // from the edge it sits at
};

// One conversation row of the list. The unified inbox's rows are a variant with the account line.
struct RowStyle {
    int avatar;
    int paddingH;
    int paddingV;
    int line;       // senders and subject lines
    int lineGap;    // between lines
    int smallLine;  // the account line; 0 where there is none
    int unreadDot;
    int attachmentIcon;
    int pinIcon;
    int textFont;  // senders and subject
    int metaFont;  // date, message count, account
    double selectedOpacity;
    double hoverOpacity;  // of the normal text colour

    constexpr int height() const {
        return 2 * paddingV + 2 * line + lineGap + (smallLine > 0 ? smallLine + lineGap : 0);
    }
};

// A strip above content that says something about it: the update banner, the images banner of a message.
struct BannerStyle {
    int paddingH;
    int paddingV;
    int spacing;
    int icon;
    int radius;
    int font;
    int buttonWeight;
};

// A settings dialog or a card-like popup.
struct DialogStyle {
    int padding;
    int spacing;
    int titleFont;
    int width;  // of its text column
};

namespace styles {

using namespace tokens;

inline constexpr ChipStyle attachmentChip{radiusSm, spaceMd, spaceXs, spaceSm, iconSm, 320};

inline constexpr ToolbarStyle rowToolbar{32, iconMd, radiusMd, space2xs, spaceSm};
inline constexpr ToolbarStyle readingToolbar{controlHeight, iconMd, radiusMd, spaceXs, 0};

inline constexpr RowStyle threadRow{40,     spaceLg, spaceMd,  iconMd,      spaceXs, 0,   spaceSm,
                                    iconSm, iconXs,  fontBody, fontCaption, 0.08,    0.04};
inline constexpr RowStyle unifiedThreadRow = [] {
    RowStyle row = threadRow;
    row.smallLine = iconSm;
    return row;
}();

inline constexpr BannerStyle updateBanner{spaceLg, spaceSm, spaceMd, 18, 0, fontBody, weightSemiBold};
inline constexpr BannerStyle imagesBanner{spaceLg, spaceSm, spaceMd, iconMd, radiusMd, fontBody, weightSemiBold};

inline constexpr DialogStyle settingsDialog{spaceXl, spaceLg, fontTitle, 420};

}  // namespace styles

}  // namespace qm::core::theme
