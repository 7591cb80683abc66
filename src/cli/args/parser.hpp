// Parsing a command line against a definition.  The parser answers help and
// version itself and turns every usage fault into its rendered text, so that the
// caller only prints an `Exit` and returns its status: 0 on stdout for help and
// version, 2 on stderr for usage errors.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cli/args/command.hpp"
#include "cli/args/matches.hpp"

namespace tarvo::args {

enum class ErrorKind {
    UnknownArgument,     // an option the command lacks, or a surplus value
    InvalidSubcommand,   // a word that names none of the nested commands
    MissingSubcommand,   // a required nested command not given
    MissingRequired,     // required arguments not given
    MissingValue,        // an option without its value
    UnexpectedValue,     // a value given to a flag
    InvalidValue,        // a value that does not read as its type
    ArgumentConflict,    // an argument given twice
};

struct ParseError {
    ErrorKind kind;
    std::string message;            // follows "error: "
    std::vector<std::string> tips;  // each shown after "tip: "
};

// What the process shows and its exit status when parsing ends without matches.
struct Exit {
    std::string text;
    int status = 0;  // 0: stdout; otherwise stderr
};

constexpr int kUsageErrorStatus = 2;

// `args` is the process's argument list, the program name first.
Result<Matches, Exit> parse_command_line(const Command& root, std::span<const std::string> args);

// A usage error of `cmd`, whose words on the command line are `path`
// ("tarvo kompilasi"), as the parser shows it.
Exit usage_error(const Command& cmd, std::string_view path, const ParseError& error);

}  // namespace tarvo::args
