// What the office editor's line-oriented languages (document, spreadsheet,
// slide and PDF texts) share: cutting a text into lines, call arguments,
// quoted values, bracket lists, and the HTML escape of their views.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::office {

// The lines of a text cut at line feeds, a carriage return before a feed
// dropped; a final line feed starts no further line.  Not trimmed.
std::vector<std::string_view> dsl_split_lines(std::string_view text);

// "&", "<", ">", the double quote and the single quote (as "&#39;") as
// entities, the ampersand first: the one escape of the HTML and SVG views.
std::string dsl_html_escape(std::string_view text);

// The text without the characters of `set` at either end.
std::string_view dsl_strip_chars(std::string_view text, std::string_view set);

// The argument of a call such as `bab("x")`: the text after the first
// `prefix`, cut at its last `terminator` (none: empty), trimmed, then
// stripped of single and double quotes at both ends.
std::string dsl_call_argument(std::string_view line, std::string_view prefix, std::string_view terminator = ")");

// The text between the line's first double quote and the next one, without
// escapes; nothing when the line has fewer than two double quotes.
std::optional<std::string_view> dsl_first_quoted(std::string_view line);

// The items of a bracket list: `inner` cut at every comma, each piece
// trimmed and stripped of spaces and quotes at both ends; empty pieces kept
// or dropped as asked.
std::vector<std::string> dsl_list_items(std::string_view inner, bool keep_empty);

// The text is the lower-case ASCII word in any mix of ASCII cases.
bool dsl_is_word_any_case(std::string_view text, std::string_view lower_word);

// Starts with `key` followed directly by ":" ("judul" matches "judul: x").
bool dsl_is_key_line(std::string_view trimmed_line, std::string_view key);

}  // namespace tarvo::office
