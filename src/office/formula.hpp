// Spreadsheet formulas over one sheet: calls of seventeen functions (SUM,
// AVERAGE, MIN, MAX, COUNT, IF, VLOOKUP, CONCAT, UPPER, LOWER, TRIM, LEN,
// ABS, ROUND, PMT, NOW, TODAY) and expressions with the usual precedence:
//
//   comparison := join { ("=" | "<>" | "<" | ">" | "<=" | ">=") join }
//   join       := sum { "&" sum }
//   sum        := product { ("+" | "-") product }
//   product    := unary { ("*" | "/") unary }
//   unary      := ("+" | "-") unary | primary
//   primary    := number | "text" | reference | NAME "(" arguments ")" | "(" comparison ")"
//
// A referenced cell that holds a formula is evaluated in turn.  The sheet is
// only read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "office/sheet.hpp"

namespace tarvo::office {

// The value of the formula (with or without its leading "="), or an error
// text such as "Rumus tidak didukung: {formula}" or "Referensi melingkar pada
// sel {ref}".  Division by zero and a failed lookup are the texts "#DIV/0!"
// and "#N/A", not errors.
Result<CellValue, std::string> xlsx_evaluate_formula(const Worksheet& sheet, std::string_view formula);

// The arguments of a call: cut at commas outside double quotes and
// parentheses, each trimmed; a trailing comma adds no empty piece.
std::vector<std::string> split_function_arguments(std::string_view text);

}  // namespace tarvo::office
