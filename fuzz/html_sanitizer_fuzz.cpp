// The mail sanitizer on any bytes: whatever goes in, the page written out, parsed again as the renderer parses
// it, holds no script, frame, object, form, meta, base, event handler, srcdoc or script address.

#include "app/display/html_sanitizer.h"

#include <gumbo.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// rel is a set of words in any case; a kept link names "stylesheet" and nothing else (no icon, prefetch, import).
bool onlyStyleSheet(const GumboAttribute *rel) {
    // A missing rel attribute counts as forbidden. The loop runs one position past the end with a
    // virtual space, so the last word is checked too, and words are lowercased in ASCII.
    // "StyleSheet" passes, "stylesheet icon" fails on "icon", and an all-blank value ends with
    // sheet false.
    if (!rel) {
        return false;
    }
    bool sheet = false;
    std::string word;
    const std::string_view value = rel->value;
    for (size_t i = 0; i <= value.size(); ++i) {
        const char c = i < value.size() ? value[i] : ' ';
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            if (!word.empty() && word != "stylesheet") {
                return false;
            }
            sheet = sheet || !word.empty();
            word.clear();
        } else {
            word += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
    }
    return sheet;
}

// Any listed element aborts the run wherever it appears; a link passes only when its rel names
// stylesheet alone.
bool forbiddenTag(const GumboElement &e) {
    switch (e.tag) {
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_META:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_FOREIGNOBJECT:
        case GUMBO_TAG_TEXTAREA:
            return true;
        default:
            break;
    }
    if (e.tag == GUMBO_TAG_LINK) {
        return !onlyStyleSheet(gumbo_get_attribute(&e.attributes, "rel"));
    }
    return false;
}

bool forbiddenAttribute(const GumboAttribute &a) {
    const std::string_view name = a.name;
    // An attribute starting with "on" in any case and followed by at least one more character
    // counts as a handler, such as onclick or ONLOAD; a bare "on" does not.
    if (name.size() > 2 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N')) {
        return true;
    }
    if (name == "srcdoc" || name == "formaction" || name == "action" || name == "ping") {
        return true;
    }
    // Only attributes that load an address are checked for a script scheme; every other name
    // passes.
    if (name != "href" && name != "src" && name != "srcset" && name != "background" && name != "poster") {
        return false;
    }
    std::string value;
    // Bytes up to 0x20, such as spaces, tabs and control bytes, are dropped and letters lowercased
    // before the prefix test, so "  Java\tScript:" still matches javascript:. Bytes above 0x7f are
    // kept.
    for (const char c : std::string_view(a.value)) {
        if (static_cast<unsigned char>(c) > 0x20) {
            value += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
    }
    // data:text catches data:text/html and every other text type; other data: addresses, such as
    // images, pass.
    return value.starts_with("javascript:") || value.starts_with("vbscript:") || value.starts_with("data:text");
}

// Walks the tree depth-first with an explicit stack, so deep nesting does not grow the call stack.
// Text and other non-element nodes are skipped. The first forbidden element or attribute prints
// its name and aborts, which the fuzzer records as a crash.
void check(const GumboNode *root) {
    std::vector<const GumboNode *> stack{root};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) {
            continue;
        }
        const GumboVector &children =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        if (node->type == GUMBO_NODE_ELEMENT) {
            const GumboElement &e = node->v.element;
            if (forbiddenTag(e)) {
                std::fprintf(stderr, "forbidden element: %s\n", gumbo_normalized_tagname(e.tag));
                std::abort();
            }
            for (unsigned i = 0; i < e.attributes.length; ++i) {
                const auto *attribute = static_cast<const GumboAttribute *>(e.attributes.data[i]);
                if (forbiddenAttribute(*attribute)) {
                    std::fprintf(stderr, "forbidden attribute: %s\n", attribute->name);
                    std::abort();
                }
            }
        }
        for (unsigned i = 0; i < children.length; ++i) {
            stack.push_back(static_cast<const GumboNode *>(children.data[i]));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qm::app::display::SanitizedHtml clean = qm::app::display::sanitizeMailHtml(html);
    // The page as it is served: our head, then the body with its attributes.
    const QByteArray page = ("<html><head></head><body" + clean.bodyAttributes + u'>' + clean.body).toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), size_t(page.size()));
    check(output->document);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    // The same for the quoted original of a reply.
    const QByteArray quoted = qm::app::display::sanitizedHtmlFragment(html).toUtf8();
    output = gumbo_parse_with_options(&kGumboDefaultOptions, quoted.constData(), size_t(quoted.size()));
    check(output->document);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return 0;
}
