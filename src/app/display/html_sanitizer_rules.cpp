#include "app/display/html_sanitizer_rules.h"

#include <algorithm>

namespace qm::app::display::sanitizer {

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

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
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

}  // namespace qm::app::display::sanitizer
