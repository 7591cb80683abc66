// SELECT: the row source (no FROM, a stored table read through a snapshot of
// its versions, a CTE, a materialized view or a view), the key lookup that
// replaces the scan when WHERE is a column equal to a literal, the join road,
// filtering, then one of three roads (grouped, single-row aggregate, plain)
// and the result shaping: ORDER BY, titles and `*`, window values,
// projection, DISTINCT, OFFSET and LIMIT.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "runtime/sort.hpp"
#include "zovizavav/exec/change_rows.hpp"
#include "zovizavav/exec/eval.hpp"
#include "zovizavav/exec/query.hpp"

namespace tarvo::db {

namespace {

QueryResult no_from(ExecContext& cx, Select& s) {
    QueryResult r;
    r.kind = QueryResult::Kind::Rows;
    Row empty;
    std::vector<DbValue> row;
    for (const SqlExpr& item : s.columns) {
        auto v = eval_expr(cx.engine, item, empty);
        if (!v) return QueryResult::error(v.release_error());
        row.push_back(v.release_value());
        if (item.kind == ExprKind::Column || item.kind == ExprKind::Alias) r.columns.push_back(item.text);
        else r.columns.push_back(sql_expr_debug_fmt(item));
    }
    r.rows.push_back(std::move(row));
    r.count = 1;
    return r;
}

// The titled, expanded projection.
struct Projection {
    std::vector<std::string> titles;
    std::vector<SqlExpr> items;
};

Projection expand_projection(const Select& s, const TableSchema& schema,
                              const std::vector<std::pair<std::string, TableSchema>>& joined) {
    Projection p;
    for (const SqlExpr& c : s.columns)
        if (c.kind == ExprKind::Wildcard) {
            bool join_road = !s.joins.empty() || s.join;
            auto add = [&](const std::string& prefix, const TableSchema& from) {
                for (const auto& [name, type] : from.columns) {
                    std::string title = prefix.empty() ? name : prefix + "." + name;
                    p.items.push_back(SqlExpr::column(title));
                    p.titles.push_back(std::move(title));
                }
            };
            add(join_road ? s.from_table : std::string(), schema);
            for (const auto& [written, joined_schema] : joined) add(written, joined_schema);
            return p;
        }
    for (const SqlExpr& c : s.columns) {
        p.titles.push_back(result_column_name(c));
        p.items.push_back(c);
    }
    return p;
}

// Where a sort key comes from: a projection alias's expression, else the
// column.
const SqlExpr* order_expr(const Select& s, const SqlExpr& column_ref) {
    for (const SqlExpr& c : s.columns)
        if (c.kind == ExprKind::Alias && eq_ignore_ascii_case(c.text, column_ref.text)) return &c.kids[0];
    return &column_ref;
}

// Orders the rows; only the first `keep` are wanted afterwards (LIMIT), so
// only those are put in order and the rest dropped.
void order_rows(ExecContext& cx, const Select& s, std::vector<RowPtr>& rows, size_t keep) {
    std::vector<SqlExpr> refs;
    std::vector<bool> desc;
    for (auto& [name, d] : order_keys(*s.order_by)) {
        refs.push_back(SqlExpr::column(name));
        desc.push_back(d);
    }
    // Keys once per row: the same order as evaluating them at each comparison.
    struct Keyed {
        RowPtr row;
        ValueRow keys;
        size_t position = 0;  // scan order, which ties keep as the stable sort keeps it
    };
    std::vector<const SqlExpr*> exprs;
    bool plain_columns = true;
    for (const SqlExpr& ref : refs) {
        exprs.push_back(order_expr(s, ref));
        plain_columns = plain_columns && exprs.back()->kind == ExprKind::Column;
    }
    // An evaluation error gives NULL.
    auto keys_of = [&](RowPtr r, ValueRow& keys) {
        keys.clear();
        for (const SqlExpr* expr : exprs) {
            auto v = eval_expr(cx.engine, *expr, *r);
            keys.push_back(v ? v.release_value() : DbValue::null());
        }
    };
    if (keep < rows.size()) {
        // Only the head is wanted: a heap of the best `keep` rows so far,
        // its worst on top; a row that does not beat it costs no copy.
        auto before = [&](const Keyed& a, const Keyed& b) {
            if (compare_partition_rows(desc, a.keys, b.keys)) return true;
            if (compare_partition_rows(desc, b.keys, a.keys)) return false;
            return a.position < b.position;
        };
        std::vector<Keyed> heap;
        heap.reserve(keep + 1);
        Keyed probe;
        for (size_t i = 0; i < rows.size() && keep > 0; ++i) {
            // A later row comes before the worst kept one only by its keys;
            // plain columns are compared in place, without copying them.
            if (heap.size() == keep && plain_columns && !row_before_keys(*rows[i], exprs, desc, heap.front().keys))
                continue;
            probe.row = rows[i];
            probe.position = i;
            keys_of(rows[i], probe.keys);
            if (heap.size() == keep) {
                if (!before(probe, heap.front())) continue;
                std::pop_heap(heap.begin(), heap.end(), before);
                std::swap(heap.back(), probe);
            } else {
                heap.push_back(probe);
            }
            std::push_heap(heap.begin(), heap.end(), before);
        }
        std::sort_heap(heap.begin(), heap.end(), before);
        rows.resize(heap.size());
        for (size_t i = 0; i < heap.size(); ++i) rows[i] = heap[i].row;
        return;
    }
    std::vector<Keyed> keyed(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        keyed[i].row = rows[i];
        keys_of(rows[i], keyed[i].keys);
    }
    stable_merge_sort(keyed, [&](const Keyed& a, const Keyed& b) { return compare_partition_rows(desc, a.keys, b.keys); });
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].row;
}

bool has_window(const SqlExpr& e) {
    if (e.kind == ExprKind::WindowFunction) return true;
    for (const SqlExpr& k : e.kids)
        if (has_window(k)) return true;
    return false;
}

// ORDER BY over output rows (grouped road), then DISTINCT, OFFSET and LIMIT.
void finish_output_rows(const Select& s, const std::vector<SqlExpr>& projection, QueryResult& r) {
    if (s.order_by) {
        std::vector<size_t> positions;
        std::vector<bool> desc;
        for (auto& [name, d] : order_keys(*s.order_by)) {
            positions.push_back(find_column_index(r.columns, projection, name));
            desc.push_back(d);
        }
        stable_merge_sort(r.rows, [&](const ValueRow& a, const ValueRow& b) {
            return compare_output_rows(positions, desc, a, b);
        });
    }
    if (s.is_distinct) {
        std::vector<ValueRow> kept;
        DistinctRows distinct(kept);
        for (ValueRow& row : r.rows) distinct.push_if_new(kept, std::move(row));
        r.rows = std::move(kept);
    }
    size_t start = s.offset.value_or(0);
    if (start >= r.rows.size()) r.rows.clear();
    else r.rows.erase(r.rows.begin(), r.rows.begin() + static_cast<ptrdiff_t>(start));
    if (s.limit && r.rows.size() > *s.limit) r.rows.resize(*s.limit);
    r.count = r.rows.size();
}

// An aggregate-only SELECT over a stored table whose rows are not built yet
// reads the columns it names from the stored records, and the table stays
// unbuilt.  The table is looked up only for a SELECT of that form.
std::optional<QueryResult> unbuilt_table_aggregates(ExecContext& cx, const Select& s, const std::string& T) {
    return aggregates_from_records(cx, s, [&](const auto& parts, const PartRecordVisit& visit, bool threads) {
        if (CteScope::find(T)) return false;
        QueryEngine& e = cx.engine;
        std::shared_ptr<TableData> data;
        {
            std::shared_lock lock(e.schemas_lock);
            if (!e.schemas.contains(T)) return false;
            data = e.table(T);
        }
        return data && data->visit_unbuilt(parts, visit, threads);
    });
}

}  // namespace

QueryResult exec_select(ExecContext& cx, Select& s) {
    if (auto resolved = resolve_select_subqueries(cx, s); !resolved) return QueryResult::error(resolved.release_error());
    std::string T = upper(s.from_table);
    if (T.empty() || T == "DUAL") return no_from(cx, s);
    if (std::optional<QueryResult> r = unbuilt_table_aggregates(cx, s, T)) return std::move(*r);

    QueryEngine& e = cx.engine;
    RowSource src;
    auto kind = open_source(cx, T, s.from_table, true, src);
    if (!kind) return kind.release_error();
    if (kind.value() == SourceKind::Missing) {
        if (src.schema.name.empty())
            return QueryResult::error(fmt::format("Tabel atau Tampilan '{}' tidak ditemukan", s.from_table));
        return QueryResult::error(fmt::format("Data tabel '{}' belum diinisialisasi", s.from_table));
    }

    std::vector<RowPtr> rows;
    std::deque<Row> working;
    std::vector<std::pair<std::string, TableSchema>> joined;
    bool join_road = !s.joins.empty() || s.join;
    if (join_road) {
        if (kind.value() == SourceKind::Table) gather_visible(cx, src);
        auto j = run_joins(cx, s, T, src, working, joined);
        if (!j) return j.release_error();
        for (const Row& row : working) {
            if (s.where_clause) {
                auto keep = eval_condition(e, *s.where_clause, row);
                if (!keep) return QueryResult::error(keep.release_error());
                if (!keep.value()) continue;
            }
            rows.push_back(&row);
        }
    } else {
        auto keep = [&](RowPtr row) -> Result<Unit, std::string> {
            if (s.where_clause && !TRY(eval_condition(e, *s.where_clause, *row))) return Unit{};
            rows.push_back(row);
            return Unit{};
        };
        std::optional<std::vector<size_t>> positions;
        if (kind.value() == SourceKind::Table) positions = key_lookup(e, T, src.schema, src.versions, s.where_clause);
        if (positions) {
            for (size_t p : *positions) {
                const RowVersion& v = src.versions[p];
                if (!cx.visible(v)) continue;
                auto r = keep(v.row.get());
                if (!r) return QueryResult::error(r.release_error());
            }
        } else if (kind.value() == SourceKind::Table && s.where_clause) {
            // Filtered as they are read: no list of every visible row first.
            Result<Unit, std::string> kept = Unit{};
            for_each_visible(cx, src, [&](RowPtr row) {
                kept = keep(row);
                return static_cast<bool>(kept);
            });
            if (!kept) return QueryResult::error(kept.release_error());
        } else {
            if (kind.value() == SourceKind::Table) gather_visible(cx, src);
            if (!s.where_clause) {
                rows = std::move(src.rows);
            } else {
                // Sized once: growing a long list step by step copied it
                // several times and, past the allocator's mapping threshold,
                // took fresh memory each time.
                rows.reserve(src.rows.size());
                for (RowPtr row : src.rows) {
                    auto r = keep(row);
                    if (!r) return QueryResult::error(r.release_error());
                }
            }
        }
    }

    QueryResult r;
    r.kind = QueryResult::Kind::Rows;
    if (!s.group_by.empty()) {
        auto g = grouped_rows(cx, s, rows, r);
        if (!g) return QueryResult::error(g.release_error());
        finish_output_rows(s, s.columns, r);
        return r;
    }
    if (select_has_aggregate(s.columns)) return single_row_aggregates(cx, s, rows);

    if (s.order_by) {
        // Window values are taken over every row; DISTINCT may skip rows.
        size_t keep = SIZE_MAX;
        bool windowed = false;
        for (const SqlExpr& c : s.columns) windowed = windowed || has_window(c);
        if (s.limit && !s.is_distinct && !windowed && *s.limit <= SIZE_MAX - s.offset.value_or(0))
            keep = static_cast<size_t>(s.offset.value_or(0) + *s.limit);
        order_rows(cx, s, rows, keep);
    }
    Projection p = expand_projection(s, src.schema, joined);
    r.columns = std::move(p.titles);
    auto windows = window_values(e, p.items, rows);
    bool any_window = false;
    for (const auto& w : windows) any_window = any_window || w.has_value();
    size_t start = s.offset.value_or(0);
    uint64_t limit = s.limit.value_or(UINT64_MAX);
    std::optional<DistinctRows> distinct;
    if (s.is_distinct) distinct.emplace(r.rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!s.is_distinct && r.rows.size() >= start + std::min<uint64_t>(limit, UINT64_MAX - start)) break;
        ValueRow out;
        out.reserve(p.items.size());
        for (size_t k = 0; k < p.items.size(); ++k) {
            if (any_window && windows[k]) {
                out.push_back((*windows[k])[i]);
                continue;
            }
            auto v = eval_expr(e, p.items[k], *rows[i]);
            out.push_back(v ? v.release_value() : DbValue::null());
        }
        if (distinct && !distinct->is_new(out)) continue;
        r.rows.push_back(std::move(out));
        if (distinct) distinct->remember_last();
    }
    if (start >= r.rows.size()) {
        r.rows.clear();
    } else {
        r.rows.erase(r.rows.begin(), r.rows.begin() + static_cast<ptrdiff_t>(start));
        if (r.rows.size() > limit) r.rows.resize(limit);
    }
    r.count = r.rows.size();
    return r;
}

}  // namespace tarvo::db
