// `format` and `periksa`: re-indenting (and optionally translating the keywords
// of) one source file, and listing its style and security findings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/formatter.hpp"
#include "tools/style_linter.hpp"

namespace tarvo {

// The parsed style when one was given and is known; nothing otherwise, without
// a word about an unknown name.
std::optional<FormatStyle> format_style_or_keep(const std::optional<std::string>& style);

// Prints, writes back (`tulis`) or only checks (`periksa`, which wins over
// `tulis`); false on failure, which ends the process with status 1 only after
// a check.
bool run_format_command(const std::string& path, bool tulis, bool periksa, std::optional<FormatStyle> style);

// The style linter's warnings and the security lint's findings as one list
// sorted by position, printed; empty after a read, lexical or syntax error.
std::vector<LintWarning> run_lint_command(const std::string& path);

}  // namespace tarvo
