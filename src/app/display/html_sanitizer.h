#pragma once

#include <QString>
#include <QStringView>

namespace qm::app::display {

// A mail's HTML after the sanitizer: parsed as a browser parses it, then written out again through an allowlist.
// Scripts, frames, objects, forms' submit controls, meta, base, links other than style sheets, event handlers,
// srcdoc and script-like URLs are gone; styles and style attributes stay (the page's policy and the request
// interceptor decide what CSS may load).
struct SanitizedHtml {
    // How the mail's doctype asks the page to be laid out; old table layouts depend on quirks.
    enum class Mode { standards, limitedQuirks, quirks };

    // The body's content, preceded by the style sheets and style blocks of the mail's head.
    QString body;
    // The body element's own allowed attributes (background colour, margins…), each with a leading space.
    QString bodyAttributes;
    Mode mode = Mode::quirks;
    // Whether anything kept refers to the web: images, style sheets, backgrounds, posters, url() in CSS. What the
    // "Show images" banner is first decided from.
    bool remoteContent = false;
};

// Linear in the input; safe on any bytes, also on deeply nested or unclosed markup.
SanitizedHtml sanitizeMailHtml(QStringView html);

// The same allowlist for HTML that goes back out: the quoted original of a reply or forward. A fragment for a
// body (no document wrapper); style blocks stay as they are.
QString sanitizedHtmlFragment(QStringView html);

// Whether a style sheet or style attribute names an http(s) address anywhere (url(), @import, image-set
// strings), CSS escapes and comments decoded first. A mention inside a string also counts: when unsure, offer.
bool cssMentionsWeb(QStringView css);

}  // namespace qm::app::display
