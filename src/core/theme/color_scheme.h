#pragma once

#include "core/theme/theme_tokens.h"

namespace qm::core::theme {

// A tonal palette: the colours of one hue and chroma at every tone, where tone is CIE L* (0 black, 100 white).
// Hue and chroma are taken in CIE LCh(ab); a chroma the sRGB gamut cannot hold at a tone is reduced until it fits.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    static TonalPalette of(Rgb color);

    Rgb tone(double tone) const;
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

private:
    double m_hue;
    double m_chroma;
};

// CIE L*a*b* of an sRGB colour (D65), for tests and contrast decisions.
struct Lab {
    double l = 0;
    double a = 0;
    double b = 0;
};
Lab toLab(Rgb color);
// WCAG contrast ratio of two colours, 1 to 21.
double contrastRatio(Rgb first, Rgb second);

// The colour roles of one look, in the shape of a Material Design 3 scheme.
struct ColorScheme {
    Brightness brightness = Brightness::light;
    Rgb primary, onPrimary, primaryContainer, onPrimaryContainer;
    Rgb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    Rgb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    Rgb error, onError, errorContainer, onErrorContainer;
    Rgb background, onBackground;
    Rgb surface, onSurface, surfaceVariant, onSurfaceVariant;
    Rgb outline, outlineVariant;
    Rgb shadow, scrim;
    Rgb inverseSurface, onInverseSurface, inversePrimary;
    Rgb infoContainer;

    // Every role from the seed by the tonal method: primary, secondary (a third of the chroma), tertiary (hue
    // turned by 60 degrees, half the chroma), neutral and neutral-variant (a twelfth and a sixth) palettes.
    static ColorScheme fromSeed(Rgb seed, Brightness brightness);
};

// One look of the application: the scheme derived from the seed, with the fixed roles of the look put in.
ColorScheme appColorScheme(const tokens::LookColors &look);

}  // namespace qm::core::theme
