#pragma once

// The sanitizer's rules that need no parser: how the browser reads a URL in an attribute, where CSS names the
// web, and the cheap bound on nesting that decides whether markup is parsed at all. Internal to the sanitizer.

#include <initializer_list>
#include <string>
#include <string_view>

namespace qm::app::display::sanitizer {

bool isAsciiAlpha(char c);
char asciiLower(char c);
// `prefix` in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool equalsNoCase(std::string_view a, std::string_view lowerWord);
bool oneOf(std::string_view name, std::initializer_list<std::string_view> names);

enum class UrlUse { link, resource };

struct UrlVerdict {
    bool keep = false;
    bool remote = false;
    std::string url;
};

// Links may go to the web, to mail addresses and within the page; resources may come from the web (after "Show
// images"), from the message's own parts and from data images. Anything else is dropped.
UrlVerdict judgeUrl(std::string_view value, UrlUse use);
// srcset: each candidate's address must pass on its own; one bad candidate drops the attribute.
UrlVerdict judgeSrcset(std::string_view value);

// CSS with escapes decoded, comments and the characters URL parsing ignores removed, lower-cased.
std::string cssSearchText(std::string_view css);
bool cssMentionsWebUtf8(std::string_view css);

// Whether markup leaves so many elements open that parsing it would take quadratic time.
bool nestsTooDeep(std::string_view html);
// What lies between tags; entities stay as written and no "<" is left.
std::string textOutsideTags(std::string_view html);

}  // namespace qm::app::display::sanitizer
