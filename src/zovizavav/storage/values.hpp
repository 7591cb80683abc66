// The plain records every layer of the database passes around: the database
// value, a stored row with its version header, the catalog record of a table
// and the outcome of one statement.
//
// Rows keep their columns as interned upper-case names (base/intern.hpp) in a
// small flat list: a lookup compares integers, and a row, once stored, is
// shared read-only between the table's version list and every statement that
// reads it, so no SELECT copies stored rows.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/intern.hpp"

namespace tarvo::db {

// Null, Boolean, Integer, Float, Text: the variant order is part of the format.
struct DbValue {
    std::variant<std::monostate, bool, int64_t, double, std::string> v;

    DbValue() = default;
    static DbValue null() { return {}; }
    static DbValue boolean(bool b) { DbValue d; d.v = b; return d; }
    static DbValue integer(int64_t i) { DbValue d; d.v = i; return d; }
    static DbValue floating(double x) { DbValue d; d.v = x; return d; }
    static DbValue text(std::string s) { DbValue d; d.v = std::move(s); return d; }

    bool is_null() const { return v.index() == 0; }
    bool is_bool() const { return v.index() == 1; }
    bool is_int() const { return v.index() == 2; }
    bool is_float() const { return v.index() == 3; }
    bool is_text() const { return v.index() == 4; }
    bool as_bool() const { return std::get<1>(v); }
    int64_t as_int() const { return std::get<2>(v); }
    double as_float() const { return std::get<3>(v); }
    const std::string& as_text() const { return std::get<4>(v); }
};

// Text form: NULL, true/false, digits, the shortest positional float, the text.
std::string db_value_to_display_string(const DbValue& v);
// Structural equality: same variant and equal payload (NaN equals nothing).
bool db_value_eq(const DbValue& a, const DbValue& b);
// Value class of a declared type: 0 integer, 1 float, 2 text, 3 boolean, 4 date/time.
int sql_type_affinity(std::string_view declared_type);

// Float texts shared by the codecs: the shortest digits that read back, laid
// out positionally (display), JSON-style (positional between 1e-5 and 1e16,
// else exponent with a sign) or debug-style (Part of the syntax tree's text).
std::string float_display_text(double x);
std::string float_json_text(double x);
std::string float_debug_text(double x);

// Saturating conversion of a double to a signed 64-bit integer (NaN gives 0).
int64_t saturate_to_i64(double x);

// Interned column key: the upper-cased column name.
Symbol column_key(std::string_view upper_name);
// Full Unicode upper-casing; ASCII texts take a fast road.
std::string upper(std::string_view s);
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);

struct Row {
    // A row loaded from the page file keeps its list in its page's memory
    // (the loader's arena); every other row, and every copy, on the heap.
    std::pmr::vector<std::pair<Symbol, DbValue>> fields;

    const DbValue* find(Symbol key) const {
        for (const auto& [k, val] : fields)
            if (k == key) return &val;
        return nullptr;
    }
    // Sets or replaces the value under `key`.
    void set(Symbol key, DbValue val);
    bool empty() const { return fields.empty(); }
};

struct MvccHeader {
    uint64_t xmin = 0;
    uint64_t xmax = 0;
};

enum class ForeignKeyAction { NoAction, Restrict, Cascade, SetNull };
const char* foreign_key_action_name(ForeignKeyAction a);

struct ColumnDef {
    std::string name;
    std::string col_type;
    bool not_null = false;
    std::optional<std::string> default_value;
    bool is_unique = false;
    bool is_serial = false;
    bool is_primary_key = false;
    std::optional<std::pair<std::string, std::string>> references;
};

struct ForeignKeyConstraint {
    std::string column;
    std::string foreign_table;
    std::string foreign_column;
    std::optional<ForeignKeyAction> on_delete;
    std::optional<ForeignKeyAction> on_update;
};

struct TableSchema {
    std::string name;
    std::vector<std::pair<std::string, std::string>> columns;
    std::vector<ColumnDef> column_defs;
    std::optional<std::string> primary_key;
    std::vector<ForeignKeyConstraint> foreign_keys;
    uint32_t root_page_id = 0;
    uint64_t serial_counter = 0;
};

struct QueryResult {
    enum class Kind { Rows, Message, Error } kind = Kind::Message;
    std::vector<std::string> columns;
    std::vector<std::vector<DbValue>> rows;
    uint64_t count = 0;
    std::string text;  // Message or Error

    static QueryResult message(std::string t) {
        QueryResult r;
        r.text = std::move(t);
        return r;
    }
    static QueryResult error(std::string t) {
        QueryResult r;
        r.kind = Kind::Error;
        r.text = std::move(t);
        return r;
    }
    bool is_error() const { return kind == Kind::Error; }
};

}  // namespace tarvo::db
