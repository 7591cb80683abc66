// The JSON texts in which the page file keeps catalog records and row
// records: compact, keys in declaration order, optional keys left out, and a
// reader that accepts the object and the positional array shape of each
// record.  Hand-written so that writing a row costs one pass over its values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

std::string table_schema_to_json(const TableSchema& schema);
std::optional<TableSchema> table_schema_from_json(std::string_view json);

// Row keys are written with their interned (upper-case) names.
std::string row_to_json(const MvccHeader& header, const Row& row);
// The same bytes appended to `out`.
void append_row_json(std::string& out, const MvccHeader& header, const Row& row);
// Rewrites the xmax of a row record in row_to_json's layout where it
// stands, when the new number has as many digits as the old one; false
// (the record untouched) otherwise, and the caller writes it anew.
bool row_record_set_xmax(char* record, size_t size, uint64_t xmax);
// Reads a row record into `header` and `row` (whose list is emptied first
// and keeps its room, so a caller reading many rows can size it once); false
// when the text is not a row record, `row` then holding any part of it.
bool row_record_from_json(std::string_view json, MvccHeader& header, Row& row);

// What the fast readers remember of the row records read before, so that
// the next record of the same table is mostly compared, not decoded: each
// key as written, and the last record's layout (the bytes between its
// values, each value's kind).  Nothing else reads it.
struct RowRecordMemo {
    struct Key {
        std::string written;  // quotes and colon included
        Symbol sym = kNoSymbol;
        bool repeated = false;  // the same as a key before it
        bool kept = false;
    };
    enum class Token : uint8_t { Xmin, Xmax, Integer, Text, Value };
    struct Piece {
        uint32_t at, size;  // the bytes before the value, in `bytes`
        Token token;
        bool kept;  // the value goes into the row, under `sym`
        Symbol sym;
    };
    std::vector<Key> keys;
    bool layout_known = false;
    std::vector<Piece> layout;
    uint32_t tail_at = 0, tail_size = 0;  // the bytes after the last value
    std::string bytes;
    // A record read by its layout, from its start to the end of its xmax
    // (at most 57 bytes), and its header: a record that starts with the
    // same bytes has the same header (the bytes after it end the number).
    char head[64];
    uint32_t head_size = 0;
    MvccHeader head_header;
    bool head_gated = false, head_passes = false;  // the projector's header test, asked of head_header
};

// Whether records with a header are wanted at all, asked once for a run of
// records with the same header (rows of one transaction follow each other).
class RowHeaderGate {
public:
    explicit RowHeaderGate(std::function<bool(const MvccHeader&)> wanted) : wanted_(std::move(wanted)) {}
    bool asks() const { return static_cast<bool>(wanted_); }
    bool pass(const MvccHeader& h) {
        return asked_ && h.xmin == last_.xmin && h.xmax == last_.xmax ? passes_ : ask(h);
    }

private:
    bool ask(const MvccHeader& h);

    std::function<bool(const MvccHeader&)> wanted_;
    MvccHeader last_;
    bool asked_ = false, passes_ = false;
};

// Reads of row records only the values under the keys `wanted` accepts: a
// record gives the header and those keys with exactly the values, and in
// the order, row_record_from_json would give them, and it is refused exactly
// when row_record_from_json refuses it.  With `wanted_header`, a record
// whose header it refuses is refused too, and mostly not read past its
// header.  One projector serves the records of one table on one thread: it
// remembers their keys.
class RowRecordProjector {
public:
    explicit RowRecordProjector(std::function<bool(Symbol)> wanted,
                                std::function<bool(const MvccHeader&)> wanted_header = {});
    // Fills `header` and `row` (whose fields are replaced, the room kept);
    // false when the text is not a row record or its header is not wanted.
    bool read(std::string_view json, MvccHeader& header, Row& row);

private:
    std::function<bool(Symbol)> wanted_;
    RowHeaderGate gate_;
    RowRecordMemo memo_;
    Row whole_;  // a record the fast road leaves to the general reader
};

// A JSON string literal of `s` with the record escapes.
void append_json_string(std::string& out, std::string_view s);
void append_db_value_json(std::string& out, const DbValue& v);

}  // namespace tarvo::db
