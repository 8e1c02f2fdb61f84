#pragma once

#include "app/display/html_sanitizer.h"

#include <QSize>
#include <QString>
#include <QStringView>

#include <optional>

namespace qm::app::display {

// Rewrites a message's HTML so that it reads well in the pane: the document title goes (it would show as text),
// "white-space: nowrap" becomes "normal" so long lines wrap, and an embedded PNG without a height attribute gets
// its size from the image header, so the layout does not jump when it decodes. Linear in the input, also on
// hostile markup (thousands of unclosed tags).
QString prepareEmailHtml(QStringView html);

// Width and height from the IHDR chunk at the start of a Base64 PNG; none when the text is too short, not
// Base64, not a PNG or has a zero side.
std::optional<QSize> pngSizeFromBase64(QStringView base64);

// The page the renderer loads, written around the sanitized mail: our head (the charset, a
// Content-Security-Policy and `baseStyle`, rules the message's own style overrides) and nothing else in it, then
// the mail's body. The policy forbids scripts, frames, forms, objects and every remote load; with `remoteAllowed`
// it lets images, style sheets and fonts come from http and https.
QString mailPageHtml(const SanitizedHtml &mail, bool remoteAllowed, const QString &baseStyle = {});

}  // namespace qm::app::display
