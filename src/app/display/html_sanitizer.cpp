/*
 * Turns a mail's HTML into a new document built only from allowlisted parts. gumbo parses the text
 * into an Arena, whose chunks are all freed together when the parse result goes out of scope. A
 * Writer then walks the head for its style blocks and style-sheet links, and the body for
 * everything else, and decides for each element whether to keep it with its allowed attributes,
 * keep only its children, or drop it whole. URLs in attributes pass through judgeUrl or
 * judgeSrcset, and any kept reference to the web, including one in CSS, sets the writer's remote
 * flag. The result also carries the body element's allowed attributes and the layout mode the
 * doctype asks for.
 */
#include "app/display/html_sanitizer.h"

#include "app/display/html_sanitizer_rules.h"

#include <gumbo.h>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <QByteArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace qm::app::display {

using namespace sanitizer;

namespace {

// ---- Memory: the parser's nodes live in an arena that goes in one piece. Freeing node by node would recurse
// as deep as the markup nests, and a mail can nest a million elements. Blocks the parser frees (its many
// temporary buffers) are reused by size class, so the arena stays near the size of the tree.

class Arena {
public:
    // Rounds the request plus the 16-byte header up to a power of two, at least 16: for 10 bytes,
    // bit_width(25) is 5, which gives a 32-byte block. A freed block of that class is reused
    // first; otherwise the block is cut from the current chunk. Every block size is a multiple of
    // 16 and chunks start aligned, so each returned pointer is 16-byte aligned.
    void *allocate(size_t size) {
        const int cls = std::max(4, int(std::bit_width(size + kHeader - 1)));
        if (cls < kClasses && m_free[cls]) {
            Block *block = m_free[cls];
            m_free[cls] = block->next;
            return reinterpret_cast<std::byte *>(block) + kHeader;
        }
        const size_t bytes = size_t(1) << cls;
        // When the block does not fit, the rest of the current chunk is abandoned, not reused, and
        // a new chunk is taken in whole multiples of kChunk: a 4 MiB block gets a 4 MiB chunk, and
        // a 64-byte block gets a 2 MiB chunk.
        if (bytes > m_left) {
            const size_t chunk = (std::max(bytes, kChunk) + kChunk - 1) / kChunk * kChunk;
            m_chunks.push_back(newChunk(chunk));
            m_next = m_chunks.back().get();
            m_left = chunk;
        }
        auto *block = reinterpret_cast<Block *>(m_next);
        // The class is stored in the header, so release can find the right free list from the
        // pointer alone.
        block->sizeClass = cls;
        m_next += bytes;
        m_left -= bytes;
        return reinterpret_cast<std::byte *>(block) + kHeader;
    }

    // Puts the block on its class's free list. No memory goes back to the system until the Arena
    // itself is destroyed with its chunks. A null pointer is ignored.
    void release(void *pointer) {
        if (!pointer) {
            return;
        }
        auto *block = reinterpret_cast<Block *>(static_cast<std::byte *>(pointer) - kHeader);
        // A class of 40 or more has no list, so such a block is simply left unused.
        if (block->sizeClass < kClasses) {
            block->next = m_free[block->sizeClass];
            m_free[block->sizeClass] = block;
        }
    }

private:
    // Header in front of each block: sizeClass while the block is in use, plus next while it sits
    // on a free list. Both fit in the 16 bytes of kHeader on a 64-bit build.
    struct Block {
        int sizeClass;
        Block *next;
    };
    struct FreeChunk {
        // Matches the aligned operator new in newChunk, since memory from the aligned form must be
        // freed with the aligned delete.
        void operator()(std::byte *chunk) const { ::operator delete(chunk, std::align_val_t(kChunk)); }
    };
    using Chunk = std::unique_ptr<std::byte[], FreeChunk>;

    // Chunks of one huge page, aligned to it. A large mail's tree runs to tens of megabytes, and touching that
    // many fresh small pages costs more than the parse itself: with huge pages it is one fault per chunk.
    static Chunk newChunk(size_t bytes) {
        auto *chunk = static_cast<std::byte *>(::operator new(bytes, std::align_val_t(kChunk)));
#ifdef MADV_HUGEPAGE
        // madvise is only a hint and its result is ignored. Where MADV_HUGEPAGE is not defined,
        // the chunk is used as ordinary pages.
        madvise(chunk, bytes, MADV_HUGEPAGE);
#endif
        return Chunk(chunk);
    }

    // Bytes of header per block; the smallest block, class 4, is header alone.
    static constexpr size_t kHeader = 16;
    // Number of size classes that have a free list; m_free is indexed by class.
    static constexpr int kClasses = 40;
    // 2 MiB, used both as the chunk size and as the chunk alignment.
    static constexpr size_t kChunk = size_t(2) << 20;
    std::vector<Chunk> m_chunks;
    Block *m_free[kClasses] = {};
    // Bump pointer into the newest chunk and the bytes left in it. Both start empty, so the first
    // allocation always takes a chunk.
    std::byte *m_next = nullptr;
    size_t m_left = 0;
};

// Callbacks in the shape gumbo's options expect. The userdata pointer is the Arena that parse
// sets.
void *arenaAllocate(void *arena, size_t size) {
    return static_cast<Arena *>(arena)->allocate(size);
}

void arenaFree(void *arena, void *pointer) {
    static_cast<Arena *>(arena)->release(pointer);
}

// ---- The allowlist

enum class Fate {
    keep,    // the element with its allowed attributes, then its children
    unwrap,  // its children only
    drop,    // nothing of it
};

// An element's tag and the name it is written out with. Unknown tags keep GUMBO_TAG_UNKNOWN and
// are then told apart by name alone.
struct ElementName {
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    std::string name;  // as written out: lower case, SVG's mixed-case names restored
};

// A tag gumbo knows gets its normalized name; an unknown tag's name is cut from the source text
// and lowered. SVG elements then get back their mixed-case spelling where gumbo knows one, so
// lineargradient becomes linearGradient, which is the form svgFate's list and the output expect.
ElementName nameOf(const GumboElement &element) {
    ElementName out{element.tag, {}};
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        out.name = gumbo_normalized_tagname(element.tag);
    } else {
        GumboStringPiece original = element.original_tag;
        // original_tag is the raw source of the start tag, and this call narrows it to the tag
        // name. It points into the parsed UTF-8 buffer, so that buffer has to live as long as the
        // tree.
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

// What becomes of each HTML element the parser knows; everything not listed (form, body, html, map, menu,
// marquee, math, …) keeps only its content.
const std::array<Fate, GUMBO_TAG_LAST + 1> &htmlFates() {
    // Built once, on first use; C++ runs the initializer of a local static exactly once, even with
    // several threads. Every tag starts as unwrap, then the two lists overwrite their entries.
    // link and source are kept here, but openElement narrows both further.
    static const std::array<Fate, GUMBO_TAG_LAST + 1> fates = [] {
        std::array<Fate, GUMBO_TAG_LAST + 1> out;
        out.fill(Fate::unwrap);
        for (const GumboTag tag :
             {GUMBO_TAG_A,          GUMBO_TAG_ABBR,   GUMBO_TAG_ACRONYM, GUMBO_TAG_ADDRESS,  GUMBO_TAG_ARTICLE,
              GUMBO_TAG_ASIDE,      GUMBO_TAG_B,      GUMBO_TAG_BDI,     GUMBO_TAG_BDO,      GUMBO_TAG_BIG,
              GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BR,     GUMBO_TAG_BUTTON,  GUMBO_TAG_CAPTION,  GUMBO_TAG_CENTER,
              GUMBO_TAG_CITE,       GUMBO_TAG_CODE,   GUMBO_TAG_COL,     GUMBO_TAG_COLGROUP, GUMBO_TAG_DATA,
              GUMBO_TAG_DD,         GUMBO_TAG_DEL,    GUMBO_TAG_DETAILS, GUMBO_TAG_DFN,      GUMBO_TAG_DIR,
              GUMBO_TAG_DIV,        GUMBO_TAG_DL,     GUMBO_TAG_DT,      GUMBO_TAG_EM,       GUMBO_TAG_FIELDSET,
              GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FONT,    GUMBO_TAG_FOOTER,   GUMBO_TAG_H1,
              GUMBO_TAG_H2,         GUMBO_TAG_H3,     GUMBO_TAG_H4,      GUMBO_TAG_H5,       GUMBO_TAG_H6,
              GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP, GUMBO_TAG_HR,      GUMBO_TAG_I,        GUMBO_TAG_IMG,
              GUMBO_TAG_INS,        GUMBO_TAG_KBD,    GUMBO_TAG_LABEL,   GUMBO_TAG_LEGEND,   GUMBO_TAG_LI,
              GUMBO_TAG_MAIN,       GUMBO_TAG_MARK,   GUMBO_TAG_NAV,     GUMBO_TAG_NOBR,     GUMBO_TAG_OL,
              GUMBO_TAG_P,          GUMBO_TAG_PRE,    GUMBO_TAG_Q,       GUMBO_TAG_RB,       GUMBO_TAG_RP,
              GUMBO_TAG_RT,         GUMBO_TAG_RTC,    GUMBO_TAG_RUBY,    GUMBO_TAG_S,        GUMBO_TAG_SAMP,
              GUMBO_TAG_SECTION,    GUMBO_TAG_SMALL,  GUMBO_TAG_SPAN,    GUMBO_TAG_STRIKE,   GUMBO_TAG_STRONG,
              GUMBO_TAG_STYLE,      GUMBO_TAG_SUB,    GUMBO_TAG_SUMMARY, GUMBO_TAG_SUP,      GUMBO_TAG_TABLE,
              GUMBO_TAG_TBODY,      GUMBO_TAG_TD,     GUMBO_TAG_TFOOT,   GUMBO_TAG_TH,       GUMBO_TAG_THEAD,
              GUMBO_TAG_TIME,       GUMBO_TAG_TR,     GUMBO_TAG_TT,      GUMBO_TAG_U,        GUMBO_TAG_UL,
              GUMBO_TAG_VAR,        GUMBO_TAG_WBR,    GUMBO_TAG_VIDEO,   GUMBO_TAG_SOURCE,   GUMBO_TAG_LINK,
              GUMBO_TAG_SVG}) {
            out[tag] = Fate::keep;
        }
        for (const GumboTag tag :
             {GUMBO_TAG_SCRIPT,   GUMBO_TAG_NOSCRIPT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_IFRAME,  GUMBO_TAG_FRAME,
              GUMBO_TAG_FRAMESET, GUMBO_TAG_NOFRAMES, GUMBO_TAG_OBJECT,   GUMBO_TAG_EMBED,   GUMBO_TAG_NOEMBED,
              GUMBO_TAG_APPLET,   GUMBO_TAG_PARAM,    GUMBO_TAG_TITLE,    GUMBO_TAG_BASE,    GUMBO_TAG_META,
              GUMBO_TAG_INPUT,    GUMBO_TAG_SELECT,   GUMBO_TAG_TEXTAREA, GUMBO_TAG_OPTION,  GUMBO_TAG_OPTGROUP,
              GUMBO_TAG_DATALIST, GUMBO_TAG_KEYGEN,   GUMBO_TAG_OUTPUT,   GUMBO_TAG_AUDIO,   GUMBO_TAG_TRACK,
              GUMBO_TAG_CANVAS,   GUMBO_TAG_AREA,     GUMBO_TAG_BGSOUND,  GUMBO_TAG_ISINDEX, GUMBO_TAG_MENUITEM,
              GUMBO_TAG_IMAGE,    GUMBO_TAG_HEAD}) {
            // head is dropped in the body walk; writeHead takes its style sheets instead.
            out[tag] = Fate::drop;
        }
        return out;
    }();
    return fates;
}

Fate htmlFate(const ElementName &e) {
    // Tags gumbo has no enum value for are judged by name. picture is kept so that its source
    // children pass sourceAllowed, and a few newer elements are dropped whole.
    if (e.tag == GUMBO_TAG_UNKNOWN) {
        if (e.name == "picture") {
            return Fate::keep;
        }
        if (e.name == "portal" || e.name == "fencedframe" || e.name == "search" || e.name == "dialog") {
            return Fate::drop;
        }
        return Fate::unwrap;
    }
    return htmlFates()[e.tag];
}

Fate svgFate(const ElementName &e) {
    // Names are compared exactly, so they must be in the mixed case that nameOf restores.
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
        // An SVG link and a switch keep their children, so the drawing inside stays while the
        // element itself goes.
        return Fate::unwrap;
    }
    return Fate::drop;
}

// Exact, case-sensitive match against the list, or any name starting with aria- in any case. No
// on… handler and no URL attribute is on the list. href, src, srcset, poster and background are
// judged before this is reached, so any of them on other elements is dropped here.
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

// Exact, case-sensitive match. href is handled before this is called, and every name not listed is
// dropped.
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

// Writes a leading space, the name as given, then the escaped value in double quotes, e.g.
// title="x &amp; y".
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
    // Every "</" becomes "<\/", so the output can never close the style element: a</style>b is
    // written as a<\/style>b.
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

// A text node with a null text pointer reads as empty.
std::string_view textOf(const GumboNode *node) {
    return node->v.text.text ? std::string_view(node->v.text.text) : std::string_view();
}

// Collects the three outputs of one sanitizing pass and whether anything kept would load from the
// web. body holds the sanitized body content, headStyles the style blocks and style-sheet links
// lifted from the head, and bodyAttributes the body element's allowed attributes. remote only ever
// turns from false to true.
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
            // href is judged as a link on a and as a resource on link. An anchor's address never
            // sets remote; only a kept style-sheet address does.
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
            // These attributes load something: src of img and source, poster of video, and
            // background of body and the listed table parts. A rejected address drops just the
            // attribute, not the element.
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
            // srcset holds a list of addresses; judgeSrcset returns one verdict for all of them,
            // with the text to write in v.url.
            if (name == "srcset" && (e.tag == GUMBO_TAG_IMG || e.tag == GUMBO_TAG_SOURCE)) {
                const UrlVerdict v = judgeSrcset(value);
                if (v.keep) {
                    appendAttribute(out, name, v.url);
                    remote = remote || v.remote;
                }
                continue;
            }
            // A button's own type is skipped here and replaced with type="button" after the loop.
            if (e.tag == GUMBO_TAG_BUTTON && name == "type") {
                continue;
            }
            // On a link, only rel and media survive besides href, and they bypass the allowlist.
            if (e.tag == GUMBO_TAG_LINK && name != "rel" && name != "media") {
                continue;
            }
            if (e.tag == GUMBO_TAG_LINK || htmlAttributeAllowed(name)) {
                // A style attribute is always kept as written. It marks the mail as remote only
                // when cssMentionsWebUtf8 finds a web reference in it.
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
        // False makes openElement drop the whole link, start tag included.
        return e.tag != GUMBO_TAG_LINK || hasUsableHref;
    }

    // Unlike the HTML side, nothing here can reject the element itself; attributes are only kept
    // or dropped one by one.
    void writeSvgAttributes(std::string &out, const GumboElement &element, const ElementName &e) {
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto *a = static_cast<const GumboAttribute *>(element.attributes.data[i]);
            const std::string_view name = a->name;
            const std::string_view value = a->value;
            // SVG href is judged as a resource on image, kept only as a reference starting with #
            // on use and textPath, and dropped on every other element.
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
        // The parent must be an element named picture; a source anywhere else, including under
        // video, is dropped.
        const GumboNode *parent = node->parent;
        if (!parent || parent->type != GUMBO_NODE_ELEMENT) {
            return false;
        }
        return nameOf(parent->v.element).name == "picture";
    }

    // Writes `root`'s children (not root itself) into `out`, without recursion.
    void writeChildren(const GumboNode *root, std::string &out) {
        // One level of the walk: the node whose children are being written, the index of its next
        // child, and the end tag to write once they are done. The end tag is empty for root and
        // for unwrapped elements.
        struct Frame {
            const GumboNode *node;
            unsigned next;
            std::string closing;  // the end tag to write after the children, if any
        };
        // The stack lives on the heap, so a million nested elements cost memory rather than
        // call-stack depth.
        std::vector<Frame> stack;
        stack.push_back({root, 0, {}});
        while (!stack.empty()) {
            Frame &top = stack.back();
            // root may be the document node or an element, and each keeps its children in a
            // different union member.
            const GumboVector &children =
                top.node->type == GUMBO_NODE_DOCUMENT ? top.node->v.document.children : top.node->v.element.children;
            // All children are done: write this element's end tag, if it has one, and resume its
            // parent.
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
                // openElement may push a frame, so the next iteration descends into this child
                // before moving on to its siblings.
                case GUMBO_NODE_ELEMENT:
                    openElement(child, out, stack);
                    break;
                default:
                    // Comments, templates and the document's own nodes.
                    break;
            }
        }
    }

    // A template so that the local Frame stacks of both writeChildren and writeSingle can be
    // passed in.
    template <typename Stack>
    void openElement(const GumboNode *node, std::string &out, Stack &stack) {
        const GumboElement &element = node->v.element;
        const ElementName e = nameOf(element);
        Fate fate = Fate::drop;
        switch (element.tag_namespace) {
            case GUMBO_NAMESPACE_HTML:
                fate = htmlFate(e);
                // A source outside a picture, and any link that is not purely a style sheet, goes
                // whole, children included.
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
            // MathML is never written as markup, but its text content still appears.
            case GUMBO_NAMESPACE_MATHML:
                fate = Fate::unwrap;
                break;
        }
        // Returning without a frame means none of the element's children are ever visited.
        if (fate == Fate::drop) {
            return;
        }
        // A frame with an empty closing string writes the children with no tags around them.
        if (fate == Fate::unwrap) {
            stack.push_back({node, 0, {}});
            return;
        }
        // The start tag is built apart from out, so a link rejected by writeHtmlAttributes leaves
        // no partial tag behind.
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
        // Void elements get no end tag and no frame, so any children the parser gave them are
        // skipped.
        const bool isVoid = html && oneOf(e.name, {"br", "col", "hr", "img", "link", "source", "wbr"});
        if (isVoid) {
            return;
        }
        // A poster only: a video's own sources and tracks would be media, which never plays.
        if (html && e.tag == GUMBO_TAG_VIDEO) {
            out += "</video>";
            return;
        }
        // writeChildren writes this end tag after the children, when it pops the frame. SVG
        // elements are never treated as void, so an empty path is written as <path ...></path>.
        stack.push_back({node, 0, "</" + e.name + ">"});
    }

    // True only when rel holds at least one word and every word is stylesheet in any case.
    // "stylesheet" and "StyleSheet stylesheet" pass; "icon", a blank rel or no rel at all fail.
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
            // find_first_of gives npos for the last word, and min turns that into the word's
            // length.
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
        // Only direct HTML children of head are looked at, in document order. Each kept one is
        // appended to headStyles, which sanitizeMailHtml puts in front of the body text.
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

    // Writes one element into out under openElement's rules. A dropped element, or a void one such
    // as link after its start tag is written, leaves the stack empty, so the function returns
    // there. Otherwise the pushed frame only supplies the end tag. A fresh writeChildren walk
    // writes the children, and since it sees node as their parent, a style block's text stays raw.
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

    // Runs the body element through the HTML attribute rules under a made-up body name, so
    // background is judged as a resource while colours and margins stay. The keep-or-drop result
    // is ignored. Each attribute starts with a space, ready to follow a tag name.
    void writeBodyAttributes(const GumboNode *body) {
        std::string attributes;
        writeHtmlAttributes(attributes, body->v.element, ElementName{GUMBO_TAG_BODY, "body"});
        bodyAttributes = std::move(attributes);
    }
};

// The parse result and the memory it lives in. The tree is never released node by node; it goes
// when arena is destroyed with this struct, so output must not be used after that.
struct Parsed {
    Arena arena;
    GumboOutput *output = nullptr;
};

void parse(Parsed &parsed, const QByteArray &utf8) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = arenaAllocate;
    options.deallocator = arenaFree;
    options.userdata = &parsed.arena;
    // With max_errors at 0, gumbo records no parse errors, so malformed mail does not grow an
    // error list in the arena.
    options.max_errors = 0;
    // The tree refers into utf8, so the caller must keep that buffer alive while reading the tree.
    parsed.output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
}

// First direct HTML child with the given tag, or null. A document whose body is replaced by a
// frameset has no body element, and then nothing of the body is written.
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

// The layout mode a doctype asks for, by the standard's table (the parser's own verdict is unreliable). The
// prefixes are the standard's, some shortened to the vendor where every listed DTD of the vendor qualifies.
SanitizedHtml::Mode modeOf(const GumboDocument &document) {
    using Mode = SanitizedHtml::Mode;
    // No doctype, or a doctype not named html, means quirks; a mail starting right at <html> is
    // one example.
    if (!document.has_doctype || !document.name || !equalsNoCase(document.name, "html")) {
        return Mode::quirks;
    }
    // Null identifiers read as empty, so a plain <!DOCTYPE html> matches no identifier or prefix
    // and ends in standards mode.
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
    // HTML 4.01 frameset or transitional gives quirks without a system identifier and limited
    // quirks with one; XHTML 1.0 frameset and transitional give limited quirks either way.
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

}  // namespace

// Converts to UTF-8 once and keeps utf8 alive for the whole pass, because the parsed tree refers
// into it.
SanitizedHtml sanitizeMailHtml(QStringView html) {
    const QByteArray utf8 = html.toUtf8();
    // Deep nesting is checked on the raw text before any parsing. Such a mail returns only its
    // text, with every other field left at SanitizedHtml's defaults.
    if (nestsTooDeep(std::string_view(utf8.constData(), size_t(utf8.size())))) {
        // Not worth a frozen window: the mail's text without its markup.
        SanitizedHtml text;
        text.body = QString::fromUtf8(textOutsideTags(std::string_view(utf8.constData(), size_t(utf8.size()))));
        return text;
    }
    Parsed parsed;
    parse(parsed, utf8);
    Writer writer;
    // The input's size is reserved up front as an estimate of the output's size.
    writer.body.reserve(size_t(utf8.size()));
    const GumboNode *root = parsed.output->root;
    // Head first: its style blocks and links are gathered into headStyles, which then go in front
    // of the body text.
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
    // The mode comes from the doctype on the document node, not from the root html element.
    out.mode = modeOf(parsed.output->document->v.document);
    return out;
}

// Gives a single fragment instead of separate parts. The body's attributes move to a wrapping div,
// so <body bgcolor="#eee">hi</body> gives <div bgcolor="#eee">hi</div>; with no attributes, the
// body text is returned alone. The mode and the remote flag are not passed on.
QString sanitizedHtmlFragment(QStringView html) {
    const SanitizedHtml clean = sanitizeMailHtml(html);
    if (clean.bodyAttributes.isEmpty()) {
        return clean.body;
    }
    // The body's colours and background stay with the quoted text.
    return QStringLiteral("<div") + clean.bodyAttributes + u'>' + clean.body + QStringLiteral("</div>");
}

// UTF-16 entry point to the same check the writer applies to style attributes and style blocks.
bool cssMentionsWeb(QStringView css) {
    const QByteArray utf8 = css.toUtf8();
    return cssMentionsWebUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
}

}  // namespace qm::app::display
