// The formatter: the keyword pass that writes every keyword in one language, and
// the re-indentation that the format command applies after it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// The keyword language the formatter writes.
enum class FormatStyle { Indonesian, English };

// "id", "indo", "indonesia", "nusantara" and "en", "eng", "english",
// "internasional", "international", in any letter case; nothing otherwise.
std::optional<FormatStyle> parse_format_style(std::string_view name);

// Rewrites every whole word that the style's table names; literals and comments
// are copied as they stand, and so is everything that is not a word.
std::string format_normalize_keywords(std::string_view source, FormatStyle style);

// The keyword pass when a style is given, then every line trimmed and indented
// four spaces per open "{" or "[" level; every output line ends with "\n".
std::string format_source(std::string_view source, std::optional<FormatStyle> style);

}  // namespace tarvo
