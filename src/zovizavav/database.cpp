#include "zovizavav/database.hpp"

#include <variant>

#include <fmt/format.h>

#include "zovizavav/exec/executor.hpp"
#include "zovizavav/sql/lexer.hpp"
#include "zovizavav/sql/parser.hpp"

namespace tarvo::db {

Result<std::shared_ptr<Database>, std::string> db_open(const std::string& path) {
    auto storage = PageFile::open(path, 512);
    if (!storage) return Err(fmt::format("Gagal membuka storage engine: {}", storage.error()));
    // Every page is checked as the loader reads it, and those it did not
    // reach after it: a damaged page fails the open before anything is
    // written, the log included.
    // The log's end is read (nothing written) while the pages are.
    WalManager::End wal_end;
    auto engine = db_load_catalog(storage.value(), [&] { wal_end = WalManager::find_end(path); });
    auto checked = storage.value()->finish_open_check();
    if (!checked) return Err(fmt::format("Gagal membuka storage engine: {}", checked.error()));
    auto wal = WalManager::open(path, wal_end);
    if (!wal) return Err(fmt::format("Gagal membuka WAL manager: {}", wal.error()));
    auto db = std::make_shared<Database>();
    db->path = path;
    db->storage = storage.release_value();
    db->wal = wal.release_value();
    engine->wal = db->wal;
    db->engine = std::move(engine);
    db->fulltext = std::make_shared<FullTextState>();
    db->fulltext->index = fulltext_index_new();
    return db;
}

QueryResult db_execute_sql(Database& db, std::string_view sql) { return db_run_sql(db, sql).result; }

namespace {

// The token list of the statement this thread reads, its room kept from one
// statement to the next; emptied before the statement runs, which may read
// others.  A list grown past this many tokens is given back.
constexpr size_t kKeptTokens = 4096;
thread_local std::vector<SqlToken> statement_tokens;

Result<SqlStatement, std::string> read_statement(std::string_view sql) {
    std::vector<SqlToken>& tokens = statement_tokens;
    auto read = sql_tokenize_into(sql, tokens);
    Result<SqlStatement, std::string> stmt = read ? sql_parse_top(tokens) : Err(read.release_error());
    tokens.clear();
    if (tokens.capacity() > kKeptTokens) std::vector<SqlToken>().swap(tokens);
    return stmt;
}

}  // namespace

SqlRun db_run_sql(Database& db, std::string_view sql) {
    auto stmt = read_statement(sql);
    if (!stmt) return {QueryResult::error(stmt.release_error())};
    SqlRun run;
    run.kind = statement_kind_name(stmt.value());
    run.returning = std::visit(
        [](const auto& s) {
            if constexpr (requires { s.returning.has_value(); }) return s.returning.has_value();
            else return false;
        },
        stmt.value().v);
    run.result = exec_statement_in_place(*db.engine, stmt.value(), 1);
    return run;
}

DbStatus db_status(Database& db) {
    DbStatus s;
    s.page_count = db.storage->page_count();
    std::shared_lock lock(db.engine->schemas_lock);
    s.table_count = db.engine->schemas.size();
    auto records = db.wal->record_count();
    s.wal_record_count = records ? records.value() : 0;
    return s;
}

Result<Unit, std::string> db_checkpoint(Database& db) {
    auto flushed = db.storage->flush_all();
    if (!flushed) return Err(fmt::format("Flush error: {}", flushed.error()));
    auto appended = db.wal->append(0, kWalCheckpoint, 0, 0, {});
    if (!appended) return Err(fmt::format("WAL checkpoint error: {}", appended.error()));
    return Unit{};
}

}  // namespace tarvo::db
