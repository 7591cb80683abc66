// The join road: the FROM table's rows under qualified and bare keys, then
// each join clause in written order.  Rows meet through a hash of their join
// values; walking the driving side in order and each bucket in stored order
// gives exactly the rows, in the order, of a nested loop over the two sides.
#include <unordered_map>

#include <fmt/format.h>

#include "zovizavav/exec/eval.hpp"
#include "zovizavav/exec/query.hpp"

namespace tarvo::db {

namespace {

// A value can match only if it is neither NULL nor NaN (NaN is the one float unequal to itself),
// so such rows never meet any row, not even one holding the same value.
bool can_match(const DbValue& v) { return !v.is_null() && !(v.is_float() && v.as_float() != v.as_float()); }

// Join value → the positions of the rows holding it, chained in order, in
// one open-addressed table (no allocation per key).  NULL and NaN match
// nothing and never enter.
class Buckets {
public:
    // Marks an empty slot in slots_ and the end of a chain in next_, so row positions must stay
    // below it.
    static constexpr uint32_t kEnd = UINT32_MAX;

    // values_ is only a reference: the vector must outlive the Buckets, as the locals in run_joins
    // do.
    explicit Buckets(const std::vector<DbValue>& values) : values_(values), next_(values.size(), kEnd) {
        // The capacity is a power of two of at least 16 and at least twice the row count, so the
        // mask in probe works and every probe can stop on an empty slot; 20 rows give 64 slots.
        size_t cap = 16;
        while (cap < values.size() * 2) cap <<= 1;
        slots_.assign(cap, kEnd);
        // last[head] is the tail of the chain that starts at row head, so each new row is appended
        // in stored order without walking the chain.
        std::vector<uint32_t> last(values.size());
        for (uint32_t i = 0; i < values.size(); ++i) {
            if (!can_match(values[i])) continue;
            // probe lands either on the slot already holding an equal value or on the empty slot
            // where that value goes.
            uint32_t& head = slots_[probe(values[i])];
            if (head == kEnd) head = i;
            else next_[last[head]] = i;
            last[head] = i;
        }
    }
    // Returns the first row position whose value equals v, or kEnd when there is none or v cannot
    // match; next then walks the rest in stored order.
    uint32_t first(const DbValue& v) const { return can_match(v) ? slots_[probe(v)] : kEnd; }
    uint32_t next(uint32_t i) const { return next_[i]; }

private:
    size_t probe(const DbValue& v) const {
        size_t mask = slots_.size() - 1;
        size_t s = static_cast<size_t>((db_value_hash(v) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (slots_[s] != kEnd && !db_value_eq(values_[slots_[s]], v)) s = (s + 1) & mask;
        return s;
    }
    const std::vector<DbValue>& values_;
    std::vector<uint32_t> next_, slots_;
};

// The keys a table's columns take in a working row: "NAME.C", "ALIAS.C", "C".
struct KeySet {
    // The vectors run in parallel, with index i naming one column; aliased stays empty without an
    // alias, which null_fill checks.
    std::vector<Symbol> bare, qualified, aliased;
};

// Table "T", alias "A" and column "C" give the keys "C", "T.C" and "A.C".
KeySet keys_for(const std::string& name, const std::optional<std::string>& alias,
                const std::vector<std::string>& columns) {
    KeySet k;
    for (const std::string& c : columns) {
        k.bare.push_back(column_key(c));
        k.qualified.push_back(column_key(name + "." + c));
        if (alias) k.aliased.push_back(column_key(*alias + "." + c));
    }
    return k;
}

// The qualified keys of a stored key under a table name and an optional
// alias, interned once per join.
class Qualifier {
public:
    Qualifier(std::string name, std::optional<std::string> alias) : name_(std::move(name)), alias_(std::move(alias)) {}
    // The pair for a bare key is built and interned once and then reused; its second key is
    // kNoSymbol without an alias.
    const std::pair<Symbol, Symbol>& keys(Symbol bare) {
        auto it = cache_.find(bare);
        if (it != cache_.end()) return it->second;
        const std::string& c = symbol_name(bare);
        Symbol q = column_key(name_ + "." + c);
        Symbol a = alias_ ? column_key(*alias_ + "." + c) : kNoSymbol;
        return cache_.emplace(bare, std::make_pair(q, a)).first->second;
    }

    // Adds the keys of a stored row: qualified keys replace, the bare key
    // only fills a name the row lacks.
    void add(Row& out, const Row& right) {
        for (const auto& [key, value] : right.fields) {
            auto [q, a] = keys(key);
            out.set(q, value);
            if (alias_) out.set(a, value);
            // The bare key is added only when absent, so a column name shared by both sides keeps
            // the left value under the bare key, while each side keeps its own value under its
            // qualified keys.
            if (!out.find(key)) out.fields.emplace_back(key, value);
        }
    }

private:
    std::string name_;
    std::optional<std::string> alias_;
    std::unordered_map<Symbol, std::pair<Symbol, Symbol>> cache_;
};

// Gives a side with no matching row NULL under every one of its keys, by the same rules as
// Qualifier::add.
void null_fill(Row& out, const KeySet& k) {
    for (size_t i = 0; i < k.bare.size(); ++i) {
        out.set(k.qualified[i], DbValue::null());
        if (!k.aliased.empty()) out.set(k.aliased[i], DbValue::null());
        if (!out.find(k.bare[i])) out.fields.emplace_back(k.bare[i], DbValue::null());
    }
}

std::vector<std::string> upper_columns(const TableSchema& s) {
    std::vector<std::string> out;
    for (const auto& [name, type] : s.columns) out.push_back(upper(name));
    return out;
}

// Evaluates the named column in each row, and the first error ends the whole join.
Result<std::vector<DbValue>, QueryResult> join_values(QueryEngine& e, const std::string& name,
                                                      const std::vector<RowPtr>& rows) {
    SqlExpr ref = SqlExpr::column(name);
    std::vector<DbValue> out;
    out.reserve(rows.size());
    for (RowPtr r : rows) {
        auto v = eval_expr(e, ref, *r);
        if (!v) return Err(QueryResult::error(v.release_error()));
        out.push_back(v.release_value());
    }
    return out;
}

}  // namespace

Result<Unit, QueryResult> run_joins(ExecContext& cx, const Select& s, const std::string& T, RowSource& src,
                                    std::deque<Row>& working,
                                    std::vector<std::pair<std::string, TableSchema>>& joined) {
    std::optional<std::string> A;
    if (s.from_alias) A = upper(*s.from_alias);
    // from_keys stays the same through every clause: an unmatched right row is NULL-filled only
    // under these keys.
    KeySet from_keys = keys_for(T, A, upper_columns(src.schema));
    Qualifier from(T, A);
    for (RowPtr r : src.rows) {
        Row w;
        w.fields.reserve(r->fields.size() * (A ? 3 : 2));
        from.add(w, *r);
        working.push_back(std::move(w));
    }
    std::vector<const JoinClause*> clauses;
    for (const JoinClause& j : s.joins) clauses.push_back(&j);
    // A lone s.join is used only when s.joins is empty.
    if (clauses.empty() && s.join) clauses.push_back(&*s.join);

    for (const JoinClause* jc : clauses) {
        std::string J = upper(jc->table);
        std::optional<std::string> B;
        if (jc->table_alias) B = upper(*jc->table_alias);
        RowSource right;
        auto kind = open_source(cx, J, jc->table, false, right);
        if (!kind) return Err(kind.release_error());
        if (kind.value() == SourceKind::Missing) {
            // An empty schema name means the table is unknown; otherwise the schema exists but its
            // data does not.
            if (right.schema.name.empty())
                return Err(QueryResult::error(fmt::format("Tabel JOIN '{}' tidak ditemukan", jc->table)));
            return Err(QueryResult::error(fmt::format("Data tabel JOIN '{}' belum diinisialisasi", jc->table)));
        }
        // Only a Table source is narrowed to visible versions here.
        if (kind.value() == SourceKind::Table) gather_visible(cx, right);
        joined.emplace_back(jc->table, right.schema);

        // left points into working, which stays unchanged until out replaces it at the end of the
        // clause, so the pointers stay valid.
        std::vector<RowPtr> left;
        left.reserve(working.size());
        for (const Row& w : working) left.push_back(&w);
        std::deque<Row> out;
        Qualifier qualify(J, B);
        size_t per_right = B ? 3 : 2;
        auto extended = [&](RowPtr l, RowPtr r) {
            Row row;
            row.fields.reserve(l->fields.size() + r->fields.size() * per_right);
            row.fields.insert(row.fields.end(), l->fields.begin(), l->fields.end());
            qualify.add(row, *r);
            out.push_back(std::move(row));
        };
        auto unmatched_right = [&](RowPtr r) {
            Row row;
            qualify.add(row, *r);
            null_fill(row, from_keys);
            out.push_back(std::move(row));
        };

        // Each left row with each right row, in left-major order.
        if (jc->join_type == JoinType::Cross) {
            for (RowPtr l : left)
                for (RowPtr r : right.rows) extended(l, r);
        } else if (jc->join_type == JoinType::Right) {
            auto lv = TRY(join_values(cx.engine, jc->on_left, left));
            auto rv = TRY(join_values(cx.engine, jc->on_right, right.rows));
            Buckets by_left(lv);
            for (size_t i = 0; i < right.rows.size(); ++i) {
                uint32_t l = by_left.first(rv[i]);
                if (l == Buckets::kEnd) unmatched_right(right.rows[i]);
                for (; l != Buckets::kEnd; l = by_left.next(l)) extended(left[l], right.rows[i]);
            }
        } else {
            auto lv = TRY(join_values(cx.engine, jc->on_left, left));
            auto rv = TRY(join_values(cx.engine, jc->on_right, right.rows));
            Buckets by_right(rv);
            // With left values [1,2] and right values [1,1,3], left 1 pairs with right rows 0 and
            // 1; under LEFT, left 2 becomes one NULL-filled row; FULL then appends right row 2.
            bool keep_left = jc->join_type == JoinType::Left || jc->join_type == JoinType::FullOuter;
            KeySet right_keys;
            if (keep_left) right_keys = keys_for(J, B, upper_columns(right.schema));
            // Records the right rows any left row reached, so FULL can append the rest.
            std::vector<char> matched(right.rows.size(), 0);
            for (size_t i = 0; i < left.size(); ++i) {
                uint32_t r = by_right.first(lv[i]);
                if (r == Buckets::kEnd && keep_left) {
                    Row row = *left[i];
                    null_fill(row, right_keys);
                    out.push_back(std::move(row));
                }
                for (; r != Buckets::kEnd; r = by_right.next(r)) {
                    matched[r] = 1;
                    extended(left[i], right.rows[r]);
                }
            }
            if (jc->join_type == JoinType::FullOuter)
                for (size_t r = 0; r < right.rows.size(); ++r)
                    if (!matched[r]) unmatched_right(right.rows[r]);
        }
        // The joined rows become the left side of the next clause.
        working = std::move(out);
    }
    return Unit{};
}

}  // namespace tarvo::db
