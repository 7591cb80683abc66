// Table statistics (gathered by ANALYZE, kept in memory only) and the cost
// model EXPLAIN prints: how a table is read, how two tables are joined, and
// which share of a table's rows a condition lets through.  The estimators
// only read counts and statistics, never rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "zovizavav/sql/ast.hpp"
#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

struct QueryEngine;

struct ColumnStatistics {
    std::string column_name;  // as the schema's column list writes it
    uint64_t distinct_count = 0;
};

struct TableStatistics {
    std::string table_name;  // upper-cased
    std::unordered_map<std::string, ColumnStatistics> column_stats;  // upper-cased column name
    uint64_t row_count = 0;
    uint64_t page_count = 1;
    uint64_t avg_row_width = 32;
};

// EXPLAIN's cost constants; every plan is costed with these values.
struct PlanCostConstants {
    double page_cost = 1.0;         // a page read by a sequential scan
    double index_page_cost = 1.5;   // a page fetched by an index scan
    double row_cost = 0.01;         // a row handled
    double index_row_cost = 0.005;  // a row fetched through an index
    double operator_cost = 0.0025;  // a condition or join comparison evaluated
};

struct PlanEstimate {
    std::string label;
    double startup_cost = 0;
    double total_cost = 0;
    uint64_t rows = 0;
    uint64_t width = 0;
};

// ANALYZE of one table (by its name as written) or of every table:
// "Operasi ANALISIS_TABEL selesai: Tabel 'T' (n baris, p halaman, c kolom); ..."
// or "Tabel '{}' tidak ditemukan untuk dianalisis".
QueryResult exec_analyze_table(QueryEngine& e, const std::optional<std::string>& table, uint64_t txn);

double estimate_selectivity(QueryEngine& e, const std::string& table, const SqlExpr& condition);
PlanEstimate plan_table_access(QueryEngine& e, const std::string& table, const std::optional<SqlExpr>& where,
                               const PlanCostConstants& c);
PlanEstimate plan_join_method(QueryEngine& e, const std::string& left, const std::string& right,
                              const PlanCostConstants& c);

}  // namespace tarvo::db
