// Window values of the plain projection road: for each projection item that
// is a window call, one value per row, computed once per statement over the
// row's whole partition (there are no frames).
#include <unordered_map>

#include "runtime/sort.hpp"
#include "zovizavav/exec/eval.hpp"
#include "zovizavav/exec/query.hpp"

namespace tarvo::db {

namespace {

// A window call given an alias is stored as its first kid.
const SqlExpr& window_call(const SqlExpr& item) { return item.kind == ExprKind::Alias ? item.kids[0] : item; }

// A failed evaluation yields NULL instead of an error, so one bad row does not stop the statement.
DbValue value_or_null(ValueResult v) { return v ? v.release_value() : DbValue::null(); }

// Partitions in order of first appearance, each its row indexes in order.
std::vector<std::vector<size_t>> partitions(QueryEngine& db, const SqlExpr& w, const std::vector<RowPtr>& rows) {
    // Without PARTITION BY every row falls into a single partition, in list order.
    std::vector<std::vector<size_t>> out;
    if (!w.partition_by) {
        out.emplace_back();
        for (size_t i = 0; i < rows.size(); ++i) out[0].push_back(i);
        return out;
    }
    // PARTITION BY names a single column, read from each row.
    SqlExpr ref = SqlExpr::column(*w.partition_by);
    std::unordered_map<std::string, size_t> by_key;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto v = eval_expr(db, ref, *rows[i]);
        // Rows are grouped by the text form of the value, so two values with the same text share a
        // partition; a failed evaluation is keyed by null_text of its error.
        std::string key = v ? db_value_into_text(v.release_value()) : null_text(v.release_error());
        // A key seen for the first time gets the next partition index, which is what keeps
        // partitions in order of first appearance.
        auto [it, fresh] = by_key.try_emplace(std::move(key), out.size());
        if (fresh) out.emplace_back();
        out[it->second].push_back(i);
    }
    return out;
}

}  // namespace

bool is_window_item(const SqlExpr& item) { return window_call(item).kind == ExprKind::WindowFunction; }

// Returns one slot per projection item: empty for ordinary items, and for each window item a
// vector with one value per row, indexed like rows.
std::vector<std::optional<std::vector<DbValue>>> window_values(QueryEngine& db, const std::vector<SqlExpr>& items,
                                                               const std::vector<RowPtr>& rows) {
    std::vector<std::optional<std::vector<DbValue>>> out(items.size());
    static const SqlExpr kWildcard = SqlExpr::wildcard();
    for (size_t p = 0; p < items.size(); ++p) {
        if (!is_window_item(items[p])) continue;
        const SqlExpr& w = window_call(items[p]);
        std::vector<DbValue>& values = out[p].emplace(rows.size());
        // The name is upper-cased, and each function is also accepted under its alternate name, so
        // both spellings select the same branch.
        std::string f = upper(w.text);
        // A call with no arguments is evaluated as the wildcard.
        const SqlExpr& arg = w.kids.empty() ? kWildcard : w.kids[0];
        auto arg_at = [&](size_t row) { return value_or_null(eval_expr(db, arg, *rows[row])); };
        // Arguments read once against the first row of the whole list.
        auto once = [&](size_t i) -> std::optional<DbValue> {
            // Because these arguments come from rows[0], an NTILE count or LAG offset that depends
            // on a column takes that first row's value for every partition.
            if (w.kids.size() <= i || rows.empty()) return std::nullopt;
            return value_or_null(eval_expr(db, w.kids[i], *rows[0]));
        };

        std::vector<SqlExpr> order_refs;
        std::vector<bool> desc;
        if (w.order_by)
            for (auto& [name, d] : order_keys(*w.order_by)) {
                order_refs.push_back(SqlExpr::column(name));
                desc.push_back(d);
            }
        // Each row's sort keys, evaluated once: the first is also the rank key.
        std::vector<ValueRow> keys(order_refs.empty() ? 0 : rows.size());
        for (size_t r = 0; r < keys.size(); ++r)
            for (const SqlExpr& ref : order_refs) keys[r].push_back(value_or_null(eval_expr(db, ref, *rows[r])));
        for (std::vector<size_t>& part : partitions(db, w, rows)) {
            if (w.order_by)
                stable_merge_sort(part, [&](size_t a, size_t b) { return compare_partition_rows(desc, keys[a], keys[b]); });
            size_t size = part.size();
            // Without ORDER BY every rank key is NULL.
            auto rank_key = [&](size_t pos) { return order_refs.empty() ? DbValue::null() : keys[part[pos]][0]; };
            if (f == "ROW_NUMBER" || f == "NOMOR_BARIS") {
                for (size_t i = 0; i < size; ++i) values[part[i]] = DbValue::integer(static_cast<int64_t>(i + 1));
            } else if (f == "RANK" || f == "PERINGKAT" || f == "DENSE_RANK" || f == "PERINGKAT_RAPAT") {
                bool dense = f == "DENSE_RANK" || f == "PERINGKAT_RAPAT";
                int64_t rank = 1;
                for (size_t i = 0; i < size; ++i) {
                    // Ranks change only where the first ORDER BY key changes: keys 10, 10, 20 give
                    // RANK 1, 1, 3 and DENSE_RANK 1, 1, 2.
                    if (i > 0 && !db_value_eq(rank_key(i), rank_key(i - 1)))
                        rank = dense ? rank + 1 : static_cast<int64_t>(i + 1);
                    values[part[i]] = DbValue::integer(rank);
                }
            } else if (f == "NTILE") {
                auto n_arg = once(0);
                // A missing, non-integer or less-than-one count falls back to 1, one tile holding
                // the whole partition.
                int64_t n = n_arg && n_arg->is_int() && n_arg->as_int() >= 1 ? n_arg->as_int() : 1;
                for (size_t i = 0; i < size; ++i) {
                    // Tile i*n/size + 1 spreads the rows evenly with the earlier tiles taking the
                    // extra rows: size 5 and n 2 give 1, 1, 1, 2, 2. The 128-bit product keeps i*n
                    // from overflowing.
                    __int128 tile = static_cast<__int128>(i) * n / static_cast<__int128>(size) + 1;
                    values[part[i]] = DbValue::integer(static_cast<int64_t>(tile));
                }
            } else if (f == "LAG" || f == "LEAD") {
                auto k_arg = once(1);
                // The offset defaults to 1 when absent or not an integer; the third argument, if
                // given, is the default for rows with no row at that distance.
                uint64_t k = k_arg && k_arg->is_int() ? static_cast<uint64_t>(k_arg->as_int()) : 1;
                DbValue d = once(2).value_or(DbValue::null());
                for (size_t i = 0; i < size; ++i) {
                    // Offsets count positions in the sorted partition; with k = 1 the first row's
                    // LAG and the last row's LEAD take the default.
                    if (f == "LAG") values[part[i]] = i >= k ? arg_at(part[i - k]) : d;
                    else values[part[i]] = i + k < size ? arg_at(part[i + k]) : d;
                }
            } else if (f == "FIRST_VALUE" || f == "LAST_VALUE") {
                // An empty partition is passed over so that front and back are never read on it.
                if (size == 0) continue;
                DbValue v = arg_at(f == "FIRST_VALUE" ? part.front() : part.back());
                for (size_t r : part) values[r] = v;
            } else if (f == "SUM" || f == "JUMLAH" || f == "AVG" || f == "RATA_RATA") {
                // The total covers the whole partition, ORDER BY or not, and is kept as a double.
                // Non-numeric values add nothing, but AVG still divides by every row: 2, NULL, 4
                // give sum 6 and average 2.
                double sum = 0;
                for (size_t r : part) {
                    DbValue v = arg_at(r);
                    if (v.is_int()) sum += static_cast<double>(v.as_int());
                    else if (v.is_float()) sum += v.as_float();
                }
                if (f == "AVG" || f == "RATA_RATA") sum /= static_cast<double>(size);
                for (size_t r : part) values[r] = DbValue::floating(sum);
            } else if (f == "COUNT" || f == "HITUNG") {
                // COUNT gives the partition's row count and ignores its argument.
                for (size_t r : part) values[r] = DbValue::integer(static_cast<int64_t>(size));
            }
        }
    }
    return out;
}

}  // namespace tarvo::db
