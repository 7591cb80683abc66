// The columnar store: column-oriented tables in memory beside the row
// tables, filled by inserts and read only through whole-table aggregates.
// Tables and columns are found by their full Unicode upper-case form.  One
// store per open database; nothing of it is written, so a reopened database
// starts without columnar tables.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "zovizavav/sql/ast_side_stores.hpp"
#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

// Kind codes follow the value classes of `sql_type_affinity`: integer,
// float, text, boolean, date/time.
struct ColumnVector {
    std::variant<std::vector<int64_t>, std::vector<double>, std::vector<std::string>, std::vector<uint8_t>,
                 std::vector<int64_t>>
        data;
};

// At most kColumnChunkRows rows; a vector holds only the values that fit
// its kind, so the vectors of one chunk need not line up.
inline constexpr uint64_t kColumnChunkRows = 8192;
struct ColumnChunk {
    std::unordered_map<std::string, ColumnVector> vectors;  // upper-case column name
    uint64_t row_count = 0;
};

struct ColumnarTable {
    std::string name;                   // upper-case
    std::vector<std::string> sort_key;  // kept, never read
    std::vector<ColumnChunk> chunks;
    std::unordered_map<std::string, uint8_t> column_classes;  // name as declared → class code
    uint64_t total_rows = 0;
};

struct ColumnarTables {
    std::shared_mutex lock;
    std::unordered_map<std::string, ColumnarTable> tables;  // upper-case name
};

using ColumnarRow = std::unordered_map<std::string, DbValue>;  // column name in any case → value

struct ColumnarStore {
    std::shared_ptr<ColumnarTables> data;
};

ColumnarStore columnar_store_new();
// "Tabel kolumnar '{name}' sudah ada" when the upper-case name is taken.
Result<Unit, std::string> columnar_create_table(const ColumnarStore& store, std::string_view name,
                                                std::unordered_map<std::string, uint8_t> column_classes,
                                                std::vector<std::string> sort_key);
bool columnar_table_exists(const ColumnarStore& store, std::string_view name);
// The number of rows given, or "Tabel kolumnar '{name}' tidak ditemukan".
Result<uint64_t, std::string> columnar_insert(const ColumnarStore& store, std::string_view name,
                                              const std::vector<ColumnarRow>& rows);
// SUM/JUMLAH, AVG/RATA_RATA (over every row ever inserted), MIN/TERKECIL,
// MAX/MAKS/TERBESAR, COUNT/HITUNG; else "Fungsi agregasi OLAP '{f}' tidak
// didukung".
Result<DbValue, std::string> columnar_aggregate(const ColumnarStore& store, std::string_view table,
                                                std::string_view function, std::string_view column);

// The statement glue.  Row i pairs the i-th name with the i-th value.
Result<uint64_t, std::string> exec_columnar_insert(const ColumnarStore& store, std::string_view table,
                                                   const std::vector<std::string>& columns,
                                                   const std::vector<std::vector<DbValue>>& rows);
struct ColumnarAggregateResult {
    std::vector<std::string> labels;
    std::vector<std::vector<DbValue>> rows;  // exactly one
};
// Each item over the whole table; the grouping, filter, order and limit
// fields are accepted and have no effect.
Result<ColumnarAggregateResult, std::string> exec_columnar_aggregation(const ColumnarStore& store,
                                                                      const ColumnarAggregation& stmt);

}  // namespace tarvo::db
