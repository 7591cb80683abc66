// SELECT over one table: the row source (no FROM, or a stored table read
// through a snapshot of its versions), the key lookup that replaces the scan
// when WHERE is a column equal to a literal, filtering, and the result
// shaping: ORDER BY, titles and `*`, projection, DISTINCT, OFFSET and LIMIT.
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "runtime/sort.hpp"
#include "zovizavav/exec/eval.hpp"
#include "zovizavav/exec/executor.hpp"

namespace tarvo::db {

namespace {

bool has_subquery(const SqlExpr& e) {
    if (e.kind == ExprKind::Subquery || e.kind == ExprKind::InSubquery) return true;
    for (const SqlExpr& k : e.kids)
        if (has_subquery(k)) return true;
    return false;
}

bool is_aggregate(const SqlExpr& e) {
    if (e.kind == ExprKind::FunctionCall &&
        (e.text == "COUNT" || e.text == "SUM" || e.text == "AVG" || e.text == "MIN" || e.text == "MAX"))
        return true;
    for (const SqlExpr& k : e.kids)
        if (is_aggregate(k)) return true;
    return false;
}

bool has_window(const SqlExpr& e) {
    if (e.kind == ExprKind::WindowFunction) return true;
    for (const SqlExpr& k : e.kids)
        if (has_window(k)) return true;
    return false;
}

// The query features whose stages are not part of this build.
std::optional<std::string_view> missing_feature(const Select& s) {
    if (!s.joins.empty() || s.join) return "Join";
    if (!s.group_by.empty() || s.having) return "GroupBy";
    bool sub = s.where_clause && has_subquery(*s.where_clause);
    for (const SqlExpr& c : s.columns) {
        if (has_subquery(c)) sub = true;
        if (is_aggregate(c)) return "Aggregate";
        if (has_window(c)) return "WindowFunction";
    }
    if (sub) return "Subquery";
    return std::nullopt;
}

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

// WHERE column = literal (either side): the column and the literal.
std::optional<std::pair<const SqlExpr*, const DbValue*>> index_candidate(const std::optional<SqlExpr>& where) {
    if (!where || where->kind != ExprKind::Binary || where->op != SqlBinaryOp::Eq) return std::nullopt;
    const SqlExpr& l = where->kids[0];
    const SqlExpr& r = where->kids[1];
    if (l.kind == ExprKind::Column && r.kind == ExprKind::Literal) return std::make_pair(&l, &r.value);
    if (r.kind == ExprKind::Column && l.kind == ExprKind::Literal) return std::make_pair(&r, &l.value);
    return std::nullopt;
}

bool names_column(std::string_view ref, const std::string& T, const std::string& column) {
    return eq_ignore_ascii_case(ref, column) || eq_ignore_ascii_case(ref, T + "." + column);
}

// The index that answers WHERE column = literal, if any.
std::shared_ptr<BTreeIndex> find_index(QueryEngine& e, const std::string& T, const TableSchema& schema,
                                       std::string_view ref) {
    std::string column;
    if (schema.primary_key && names_column(ref, T, *schema.primary_key)) {
        column = *schema.primary_key;
    } else {
        std::shared_lock lock(e.index_names_lock);
        for (const auto& [name, entry] : e.index_names)
            if (entry.first == T && names_column(ref, T, entry.second)) {
                column = entry.second;
                break;
            }
    }
    if (column.empty()) return nullptr;
    std::shared_lock lock(e.indexes_lock);
    auto it = e.indexes.find(T + "_" + column);
    return it == e.indexes.end() ? nullptr : it->second;
}

using RowPtr = const Row*;

// The titled, expanded projection.
struct Projection {
    std::vector<std::string> titles;
    std::vector<SqlExpr> items;
};

Projection expand_projection(const Select& s, const TableSchema& schema) {
    Projection p;
    for (const SqlExpr& c : s.columns)
        if (c.kind == ExprKind::Wildcard) {
            for (const auto& [name, type] : schema.columns) {
                p.titles.push_back(name);
                p.items.push_back(SqlExpr::column(name));
            }
            return p;
        }
    for (const SqlExpr& c : s.columns) {
        p.titles.push_back(result_column_name(c));
        p.items.push_back(c);
    }
    return p;
}

// Sort key of a row for a name: a projection alias's expression, else the
// column; an evaluation error gives NULL.
DbValue order_key(ExecContext& cx, const Select& s, const SqlExpr& column_ref, const Row& row) {
    const SqlExpr* expr = &column_ref;
    for (const SqlExpr& c : s.columns)
        if (c.kind == ExprKind::Alias && eq_ignore_ascii_case(c.text, column_ref.text)) {
            expr = &c.kids[0];
            break;
        }
    auto v = eval_expr(cx.engine, *expr, row);
    return v ? v.release_value() : DbValue::null();
}

void order_rows(ExecContext& cx, const Select& s, std::vector<RowPtr>& rows) {
    const OrderByClause& o = *s.order_by;
    std::vector<SqlExpr> refs{SqlExpr::column(o.column)};
    std::vector<bool> desc{o.is_desc};
    for (const auto& [name, d] : o.secondary) {
        refs.push_back(SqlExpr::column(name));
        desc.push_back(d);
    }
    // Keys once per row: the same order as evaluating them at each comparison.
    struct Keyed {
        RowPtr row;
        std::vector<DbValue> keys;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (RowPtr r : rows) {
        Keyed k{r, {}};
        for (const SqlExpr& ref : refs) k.keys.push_back(order_key(cx, s, ref, *r));
        keyed.push_back(std::move(k));
    }
    stable_merge_sort(keyed, [&](const Keyed& a, const Keyed& b) {
        for (size_t i = 0; i < desc.size(); ++i) {
            int c = compare_db_values(a.keys[i], b.keys[i]);
            if (c != 0) return desc[i] ? c > 0 : c < 0;
        }
        return false;
    });
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].row;
}

bool same_row(const std::vector<DbValue>& a, const std::vector<DbValue>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!db_value_eq(a[i], b[i])) return false;
    return true;
}

// A hash that agrees with `same_row`: equal rows hash alike (0.0 and -0.0
// too).  Rows holding NaN equal no row, so they never reach the set.
size_t row_hash(const std::vector<DbValue>& row) {
    size_t h = row.size();
    for (const DbValue& v : row) {
        size_t x = v.v.index();
        if (v.is_bool()) x ^= std::hash<bool>{}(v.as_bool()) << 3;
        else if (v.is_int()) x ^= std::hash<int64_t>{}(v.as_int()) << 3;
        else if (v.is_float()) x ^= std::hash<double>{}(v.as_float() == 0 ? 0.0 : v.as_float()) << 3;
        else if (v.is_text()) x ^= std::hash<std::string>{}(v.as_text()) << 3;
        h = h * 1000003u ^ x;
    }
    return h;
}

bool holds_nan(const std::vector<DbValue>& row) {
    for (const DbValue& v : row)
        if (v.is_float() && std::isnan(v.as_float())) return true;
    return false;
}

// DISTINCT: keeps a row unless an equal row was kept before it.
class DistinctRows {
public:
    explicit DistinctRows(const std::vector<std::vector<DbValue>>& kept)
        : kept_(kept), seen_(16, Hash{this}, Eq{this}) {}
    // True when no kept row equals `row`.
    bool is_new(const std::vector<DbValue>& row) {
        if (holds_nan(row)) return true;
        candidate_ = &row;
        return seen_.find(kCandidate) == seen_.end();
    }
    // Records the row just appended to the kept rows.
    void remember_last() {
        if (!holds_nan(kept_.back())) seen_.insert(kept_.size() - 1);
    }

private:
    static constexpr size_t kCandidate = SIZE_MAX;
    const std::vector<DbValue>& row(size_t i) const { return i == kCandidate ? *candidate_ : kept_[i]; }
    struct Hash {
        const DistinctRows* self;
        size_t operator()(size_t i) const { return row_hash(self->row(i)); }
    };
    struct Eq {
        const DistinctRows* self;
        bool operator()(size_t a, size_t b) const { return same_row(self->row(a), self->row(b)); }
    };
    const std::vector<std::vector<DbValue>>& kept_;
    const std::vector<DbValue>* candidate_ = nullptr;
    std::unordered_set<size_t, Hash, Eq> seen_;
};

}  // namespace

QueryResult exec_select(ExecContext& cx, Select& s) {
    if (auto missing = missing_feature(s)) return not_in_build(*missing);
    std::string T = upper(s.from_table);
    if (T.empty() || T == "DUAL") return no_from(cx, s);

    QueryEngine& e = cx.engine;
    TableSchema schema;
    std::shared_ptr<TableData> data;
    {
        std::shared_lock lock(e.schemas_lock);
        auto it = e.schemas.find(T);
        if (it == e.schemas.end())
            return QueryResult::error(fmt::format("Tabel atau Tampilan '{}' tidak ditemukan", s.from_table));
        schema = it->second;
        data = e.table(T);
    }
    if (!data) return QueryResult::error(fmt::format("Data tabel '{}' belum diinisialisasi", s.from_table));
    VersionList::View versions = data->versions.view();

    std::vector<RowPtr> rows;
    auto keep = [&](const RowVersion& v) -> Result<Unit, std::string> {
        if (!cx.visible(v)) return Unit{};
        if (s.where_clause && !TRY(eval_condition(e, *s.where_clause, *v.row))) return Unit{};
        rows.push_back(v.row.get());
        return Unit{};
    };
    std::shared_ptr<BTreeIndex> index;
    auto candidate = index_candidate(s.where_clause);
    if (candidate && (candidate->second->is_int() || candidate->second->is_text()))
        index = find_index(e, T, schema, candidate->first->text);
    if (index) {
        // Every version that ever held the key is listed; the WHERE check on
        // each keeps exactly the rows a scan keeps, in stored order.
        for (const RowLocation& loc : index->get(index_key_of(*candidate->second))) {
            if (loc.row_position >= versions.size) continue;
            auto r = keep(versions[loc.row_position]);
            if (!r) return QueryResult::error(r.release_error());
        }
    } else {
        for (size_t i = 0; i < versions.size; ++i) {
            auto r = keep(versions[i]);
            if (!r) return QueryResult::error(r.release_error());
        }
    }

    if (s.order_by) order_rows(cx, s, rows);
    Projection p = expand_projection(s, schema);
    QueryResult r;
    r.kind = QueryResult::Kind::Rows;
    r.columns = std::move(p.titles);
    size_t start = s.offset.value_or(0);
    uint64_t limit = s.limit.value_or(UINT64_MAX);
    std::optional<DistinctRows> distinct;
    if (s.is_distinct) distinct.emplace(r.rows);
    for (RowPtr row : rows) {
        if (!s.is_distinct && r.rows.size() >= start + std::min<uint64_t>(limit, UINT64_MAX - start)) break;
        std::vector<DbValue> out;
        out.reserve(p.items.size());
        for (const SqlExpr& item : p.items) {
            auto v = eval_expr(e, item, *row);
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
