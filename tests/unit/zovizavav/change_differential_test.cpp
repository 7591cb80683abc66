// A seeded run of INSERT, UPDATE and DELETE on this engine and on the
// sqlite3 command: after every statement the affected count and the table's
// rows (by key) must agree.
#include <gtest/gtest.h>
#include <stdio.h>

#include <random>
#include <sstream>

#include "db_fixture.hpp"
#include "zovizavav/database.hpp"

namespace tarvo::db {
namespace {

class ChangeDifferential : public testing::TempDirTest {};

TEST_F(ChangeDifferential, AgreesWithSqliteAfterEveryChange) {
    // Skipped when no sqlite3 command is on the path.
    if (!testing_support::program_on_path("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    // A fixed seed replays the same 300 statements each run.
    std::mt19937 rng(20261217);
    auto db = db_open(path("c.tvdb")).release_value();
    const std::string create = "CREATE TABLE t (id INTEGER PRIMARY KEY, g TEXT, n INTEGER)";
    ASSERT_FALSE(db_execute_sql(*db, create).is_error());
    // These settings make sqlite print NULL as "NULL" and join columns with "|", the same form as
    // the block built below.
    std::string script = ".nullvalue NULL\n.separator |\n" + create + ";\n";
    auto g = [&] { return "'g" + std::to_string(rng() % 4) + "'"; };
    std::vector<std::string> ours;
    int next_id = 1;
    const int kStatements = 300;
    for (int i = 0; i < kStatements; ++i) {
        std::string sql;
        // Cases 0 and 1 make half the statements inserts; updates and deletes take a quarter each.
        switch (rng() % 4) {
            case 0:
            case 1:
                sql = "INSERT INTO t VALUES (" + std::to_string(next_id++) + ", " + g() + ", " +
                      (rng() % 5 == 0 ? std::string("NULL") : std::to_string(rng() % 100)) + ")";
                break;
            case 2:
                sql = "UPDATE t SET n = " + std::to_string(rng() % 100) + ", g = " + g() + " WHERE n > " +
                      std::to_string(rng() % 100) + " AND g = " + g();
                break;
            // AND binds tighter than OR, so rows go when n is below the bound, or when g matches
            // and n > 90.
            default: sql = "DELETE FROM t WHERE n < " + std::to_string(rng() % 30) + " OR g = " + g() + " AND n > 90";
        }
        QueryResult r = db_execute_sql(*db, sql);
        // Every statement must yield the Rows kind, whose count is the number of rows affected.
        ASSERT_EQ(r.kind, QueryResult::Kind::Rows) << sql << ": " << r.text;
        std::string block = std::to_string(r.count) + "\n";
        QueryResult rows = db_execute_sql(*db, "SELECT id, g, n FROM t ORDER BY id");
        for (const auto& row : rows.rows)
            block += db_value_to_display_string(row[0]) + "|" + db_value_to_display_string(row[1]) + "|" +
                     db_value_to_display_string(row[2]) + "\n";
        ours.push_back(sql + "\n" + block);
        // The '#next' line marks where each statement's output starts, ahead of its changes()
        // count and rows.
        script += sql + ";\nSELECT '#next';\nSELECT changes();\nSELECT id, g, n FROM t ORDER BY id;\n";
    }
    spit(path("c.sql"), script);
    std::string failure;
    auto ran = run_sqlite(path("c.sql"), &failure);
    ASSERT_TRUE(ran) << failure;
    std::string out = *ran;
    std::vector<std::string> theirs;
    std::istringstream in(out);
    // Output before the first marker is dropped, since it belongs to no statement.
    for (std::string line; std::getline(in, line);) {
        if (line == "#next") theirs.emplace_back();
        else if (!theirs.empty()) theirs.back() += line + "\n";
    }
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        // sqlite's output lacks the statement text, so the SQL line from ours is prepended before
        // comparing, and a failure shows the statement.
        std::string sql = ours[i].substr(0, ours[i].find('\n') + 1);
        ASSERT_EQ(ours[i], sql + theirs[i]) << "statement " << i;
    }
}

}  // namespace
}  // namespace tarvo::db
