/*
 * Builds per-table statistics and turns them into planner estimates. exec_analyze_table reads the
 * versions visible to a transaction and stores, under table_stats_lock, the row count, an average
 * row width, a page count and a distinct count for each column. estimate_selectivity uses those
 * distinct counts for = and <> and fixed fractions for every other condition. plan_table_access
 * weighs a sequential scan against an index scan when the WHERE clause is one equality on the
 * primary key or an indexed column. plan_join_method picks a nested loop or a hash join from the
 * stored row counts, using 10 rows for a table without statistics.
 */
#include "zovizavav/exec/planner_stats.hpp"

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "base/intern.hpp"
#include "base/unicode_case.hpp"
#include "zovizavav/exec/engine.hpp"

namespace tarvo::db {

namespace {

// The column a comparison names (left side first), without its "table."
// prefix.
std::optional<std::string> compared_column(const SqlExpr& c) {
    // Callers pass only Binary conditions, whose two kids this reads; when both kids are columns
    // the left one is taken.
    const SqlExpr* col = nullptr;
    if (c.kids[0].kind == ExprKind::Column) col = &c.kids[0];
    else if (c.kids[1].kind == ExprKind::Column) col = &c.kids[1];
    if (!col) return std::nullopt;
    // Only the text after the first dot is kept, so "t.c" gives "c".
    size_t dot = col->text.find('.');
    return dot == std::string::npos ? col->text : col->text.substr(dot + 1);
}

// Returns a copy, so the lock is released before the caller reads it.
std::optional<TableStatistics> statistics_of(QueryEngine& e, const std::string& T) {
    std::shared_lock lock(e.table_stats_lock);
    auto it = e.table_stats.find(T);
    if (it == e.table_stats.end()) return std::nullopt;
    return it->second;
}

TableStatistics analyze_one(const std::string& T, const TableSchema& schema, const VersionList::View& versions,
                            uint64_t txn) {
    std::vector<const Row*> visible;
    for (size_t i = 0; i < versions.size; ++i) {
        MvccHeader h = versions[i].header();
        // Under txn 5, a version with xmin 3 and xmax 7 counts, but one with xmax 5 does not.
        if (h.xmin <= txn && (h.xmax == 0 || h.xmax > txn)) visible.push_back(versions[i].row.get());
    }
    TableStatistics st;
    st.table_name = T;
    st.row_count = visible.size();
    if (!visible.empty()) {
        // Only the first 100 visible rows in stored order are sampled for width.
        size_t sample = std::min<size_t>(visible.size(), 100);
        uint64_t sum = 0;
        for (size_t i = 0; i < sample; ++i)
            for (const auto& [key, value] : visible[i]->fields)
                sum += symbol_name(key).size() + db_value_to_display_string(value).size() + 8;
        // Width has a floor of 32: two sampled rows summing to 50 give 25, which becomes 32.
        st.avg_row_width = std::max<uint64_t>(sum / sample, 32);
        // 1000 rows of width 40 give ceil(40000 / 4096) = 10 pages, with at least 1.
        st.page_count = std::max<uint64_t>((st.row_count * st.avg_row_width + 4095) / 4096, 1);
    }
    for (const auto& [name, type] : schema.columns) {
        std::string C = upper(name);
        Symbol key = column_key(C);
        std::set<std::string> texts;
        for (const Row* row : visible)
            if (const DbValue* v = row->find(key); v && !v->is_null()) texts.insert(db_value_to_display_string(*v));
        st.column_stats[C] = ColumnStatistics{name, texts.size()};
    }
    return st;
}

}  // namespace

QueryResult exec_analyze_table(QueryEngine& e, const std::optional<std::string>& table, uint64_t txn) {
    // Held shared through the whole loop, so schemas.at finds every gathered name.
    std::shared_lock schemas(e.schemas_lock);
    std::vector<std::string> names;
    if (table) {
        std::string T = upper(*table);
        if (!e.schemas.count(T))
            return QueryResult::error(fmt::format("Tabel '{}' tidak ditemukan untuk dianalisis", *table));
        names.push_back(T);
    } else {
        for (const auto& [name, schema] : e.schemas) names.push_back(name);
    }
    std::string summary;
    for (const std::string& T : names) {
        const TableSchema& schema = e.schemas.at(T);
        auto data = e.table(T);
        // A table without data is analyzed over an empty view and gets 0 rows.
        TableStatistics st = analyze_one(T, schema, data ? data->versions.view() : VersionList::View{}, txn);
        if (!summary.empty()) summary += "; ";
        summary += fmt::format("Tabel '{}' ({} baris, {} halaman, {} kolom)", T, st.row_count, st.page_count,
                               schema.columns.size());
        // Taken only to store the result, which was built without it.
        std::unique_lock lock(e.table_stats_lock);
        e.table_stats[T] = std::move(st);
    }
    return QueryResult::message("Operasi ANALISIS_TABEL selesai: " + summary);
}

double estimate_selectivity(QueryEngine& e, const std::string& table, const SqlExpr& condition) {
    switch (condition.kind) {
        case ExprKind::Between: return 0.2;
        case ExprKind::InList: {
            // Each kid past the first adds 5%, up to 90%: IN (1,2,3) gives 0.15, and NOT IN gives
            // 0.85.
            double s = std::min(0.05 * static_cast<double>(condition.kids.size() - 1), 0.9);
            return condition.negated ? 1 - s : s;
        }
        case ExprKind::IsNull: return condition.negated ? 0.95 : 0.05;
        case ExprKind::Binary: break;
        default: return 0.5;
    }
    auto column = compared_column(condition);
    if (!column) return 0.5;
    switch (condition.op) {
        case SqlBinaryOp::Eq:
        case SqlBinaryOp::Neq: {
            bool eq = condition.op == SqlBinaryOp::Eq;
            auto st = statistics_of(e, upper(table));
            if (st) {
                auto it = st->column_stats.find(upper(*column));
                if (it != st->column_stats.end() && it->second.distinct_count != 0) {
                    // With 4 distinct values, = gives 0.25 and <> gives 0.75; a zero count falls
                    // through to the fixed values.
                    double one = 1.0 / static_cast<double>(it->second.distinct_count);
                    return eq ? std::min(one, 1.0) : std::max(1 - one, 0.0);
                }
            }
            return eq ? 0.05 : 0.95;
        }
        case SqlBinaryOp::Gt:
        case SqlBinaryOp::Lt:
        case SqlBinaryOp::Gte:
        case SqlBinaryOp::Lte: return 0.33;
        case SqlBinaryOp::Like: return 0.1;
        case SqlBinaryOp::NotLike: return 0.9;
        default: return 0.5;
    }
}

PlanEstimate plan_table_access(QueryEngine& e, const std::string& table, const std::optional<SqlExpr>& where,
                               const PlanCostConstants& c) {
    std::string T = upper(table);
    std::optional<std::string> primary_key;
    {
        std::shared_lock lock(e.schemas_lock);
        auto it = e.schemas.find(T);
        if (it != e.schemas.end()) primary_key = it->second.primary_key;
    }
    uint64_t rows, pages, width;
    // Without statistics, every stored version counts as a row, ended ones included, or 10 when
    // the table has no data.
    if (auto st = statistics_of(e, T)) {
        rows = st->row_count;
        pages = st->page_count;
        width = st->avg_row_width;
    } else {
        auto data = e.table(T);
        rows = data ? data->versions.view().size : 10;
        pages = std::max<uint64_t>((rows * 64 + 4095) / 4096, 1);
        width = 64;
    }
    double n = static_cast<double>(rows);
    double sel = where ? estimate_selectivity(e, table, *where) : 1.0;
    // At least one row is expected: 0.05 of 30 rows is 1.5, which gives 2.
    double wanted = std::max(std::ceil(sel * n), 1.0);
    // Values at or above the largest uint64_t are clamped, because the cast could not hold them.
    uint64_t est_rows = wanted >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max()
                                                         : static_cast<uint64_t>(wanted);
    double seq_cost = n * c.row_cost + static_cast<double>(pages) * c.page_cost;
    if (where) seq_cost += n * c.operator_cost;

    std::optional<std::string> index;
    // Only an equality at the top of the WHERE clause can choose an index, so a condition inside
    // AND never does.
    if (where && where->kind == ExprKind::Binary && where->op == SqlBinaryOp::Eq)
        if (auto column = compared_column(*where)) {
            if (primary_key && eq_ignore_ascii_case(*primary_key, *column)) {
                index = "pk_" + utf8_to_lower(T);
            } else {
                std::shared_lock lock(e.index_names_lock);
                // The first index in map order on this table and column is used.
                for (const auto& [name, entry] : e.index_names)
                    if (entry.first == T && eq_ignore_ascii_case(entry.second, *column)) {
                        index = name;
                        break;
                    }
            }
        }
    PlanEstimate out{"Seq Scan on " + table, 0.0, seq_cost, est_rows, width};
    if (index) {
        double est = static_cast<double>(est_rows);
        // Index pages are ceil(sel × pages), capped at the estimated rows and never below 1.
        double index_pages = std::max(std::min(std::ceil(sel * static_cast<double>(pages)), est), 1.0);
        double index_cost = (c.row_cost + c.index_row_cost) * est + (index_pages * c.index_page_cost + 0.15);
        // The index scan replaces the sequential scan only when it is strictly cheaper.
        if (seq_cost > index_cost) out = {fmt::format("Index Scan using {} on {}", *index, table), 0.15, index_cost,
                                          est_rows, width};
    }
    return out;
}

PlanEstimate plan_join_method(QueryEngine& e, const std::string& left, const std::string& right,
                              const PlanCostConstants& c) {
    uint64_t left_rows = 10, right_rows = 10;
    {
        std::shared_lock lock(e.table_stats_lock);
        if (auto it = e.table_stats.find(upper(left)); it != e.table_stats.end()) left_rows = it->second.row_count;
        if (auto it = e.table_stats.find(upper(right)); it != e.table_stats.end()) right_rows = it->second.row_count;
    }
    double l = static_cast<double>(left_rows), r = static_cast<double>(right_rows);
    double nested_cost = r * l * c.operator_cost + l * c.row_cost;
    double hash_startup = c.operator_cost * r + 5.0;
    double hash_cost = hash_startup + c.operator_cost * static_cast<double>(left_rows + right_rows);
    // 100 rows joined with 50 rows give 500 estimated rows, with at least 1.
    uint64_t rows = std::max<uint64_t>(left_rows * right_rows / 10, 1);
    // On equal costs, the hash join is chosen.
    if (nested_cost < hash_cost) return {"Nested Loop Join", 0.0, nested_cost, rows, 128};
    return {"Hash Join", hash_startup, hash_cost, rows, 128};
}

}  // namespace tarvo::db
