/*
 * Colour maths over sRGB: conversion to and from CIELAB under a D65 white, tonal palettes defined
 * by a hue and chroma, and the contrast ratio between two colours. A palette tone is found by
 * lowering chroma until the colour fits in sRGB. fromSeed derives palettes from a seed and picks a
 * tone per role for the light or dark look. appColorScheme then replaces several roles with fixed
 * tokens and look colours.
 */
#include "core/theme/color_scheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::core::theme {

namespace {

// D65 white point.
constexpr double whiteX = 0.95047;
constexpr double whiteY = 1.0;
constexpr double whiteZ = 1.08883;

// sRGB decoding of one 0–255 channel to linear light: 0 gives 0 and 255 gives 1.
double linearized(std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Inverse of linearized, from linear light back to encoded 0–1.
double delinearized(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// CIELAB's f: a cube root above the threshold and a linear segment below it.
double labF(double t) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

// Inverse of labF, choosing its branch by comparing the cube with the same threshold.
double labFInverse(double ft) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double cube = ft * ft * ft;
    return cube > e ? cube : (116.0 * ft - 16.0) / k;
}

// Linear sRGB of a Lab colour; components outside [0, 1] mean out of gamut.
struct Linear {
    double r, g, b;
    // The slack lets rounding error at the gamut edge still count as inside.
    bool inGamut() const {
        constexpr double slack = 1e-4;
        return r >= -slack && r <= 1 + slack && g >= -slack && g <= 1 + slack && b >= -slack && b <= 1 + slack;
    }
};

// Lab to XYZ scaled by the white point, then the XYZ to linear sRGB matrix.
Linear fromLab(double l, double a, double b) {
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    const double x = labFInverse(fx) * whiteX;
    const double y = labFInverse(fy) * whiteY;
    const double z = labFInverse(fz) * whiteZ;
    return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
            0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

// Clamped before encoding, so linear 1.2 gives 255 and -0.1 gives 0.
std::uint8_t channel(double linear) {
    const double c = delinearized(std::clamp(linear, 0.0, 1.0));
    return std::uint8_t(std::lround(c * 255.0));
}

// Hue is in degrees: a = chroma·cos(hue) and b = chroma·sin(hue).
Linear lchToLinear(double tone, double hue, double chroma) {
    const double radians = hue * std::numbers::pi / 180.0;
    return fromLab(tone, chroma * std::cos(radians), chroma * std::sin(radians));
}

double relativeLuminance(Rgb c) {
    return 0.2126 * linearized(c.r) + 0.7152 * linearized(c.g) + 0.0722 * linearized(c.b);
}

}  // namespace

Lab toLab(Rgb color) {
    const double r = linearized(color.r);
    const double g = linearized(color.g);
    const double b = linearized(color.b);
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / whiteX;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / whiteY;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / whiteZ;
    return {116.0 * labF(y) - 16.0, 500.0 * (labF(x) - labF(y)), 200.0 * (labF(y) - labF(z))};
}

// Symmetric in its arguments: black against white gives 1.05 / 0.05 = 21, and equal colours give
// 1.
double contrastRatio(Rgb first, Rgb second) {
    const double a = relativeLuminance(first) + 0.05;
    const double b = relativeLuminance(second) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

TonalPalette TonalPalette::of(Rgb color) {
    const Lab lab = toLab(color);
    // Wrapped into [0, 360): a = 0, b = -10 gives -90, which becomes 270.
    double hue = std::atan2(lab.b, lab.a) * 180.0 / std::numbers::pi;
    if (hue < 0)
        hue += 360.0;
    return {hue, std::hypot(lab.a, lab.b)};
}

// Tones are clamped to 0–100. best starts as the grey of this tone, which is what remains if no
// tried chroma fits.
Rgb TonalPalette::tone(double tone) const {
    tone = std::clamp(tone, 0.0, 100.0);
    Linear best = lchToLinear(tone, m_hue, 0.0);
    if (!lchToLinear(tone, m_hue, m_chroma).inGamut()) {
        // The largest chroma of this hue that fits at this tone.
        double low = 0.0;
        double high = m_chroma;
        // A binary search over [0, chroma] that keeps the last in-gamut candidate; forty halvings
        // leave an interval of chroma / 2^40.
        for (int i = 0; i < 40; ++i) {
            const double mid = (low + high) / 2.0;
            const Linear candidate = lchToLinear(tone, m_hue, mid);
            if (candidate.inGamut()) {
                low = mid;
                best = candidate;
            } else {
                high = mid;
            }
        }
    } else {
        best = lchToLinear(tone, m_hue, m_chroma);
    }
    return {channel(best.r), channel(best.g), channel(best.b)};
}

ColorScheme ColorScheme::fromSeed(Rgb seed, Brightness brightness) {
    const TonalPalette source = TonalPalette::of(seed);
    const TonalPalette p = source;
    // Related palettes share the seed's hue with less chroma; the tertiary hue is turned by 60
    // degrees. For a seed with hue 330 and chroma 48: secondary 16, tertiary hue 30 with chroma
    // 24, neutral 4, neutral variant 8.
    const TonalPalette s(source.hue(), source.chroma() / 3.0);
    const TonalPalette t(std::fmod(source.hue() + 60.0, 360.0), source.chroma() / 2.0);
    const TonalPalette n(source.hue(), source.chroma() / 12.0);
    const TonalPalette nv(source.hue(), source.chroma() / 6.0);
    const TonalPalette e = TonalPalette::of(tokens::error);

    ColorScheme c;
    c.brightness = brightness;
    const bool light = brightness == Brightness::light;
    // Tones of a role: {light look, dark look}.
    auto pick = [light](const TonalPalette &palette, double lightTone, double darkTone) {
        return palette.tone(light ? lightTone : darkTone);
    };
    c.primary = pick(p, 40, 80);
    c.onPrimary = pick(p, 100, 20);
    c.primaryContainer = pick(p, 90, 30);
    c.onPrimaryContainer = pick(p, 10, 90);
    c.secondary = pick(s, 40, 80);
    c.onSecondary = pick(s, 100, 20);
    c.secondaryContainer = pick(s, 90, 30);
    c.onSecondaryContainer = pick(s, 10, 90);
    c.tertiary = pick(t, 40, 80);
    c.onTertiary = pick(t, 100, 20);
    c.tertiaryContainer = pick(t, 90, 30);
    c.onTertiaryContainer = pick(t, 10, 90);
    c.error = pick(e, 40, 80);
    c.onError = pick(e, 100, 20);
    c.errorContainer = pick(e, 90, 30);
    c.onErrorContainer = pick(e, 10, 90);
    c.background = pick(n, 99, 10);
    c.onBackground = pick(n, 10, 90);
    c.surface = pick(n, 99, 10);
    c.onSurface = pick(n, 10, 90);
    c.surfaceVariant = pick(nv, 90, 30);
    c.onSurfaceVariant = pick(nv, 30, 80);
    c.outline = pick(nv, 50, 60);
    c.outlineVariant = pick(nv, 80, 30);
    // Tone 0 in both looks, so it does not go through pick.
    c.shadow = n.tone(0);
    c.scrim = n.tone(0);
    c.inverseSurface = pick(n, 20, 90);
    c.onInverseSurface = pick(n, 95, 20);
    c.inversePrimary = pick(p, 80, 40);
    c.infoContainer = pick(p, 95, 15);
    return c;
}

ColorScheme appColorScheme(const tokens::LookColors &look) {
    // Only the roles assigned below are replaced; containers, tertiary, inverse and the other
    // roles keep the tones derived from the seed.
    ColorScheme c = ColorScheme::fromSeed(tokens::seed, look.brightness);
    c.primary = tokens::primary;
    c.onPrimary = tokens::onPrimary;
    c.secondary = tokens::secondary;
    c.error = tokens::error;
    c.background = look.background;
    c.onBackground = look.onSurface;
    c.surface = look.surface;
    c.onSurface = look.onSurface;
    c.onSurfaceVariant = look.onSurfaceVariant;
    c.outlineVariant = look.outlineVariant;
    c.infoContainer = look.infoContainer;
    return c;
}

}  // namespace qm::core::theme
