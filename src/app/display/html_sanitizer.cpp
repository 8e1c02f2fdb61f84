#include "app/display/html_sanitizer.h"

#include <gumbo.h>

#include <QByteArray>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm::app::display {

namespace {

// ---- Memory: the parser's nodes live in an arena that goes in one piece. Freeing node by node would recurse
// as deep as the markup nests, and a mail can nest a million elements. Blocks the parser frees (its many
// temporary buffers) are reused by size class, so the arena stays near the size of the tree.

class Arena {
public:
    void *allocate(size_t size) {
        const int cls = std::max(4, int(std::bit_width(size + kHeader - 1)));
        if (cls < kClasses && m_free[cls]) {
            Block *block = m_free[cls];
            m_free[cls] = block->next;
            return reinterpret_cast<std::byte *>(block) + kHeader;
        }
        const size_t bytes = size_t(1) << cls;
        if (bytes > m_left) {
            const size_t chunk = std::max(bytes, kChunk);
            m_chunks.push_back(std::unique_ptr<std::byte[]>(new std::byte[chunk]));
            m_next = m_chunks.back().get();
            m_left = chunk;
        }
        auto *block = reinterpret_cast<Block *>(m_next);
        block->sizeClass = cls;
        m_next += bytes;
        m_left -= bytes;
        return reinterpret_cast<std::byte *>(block) + kHeader;
    }

    void release(void *pointer) {
        if (!pointer) {
            return;
        }
        auto *block = reinterpret_cast<Block *>(static_cast<std::byte *>(pointer) - kHeader);
        if (block->sizeClass < kClasses) {
            block->next = m_free[block->sizeClass];
            m_free[block->sizeClass] = block;
        }
    }

private:
    struct Block {
        int sizeClass;
        Block *next;
    };
    static constexpr size_t kHeader = 16;
    static constexpr int kClasses = 40;
    static constexpr size_t kChunk = size_t(1) << 20;
    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    Block *m_free[kClasses] = {};
    std::byte *m_next = nullptr;
    size_t m_left = 0;
};

void *arenaAllocate(void *arena, size_t size) {
    return static_cast<Arena *>(arena)->allocate(size);
}

void arenaFree(void *arena, void *pointer) {
    static_cast<Arena *>(arena)->release(pointer);
}

// ---- URLs, read the way the browser reads an attribute value.

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (asciiLower(text[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && startsWithNoCase(a, b);
}

// Leading and trailing controls and spaces go, and tabs and line breaks anywhere ("java&#9;script:" is a
// script address to the browser).
std::string cleanUrl(std::string_view value) {
    size_t begin = 0;
    size_t end = value.size();
    while (begin < end && static_cast<unsigned char>(value[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(value[end - 1]) <= 0x20) {
        --end;
    }
    std::string out;
    out.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        const char c = value[i];
        if (c != '\t' && c != '\n' && c != '\r') {
            out += c;
        }
    }
    return out;
}

// The lower-case scheme, or empty for a relative address.
std::string schemeOf(std::string_view url) {
    if (url.empty() || !isAsciiAlpha(url[0])) {
        return {};
    }
    for (size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') {
            std::string scheme(url.substr(0, i));
            std::transform(scheme.begin(), scheme.end(), scheme.begin(), asciiLower);
            return scheme;
        }
        if (!isAsciiAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return {};
        }
    }
    return {};
}

enum class UrlUse { link, resource };

struct UrlVerdict {
    bool keep = false;
    bool remote = false;
    std::string url;
};

// Links may go to the web, to mail addresses and within the page; resources may come from the web (after "Show
// images"), from the message's own parts and from data images. Anything else is dropped.
UrlVerdict judgeUrl(std::string_view value, UrlUse use) {
    UrlVerdict v;
    v.url = cleanUrl(value);
    if (v.url.empty()) {
        return v;
    }
    const std::string scheme = schemeOf(v.url);
    if (use == UrlUse::link) {
        v.keep = scheme == "http" || scheme == "https" || scheme == "mailto" || (scheme.empty() && v.url[0] == '#');
        return v;
    }
    if (scheme.empty() && v.url.size() > 2 && v.url[0] == '/' && v.url[1] == '/') {
        // A network-path reference would resolve against our own page's scheme and never load.
        v.url.insert(0, "https:");
        v.keep = v.remote = true;
        return v;
    }
    v.remote = scheme == "http" || scheme == "https";
    v.keep = v.remote || scheme == "cid" || (scheme == "data" && startsWithNoCase(v.url, "data:image/"));
    return v;
}

// srcset: each candidate's address must pass on its own; one bad candidate drops the attribute.
UrlVerdict judgeSrcset(std::string_view value) {
    UrlVerdict all;
    all.keep = true;
    size_t i = 0;
    bool any = false;
    while (i < value.size()) {
        while (i < value.size() && (static_cast<unsigned char>(value[i]) <= 0x20 || value[i] == ',')) {
            ++i;
        }
        if (i >= value.size()) {
            break;
        }
        size_t start = i;
        while (i < value.size() && static_cast<unsigned char>(value[i]) > 0x20) {
            ++i;
        }
        std::string_view url = value.substr(start, i - start);
        bool ended = false;
        while (!url.empty() && url.back() == ',') {
            url.remove_suffix(1);
            ended = true;
        }
        const UrlVerdict one = judgeUrl(url, UrlUse::resource);
        if (!one.keep || one.url != url) {
            return {};
        }
        all.remote = all.remote || one.remote;
        any = true;
        if (!ended) {
            // Descriptors up to the next comma outside parentheses.
            int depth = 0;
            while (i < value.size() && !(value[i] == ',' && depth == 0)) {
                depth += value[i] == '(' ? 1 : (value[i] == ')' && depth > 0 ? -1 : 0);
                ++i;
            }
        }
    }
    if (!any) {
        return {};
    }
    all.url = std::string(value);
    return all;
}

// ---- CSS

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Escapes decoded (only the ASCII results matter here), comments and the characters URL parsing ignores
// removed, lower-cased.
std::string cssSearchText(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    for (size_t i = 0; i < css.size(); ++i) {
        const char c = css[i];
        if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const size_t end = css.find("*/", i + 2);
            if (end == std::string_view::npos) {
                break;
            }
            i = end + 1;
            continue;
        }
        if (c == '\\' && i + 1 < css.size()) {
            size_t j = i + 1;
            unsigned value = 0;
            int digits = 0;
            while (j < css.size() && digits < 6 && isHex(css[j])) {
                const char h = asciiLower(css[j]);
                value = value * 16 + unsigned(h <= '9' ? h - '0' : h - 'a' + 10);
                ++j;
                ++digits;
            }
            if (digits > 0) {
                if (j < css.size() && (css[j] == ' ' || css[j] == '\t' || css[j] == '\n')) {
                    ++j;
                }
                if (value != '\t' && value != '\n' && value != '\r') {
                    out += value < 0x80 ? asciiLower(char(value)) : '?';
                }
                i = j - 1;
            } else {
                // An escaped line break continues the line; any other character stands for itself.
                if (css[j] != '\n' && css[j] != '\r' && css[j] != '\f') {
                    out += asciiLower(css[j]);
                }
                i = j;
            }
            continue;
        }
        if (c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        out += asciiLower(c);
    }
    return out;
}

bool cssMentionsWebUtf8(std::string_view css) {
    if (css.find(':') == std::string_view::npos && css.find('\\') == std::string_view::npos) {
        return false;
    }
    const std::string text = cssSearchText(css);
    return text.find("http:") != std::string::npos || text.find("https:") != std::string::npos;
}

// ---- The allowlist

enum class Fate {
    keep,    // the element with its allowed attributes, then its children
    unwrap,  // its children only
    drop,    // nothing of it
};

struct ElementName {
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    std::string name;  // as written out: lower case, SVG's mixed-case names restored
};

ElementName nameOf(const GumboElement &element) {
    ElementName out{element.tag, {}};
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        out.name = gumbo_normalized_tagname(element.tag);
    } else {
        GumboStringPiece original = element.original_tag;
        gumbo_tag_from_original_text(&original);
        out.name.assign(original.data ? original.data : "", original.data ? original.length : 0);
        std::transform(out.name.begin(), out.name.end(), out.name.begin(), asciiLower);
    }
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        GumboStringPiece piece{out.name.data(), out.name.size()};
        if (const char *fixed = gumbo_normalize_svg_tagname(&piece)) {
            out.name = fixed;
        }
    }
    return out;
}

Fate htmlFate(const ElementName &e) {
    switch (e.tag) {
        case GUMBO_TAG_A:
        case GUMBO_TAG_ABBR:
        case GUMBO_TAG_ACRONYM:
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_B:
        case GUMBO_TAG_BDI:
        case GUMBO_TAG_BDO:
        case GUMBO_TAG_BIG:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_CITE:
        case GUMBO_TAG_CODE:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_DATA:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DEL:
        case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_DFN:
        case GUMBO_TAG_DIR:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_EM:
        case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FONT:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_I:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_INS:
        case GUMBO_TAG_KBD:
        case GUMBO_TAG_LABEL:
        case GUMBO_TAG_LEGEND:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_MARK:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_NOBR:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_P:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_Q:
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_RT:
        case GUMBO_TAG_RTC:
        case GUMBO_TAG_RUBY:
        case GUMBO_TAG_S:
        case GUMBO_TAG_SAMP:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_SMALL:
        case GUMBO_TAG_SPAN:
        case GUMBO_TAG_STRIKE:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_SUB:
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_SUP:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TIME:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TT:
        case GUMBO_TAG_U:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_VAR:
        case GUMBO_TAG_WBR:
        case GUMBO_TAG_VIDEO:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_SVG:
            return Fate::keep;
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_META:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_DATALIST:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_OUTPUT:
        case GUMBO_TAG_AUDIO:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_CANVAS:
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_ISINDEX:
        case GUMBO_TAG_MENUITEM:
        case GUMBO_TAG_IMAGE:
        case GUMBO_TAG_HEAD:
            return Fate::drop;
        case GUMBO_TAG_UNKNOWN:
            if (e.name == "picture") {
                return Fate::keep;
            }
            if (e.name == "portal" || e.name == "fencedframe" || e.name == "search" || e.name == "dialog") {
                return Fate::drop;
            }
            return Fate::unwrap;
        default:
            // form, body, html, map, menu, marquee, math and the rest: their content only.
            return Fate::unwrap;
    }
}

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

Fate svgFate(const ElementName &e) {
    if (oneOf(e.name, {"svg",
                       "g",
                       "defs",
                       "symbol",
                       "use",
                       "path",
                       "rect",
                       "circle",
                       "ellipse",
                       "line",
                       "polyline",
                       "polygon",
                       "text",
                       "tspan",
                       "textPath",
                       "linearGradient",
                       "radialGradient",
                       "stop",
                       "clipPath",
                       "mask",
                       "pattern",
                       "image",
                       "style",
                       "marker"})) {
        return Fate::keep;
    }
    // Animations (which can swap addresses for ever), scripts, HTML islands, filters and the rest.
    if (oneOf(e.name, {"a", "switch"})) {
        return Fate::unwrap;
    }
    return Fate::drop;
}

bool htmlAttributeAllowed(std::string_view name) {
    static const std::string_view allowed[] = {
        "abbr",        "align",    "alt",     "axis",    "bgcolor", "border",     "bordercolor", "cellpadding",
        "cellspacing", "char",     "charoff", "class",   "clear",   "color",      "cols",        "colspan",
        "compact",     "datetime", "dir",     "face",    "frame",   "headers",    "height",      "hspace",
        "id",          "lang",     "name",    "noshade", "nowrap",  "open",       "reversed",    "role",
        "rows",        "rowspan",  "rules",   "scope",   "size",    "sizes",      "span",        "start",
        "style",       "summary",  "target",  "title",   "type",    "valign",     "value",       "vspace",
        "width",       "text",     "link",    "vlink",   "alink",   "leftmargin", "topmargin",   "marginwidth",
        "marginheight"};
    return std::find(std::begin(allowed), std::end(allowed), name) != std::end(allowed) ||
           startsWithNoCase(name, "aria-");
}

bool svgAttributeAllowed(std::string_view name) {
    static const std::string_view allowed[] = {"class",
                                               "clip-path",
                                               "clip-rule",
                                               "cx",
                                               "cy",
                                               "d",
                                               "display",
                                               "dominant-baseline",
                                               "dx",
                                               "dy",
                                               "fill",
                                               "fill-opacity",
                                               "fill-rule",
                                               "font-family",
                                               "font-size",
                                               "font-style",
                                               "font-weight",
                                               "fx",
                                               "fy",
                                               "gradientTransform",
                                               "gradientUnits",
                                               "height",
                                               "id",
                                               "lang",
                                               "letter-spacing",
                                               "marker-end",
                                               "marker-mid",
                                               "marker-start",
                                               "markerHeight",
                                               "markerUnits",
                                               "markerWidth",
                                               "mask",
                                               "maskContentUnits",
                                               "maskUnits",
                                               "offset",
                                               "opacity",
                                               "orient",
                                               "patternContentUnits",
                                               "patternTransform",
                                               "patternUnits",
                                               "points",
                                               "preserveAspectRatio",
                                               "r",
                                               "refX",
                                               "refY",
                                               "role",
                                               "rx",
                                               "ry",
                                               "spreadMethod",
                                               "stop-color",
                                               "stop-opacity",
                                               "stroke",
                                               "stroke-dasharray",
                                               "stroke-dashoffset",
                                               "stroke-linecap",
                                               "stroke-linejoin",
                                               "stroke-miterlimit",
                                               "stroke-opacity",
                                               "stroke-width",
                                               "style",
                                               "text-anchor",
                                               "transform",
                                               "version",
                                               "viewBox",
                                               "visibility",
                                               "width",
                                               "x",
                                               "x1",
                                               "x2",
                                               "y",
                                               "y1",
                                               "y2"};
    return std::find(std::begin(allowed), std::end(allowed), name) != std::end(allowed);
}

// ---- Writing

void appendEscaped(std::string &out, std::string_view text, bool attribute) {
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char *entity = nullptr;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = attribute ? "&quot;" : nullptr;
                break;
            default:
                break;
        }
        if (entity) {
            out.append(text.substr(from, i - from));
            out += entity;
            from = i + 1;
        }
    }
    out.append(text.substr(from));
}

void appendAttribute(std::string &out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(out, value, true);
    out += '"';
}

// A style block's text kept raw (escaping would change the CSS); an end tag inside cannot occur after parsing,
// but a serializer never trusts that.
void appendStyleText(std::string &out, std::string_view css) {
    size_t from = 0;
    while (true) {
        const size_t at = css.find("</", from);
        if (at == std::string_view::npos) {
            break;
        }
        out.append(css.substr(from, at - from));
        out += "<\\/";
        from = at + 2;
    }
    out.append(css.substr(from));
}

std::string_view textOf(const GumboNode *node) {
    return node->v.text.text ? std::string_view(node->v.text.text) : std::string_view();
}

struct Writer {
    std::string body;
    std::string headStyles;
    std::string bodyAttributes;
    bool remote = false;

    // Allowed attributes of an HTML element, URLs judged. Returns false when the element is pointless without
    // what was dropped (a style sheet link without a usable address).
    bool writeHtmlAttributes(std::string &out, const GumboElement &element, const ElementName &e) {
        bool hasUsableHref = false;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto *a = static_cast<const GumboAttribute *>(element.attributes.data[i]);
            const std::string_view name = a->name;
            const std::string_view value = a->value;
            if (name == "href" && (e.tag == GUMBO_TAG_A || e.tag == GUMBO_TAG_LINK)) {
                const UrlVerdict v = judgeUrl(value, e.tag == GUMBO_TAG_A ? UrlUse::link : UrlUse::resource);
                // A style sheet comes from the web or not at all.
                if (v.keep && (e.tag == GUMBO_TAG_A || v.remote)) {
                    appendAttribute(out, name, v.url);
                    hasUsableHref = true;
                    remote = remote || (e.tag == GUMBO_TAG_LINK && v.remote);
                }
                continue;
            }
            const bool resourceAttribute =
                (name == "src" && (e.tag == GUMBO_TAG_IMG || e.tag == GUMBO_TAG_SOURCE)) ||
                (name == "poster" && e.tag == GUMBO_TAG_VIDEO) ||
                (name == "background" && oneOf(e.name, {"body", "table", "td", "th", "tr", "thead", "tbody"}));
            if (resourceAttribute) {
                const UrlVerdict v = judgeUrl(value, UrlUse::resource);
                if (v.keep) {
                    appendAttribute(out, name, v.url);
                    remote = remote || v.remote;
                }
                continue;
            }
            if (name == "srcset" && (e.tag == GUMBO_TAG_IMG || e.tag == GUMBO_TAG_SOURCE)) {
                const UrlVerdict v = judgeSrcset(value);
                if (v.keep) {
                    appendAttribute(out, name, v.url);
                    remote = remote || v.remote;
                }
                continue;
            }
            if (e.tag == GUMBO_TAG_BUTTON && name == "type") {
                continue;
            }
            if (e.tag == GUMBO_TAG_LINK && name != "rel" && name != "media") {
                continue;
            }
            if (e.tag == GUMBO_TAG_LINK || htmlAttributeAllowed(name)) {
                if (name == "style") {
                    remote = remote || cssMentionsWebUtf8(value);
                }
                appendAttribute(out, name, value);
            }
        }
        if (e.tag == GUMBO_TAG_BUTTON) {
            // No form is left to submit, and a button that cannot submit says so.
            appendAttribute(out, "type", "button");
        }
        return e.tag != GUMBO_TAG_LINK || hasUsableHref;
    }

    void writeSvgAttributes(std::string &out, const GumboElement &element, const ElementName &e) {
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto *a = static_cast<const GumboAttribute *>(element.attributes.data[i]);
            const std::string_view name = a->name;
            const std::string_view value = a->value;
            if (name == "href") {
                if (e.name == "image") {
                    const UrlVerdict v = judgeUrl(value, UrlUse::resource);
                    if (v.keep) {
                        appendAttribute(out, "href", v.url);
                        remote = remote || v.remote;
                    }
                } else if ((e.name == "use" || e.name == "textPath") && !value.empty() && value[0] == '#') {
                    // Only pieces of this same picture.
                    appendAttribute(out, "href", value);
                }
                continue;
            }
            if (!svgAttributeAllowed(name)) {
                continue;
            }
            // Paint servers, clips and masks by reference: only to this picture's own definitions.
            const std::string lowered = cssSearchText(value);
            const size_t url = lowered.find("url(");
            if (url != std::string::npos && name != "style") {
                const size_t target = lowered.find_first_not_of(" \"'", url + 4);
                if (target == std::string::npos || lowered[target] != '#') {
                    continue;
                }
            }
            if (name == "style") {
                remote = remote || cssMentionsWebUtf8(value);
            }
            appendAttribute(out, name, value);
        }
    }

    // Whether `element` (an HTML "source") may stay: inside a picture only.
    static bool sourceAllowed(const GumboNode *node) {
        const GumboNode *parent = node->parent;
        if (!parent || parent->type != GUMBO_NODE_ELEMENT) {
            return false;
        }
        return nameOf(parent->v.element).name == "picture";
    }

    // Writes `root`'s children (not root itself) into `out`, without recursion.
    void writeChildren(const GumboNode *root, std::string &out) {
        struct Frame {
            const GumboNode *node;
            unsigned next;
            std::string closing;  // the end tag to write after the children, if any
        };
        std::vector<Frame> stack;
        stack.push_back({root, 0, {}});
        while (!stack.empty()) {
            Frame &top = stack.back();
            const GumboVector &children =
                top.node->type == GUMBO_NODE_DOCUMENT ? top.node->v.document.children : top.node->v.element.children;
            if (top.next >= children.length) {
                out += top.closing;
                stack.pop_back();
                continue;
            }
            const auto *child = static_cast<const GumboNode *>(children.data[top.next++]);
            // Copies: pushing below may move the frame.
            const bool inStyle = top.node->type == GUMBO_NODE_ELEMENT && top.node->v.element.tag == GUMBO_TAG_STYLE &&
                                 top.node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
            const bool inPre =
                top.node->type == GUMBO_NODE_ELEMENT && top.node->v.element.tag == GUMBO_TAG_PRE && top.next == 1;
            switch (child->type) {
                case GUMBO_NODE_TEXT:
                case GUMBO_NODE_WHITESPACE:
                case GUMBO_NODE_CDATA: {
                    const std::string_view text = textOf(child);
                    if (inStyle) {
                        remote = remote || cssMentionsWebUtf8(text);
                        appendStyleText(out, text);
                    } else {
                        // The parser drops a newline right after <pre>; a text that starts with one needs two.
                        if (inPre && !text.empty() && text[0] == '\n') {
                            out += '\n';
                        }
                        appendEscaped(out, text, false);
                    }
                    break;
                }
                case GUMBO_NODE_ELEMENT:
                    openElement(child, out, stack);
                    break;
                default:
                    // Comments, templates and the document's own nodes.
                    break;
            }
        }
    }

    template <typename Stack>
    void openElement(const GumboNode *node, std::string &out, Stack &stack) {
        const GumboElement &element = node->v.element;
        const ElementName e = nameOf(element);
        Fate fate = Fate::drop;
        switch (element.tag_namespace) {
            case GUMBO_NAMESPACE_HTML:
                fate = htmlFate(e);
                if (e.tag == GUMBO_TAG_SOURCE && !sourceAllowed(node)) {
                    fate = Fate::drop;
                }
                if (e.tag == GUMBO_TAG_LINK) {
                    fate = isStyleSheetLink(element) ? Fate::keep : Fate::drop;
                }
                break;
            case GUMBO_NAMESPACE_SVG:
                fate = svgFate(e);
                break;
            case GUMBO_NAMESPACE_MATHML:
                fate = Fate::unwrap;
                break;
        }
        if (fate == Fate::drop) {
            return;
        }
        if (fate == Fate::unwrap) {
            stack.push_back({node, 0, {}});
            return;
        }
        std::string start = "<" + e.name;
        const bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
        if (html) {
            if (!writeHtmlAttributes(start, element, e)) {
                return;
            }
        } else {
            writeSvgAttributes(start, element, e);
        }
        start += '>';
        out += start;
        const bool isVoid = html && oneOf(e.name, {"br", "col", "hr", "img", "link", "source", "wbr"});
        if (isVoid) {
            return;
        }
        // A poster only: a video's own sources and tracks would be media, which never plays.
        if (html && e.tag == GUMBO_TAG_VIDEO) {
            out += "</video>";
            return;
        }
        stack.push_back({node, 0, "</" + e.name + ">"});
    }

    static bool isStyleSheetLink(const GumboElement &element) {
        const GumboAttribute *rel = gumbo_get_attribute(&element.attributes, "rel");
        if (!rel) {
            return false;
        }
        // rel is a set of space-separated words; "stylesheet" alone (an "alternate stylesheet" applies nothing).
        std::string_view words = rel->value;
        bool sheet = false;
        while (!words.empty()) {
            const size_t start = words.find_first_not_of(" \t\n\r\f");
            if (start == std::string_view::npos) {
                break;
            }
            words.remove_prefix(start);
            const size_t end = std::min(words.find_first_of(" \t\n\r\f"), words.size());
            const std::string_view word = words.substr(0, end);
            if (equalsNoCase(word, "stylesheet")) {
                sheet = true;
            } else {
                return false;
            }
            words.remove_prefix(end);
        }
        return sheet;
    }

    // The head keeps its style sheets and style blocks, which move into the body.
    void writeHead(const GumboNode *head) {
        const GumboVector &children = head->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i]);
            if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
                continue;
            }
            const GumboTag tag = child->v.element.tag;
            if (tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_LINK) {
                writeSingle(child, headStyles);
            }
        }
    }

    void writeSingle(const GumboNode *node, std::string &out) {
        struct Frame {
            const GumboNode *node;
            unsigned next;
            std::string closing;
        };
        std::vector<Frame> stack;
        openElement(node, out, stack);
        if (stack.empty()) {
            return;
        }
        // The element's children through the common walk, then its end tag.
        const std::string closing = stack.back().closing;
        writeChildren(node, out);
        out += closing;
    }

    void writeBodyAttributes(const GumboNode *body) {
        std::string attributes;
        writeHtmlAttributes(attributes, body->v.element, ElementName{GUMBO_TAG_BODY, "body"});
        bodyAttributes = std::move(attributes);
    }
};

struct Parsed {
    Arena arena;
    GumboOutput *output = nullptr;
};

void parse(Parsed &parsed, const QByteArray &utf8) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = arenaAllocate;
    options.deallocator = arenaFree;
    options.userdata = &parsed.arena;
    options.max_errors = 0;
    parsed.output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
}

const GumboNode *childElement(const GumboNode *parent, GumboTag tag) {
    const GumboVector &children = parent->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag &&
            child->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
            return child;
        }
    }
    return nullptr;
}

// The parser checks scopes by walking its stack of open elements, so markup that leaves tens of thousands of
// elements open costs quadratic time (minutes for a few hundred kilobytes); browsers cap the depth instead. This
// upper bound of the nesting only decides whether to parse at all: end tags close, void elements and elements
// the parser closes by itself (p, li, a, table cells…) do not count, raw text and comments are skipped.
constexpr int kMaxNesting = 2048;

bool selfClosingByParser(std::string_view name) {
    return oneOf(name,
                 {"area",   "base",     "br",    "col",    "embed", "hr",       "img",     "input",  "link", "meta",
                  "param",  "source",   "track", "wbr",    "p",     "li",       "dd",      "dt",     "a",    "nobr",
                  "option", "optgroup", "tr",    "td",     "th",    "tbody",    "thead",   "tfoot",  "rb",   "rt",
                  "rp",     "rtc",      "image", "keygen", "frame", "basefont", "bgsound", "button", "form"});
}

bool nestsTooDeep(std::string_view html) {
    int depth = 0;
    size_t i = 0;
    while (true) {
        i = html.find('<', i);
        if (i == std::string_view::npos || i + 1 >= html.size()) {
            return false;
        }
        if (html.compare(i, 4, "<!--") == 0) {
            i = html.find("-->", i + 4);
            if (i == std::string_view::npos) {
                return false;
            }
            continue;
        }
        const bool end = html[i + 1] == '/';
        size_t n = i + (end ? 2 : 1);
        const size_t start = n;
        while (n < html.size() && (isAsciiAlpha(html[n]) || (n > start && html[n] >= '0' && html[n] <= '9'))) {
            ++n;
        }
        if (n == start) {
            ++i;
            continue;
        }
        std::string name(html.substr(start, n - start));
        std::transform(name.begin(), name.end(), name.begin(), asciiLower);
        const size_t gt = html.find('>', n);
        if (gt == std::string_view::npos) {
            return false;
        }
        i = gt + 1;
        if (end) {
            depth = std::max(0, depth - 1);
            continue;
        }
        if (oneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript",
                         "plaintext"})) {
            // Raw text to its end tag.
            const std::string closing = "</" + name;
            size_t at = i;
            while (true) {
                at = html.find("</", at);
                if (at == std::string_view::npos) {
                    return false;
                }
                if (startsWithNoCase(html.substr(at), closing)) {
                    break;
                }
                at += 2;
            }
            i = at;
            continue;
        }
        if (selfClosingByParser(name) || html[gt - 1] == '/') {
            continue;
        }
        if (++depth > kMaxNesting) {
            return true;
        }
    }
}

// The layout mode a doctype asks for, by the standard's table (the parser's own verdict is unreliable). The
// prefixes are the standard's, some shortened to the vendor where every listed DTD of the vendor qualifies.
SanitizedHtml::Mode modeOf(const GumboDocument &document) {
    using Mode = SanitizedHtml::Mode;
    if (!document.has_doctype || !document.name || !equalsNoCase(document.name, "html")) {
        return Mode::quirks;
    }
    const std::string_view publicId = document.public_identifier ? document.public_identifier : "";
    const std::string_view systemId = document.system_identifier ? document.system_identifier : "";
    // The parser leaves both empty when absent; an absent system identifier matters below.
    const bool hasSystemId = !systemId.empty();
    if (equalsNoCase(publicId, "-//w3o//dtd w3 html strict 3.0//en//") ||
        equalsNoCase(publicId, "-/w3c/dtd html 4.0 transitional/en") || equalsNoCase(publicId, "html") ||
        equalsNoCase(systemId, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd")) {
        return Mode::quirks;
    }
    for (const std::string_view prefix :
         {"+//silmaril//", "-//as//", "-//advasoft ltd//", "-//ietf//", "-//metrius//", "-//microsoft//",
          "-//netscape comm. corp.//", "-//o'reilly and associates//", "-//sq//", "-//softquad", "-//spyglass//",
          "-//sun microsystems corp.//", "-//w3c//dtd html 3", "-//w3c//dtd html 4.0 frameset//",
          "-//w3c//dtd html 4.0 transitional//", "-//w3c//dtd html experimental", "-//w3c//dtd w3 html//",
          "-//w3o//dtd w3 html", "-//webtechs//"}) {
        if (startsWithNoCase(publicId, prefix)) {
            return Mode::quirks;
        }
    }
    const bool html401Loose = startsWithNoCase(publicId, "-//w3c//dtd html 4.01 frameset//") ||
                              startsWithNoCase(publicId, "-//w3c//dtd html 4.01 transitional//");
    if (html401Loose && !hasSystemId) {
        return Mode::quirks;
    }
    if (html401Loose || startsWithNoCase(publicId, "-//w3c//dtd xhtml 1.0 frameset//") ||
        startsWithNoCase(publicId, "-//w3c//dtd xhtml 1.0 transitional//")) {
        return Mode::limitedQuirks;
    }
    return Mode::standards;
}

// What lies between tags, comments and raw-text blocks skipped; entities stay as written (the page decodes them)
// and no "<" is left.
std::string textOutsideTags(std::string_view html) {
    std::string out;
    out.reserve(html.size() / 2);
    size_t i = 0;
    while (i < html.size()) {
        const size_t lt = html.find('<', i);
        out.append(html.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
        if (lt == std::string_view::npos) {
            break;
        }
        const bool comment = html.compare(lt, 4, "<!--") == 0;
        const size_t end = comment ? html.find("-->", lt + 4) : html.find('>', lt + 1);
        if (end == std::string_view::npos) {
            break;
        }
        i = end + (comment ? 3 : 1);
        for (const std::string_view raw : {"<script", "<style"}) {
            if (startsWithNoCase(html.substr(lt), raw)) {
                const std::string closing = "</" + std::string(raw.substr(1));
                size_t at = i;
                while ((at = html.find("</", at)) != std::string_view::npos &&
                       !startsWithNoCase(html.substr(at), closing)) {
                    at += 2;
                }
                i = at == std::string_view::npos ? html.size() : at;
            }
        }
    }
    return out;
}

}  // namespace

SanitizedHtml sanitizeMailHtml(QStringView html) {
    const QByteArray utf8 = html.toUtf8();
    if (nestsTooDeep(std::string_view(utf8.constData(), size_t(utf8.size())))) {
        // Not worth a frozen window: the mail's text without its markup.
        SanitizedHtml text;
        text.body = QString::fromUtf8(textOutsideTags(std::string_view(utf8.constData(), size_t(utf8.size()))));
        return text;
    }
    Parsed parsed;
    parse(parsed, utf8);
    Writer writer;
    writer.body.reserve(size_t(utf8.size()));
    const GumboNode *root = parsed.output->root;
    if (const GumboNode *head = childElement(root, GUMBO_TAG_HEAD)) {
        writer.writeHead(head);
    }
    if (const GumboNode *body = childElement(root, GUMBO_TAG_BODY)) {
        writer.writeBodyAttributes(body);
        writer.writeChildren(body, writer.body);
    }
    SanitizedHtml out;
    out.body = QString::fromUtf8(writer.headStyles) + QString::fromUtf8(writer.body);
    out.bodyAttributes = QString::fromUtf8(writer.bodyAttributes);
    out.remoteContent = writer.remote;
    out.mode = modeOf(parsed.output->document->v.document);
    return out;
}

QString sanitizedHtmlFragment(QStringView html) {
    const SanitizedHtml clean = sanitizeMailHtml(html);
    if (clean.bodyAttributes.isEmpty()) {
        return clean.body;
    }
    // The body's colours and background stay with the quoted text.
    return QStringLiteral("<div") + clean.bodyAttributes + u'>' + clean.body + QStringLiteral("</div>");
}

bool cssMentionsWeb(QStringView css) {
    const QByteArray utf8 = css.toUtf8();
    return cssMentionsWebUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
}

}  // namespace qm::app::display
