// DELETE: every visible row the WHERE condition keeps ends (its record is
// rewritten with xmax set, so a reopened database no longer shows it).  A
// row still referred to under a restricting key is refused; CASCADE and SET
// NULL keys change the referring rows, one level deep.  Picking, checking
// and marking run under the table's writer lock as one step.
#include <fmt/format.h>

#include "zovizavav/exec/change_rows.hpp"
#include "zovizavav/exec/eval.hpp"

namespace tarvo::db {

QueryResult exec_delete(ExecContext& cx, Delete& s) {
    QueryEngine& e = cx.engine;
    auto target = change_target(e, s.table);
    if (!target) return QueryResult::error(target.release_error());
    const std::string& T = target.value().T;
    const TableFacts& facts = *target.value().facts;
    const TableSchema& schema = facts.schema;
    const std::shared_ptr<TableData>& t = target.value().data;

    const std::vector<ReferencingKey>& children = facts.referring;
    ChildChanges actions;
    std::vector<std::shared_ptr<const Row>> deleted;
    {
        std::lock_guard writer(t->writer);
        VersionList::View versions = t->versions.view();
        std::shared_ptr<const TableFacts> now = table_facts(e, T, *t);
        auto picked = pick_rows(cx, T, now.get(), versions, s.where_clause);
        if (!picked) return QueryResult::error(picked.release_error());
        std::vector<size_t> positions = picked.release_value();
        for (size_t i : positions) deleted.push_back(versions[i].row);
        if (positions.empty()) {
            if (s.returning) return returning_result(e, *s.returning, schema, {});
            return affected_result(0);
        }
        for (const ReferencingKey& k : children) {
            Symbol parent_key = column_key(upper(k.fk.foreign_column));
            std::vector<std::pair<DbValue, DbValue>> changes;
            for (const auto& row : deleted)
                if (const DbValue* v = row->find(parent_key); v && !v->is_null())
                    changes.emplace_back(*v, DbValue::null());
            if (auto err = plan_child_changes(cx, k, std::move(changes), k.fk.on_delete, s.table, "dihapus", actions))
                return QueryResult::error(std::move(*err));
        }
        auto written = replace_versions(cx, schema, *t, positions, nullptr);
        if (!written) return QueryResult::error(written.release_error());
    }
    for (const auto& [k, changes] : actions) {
        auto done = change_children(cx, k, changes, k.fk.on_delete == ForeignKeyAction::Cascade);
        if (!done) return QueryResult::error(done.release_error());
    }
    auto lsn = e.wal->append(cx.txn, kWalDelete, schema.root_page_id, 0, {});
    for (const auto& row : deleted)
        e.cdc->publish(cdc_change_event_new(lsn ? lsn.value() : 0, cx.txn, T, ChangeOp::Delete, row, nullptr));
    if (s.returning) return returning_result(e, *s.returning, schema, deleted);
    return affected_result(static_cast<int64_t>(deleted.size()));
}

}  // namespace tarvo::db
