// Grouping and aggregates: the aggregate test of a projection, the groups
// of GROUP BY in order of first appearance, HAVING, the value of a
// projection item over a group, and the single row of aggregates of a
// SELECT without GROUP BY.
#include <algorithm>
#include <unordered_map>

#include "zovizavav/exec/eval.hpp"
#include "zovizavav/exec/query.hpp"
#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {

namespace {

constexpr double kMaxDouble = 1.7976931348623157e308;

enum class Agg { None, Count, Sum, Avg, Min, Max, ArrayAgg, StringAgg };

Agg aggregate_of(const std::string& name, bool with_group_concat) {
    std::string n = upper(name);
    if (n == "COUNT" || n == "HITUNG") return Agg::Count;
    if (n == "SUM" || n == "JUMLAH") return Agg::Sum;
    if (n == "AVG" || n == "RATA_RATA") return Agg::Avg;
    if (n == "MIN") return Agg::Min;
    if (n == "MAX" || n == "MAKS") return Agg::Max;
    if (n == "ARRAY_AGG") return Agg::ArrayAgg;
    if (n == "STRING_AGG" || (with_group_concat && n == "GROUP_CONCAT")) return Agg::StringAgg;
    return Agg::None;
}

const SqlExpr& call_of(const SqlExpr& item) { return item.kind == ExprKind::Alias ? item.kids[0] : item; }

// COUNT, SUM, AVG, MIN or MAX over rows handed one at a time, so that rows
// gathered in a list and records read one by one give the same value;
// per-row evaluation errors count as NULL.
class AggregateRun {
public:
    AggregateRun(QueryEngine& db, Agg agg, const SqlExpr& call)
        : db_(db), agg_(agg), has_arg_(!call.kids.empty()), arg_(has_arg_ ? call.kids[0] : wildcard()),
          whole_(part()) {}

    // What one part of the rows gives this aggregate, for parts read on
    // several threads and combined in order.  A SUM or AVG part adds its
    // integers exactly, and their magnitudes: when every number is an
    // integer and the magnitudes of all parts add up to at most 2^53, each
    // running total of the one-by-one road is exact, so the combined total
    // is what that road gives; otherwise the rows are read again one by one.
    struct Part {
        size_t rows = 0;
        int64_t counted = 0;
        __int128 sum = 0;
        unsigned __int128 magnitude = 0;
        bool exact = true;
        double best = 0;
    };
    // An empty part, its best where the one-by-one road starts.
    Part part() const {
        Part p;
        p.best = agg_ == Agg::Min ? kMaxDouble : -kMaxDouble;
        return p;
    }

    void add_to(Part& p, const Row& r) const {
        if (!step(p, r) || !p.exact) return;
        // A plain column is looked up once: an integer is added exactly, a
        // float makes the part inexact.  Any other argument's number does.
        if (arg_.kind == ExprKind::Column) {
            const DbValue* v = lookup_column(r, arg_);
            if (v && v->is_int()) add_exactly(p, v->as_int());
            else if (v && v->is_float()) p.exact = false;
            return;
        }
        double x;
        if (number(r, x)) p.exact = false;
    }

    // Parts in order; false when a SUM or AVG cannot take them exactly.
    bool add_parts(const std::vector<Part>& parts) {
        unsigned __int128 magnitude = 0;
        __int128 sum = 0;
        for (const Part& p : parts) {
            if (!p.exact) return false;
            magnitude += p.magnitude;
            sum += p.sum;
        }
        if (adds() && magnitude > (static_cast<unsigned __int128>(1) << 53)) return false;
        for (const Part& p : parts) {
            whole_.rows += p.rows;
            whole_.counted += p.counted;
            take_best(whole_, p.best);
        }
        sum_ = static_cast<double>(static_cast<int64_t>(sum));
        return true;
    }

    void add(const Row& r) {
        double x;
        if (step(whole_, r) && number(r, x)) sum_ += x;
    }

    DbValue result() const {
        switch (agg_) {
            case Agg::Count:
                return DbValue::integer(
                    static_cast<int64_t>(arg_.kind == ExprKind::Wildcard ? whole_.rows : whole_.counted));
            case Agg::Sum: return DbValue::floating(sum_);
            case Agg::Avg:
                return DbValue::floating(whole_.rows == 0 || !has_arg_ ? 0.0
                                                                      : sum_ / static_cast<double>(whole_.rows));
            case Agg::Min:
            case Agg::Max: return DbValue::floating(whole_.best == part().best ? 0.0 : whole_.best);
            default: return DbValue::null();
        }
    }

private:
    static const SqlExpr& wildcard() {
        static const SqlExpr kWildcard = SqlExpr::wildcard();
        return kWildcard;
    }
    bool adds() const { return agg_ == Agg::Sum || agg_ == Agg::Avg; }
    static void add_exactly(Part& p, int64_t i) {
        p.sum += i;
        p.magnitude += i < 0 ? -static_cast<unsigned __int128>(i) : static_cast<unsigned __int128>(i);
    }
    // MIN keeps the first of equal smallest values, MAX of the largest.
    void take_best(Part& p, double x) const {
        if (agg_ == Agg::Min ? x < p.best : x > p.best) p.best = x;
    }
    // Counts the row and does COUNT, MIN and MAX's part of it, the same for
    // the one-by-one road and for parts; whether SUM or AVG has the row's
    // number to add.
    bool step(Part& p, const Row& r) const {
        ++p.rows;
        if (adds()) return has_arg_;
        double x;
        switch (agg_) {
            case Agg::Count:
                if (arg_.kind != ExprKind::Wildcard) p.counted += !value(r).is_null();
                return false;
            case Agg::Min:
            case Agg::Max:
                if (has_arg_ && number(r, x)) take_best(p, x);
                return false;
            default: return false;
        }
    }
    DbValue value(const Row& r) const {
        auto v = eval_expr(db_, arg_, r);
        return v ? v.release_value() : DbValue::null();
    }
    // A plain column is read where it stands, without a copy per row.
    bool number(const Row& r, double& x) const {
        DbValue computed;
        const DbValue* v = &computed;
        if (arg_.kind == ExprKind::Column) v = lookup_column(r, arg_);
        else computed = value(r);
        if (!v) return false;
        if (v->is_int()) x = static_cast<double>(v->as_int());
        else if (v->is_float()) x = v->as_float();
        else return false;
        return true;
    }

    QueryEngine& db_;
    Agg agg_;
    bool has_arg_;
    const SqlExpr& arg_;
    Part whole_;  // the one-by-one road's rows, count and best
    double sum_ = 0;
};

// One aggregate over rows; per-row evaluation errors count as NULL.
DbValue aggregate(QueryEngine& db, Agg agg, const SqlExpr& call, const std::vector<RowPtr>& rows) {
    static const SqlExpr kWildcard = SqlExpr::wildcard();
    const SqlExpr& arg = call.kids.empty() ? kWildcard : call.kids[0];
    auto value = [&](RowPtr r) {
        auto v = eval_expr(db, arg, *r);
        return v ? v.release_value() : DbValue::null();
    };
    switch (agg) {
        case Agg::Count:
        case Agg::Sum:
        case Agg::Avg:
        case Agg::Min:
        case Agg::Max: {
            AggregateRun run(db, agg, call);
            for (RowPtr r : rows) run.add(*r);
            return run.result();
        }
        case Agg::ArrayAgg: {
            if (call.kids.empty()) return DbValue::text("[]");
            std::string out = "[";
            for (size_t i = 0; i < rows.size(); ++i) {
                if (i) out += ", ";
                out += db_value_into_text(value(rows[i]));
            }
            return DbValue::text(out + "]");
        }
        case Agg::StringAgg: {
            if (call.kids.empty()) return DbValue::text("");
            std::string sep = ",";
            if (call.kids.size() >= 2) {
                auto s = eval_expr(db, call.kids[1], Row{});
                if (s && s.value().is_text()) sep = s.value().as_text();
            }
            std::string out;
            bool first = true;
            for (RowPtr r : rows) {
                DbValue v = value(r);
                if (v.is_null()) continue;
                if (!first) out += sep;
                first = false;
                out += db_value_into_text(std::move(v));
            }
            return DbValue::text(std::move(out));
        }
        case Agg::None: break;
    }
    return DbValue::null();
}

// The GROUP BY position a column reference names, if any.
std::optional<size_t> group_position(const std::string& c, const std::vector<std::string>& group_by) {
    auto ends_with_dotted = [](const std::string& s, const std::string& tail) {
        return s.size() > tail.size() && s[s.size() - tail.size() - 1] == '.' &&
               s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    for (size_t i = 0; i < group_by.size(); ++i) {
        const std::string& g = group_by[i];
        if (eq_ignore_ascii_case(c, g) || ends_with_dotted(c, g) || ends_with_dotted(g, c)) return i;
    }
    return std::nullopt;
}

ValueResult on_first_row(QueryEngine& db, const SqlExpr& e, const std::vector<RowPtr>& rows) {
    if (rows.empty()) return DbValue::null();
    return eval_expr(db, e, *rows.front());
}

}  // namespace

bool select_has_aggregate(const std::vector<SqlExpr>& columns) {
    for (const SqlExpr& item : columns) {
        const SqlExpr& call = call_of(item);
        if (call.kind == ExprKind::FunctionCall && aggregate_of(call.text, false) != Agg::None) return true;
    }
    return false;
}

ValueResult eval_group_expr(QueryEngine& db, const SqlExpr& e, const std::vector<std::string>& group_by,
                            const ValueRow& keys, const std::vector<RowPtr>& rows) {
    switch (e.kind) {
        case ExprKind::Column:
            if (auto i = group_position(e.text, group_by)) return *i < keys.size() ? keys[*i] : DbValue::null();
            return on_first_row(db, e, rows);
        case ExprKind::FunctionCall: {
            Agg agg = aggregate_of(e.text, true);
            if (agg != Agg::None) return aggregate(db, agg, e, rows);
            return on_first_row(db, e, rows);
        }
        case ExprKind::IsNull: {
            DbValue v = TRY(eval_group_expr(db, e.kids[0], group_by, keys, rows));
            return DbValue::boolean(v.is_null() != e.negated);
        }
        case ExprKind::Case: {
            size_t pairs = (e.kids.size() - (e.has_else ? 1 : 0)) / 2;
            for (size_t i = 0; i < pairs; ++i)
                if (TRY(eval_group_condition(db, e.kids[2 * i], group_by, keys, rows)))
                    return eval_group_expr(db, e.kids[2 * i + 1], group_by, keys, rows);
            if (e.has_else) return eval_group_expr(db, e.kids.back(), group_by, keys, rows);
            return DbValue::null();
        }
        case ExprKind::Alias: return eval_group_expr(db, e.kids[0], group_by, keys, rows);
        default: return on_first_row(db, e, rows);
    }
}

Result<bool, std::string> eval_group_condition(QueryEngine& db, const SqlExpr& e,
                                               const std::vector<std::string>& group_by, const ValueRow& keys,
                                               const std::vector<RowPtr>& rows) {
    auto expr = [&](const SqlExpr& x) { return eval_group_expr(db, x, group_by, keys, rows); };
    switch (e.kind) {
        case ExprKind::Literal:
            if (e.value.is_bool()) return e.value.as_bool();
            break;
        case ExprKind::Binary:
            if (e.op == SqlBinaryOp::And || e.op == SqlBinaryOp::Or) {
                bool l = TRY(eval_group_condition(db, e.kids[0], group_by, keys, rows));
                bool r = TRY(eval_group_condition(db, e.kids[1], group_by, keys, rows));
                return e.op == SqlBinaryOp::And ? l && r : l || r;
            } else {
                DbValue l = TRY(expr(e.kids[0]));
                DbValue r = TRY(expr(e.kids[1]));
                // LIKE matches patterns here as it does in WHERE.
                if (e.op == SqlBinaryOp::Like || e.op == SqlBinaryOp::NotLike)
                    return like_values(l, r) != (e.op == SqlBinaryOp::NotLike);
                return eval_comparison(e.op, l, r);
            }
        case ExprKind::Between: {
            DbValue v = TRY(expr(e.kids[0]));
            DbValue lo = TRY(expr(e.kids[1]));
            DbValue hi = TRY(expr(e.kids[2]));
            bool in = eval_comparison(SqlBinaryOp::Gte, v, lo) && eval_comparison(SqlBinaryOp::Lte, v, hi);
            return in != e.negated;
        }
        case ExprKind::InList: {
            DbValue v = TRY(expr(e.kids[0]));
            bool matched = false;
            for (size_t i = 1; i < e.kids.size() && !matched; ++i) matched = db_value_eq(v, TRY(expr(e.kids[i])));
            return matched != e.negated;
        }
        case ExprKind::IsNull: {
            DbValue v = TRY(expr(e.kids[0]));
            return v.is_null() != e.negated;
        }
        default: break;
    }
    DbValue v = TRY(expr(e));
    if (v.is_bool()) return v.as_bool();
    return !v.is_null();
}

Result<Unit, std::string> grouped_rows(ExecContext& cx, const Select& s, const std::vector<RowPtr>& rows,
                                       QueryResult& r) {
    struct Group {
        ValueRow keys;
        std::vector<RowPtr> members;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> by_key;
    std::vector<SqlExpr> refs;
    for (const std::string& g : s.group_by) refs.push_back(SqlExpr::column(g));
    for (RowPtr row : rows) {
        ValueRow keys;
        std::string text;
        for (size_t i = 0; i < refs.size(); ++i) {
            auto v = eval_expr(cx.engine, refs[i], *row);
            keys.push_back(v ? v.release_value() : DbValue::null());
            if (i) text += "|||";
            text += db_value_into_text(keys.back());
        }
        auto [it, fresh] = by_key.try_emplace(std::move(text), groups.size());
        if (fresh) groups.push_back(Group{std::move(keys), {}});
        groups[it->second].members.push_back(row);
    }
    for (const SqlExpr& item : s.columns) r.columns.push_back(result_column_name(item));
    for (const Group& g : groups) {
        if (s.having && !TRY(eval_group_condition(cx.engine, *s.having, s.group_by, g.keys, g.members))) continue;
        ValueRow out;
        out.reserve(s.columns.size());
        for (const SqlExpr& item : s.columns)
            out.push_back(TRY(eval_group_expr(cx.engine, item, s.group_by, g.keys, g.members)));
        r.rows.push_back(std::move(out));
    }
    return Unit{};
}

namespace {

// The one row of a SELECT's aggregates: each call item titled, its value
// from `value_of(call)`, in the items' order.
template <class ValueOf>
QueryResult aggregate_row(const Select& s, ValueOf value_of) {
    QueryResult r;
    r.kind = QueryResult::Kind::Rows;
    ValueRow out;
    for (const SqlExpr& item : s.columns) {
        const SqlExpr& call = call_of(item);
        if (call.kind != ExprKind::FunctionCall) continue;
        r.columns.push_back(item.kind == ExprKind::Alias ? item.text : result_column_name(call));
        out.push_back(value_of(call));
    }
    r.rows.push_back(std::move(out));
    r.count = 1;
    return r;
}

}  // namespace

QueryResult single_row_aggregates(ExecContext& cx, const Select& s, const std::vector<RowPtr>& rows) {
    return aggregate_row(
        s, [&](const SqlExpr& call) { return aggregate(cx.engine, aggregate_of(call.text, true), call, rows); });
}

namespace {

// The keys an aggregate-only projection reads from a stored row: each item
// COUNT, SUM, AVG, MIN or MAX (an alias allowed) of `*` (COUNT only) or of
// one plain column; nullopt for any other projection.  A dotted column name
// also reads the key after its dot, as the column lookup does.
std::optional<std::vector<Symbol>> plain_aggregate_keys(const std::vector<SqlExpr>& columns) {
    std::vector<Symbol> keys;
    for (const SqlExpr& item : columns) {
        const SqlExpr& call = call_of(item);
        if (call.kind != ExprKind::FunctionCall) return std::nullopt;
        Agg agg = aggregate_of(call.text, true);
        bool star = call.kids.empty() || (call.kids.size() == 1 && call.kids[0].kind == ExprKind::Wildcard);
        if (agg == Agg::Count && star) continue;
        if (agg != Agg::Count && agg != Agg::Sum && agg != Agg::Avg && agg != Agg::Min && agg != Agg::Max)
            return std::nullopt;
        if (call.kids.size() != 1 || call.kids[0].kind != ExprKind::Column) return std::nullopt;
        Symbol key = call.kids[0].key;
        keys.push_back(key);
        const std::string& name = symbol_name(key);
        if (size_t dot = name.find('.'); dot != std::string::npos)
            keys.push_back(column_key(std::string_view(name).substr(dot + 1)));
    }
    return keys;
}

}  // namespace

std::optional<QueryResult> aggregates_from_records(ExecContext& cx, const Select& s, const RecordWalk& walk) {
    if (s.where_clause || !s.group_by.empty() || s.having || s.order_by || s.limit || s.offset || s.is_distinct ||
        s.join || !s.joins.empty())
        return std::nullopt;
    std::optional<std::vector<Symbol>> keys = plain_aggregate_keys(s.columns);
    if (!keys) return std::nullopt;
    // Each record read is handed to every item's run and forgotten: no
    // row outlives its record.
    std::vector<AggregateRun> runs;
    auto start_runs = [&] {
        runs.clear();
        runs.reserve(s.columns.size());
        for (const SqlExpr& item : s.columns) {
            const SqlExpr& call = call_of(item);
            runs.emplace_back(cx.engine, aggregate_of(call.text, true), call);
        }
    };
    start_runs();
    // What a run of records needs of its own.
    struct Reader {
        explicit Reader(RowRecordProjector p) : projector(std::move(p)) {}
        RowRecordProjector projector;
        Row row;
        MvccHeader header;
        std::vector<AggregateRun::Part> parts;  // by item: this part's results, apart from other threads'
    };
    // A qualified key of a stored row can answer for a plain column name:
    // such keys are read too, so that each lookup finds what it finds in the
    // whole row.
    auto wanted = [&](Symbol key) {
        return std::find(keys->begin(), keys->end(), key) != keys->end() ||
               symbol_name(key).find('.') != std::string::npos;
    };
    // The snapshot is fixed, so the projector may ask once per run of
    // records with one header (and skip the rest of a record it refuses).
    auto visible = [&](const MvccHeader& h) { return cx.engine.txn_manager->is_visible(h, cx.snapshot, cx.txn); };
    auto projector = [&] { return RowRecordProjector(wanted, visible); };
    // A record that does not read is no row, as at load; nor is one the
    // snapshot does not see.
    auto read = [&](Reader& r, std::string_view record) { return r.projector.read(record, r.header, r.row); };
    // Parts of the chain are read apart (on several threads for a large
    // table) and their results combined in chain order.
    std::vector<std::unique_ptr<Reader>> readers;
    bool walked = walk([&](size_t n) { readers.resize(n); },
                       [&](size_t part, std::span<const std::string_view> records) {
                           std::unique_ptr<Reader>& r = readers[part];
                           if (!r) {
                               r = std::make_unique<Reader>(projector());
                               for (const AggregateRun& run : runs) r->parts.push_back(run.part());
                           }
                           for (std::string_view record : records) {
                               if (!read(*r, record)) continue;
                               for (size_t i = 0; i < runs.size(); ++i) runs[i].add_to(r->parts[i], r->row);
                           }
                       },
                       true);
    if (!walked) return std::nullopt;
    bool combined = true;
    for (size_t i = 0; i < runs.size() && combined; ++i) {
        std::vector<AggregateRun::Part> parts;
        for (const std::unique_ptr<Reader>& r : readers)
            if (r) parts.push_back(r->parts[i]);
        combined = runs[i].add_parts(parts);
    }
    if (!combined) {
        // Floats, or integers too large to add exactly in any order: the
        // records again, one by one in chain order.
        start_runs();
        Reader r{projector()};
        walked = walk([](size_t) {},
                      [&](size_t, std::span<const std::string_view> records) {
                          for (std::string_view record : records)
                              if (read(r, record))
                                  for (AggregateRun& run : runs) run.add(r.row);
                      },
                      false);
        if (!walked) return std::nullopt;
    }
    size_t next = 0;
    return aggregate_row(s, [&](const SqlExpr&) { return runs[next++].result(); });
}

}  // namespace tarvo::db
