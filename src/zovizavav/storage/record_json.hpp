// The JSON texts in which the page file keeps catalog records and row
// records: compact, keys in declaration order, optional keys left out, and a
// reader that accepts the object and the positional array shape of each
// record.  Hand-written so that writing a row costs one pass over its values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

std::string table_schema_to_json(const TableSchema& schema);
std::optional<TableSchema> table_schema_from_json(std::string_view json);

// Row keys are written with their interned (upper-case) names.
std::string row_to_json(const MvccHeader& header, const Row& row);
// Rewrites the xmax of a row record in row_to_json's layout where it
// stands, when the new number has as many digits as the old one; false
// (the record untouched) otherwise, and the caller writes it anew.
bool row_record_set_xmax(char* record, size_t size, uint64_t xmax);
// Reads a row record into `header` and `row` (whose list is emptied first
// and keeps its room, so a caller reading many rows can size it once); false
// when the text is not a row record, `row` then holding any part of it.
bool row_record_from_json(std::string_view json, MvccHeader& header, Row& row);

// A JSON string literal of `s` with the record escapes.
void append_json_string(std::string& out, std::string_view s);
void append_db_value_json(std::string& out, const DbValue& v);

}  // namespace tarvo::db
