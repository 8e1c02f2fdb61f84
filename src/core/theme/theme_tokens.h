#pragma once

// Design tokens of the application's two looks: colours and sizes in one place, as constexpr values. The UI
// turns them into a palette and a style sheet (ui/theme/app_theme.h).

#include <array>
#include <cstdint>

namespace qm::core::theme {

// An opaque sRGB colour.
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    constexpr bool operator==(const Rgb &) const = default;
};

constexpr Rgb rgb(std::uint32_t hex) {
    return {std::uint8_t((hex >> 16) & 0xff), std::uint8_t((hex >> 8) & 0xff), std::uint8_t(hex & 0xff)};
}

enum class Brightness { light, dark };

namespace tokens {

// Roles common to both looks.
inline constexpr Rgb seed = rgb(0x4F46E5);
inline constexpr Rgb primary = rgb(0x4F46E5);
inline constexpr Rgb onPrimary = rgb(0xFFFFFF);
inline constexpr Rgb secondary = rgb(0x06B6D4);
inline constexpr Rgb error = rgb(0xDC2626);

// Roles that differ between the looks.
struct LookColors {
    Brightness brightness;
    Rgb background;  // behind the panes
    Rgb surface;     // panes, cards, input fields
    Rgb onSurface;
    Rgb onSurfaceVariant;  // muted text and icons
    Rgb outlineVariant;    // separators, borders
    Rgb infoContainer;     // a tinted strip that tells something about the content (images held back)
};

inline constexpr LookColors light{Brightness::light, rgb(0xF5F7FB), rgb(0xFFFFFF), rgb(0x0F172A),
                                  rgb(0x556074),     rgb(0xE4E8F0), rgb(0xEEF2FF)};
inline constexpr LookColors dark{Brightness::dark, rgb(0x0A0F1E), rgb(0x111A2E), rgb(0xE8ECF5),
                                 rgb(0x9EA8BF),    rgb(0x222D4A), rgb(0x1B2340)};

// The brand gradient (splash background, brand mark), top-left to bottom-right.
inline constexpr Rgb brandStart = rgb(0x4F46E5);
inline constexpr Rgb brandEnd = rgb(0x06B6D4);

// Sizes in logical pixels.
inline constexpr int inputPaddingH = 16;
inline constexpr int inputPaddingV = 14;
inline constexpr int inputRadius = 10;
inline constexpr int selectArrowBox = 36;  // the end of a drop-down field that holds its chevron
inline constexpr int focusOutline = 2;
inline constexpr int buttonHeight = 52;
inline constexpr int buttonRadius = 10;
inline constexpr int buttonFontPx = 16;
inline constexpr int buttonFontWeight = 600;
inline constexpr int cardRadius = 16;
inline constexpr int lineWidth = 1;

// The floating notice bar.
inline constexpr int noticeMargin = 16;
inline constexpr int noticeMaxWidth = 560;
inline constexpr int noticePaddingH = 16;
inline constexpr int noticePaddingV = 12;
inline constexpr int noticeRadius = 8;

// General scales every screen builds on. A screen's own sizes live in its own header (inbox_tokens.h, ...) and
// are made of these where they can be.

// Spacing: gaps and paddings.
inline constexpr int space2xs = 2;
inline constexpr int spaceXs = 4;
inline constexpr int spaceSm = 8;
inline constexpr int spaceMd = 12;
inline constexpr int spaceLg = 16;
inline constexpr int spaceXl = 24;
inline constexpr int space2xl = 32;

// Corner radii.
inline constexpr int radiusSm = 6;
inline constexpr int radiusMd = 10;
inline constexpr int radiusLg = 16;

// Icon and control sizes.
inline constexpr int iconXs = 14;
inline constexpr int iconSm = 16;
inline constexpr int iconMd = 20;
inline constexpr int iconLg = 24;
inline constexpr int iconXl = 48;
inline constexpr int controlHeight = 36;  // compact buttons, tool buttons, chips
inline constexpr int spinnerSize = 18;
inline constexpr double spinnerStroke = 2.0;
inline constexpr int spinnerPeriodMs = 900;

// Typography: pixel sizes and weights (CSS scale: 400 regular, 600 semi-bold, 700 bold).
inline constexpr int fontCaption = 12;
inline constexpr int fontBody = 14;
inline constexpr int fontLabel = 16;
inline constexpr int fontTitle = 18;
inline constexpr int fontHeadline = 26;
inline constexpr int fontDisplay = 28;
inline constexpr int weightRegular = 400;
inline constexpr int weightSemiBold = 600;
inline constexpr int weightBold = 700;

// Fixed colours that carry a meaning, the same in both looks.
inline constexpr std::array<Rgb, 8> avatarColors{rgb(0x4F46E5), rgb(0x0891B2), rgb(0x059669), rgb(0xD97706),
                                                 rgb(0xDB2777), rgb(0x7C3AED), rgb(0x2563EB), rgb(0xDC2626)};
inline constexpr Rgb actionArchive = rgb(0x059669);
inline constexpr Rgb actionDelete = rgb(0xDC2626);
inline constexpr Rgb actionRead = rgb(0x4F46E5);
inline constexpr Rgb actionPin = rgb(0xD97706);
inline constexpr Rgb actionNone = rgb(0x9E9E9E);
inline constexpr Rgb pinMarker = rgb(0xD97706);

constexpr std::uint32_t hexOf(Rgb color) {
    return (std::uint32_t(color.r) << 16) | (std::uint32_t(color.g) << 8) | std::uint32_t(color.b);
}

}  // namespace tokens

}  // namespace qm::core::theme
