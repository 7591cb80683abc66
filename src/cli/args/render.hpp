// The texts the parser shows: help screens, usage lines, usage errors and the
// names by which arguments appear in them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args/command.hpp"

namespace tarvo::args {

struct ParseError;

// "tarvo kompilasi [OPTIONS] <BERKAS>"
std::string render_usage(const Command& cmd, std::string_view path);
std::string render_help(const Command& cmd, std::string_view path);
std::string render_version(const Command& cmd);
std::string render_error(const Command& cmd, std::string_view path, const ParseError& error);

// "--output <KELUARAN>", "--tulis", "<BERKAS>", "[DIREKTORI]".
std::string arg_display(const ArgDef& arg);

// The candidate closest to `word` when it is close enough to be a likely typo.
std::optional<std::string> closest_match(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace tarvo::args
