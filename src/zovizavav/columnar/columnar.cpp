// Every insert starts chunks of its own (a partly filled chunk is never
// topped up), and the average divides by every row ever inserted, so rows
// whose value was skipped or missing count as zeros.
#include "zovizavav/columnar/columnar.hpp"

#include <fmt/format.h>

#include <cmath>
#include <mutex>

namespace tarvo::db {

namespace {

// Indexes of ColumnVector's alternatives. The integer and date vectors share the type
// std::vector<int64_t>, so every access goes by index; getting by type would be ambiguous.
enum : size_t { kIntegerColumn = 0, kFloatColumn = 1, kTextColumn = 2, kBooleanColumn = 3, kDateColumn = 4 };

// Class code 2, and any code outside 0 to 4, falls to the default and gets a text vector.
ColumnVector vector_of_class(uint8_t cls) {
    ColumnVector v;
    switch (cls) {
        case 0: v.data.emplace<kIntegerColumn>(); break;
        case 1: v.data.emplace<kFloatColumn>(); break;
        case 3: v.data.emplace<kBooleanColumn>(); break;
        case 4: v.data.emplace<kDateColumn>(); break;
        default: v.data.emplace<kTextColumn>(); break;
    }
    return v;
}

// One empty vector per declared column, keyed by its upper-case name; row lookups and the
// aggregates' column names must use that form.
ColumnChunk column_chunk_new(const ColumnarTable& t) {
    ColumnChunk c;
    for (const auto& [name, cls] : t.column_classes) c.vectors.insert_or_assign(upper(name), vector_of_class(cls));
    return c;
}

// A value that does not fit the vector's kind is skipped.
void column_vector_push(ColumnVector& vec, const DbValue& v) {
    switch (vec.data.index()) {
        case kIntegerColumn:
            if (v.is_int()) std::get<kIntegerColumn>(vec.data).push_back(v.as_int());
            else if (v.is_float()) std::get<kIntegerColumn>(vec.data).push_back(saturate_to_i64(v.as_float()));
            break;
        case kFloatColumn:
            if (v.is_float()) std::get<kFloatColumn>(vec.data).push_back(v.as_float());
            else if (v.is_int()) std::get<kFloatColumn>(vec.data).push_back(static_cast<double>(v.as_int()));
            break;
        case kTextColumn:
            // The only kind that keeps every value: any non-text value, including the one passed
            // for a missing column, goes in as its display string.
            std::get<kTextColumn>(vec.data).push_back(v.is_text() ? v.as_text() : db_value_to_display_string(v));
            break;
        case kBooleanColumn:
            // Stored as one byte, 1 or 0; a value that is not boolean is skipped.
            if (v.is_bool()) std::get<kBooleanColumn>(vec.data).push_back(v.as_bool() ? 1 : 0);
            break;
        case kDateColumn:
            if (v.is_int()) std::get<kDateColumn>(vec.data).push_back(v.as_int());
            break;
    }
}

void column_chunk_push_row(ColumnChunk& chunk, const ColumnarRow& row) {
    // A default-constructed value handed over when the row lacks a column; each vector keeps or
    // skips it by its own rule.
    static const DbValue kNull;
    for (auto& [key, vec] : chunk.vectors) {
        const DbValue* value = nullptr;
        // An exact match on the upper-case key comes first; otherwise the row's names are scanned
        // ignoring ASCII case, so a row name "price" still reaches the key "PRICE".
        if (auto it = row.find(key); it != row.end()) {
            value = &it->second;
        } else {
            for (const auto& [name, v] : row)
                if (eq_ignore_ascii_case(name, key)) {
                    value = &v;
                    break;
                }
        }
        column_vector_push(vec, value ? *value : kNull);
    }
    // Counts every row pushed, even one whose values every vector skipped.
    ++chunk.row_count;
}

void columnar_table_append_rows(ColumnarTable& t, const std::vector<ColumnarRow>& rows) {
    // With no rows, no chunk is created and total_rows stays as it was.
    if (rows.empty()) return;
    ColumnChunk chunk = column_chunk_new(t);
    for (const ColumnarRow& row : rows) {
        column_chunk_push_row(chunk, row);
        // A full chunk is closed and a fresh one started: 20000 rows give chunks of 8192, 8192 and
        // 3616 rows.
        if (chunk.row_count >= kColumnChunkRows) {
            t.chunks.push_back(std::move(chunk));
            chunk = column_chunk_new(t);
        }
    }
    // Exactly 8192 rows leave a fresh empty chunk after the loop, and it is dropped here.
    if (chunk.row_count > 0) t.chunks.push_back(std::move(chunk));
    t.total_rows += rows.size();
}

double columnar_column_sum(const ColumnarTable& t, const std::string& column) {
    double total = 0.0;
    for (const ColumnChunk& c : t.chunks) {
        auto it = c.vectors.find(column);
        if (it == c.vectors.end()) continue;
        // Integers add in uint64_t, so overflow wraps: INT64_MAX and 1 in one chunk add to
        // INT64_MIN. The wrap stays within a chunk, because the chunk sums meet in double.
        // Boolean, date and text vectors add nothing.
        if (const auto* ints = std::get_if<kIntegerColumn>(&it->second.data)) {
            uint64_t sum = 0;  // wraps like the engine's integers
            for (int64_t x : *ints) sum += static_cast<uint64_t>(x);
            total += static_cast<double>(static_cast<int64_t>(sum));
        } else if (const auto* floats = std::get_if<kFloatColumn>(&it->second.data)) {
            double sum = -0.0;
            for (double x : *floats) sum += x;
            total += sum;
        }
    }
    return total;
}

// -1, 0 or 1 between two values of one variant (Integer, Float or Text);
// NaN compares as neither smaller nor greater.
int compare_same(const DbValue& a, const DbValue& b) {
    // Both values must be of the same variant, which the caller checks. The greater-than test
    // yields a bool that converts to 1 or 0; for NaN both tests are false, which gives 0.
    if (a.is_int()) return a.as_int() < b.as_int() ? -1 : a.as_int() > b.as_int();
    if (a.is_float()) return a.as_float() < b.as_float() ? -1 : a.as_float() > b.as_float();
    return a.as_text().compare(b.as_text()) < 0 ? -1 : a.as_text() > b.as_text();
}

// The vector's greatest (want 1) or smallest (want -1) value; nothing for an
// empty vector, a boolean or a date column.  Floats pass over NaN.
std::optional<DbValue> column_vector_extreme(const ColumnVector& vec, int want) {
    switch (vec.data.index()) {
        case kIntegerColumn: {
            const auto& xs = std::get<kIntegerColumn>(vec.data);
            if (xs.empty()) return std::nullopt;
            int64_t best = xs[0];
            for (int64_t x : xs)
                if ((want > 0 && x > best) || (want < 0 && x < best)) best = x;
            return DbValue::integer(best);
        }
        case kFloatColumn: {
            const auto& xs = std::get<kFloatColumn>(vec.data);
            if (xs.empty()) return std::nullopt;
            double best = xs[0];
            for (double x : xs)
                best = want > 0 ? std::fmax(best, x) : std::fmin(best, x);
            return DbValue::floating(best);
        }
        case kTextColumn: {
            const auto& xs = std::get<kTextColumn>(vec.data);
            if (xs.empty()) return std::nullopt;
            const std::string* best = &xs[0];
            for (const std::string& x : xs)
                if ((want > 0 && x > *best) || (want < 0 && x < *best)) best = &x;
            return DbValue::text(*best);
        }
        default: return std::nullopt;
    }
}

DbValue columnar_column_extreme(const ColumnarTable& t, const std::string& column, int want) {
    std::optional<DbValue> running;
    for (const ColumnChunk& c : t.chunks) {
        auto it = c.vectors.find(column);
        if (it == c.vectors.end()) continue;
        std::optional<DbValue> v = column_vector_extreme(it->second, want);
        if (!v) continue;
        if (!running) running = std::move(v);
        else if (running->v.index() == v->v.index() && compare_same(*v, *running) == want) running = std::move(v);
    }
    // When no chunk gave a value, as for an empty table or a boolean column, the result is null.
    return running ? std::move(*running) : DbValue::null();
}

std::string not_found(std::string_view name) { return fmt::format("Tabel kolumnar '{}' tidak ditemukan", name); }

}  // namespace

ColumnarStore columnar_store_new() { return ColumnarStore{std::make_shared<ColumnarTables>()}; }

Result<Unit, std::string> columnar_create_table(const ColumnarStore& store, std::string_view name,
                                                std::unordered_map<std::string, uint8_t> column_classes,
                                                std::vector<std::string> sort_key) {
    // The key is upper-cased for the check and stored as the name, so "orders" and "Orders"
    // collide; the exclusive lock covers the check and the insert together.
    std::string key = upper(name);
    std::unique_lock lock(store.data->lock);
    if (store.data->tables.count(key)) return Err(fmt::format("Tabel kolumnar '{}' sudah ada", name));
    ColumnarTable t;
    t.name = key;
    t.sort_key = std::move(sort_key);
    t.column_classes = std::move(column_classes);
    store.data->tables.emplace(std::move(key), std::move(t));
    return Unit{};
}

bool columnar_table_exists(const ColumnarStore& store, std::string_view name) {
    const std::string key = upper(name);
    std::shared_lock lock(store.data->lock);
    return store.data->tables.count(key) > 0;
}

Result<uint64_t, std::string> columnar_insert(const ColumnarStore& store, std::string_view name,
                                              const std::vector<ColumnarRow>& rows) {
    const std::string key = upper(name);
    // Exclusive, since appending changes the chunks and total_rows.
    std::unique_lock lock(store.data->lock);
    auto it = store.data->tables.find(key);
    if (it == store.data->tables.end()) return Err(not_found(name));
    columnar_table_append_rows(it->second, rows);
    return static_cast<uint64_t>(rows.size());
}

Result<DbValue, std::string> columnar_aggregate(const ColumnarStore& store, std::string_view table,
                                                std::string_view function, std::string_view column) {
    const std::string key = upper(table);
    std::shared_lock lock(store.data->lock);
    auto it = store.data->tables.find(key);
    if (it == store.data->tables.end()) return Err(not_found(table));
    const ColumnarTable& t = it->second;
    // Both are upper-cased, so "sum" and "Sum" match, and the column meets the chunk keys.
    const std::string f = upper(function);
    const std::string col = upper(column);
    // SUM always yields a float, even over an integer column.
    if (f == "SUM" || f == "JUMLAH") return DbValue::floating(columnar_column_sum(t, col));
    // Values 10 and 20 in a table of four rows give 30 / 4 = 7.5; an empty table gives 0.0 instead
    // of a division by zero.
    if (f == "AVG" || f == "RATA_RATA")
        return DbValue::floating(t.total_rows == 0 ? 0.0
                                                   : columnar_column_sum(t, col) / static_cast<double>(t.total_rows));
    if (f == "MIN" || f == "TERKECIL") return columnar_column_extreme(t, col, -1);
    if (f == "MAX" || f == "MAKS" || f == "TERBESAR") return columnar_column_extreme(t, col, 1);
    // COUNT ignores the column.
    if (f == "COUNT" || f == "HITUNG") return DbValue::integer(static_cast<int64_t>(t.total_rows));
    return Err(fmt::format("Fungsi agregasi OLAP '{}' tidak didukung", function));
}

Result<uint64_t, std::string> exec_columnar_insert(const ColumnarStore& store, std::string_view table,
                                                   const std::vector<std::string>& columns,
                                                   const std::vector<std::vector<DbValue>>& rows) {
    std::vector<ColumnarRow> maps;
    maps.reserve(rows.size());
    for (const auto& values : rows) {
        ColumnarRow m;
        // Pairs up to the shorter list: three names with two values make two entries. A repeated
        // name keeps the later value, and names keep their given case until matched at push time.
        for (size_t i = 0; i < std::min(columns.size(), values.size()); ++i) m.insert_or_assign(columns[i], values[i]);
        maps.push_back(std::move(m));
    }
    return columnar_insert(store, table, maps);
}

Result<ColumnarAggregateResult, std::string> exec_columnar_aggregation(const ColumnarStore& store,
                                                                      const ColumnarAggregation& stmt) {
    ColumnarAggregateResult out;
    // The single result row is made first; each aggregate then appends one cell, and one label
    // that is the alias or the text as written, such as "sum(price)".
    out.rows.emplace_back();
    for (const ColumnarAggregateItem& item : stmt.aggregates) {
        out.labels.push_back(item.alias ? *item.alias : fmt::format("{}({})", item.function, item.column));
        // Each aggregate takes the store's lock on its own, so an insert may land between two of
        // them.
        auto v = columnar_aggregate(store, stmt.table, item.function, item.column);
        // The first failure discards the labels and cells already built.
        if (v.is_err()) return Err(v.release_error());
        out.rows[0].push_back(v.release_value());
    }
    return out;
}

}  // namespace tarvo::db
