// The style linter: five rules over a parsed program (unused variables, naming,
// unreachable statements, declarations without a value, empty blocks), reported
// as warnings sorted by position.  It reads the syntax tree only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lang/ast.hpp"

namespace tarvo {

enum class LintLevel : uint8_t { Peringatan = 0, Galat = 1, Info = 2 };

// "Peringatan", "Galat", "Info".
std::string_view lint_level_name(LintLevel level);

struct LintWarning {
    std::string code;
    std::string message;
    std::optional<std::string> suggestion;
    uint64_t line = 0;
    uint64_t column = 0;
    LintLevel level = LintLevel::Peringatan;
};

// The working state of one run; a linter may be used again for another program.
struct StyleLinter {
    std::vector<LintWarning> warnings;
    // Every declared variable, loop variable and parameter, with the position
    // of its latest declaration, in the order first declared.
    std::vector<std::pair<std::string, std::pair<uint64_t, uint64_t>>> declared;
    std::unordered_map<std::string, size_t> declared_index;
    std::unordered_set<std::string> used;
};

std::vector<LintWarning> lint_program(StyleLinter& linter, const Program& program);
void lint_walk_statements(StyleLinter& linter, const std::vector<Stmt>& statements);
void lint_walk_expression(StyleLinter& linter, const Expr& expr);

bool is_camel_case(std::string_view name);
std::string to_snake_case(std::string_view name);
bool is_pascal_case(std::string_view name);
std::string to_pascal_case(std::string_view name);

// Sorts by line, then column, keeping the order of warnings at one position.
void sort_lint_warnings(std::vector<LintWarning>& warnings);

}  // namespace tarvo
