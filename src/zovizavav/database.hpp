// The database handle: the one object through which the rest of the system
// uses a ZovizAvav database file.  Opening builds the page file (a pool of
// 512 pages), the write-ahead log and the engine record; running SQL chains
// the lexer, the parser and the statement executor under transaction 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "zovizavav/exec/engine.hpp"
#include "zovizavav/fulltext.hpp"

namespace tarvo::db {

struct Database {
    std::string path;  // as the caller gave it
    std::shared_ptr<PageFile> storage;
    std::shared_ptr<WalManager> wal;
    std::shared_ptr<QueryEngine> engine;
    std::shared_ptr<FullTextState> fulltext;  // built after the catalog, never changed
};

struct DbStatus {
    uint32_t page_count = 0;
    uint64_t table_count = 0;
    uint64_t wal_record_count = 0;
    std::string buffer_pool = "Aktif (512 Halaman Terkelola)";
    bool healthy = true;
};

Result<std::shared_ptr<Database>, std::string> db_open(const std::string& path);
QueryResult db_execute_sql(Database& db, std::string_view sql);

// A text's result with what ran, for callers that label results by statement
// (a wire protocol's command tags).
struct SqlRun {
    QueryResult result;
    const char* kind = "";   // `statement_kind_name`; empty when the text did not parse
    bool returning = false;  // the statement asked for RETURNING rows
};
SqlRun db_run_sql(Database& db, std::string_view sql);
DbStatus db_status(Database& db);
Result<Unit, std::string> db_checkpoint(Database& db);

}  // namespace tarvo::db
