/*
 * Shared text helpers for the editor's line-oriented languages: splitting into lines, HTML
 * escaping, trimming a set of characters, taking a call argument, taking the first quoted value,
 * cutting comma lists, and matching words and keys. dsl_split_lines, dsl_strip_chars and
 * dsl_first_quoted return views into their input, so that input must outlive the result.
 */
#include "office/dsl/dsl_lines.hpp"

#include <algorithm>

#include "base/markup_escape.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

std::vector<std::string_view> dsl_split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Empty text yields no lines. "a\n" yields ["a"], and "a\n\nb" yields ["a", "", "b"], keeping
    // the empty middle line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A carriage return is removed only when a line feed follows it; on the final unterminated
        // line it stays part of the text.
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string dsl_html_escape(std::string_view text) { return html_escape(text); }

std::string_view dsl_strip_chars(std::string_view text, std::string_view set) {
    const size_t first = text.find_first_not_of(set);
    // A text made only of characters from `set` becomes empty.
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

std::string dsl_call_argument(std::string_view line, std::string_view prefix, std::string_view terminator) {
    const size_t at = line.find(prefix);
    if (at == std::string_view::npos) return {};
    std::string_view rest = line.substr(at + prefix.size());
    // Using the last terminator keeps nested parentheses. With prefix "bab(", the line
    // `bab("f(x)")` leaves `"f(x)"` before the final ")", and the result is f(x).
    const size_t close = terminator.empty() ? std::string_view::npos : rest.rfind(terminator);
    if (close == std::string_view::npos) return {};
    // Quotes are removed only at the ends, so inner quotes and spaces remain.
    return std::string(dsl_strip_chars(trim_white_space(rest.substr(0, close)), "\"'"));
}

std::optional<std::string_view> dsl_first_quoted(std::string_view line) {
    const size_t open = line.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    const size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return line.substr(open + 1, close - open - 1);
}

std::vector<std::string> dsl_list_items(std::string_view inner, bool keep_empty) {
    std::vector<std::string> items;
    size_t start = 0;
    // Commas inside quotes still split an item. "a, b,,c" gives a, b, c without empty items and a,
    // b, "", c with them; an empty `inner` gives one empty item only when empties are kept.
    while (true) {
        const size_t comma = inner.find(',', start);
        const size_t end = comma == std::string_view::npos ? inner.size() : comma;
        const std::string_view item = dsl_strip_chars(trim_white_space(inner.substr(start, end - start)), " \"'");
        if (keep_empty || !item.empty()) items.emplace_back(item);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

bool dsl_is_word_any_case(std::string_view text, std::string_view lower_word) {
    // Only a letter and its capital give the same byte under | 0x20.
    return text.size() == lower_word.size() &&
           std::equal(text.begin(), text.end(), lower_word.begin(), [](char a, char b) { return (a | 0x20) == b; });
}

bool dsl_is_key_line(std::string_view trimmed_line, std::string_view key) {
    // The colon must follow the key directly: "judul: x" matches, while "judul : x" and "judulx:
    // y" do not.
    return trimmed_line.starts_with(key) && trimmed_line.substr(key.size()).starts_with(':');
}

}  // namespace tarvo::office
