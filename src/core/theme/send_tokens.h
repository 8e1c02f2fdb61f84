#pragma once

// Looks of the mail we send, which other programs render.

namespace qm::core::theme::tokens {

// The sans-serif faces of the client's own look, as CSS, for HTML we send: without it readers fall back to
// their engine's serif default. Arabic faces are named so that both scripts match.
inline constexpr char sendFontStack[] =
    "system-ui,-apple-system,'Segoe UI','Noto Sans','Noto Sans Arabic',Roboto,'Helvetica Neue',Tahoma,Arial,"
    "sans-serif";

}  // namespace qm::core::theme::tokens
