// The document store's query language: dotted-path lookup, value ordering,
// the filter operators, filter matching and sort order.  Pure functions; a
// malformed filter is never an error, it gets the truth value the rules give.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tarvo::db {

// Documents keep their keys in insertion order and their numbers in the form
// they were read: unsigned, negative or floating point.
using JsonValue = nlohmann::ordered_json;

// Equality where the number's form counts (1 is not 1.0) and key order does not.
bool docdb_json_equal(const JsonValue& a, const JsonValue& b);
// The value at a dotted path (numeric segments index arrays); null when absent.
const JsonValue* docdb_find_path(const JsonValue& v, std::string_view path);
std::optional<JsonValue> docdb_get_path(const JsonValue& v, std::string_view path);
// -1, 0 or 1: null first, booleans, numbers as doubles, strings by bytes;
// every other pair is equal.
int docdb_compare_values(const JsonValue& a, const JsonValue& b);
// `field` null means absent.
bool docdb_eval_operator(const JsonValue* field, std::string_view name, const JsonValue& operand);
bool docdb_array_contains_value(const JsonValue& operand_array, const JsonValue* field);
bool docdb_filter_matches(const JsonValue& doc, const JsonValue& filter);
bool docdb_sort_less(const JsonValue& spec, const JsonValue& a, const JsonValue& b);

}  // namespace tarvo::db
