#pragma once

// Tokens of the splash and sign-in screens.

#include "core/theme/theme_tokens.h"

namespace qm::core::theme::shell {

// The splash: the brand mark, the halo around it and the tagline under the name, on the brand colour.
inline constexpr int splashMark = 88;
inline constexpr int splashMarkPadding = tokens::spaceLg;
inline constexpr double splashHaloOpacity = 0.24;
inline constexpr double splashTaglineOpacity = 0.85;

// Sign-in: the brand mark over the form, and the widest the form grows.
inline constexpr int loginBrandMark = 72;
inline constexpr int loginFormMaxWidth = 420;

}  // namespace qm::core::theme::shell
