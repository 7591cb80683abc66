// Row equality and hashing for DISTINCT and the set operations, and the
// ORDER BY comparators over precomputed key values.
#include <cmath>

#include "zovizavav/exec/eval.hpp"
#include "zovizavav/exec/query.hpp"

namespace tarvo::db {

namespace {

// True when any value of the row is a float NaN; DistinctRows uses it so that such rows are always
// kept and never stored in its set.
bool holds_nan(const ValueRow& row) {
    for (const DbValue& v : row)
        if (v.is_float() && std::isnan(v.as_float())) return true;
    return false;
}

// One key comparison after another; the first that differs decides.
template <typename Cmp>
bool keys_before(const std::vector<bool>& desc, Cmp cmp) {
    // `cmp(i)` gives negative, zero or positive for key i, and `desc[i]` flips the sign. For
    // example, with desc {false, true}, cmp(0) = 0 and cmp(1) = 3, the second key decides and x
    // comes first. When every key ties the result is false, which leaves ties to the stable sort.
    for (size_t i = 0; i < desc.size(); ++i) {
        int c = cmp(i);
        if (c != 0) return desc[i] ? c > 0 : c < 0;
    }
    return false;
}

}  // namespace

bool same_row(const ValueRow& a, const ValueRow& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!db_value_eq(a[i], b[i])) return false;
    return true;
}

// Agrees with `db_value_eq`: equal values hash alike (0.0 and -0.0 too).
size_t db_value_hash(const DbValue& v) {
    // Seeded with the variant index, so values of different kinds spread apart; kinds other than
    // bool, int, float and text hash by that index alone. -0.0 is hashed as 0.0.
    size_t x = v.v.index();
    if (v.is_bool()) x ^= std::hash<bool>{}(v.as_bool()) << 3;
    else if (v.is_int()) x ^= std::hash<int64_t>{}(v.as_int()) << 3;
    else if (v.is_float()) x ^= std::hash<double>{}(v.as_float() == 0 ? 0.0 : v.as_float()) << 3;
    else if (v.is_text()) x ^= std::hash<std::string>{}(v.as_text()) << 3;
    return x;
}

size_t DistinctRows::Hash::operator()(size_t i) const {
    const ValueRow& r = self->row(i);
    size_t h = r.size();
    // Seeded with the row length, and each value is folded in by multiplying by 1000003 and
    // xoring, so the position of a value changes the hash.
    for (const DbValue& v : r) h = h * 1000003u ^ db_value_hash(v);
    return h;
}

// `seen_` stores indices into `kept_` rather than rows; Hash and Eq read them through `row()`,
// where kCandidate stands for the row being tested.
DistinctRows::DistinctRows(const std::vector<ValueRow>& kept) : kept_(kept), seen_(16, Hash{this}, Eq{this}) {}

// Rows holding NaN equal no row, so they never reach the set.
bool DistinctRows::is_new(const ValueRow& row) {
    if (holds_nan(row)) return true;
    candidate_ = &row;
    // The set holds only indices of kept rows, so looking up kCandidate compares the candidate
    // with each of them without copying it.
    return seen_.find(kCandidate) == seen_.end();
}

void DistinctRows::remember_last() {
    // Must follow the push_back of the row that `is_new` accepted, so that `kept_` is not empty
    // and its last index is that row.
    if (!holds_nan(kept_.back())) seen_.insert(kept_.size() - 1);
}

void DistinctRows::push_if_new(std::vector<ValueRow>& kept, ValueRow&& row) {
    if (!is_new(row)) return;
    kept.push_back(std::move(row));
    remember_last();
}

std::vector<std::pair<std::string, bool>> order_keys(const OrderByClause& o) {
    // The primary key comes first, then the secondary keys in clause order; true in each pair
    // means descending.
    std::vector<std::pair<std::string, bool>> keys{{o.column, o.is_desc}};
    keys.insert(keys.end(), o.secondary.begin(), o.secondary.end());
    return keys;
}

bool compare_output_rows(const std::vector<size_t>& positions, const std::vector<bool>& desc, const ValueRow& x,
                         const ValueRow& y) {
    // A key position past the end of a row reads as NULL, so rows of unequal length still compare.
    static const DbValue kNull;
    return keys_before(desc, [&](size_t i) {
        size_t p = positions[i];
        return compare_db_values(p < x.size() ? x[p] : kNull, p < y.size() ? y[p] : kNull);
    });
}

bool compare_partition_rows(const std::vector<bool>& desc, const ValueRow& x_keys, const ValueRow& y_keys) {
    // Both key rows need at least `desc.size()` values, since they are indexed without a bound
    // check.
    return keys_before(desc, [&](size_t i) { return compare_db_values(x_keys[i], y_keys[i]); });
}

bool row_before_keys(const Row& row, const std::vector<const SqlExpr*>& columns, const std::vector<bool>& desc,
                     const ValueRow& keys) {
    static const DbValue kNull;
    // A column the row lacks compares as NULL against the given key.
    return keys_before(desc, [&](size_t i) {
        const DbValue* v = lookup_column(row, *columns[i]);
        return compare_db_values(v ? *v : kNull, keys[i]);
    });
}

}  // namespace tarvo::db
