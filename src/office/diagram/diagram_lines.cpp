// Line rules shared by the diagram parsers.
#include "office/diagram/diagram_lines.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "office/office_text.hpp"
#include "office/strip_markup.hpp"

namespace tarvo::office {

std::vector<std::string_view> diagram_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Using `<=` lets the last line be read even without a trailing newline. For "a\nb", the first
    // pass reads "a" (end 1), the second reads "b" (end 3), then start becomes 4 and the loop
    // stops. A text ending in '\n' yields one empty last piece, which is dropped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim_white_space(text.substr(start, end - start));
        if (!line.empty() && !line.starts_with("%%")) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::optional<std::vector<std::string_view>> diagram_body_lines(std::string_view text, std::string_view header) {
    std::vector<std::string_view> lines = diagram_lines(text);
    const auto is_header = [header](std::string_view line) { return line.starts_with(header); };
    const auto first = std::find_if(lines.begin(), lines.end(), is_header);
    if (first == lines.end()) return std::nullopt;
    // Only the lines before the first header are erased here; erase_if then removes that header
    // and any later ones.
    lines.erase(lines.begin(), first);
    std::erase_if(lines, is_header);
    return lines;
}

std::string_view strip_leading_repeats(std::string_view text, std::string_view prefix) {
    while (!prefix.empty() && text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return text;
}

namespace {

std::string_view trim_char(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string_view trim_quotes(std::string_view text) { return trim_char(text, '"'); }

std::string_view strip_quote_pair(std::string_view text) {
    // Requiring two characters keeps a lone `"` from counting as both the opening and the closing
    // quote.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

std::string_view trim_chart_quotes(std::string_view text) { return trim_char(trim_quotes(text), '\''); }

std::string chart_title_text(std::string_view text) { return strip_inline_markup(trim_chart_quotes(text)); }

std::optional<std::string> diagram_title(std::string_view line, bool chart_quotes) {
    if (!line.starts_with("title:") && !line.starts_with("title ")) return std::nullopt;
    // For "title: Sales", stripping "title:" leaves " Sales"; for "title Sales", the second strip
    // removes "title". Either way, trimming gives "Sales".
    const std::string_view text =
        trim_white_space(strip_leading_repeats(strip_leading_repeats(line, "title:"), "title"));
    return chart_quotes ? chart_title_text(text) : strip_inline_markup(text);
}

std::optional<std::pair<std::string_view, std::string_view>> split_first(std::string_view text,
                                                                         std::string_view separator) {
    const size_t p = text.find(separator);
    if (p == std::string_view::npos) return std::nullopt;
    return std::pair{text.substr(0, p), text.substr(p + separator.size())};
}

std::optional<std::pair<std::string_view, std::string_view>> first_two_pieces(std::string_view text,
                                                                              std::string_view token) {
    auto pieces = split_first(text, token);
    if (pieces) {
        const size_t next = pieces->second.find(token);
        // The second piece is cut at the next token, so for "A --> B --> C" it is " B ".
        if (next != std::string_view::npos) pieces->second = pieces->second.substr(0, next);
    }
    return pieces;
}

namespace {

// std::from_chars takes "inf" and "nan" and no leading '+', and leaves the
// value unset when it is out of range; strtod/strtof round such a text to an
// infinity or zero, as the charts want.
template <typename F>
std::optional<F> read_decimal(std::string_view text) {
    const size_t sign = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
    // The first character after an optional sign must be a digit or '.', which rejects "inf",
    // "nan", "+-1" and an empty text before from_chars sees them.
    if (text.size() <= sign || !(text[sign] == '.' || (text[sign] >= '0' && text[sign] <= '9'))) return std::nullopt;
    // from_chars refuses a leading '+', so it is dropped here; a '-' stays for from_chars to read.
    const std::string_view body = text.starts_with('+') ? text.substr(1) : text;
    F value{};
    const char* last = body.data() + body.size();
    const auto [end, ec] = std::from_chars(body.data(), last, value, std::chars_format::general);
    // Any unread tail, as in "12px", makes the text invalid.
    if (end != last) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // strtod and strtof need a null-terminated string, which a view into a larger text is not,
        // so the text is copied first.
        const std::string copy(body);
        if constexpr (std::is_same_v<F, float>)
            return std::strtof(copy.c_str(), nullptr);
        else
            return std::strtod(copy.c_str(), nullptr);
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> read_decimal_f64(std::string_view text) { return read_decimal<double>(text); }
std::optional<float> read_decimal_f32(std::string_view text) { return read_decimal<float>(text); }

bool UniqueNames::add(std::string_view name) {
    std::string key(name);
    // A duplicate fails the set insert and leaves names_ unchanged.
    if (!seen_.insert(key).second) return false;
    names_.push_back(std::move(key));
    return true;
}

}  // namespace tarvo::office
