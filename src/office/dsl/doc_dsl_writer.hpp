// The document language written back from its model: the canonical text the
// editor shows after a compile or a Markdown import.
#pragma once

#include <string>
#include <string_view>

#include "office/dsl/doc_dsl.hpp"

namespace tarvo::office {

// The text between double quotes with the escapes a list item takes:
// backslash, double quote, tab, CR, LF and NUL by letter; controls,
// non-printable characters and combining marks as "\u{hex}".
void dsl_append_escaped_quoted(std::string& out, std::string_view text);

// Headings, paragraphs, tables, equations, page breaks and then the
// footnotes; callouts, dividers and lists have no statement and are left out.
std::string document_to_doc_dsl(const DocDslDocument& document);

}  // namespace tarvo::office
