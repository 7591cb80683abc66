// TRUNCATE: every live version of the table ends at once, whoever made it,
// on the page chain as in memory, so a reopened database shows the table
// empty; the table's indexes start over empty.  The schema, and with it the
// serial counter, stays as it is; referring tables are not looked at.
#include <fmt/format.h>

#include "zovizavav/exec/change_rows.hpp"

namespace tarvo::db {

QueryResult exec_truncate(ExecContext& cx, TruncateTable& s) {
    QueryEngine& e = cx.engine;
    auto target = change_target(e, s.name);
    if (!target) return QueryResult::error(target.release_error());
    const ChangeTarget& tg = target.value();
    {
        std::lock_guard writer(tg.data->writer);
        VersionList::View versions = tg.data->versions.view();
        std::vector<size_t> live;
        for (size_t i = 0; i < versions.size; ++i)
            if (versions[i].header().xmax == 0) live.push_back(i);
        auto written = replace_versions(cx, tg.schema(), *tg.data, live, nullptr);
        if (!written) return QueryResult::error(written.release_error());
        std::vector<std::string> columns;
        {
            std::shared_lock lock(e.index_names_lock);
            for (const auto& [name, entry] : e.index_names)
                if (entry.first == tg.T) columns.push_back(entry.second);
        }
        if (tg.schema().primary_key) columns.push_back(*tg.schema().primary_key);
        for (const ColumnDef& c : tg.schema().column_defs)
            if (c.is_unique) columns.push_back(c.name);
        std::shared_lock lock(e.indexes_lock);
        for (const std::string& c : columns) {
            auto it = e.indexes.find(tg.T + "_" + c);
            BTreeIndex empty(c);
            if (it != e.indexes.end()) it->second->take_entries(empty, versions.generation);
        }
    }
    auto lsn = e.wal->append(cx.txn, kWalCheckpoint, 0, 0, {});
    e.cdc->publish(cdc_change_event_new(lsn ? lsn.value() : 0, cx.txn, tg.T, ChangeOp::Truncate, nullptr, nullptr));
    return QueryResult::message(fmt::format("Tabel '{}' berhasil dikosongkan (TRUNCATE)", s.name));
}

}  // namespace tarvo::db
