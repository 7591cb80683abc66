// Views and materialized views, both in memory only.  A view keeps its
// query and runs it whenever a FROM names it; a materialized view keeps the
// rows of its last CREATE or REFRESH in its own registry, apart from the
// stored tables, so nothing that writes tables or pages can reach them.
#include <fmt/format.h>

#include "zovizavav/exec/query.hpp"

namespace tarvo::db {

namespace {

// Looks the upper-cased name up in the stored schemas under the shared schemas lock.
bool is_stored_table(QueryEngine& e, const std::string& N) {
    std::shared_lock lock(e.schemas_lock);
    return e.schemas.count(N) != 0;
}

}  // namespace

// Stores the query under its upper-cased name while holding the views lock exclusively. Without IF
// NOT EXISTS an existing view of that name is replaced, and stored tables are not consulted.
QueryResult exec_create_view(ExecContext& cx, CreateView& s) {
    QueryEngine& e = cx.engine;
    std::string N = upper(s.name);
    std::unique_lock lock(e.views_lock);
    if (s.if_not_exists && e.views.count(N))
        return QueryResult::message(fmt::format("Tampilan (View) '{}' sudah ada, dilewati", s.name));
    // The statement's query is moved into the registry, so the statement itself no longer holds it
    // afterwards.
    e.views.insert_or_assign(N, std::move(*s.query));
    return QueryResult::message(fmt::format("Tampilan (View) '{}' berhasil dibuat", s.name));
}

// Refuses a name already used by a materialized view or a stored table, runs the query once with
// the caller's transaction, and keeps both the query and its rows. The registry lock is not held
// while the query runs.
QueryResult exec_create_materialized_view(ExecContext& cx, CreateMaterializedView& s) {
    QueryEngine& e = cx.engine;
    std::string N = upper(s.name);
    {
        std::shared_lock lock(e.materialized_lock);
        if (e.materialized_views.count(N)) {
            if (s.if_not_exists)
                return QueryResult::message(
                    fmt::format("View materialisasi '{}' sudah ada, dilewati (IF NOT EXISTS)", s.name));
            return QueryResult::error(fmt::format("View materialisasi '{}' sudah ada!", s.name));
        }
    }
    if (is_stored_table(e, N)) return QueryResult::error(fmt::format("Tabel '{}' sudah ada!", s.name));
    // A copy is kept for later REFRESH runs, because the statement's own query is moved into
    // exec_statement.
    SqlStatement query = *s.query;
    QueryResult r = exec_statement(e, std::move(*s.query), cx.txn);
    if (r.is_error()) return r;
    // A query that runs without error but yields no rows, such as a message result, is refused.
    if (r.kind != QueryResult::Kind::Rows)
        return QueryResult::error("Kueri pendefinisi view materialisasi tidak menghasilkan baris");
    auto data = memory_table_from(N, r);
    // Another creation of the same name that finished while the query ran is overwritten here.
    std::unique_lock lock(e.materialized_lock);
    e.materialized_views.insert_or_assign(N, QueryEngine::Materialized{std::move(query), std::move(data)});
    return QueryResult::message(fmt::format("View materialisasi '{}' berhasil dibuat dan dimaterialisasikan", s.name));
}

// Copies the stored query under a shared lock, runs it with no lock held, then looks the name up
// again under the exclusive lock, since a DROP may have removed the view meanwhile.
QueryResult exec_refresh_materialized_view(ExecContext& cx, RefreshMaterializedView& s) {
    QueryEngine& e = cx.engine;
    std::string N = upper(s.name);
    std::optional<SqlStatement> query;
    {
        std::shared_lock lock(e.materialized_lock);
        auto it = e.materialized_views.find(N);
        if (it != e.materialized_views.end()) query = it->second.query;
    }
    if (!query) return QueryResult::error(fmt::format("View materialisasi '{}' tidak ditemukan", s.name));
    QueryResult r = exec_statement(e, std::move(*query), cx.txn);
    if (r.is_error()) return r;
    if (r.kind != QueryResult::Kind::Rows)
        return QueryResult::error(
            fmt::format("Kueri penyegaran view materialisasi '{}' tidak menghasilkan baris", s.name));
    std::unique_lock lock(e.materialized_lock);
    auto it = e.materialized_views.find(N);
    if (it == e.materialized_views.end())
        return QueryResult::error(fmt::format("View materialisasi '{}' tidak ditemukan", s.name));
    // The schema of the creation stays; the rows carry the new result's names.
    auto fresh = memory_table_from(N, r);
    fresh->schema = it->second.data->schema;
    it->second.data = std::move(fresh);
    return QueryResult::message(fmt::format("View materialisasi '{}' berhasil disegarkan (REFRESH)", s.name));
}

QueryResult exec_drop_materialized_view(ExecContext& cx, DropMaterializedView& s) {
    QueryEngine& e = cx.engine;
    std::unique_lock lock(e.materialized_lock);
    // erase returns how many entries it removed, so 0 means the name was not registered.
    if (e.materialized_views.erase(upper(s.name)) == 0) {
        if (s.if_exists)
            return QueryResult::message(fmt::format("View materialisasi '{}' tidak ada, dilewati (IF EXISTS)", s.name));
        return QueryResult::error(fmt::format("View materialisasi '{}' tidak ditemukan", s.name));
    }
    return QueryResult::message(fmt::format("View materialisasi '{}' berhasil dihapus", s.name));
}

}  // namespace tarvo::db
