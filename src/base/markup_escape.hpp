// Escaping text for HTML and XML: the five characters that can end a text node
// or an attribute value become entities.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// `&`, `<`, `>`, `"` and `'` as entities; the apostrophe as `&#39;`, which HTML
// 4 readers know too.
std::string html_escape(std::string_view text);

// The same, with the apostrophe as XML's `&apos;`.
std::string xml_escape(std::string_view text);

}  // namespace tarvo
