// The language endpoints that run nothing or run once for a report: the source
// check, the re-indenting formatter and the playground inspection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// One problem, in the shape editors take diagnostics in.  Lines and columns
// count from 1, as the front end reports them.
struct StudioDiagnostic {
    uint64_t line = 1;
    uint64_t character = 1;
    std::string message;  // "Sintaks Lexer: ..." / "Sintaks Parser: ..."
    std::string code;     // "lexer-error" / "parser-error"
};

// Empty, or the first lexical or syntax error.
std::vector<StudioDiagnostic> studio_collect_diagnostics(std::string_view source);
std::string studio_api_check(std::string_view body);

// The source re-indented with four spaces per open bracket, line by line.
std::string studio_format_source(std::string_view source);
std::string studio_api_format(std::string_view body);

// The playground's pretty JSON report: security findings, tokens, tree,
// bytecode listing, ownership check, run, variables and time taken.
std::string playground_inspect_program(std::string_view source);
std::string studio_api_playground_eval(std::string_view body);

}  // namespace tarvo
