// EXPLAIN [ANALYZE]: the plan a statement would follow, one line per step,
// costed from counts and statistics alone; with ANALYZE the statement also
// runs (and takes full effect) and the measured times are added.
#include <chrono>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zovizavav/exec/executor.hpp"

namespace tarvo::db {

namespace {

// The line format shared by the scan and every other costed line, with costs printed to two
// decimals.
std::string estimate_line(const PlanEstimate& p) {
    return fmt::format("->  {}  (cost={:.2f}..{:.2f} rows={} width={})", p.label, p.startup_cost, p.total_cost, p.rows,
                       p.width);
}

// Milliseconds as a double, so times below one millisecond keep their fraction.
double elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// A FROM name that is missing from the schema map gets a fixed one-row virtual plan, with no join,
// grouping or sort lines. The name is looked up upper-cased under a shared lock.
std::vector<std::string> select_plan(QueryEngine& e, const Select& s) {
    bool stored;
    {
        std::shared_lock lock(e.schemas_lock);
        stored = e.schemas.count(upper(s.from_table)) != 0;
    }
    if (!stored)
        return {fmt::format("->  Result / Virtual Scan on {}  (cost=0.00..0.01 rows=1 width=32)", s.from_table)};
    PlanCostConstants c;
    PlanEstimate scan = plan_table_access(e, s.from_table, s.where_clause, c);
    std::vector<std::string> lines{estimate_line(scan)};
    std::vector<const JoinClause*> joins;
    for (const JoinClause& j : s.joins) joins.push_back(&j);
    // The single join field counts only when the joins list is empty, so the two are never both
    // shown.
    if (joins.empty() && s.join) joins.push_back(&*s.join);
    for (const JoinClause* j : joins) {
        // Each join is costed against the FROM table, not against the result of the joins before
        // it.
        PlanEstimate p = plan_join_method(e, s.from_table, j->table, c);
        lines.push_back(fmt::format("->  {} on {}  (cost={:.2f}..{:.2f} rows={} width={})", p.label, j->table,
                                    p.startup_cost, p.total_cost, p.rows, p.width));
    }
    double n = static_cast<double>(scan.rows);
    // Grouping is costed from the scan alone: it starts at the scan's total cost, each row adds
    // 0.0025, and half the rows are kept, at least one. A 1000-row scan with a total of 10.00
    // gives cost=10.00..12.50 rows=500.
    if (!s.group_by.empty())
        lines.push_back(fmt::format("->  HashAggregate on ({})  (cost={:.2f}..{:.2f} rows={} width={})",
                                    fmt::join(s.group_by, ", "), scan.total_cost, scan.total_cost + n * 0.0025,
                                    scan.rows < 2 ? 1 : scan.rows / 2, scan.width));
    if (s.order_by) {
        // The sort starts 5 after the scan and adds n times log2(n), floored at 1, times 0.0025.
        // It uses the scan's rows, not the grouped rows: 1024 rows after a total of 10.00 give
        // 15.00..40.60.
        double startup = scan.total_cost + 5.0;
        double total = startup + n * std::max(std::log2(n), 1.0) * 0.0025;
        lines.push_back(fmt::format("->  Sort by {} {}  (cost={:.2f}..{:.2f} rows={} width={})", s.order_by->column,
                                    s.order_by->is_desc ? "DESC" : "ASC", startup, total, scan.rows, scan.width));
    }
    return lines;
}

}  // namespace

QueryResult exec_explain(ExecContext& cx, ExplainStatement& s) {
    auto planning_start = std::chrono::steady_clock::now();
    const SqlStatement& inner = *s.stmt;
    std::vector<std::string> lines;
    bool costed = true;
    // Only SELECT is planned from statistics. INSERT, UPDATE and DELETE get fixed costs, and any
    // other kind gets its debug rendering with no costs.
    if (const auto* sel = std::get_if<Select>(&inner.v)) lines = select_plan(cx.engine, *sel);
    else if (const auto* ins = std::get_if<Insert>(&inner.v))
        lines.push_back(fmt::format("->  Insert on {}  (cost=0.00..0.05 rows=1 width=64)", ins->table));
    else if (const auto* up = std::get_if<Update>(&inner.v))
        lines.push_back(fmt::format("->  Update on {}  (cost=0.00..15.00 rows=1 width=64)", up->table));
    else if (const auto* del = std::get_if<Delete>(&inner.v))
        lines.push_back(fmt::format("->  Delete on {}  (cost=0.00..15.00 rows=1 width=64)", del->table));
    else {
        lines.push_back("->  Execute statement: " + sql_statement_debug_fmt(inner));
        costed = false;
    }
    double planning_ms = elapsed_ms(planning_start);

    if (s.analyze) {
        auto run_start = std::chrono::steady_clock::now();
        // The stored statement is passed by value through the full frame in the same transaction,
        // so its effects stay. An error ends EXPLAIN with that error and no plan.
        QueryResult run = exec_statement(cx.engine, *s.stmt, cx.txn);
        if (run.is_error()) return run;
        double run_ms = elapsed_ms(run_start);
        // A result that is not rows counts as one row.
        size_t result_rows = run.kind == QueryResult::Kind::Rows ? run.rows.size() : 1;
        // Measured figures are attached to the first line only, and only when that line has costs.
        // The maxima keep the printed times from falling below 0.012 and 0.025 ms.
        if (costed)
            lines.front() += fmt::format(" (actual time=0.010..{:.3f} rows={} loops=1)", std::max(run_ms, 0.012),
                                         result_rows);
        lines.push_back(fmt::format("Planning Time: {:.3f} ms", std::max(planning_ms, 0.025)));
        lines.push_back(fmt::format("Execution Time: {:.3f} ms", run_ms));
    }
    QueryResult r;
    r.kind = QueryResult::Kind::Rows;
    r.columns = {"QUERY PLAN"};
    // Each plan line becomes one single-column text row, moved out of the line list.
    for (std::string& line : lines) r.rows.push_back({DbValue::text(std::move(line))});
    r.count = r.rows.size();
    return r;
}

}  // namespace tarvo::db
