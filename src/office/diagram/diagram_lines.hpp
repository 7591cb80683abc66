// The line rules every diagram parser shares: how a diagram text becomes the
// lines a parser looks at, title lines, the two quote rules, the splits the
// parsers make at link tokens, and the number readers of the charts.  The
// parsers never fail, so every helper answers "no" by an empty optional.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tarvo::office {

// The lines of a diagram text, each trimmed of White_Space (which also takes
// the "\r" of a CRLF end), without empty lines and "%%" comments.  The views
// point into `text`.
std::vector<std::string_view> diagram_lines(std::string_view text);
// The lines after the first one starting with `header`, without any later
// header line (which changes nothing); nothing when no line starts with it.
std::optional<std::vector<std::string_view>> diagram_body_lines(std::string_view text, std::string_view header);

// The text without every leading repetition of `prefix`.
std::string_view strip_leading_repeats(std::string_view text, std::string_view prefix);

// Trimming the quotes: every double quote removed from both ends.
std::string_view trim_quotes(std::string_view text);
// Stripping one quote pair: the first and last character dropped from a text
// of two or more characters that starts and ends with a double quote.
std::string_view strip_quote_pair(std::string_view text);

// The title of a title line ("title:" or "title " first), through
// strip_inline_markup; nothing for any other line.  The charts apply their
// quote rule first (`chart_quotes`).
std::optional<std::string> diagram_title(std::string_view line, bool chart_quotes);
// The charts' quote rule: double quotes and then apostrophes dropped from
// both ends.
std::string_view trim_chart_quotes(std::string_view text);
// A chart's title text: trim_chart_quotes, then strip_inline_markup.
std::string chart_title_text(std::string_view text);

// The text before and after the first `separator`; nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> split_first(std::string_view text,
                                                                         std::string_view separator);
// The first two pieces of the text split at every `token` (a link chain
// "A --> B --> C" gives A and B); nothing when the token does not occur.
std::optional<std::pair<std::string_view, std::string_view>> first_two_pieces(std::string_view text,
                                                                              std::string_view token);

// A number in the usual decimal form (optional sign, digits with an optional
// fraction and exponent; no "inf", "nan", separators or units), rounded to
// the type: a text too large reads as an infinity, one too small as zero.
std::optional<double> read_decimal_f64(std::string_view text);
std::optional<float> read_decimal_f32(std::string_view text);

// Names kept once each in order of first addition; membership is a hash
// lookup, which gives the same answers as scanning the list.
class UniqueNames {
public:
    // Appends the name unless it is already there; true when appended.
    bool add(std::string_view name);
    bool contains(std::string_view name) const { return seen_.contains(std::string(name)); }
    const std::vector<std::string>& names() const { return names_; }
    std::vector<std::string> take() { return std::move(names_); }

private:
    std::vector<std::string> names_;
    std::unordered_set<std::string> seen_;
};

}  // namespace tarvo::office
