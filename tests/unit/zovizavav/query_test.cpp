// What the query stages keep apart: a WITH's tables from other threads and
// from the stored table they shadow, and materialized rows from the file.
#include <gtest/gtest.h>

#include <thread>

#include "db_fixture.hpp"
#include "zovizavav/database.hpp"
#include "zovizavav/exec/query.hpp"
#include "zovizavav/sql/lexer.hpp"
#include "zovizavav/sql/parser.hpp"
#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {
namespace {

class QueryStages : public testing::TempDirTest {
protected:
    std::shared_ptr<Database> open() { return db_open(path("q.tvdb")).release_value(); }
    static std::string first(Database& db, std::string_view sql) {
        QueryResult r = db_execute_sql(db, sql);
        if (r.kind != QueryResult::Kind::Rows) return "not rows: " + r.text;
        if (r.rows.empty() || r.rows[0].empty()) return "empty";
        return db_value_to_display_string(r.rows[0][0]);
    }
};

TEST_F(QueryStages, CteShadowsATableOnlyForItsOwnThread) {
    auto db = open();
    ASSERT_FALSE(db_execute_sql(*db, "CREATE TABLE jual (id INTEGER PRIMARY KEY)").is_error());
    for (int i = 1; i <= 4; ++i)
        ASSERT_FALSE(db_execute_sql(*db, "INSERT INTO jual (id) VALUES (" + std::to_string(i) + ")").is_error());
    QueryResult one;
    one.kind = QueryResult::Kind::Rows;
    one.columns = {"x"};
    one.rows = {{DbValue::integer(7)}};
    {
        CteScope scope;
        scope.add("JUAL", memory_table_from("JUAL", one));
        EXPECT_EQ(first(*db, "SELECT COUNT(*) FROM jual"), "1");
        std::string elsewhere;
        std::thread([&] { elsewhere = first(*db, "SELECT COUNT(*) FROM jual"); }).join();
        EXPECT_EQ(elsewhere, "4");
    }
    EXPECT_EQ(first(*db, "SELECT COUNT(*) FROM jual"), "4");
    EXPECT_EQ(first(*db, "WITH jual AS (SELECT 9 AS x) SELECT x FROM jual"), "9");
    EXPECT_EQ(first(*db, "SELECT COUNT(*) FROM jual"), "4");
}

// A table's records as its page chain holds them: each version's header and
// row as written, with a few in other layouts the reader accepts and one
// that does not read, which no built row stands for.
std::vector<std::string> stored_records(Database& db, const std::string& T) {
    std::vector<std::string> records;
    VersionList::View versions = db.engine->table(T)->versions.view();
    for (size_t i = 0; i < versions.size; ++i) {
        MvccHeader h = versions[i].header();
        std::string written = row_to_json(h, *versions[i].row);
        records.push_back(i % 3 == 1 ? "  " + written + "\n" : written);
        if (i == 2) records.push_back(written.substr(0, written.size() - 3) + ",}}]");
    }
    return records;
}

QueryResult aggregate_over_records(Database& db, std::string_view sql,
                                   const std::vector<std::string>& records) {
    auto tokens = sql_tokenize(sql);
    auto stmt = sql_parse_top(tokens.value());
    Select& s = std::get<Select>(stmt.value().v);
    ExecContext cx{*db.engine, db.engine->txn_manager->take_snapshot(), 1};
    // Each record is a part of its own: the parts' results must combine to
    // what the rows give read one by one.
    std::optional<QueryResult> r =
        aggregates_from_records(cx, s, [&](const auto& parts, const PartRecordVisit& visit, bool) {
            parts(records.size());
            for (size_t i = 0; i < records.size(); ++i) {
                std::string_view record = records[i];
                visit(i, {&record, 1});
            }
            return true;
        });
    if (!r) return QueryResult::error("no record road");
    return std::move(*r);
}

std::string result_text(const QueryResult& r) {
    std::string out = r.text;
    for (const std::string& c : r.columns) out += c + "|";
    for (const auto& row : r.rows)
        for (const DbValue& v : row) out += std::to_string(v.v.index()) + ":" + db_value_to_display_string(v) + " ";
    return out;
}

TEST_F(QueryStages, AggregatesOverStoredRecordsEqualThoseOverBuiltRows) {
    {
        auto db = open();
        const char* setup[] = {
            "CREATE TABLE t (id INTEGER PRIMARY KEY, k INTEGER, f REAL, v TEXT, n INTEGER)",
            "INSERT INTO t (id, k, f, v) VALUES (1, 5, 10000000000000000.0, 'b')",
            "INSERT INTO t (id, k, f, v) VALUES (2, -3, 1.0, 'a\"\\z')",
            "INSERT INTO t (id, k, f, v) VALUES (3, 9223372036854775807, -10000000000000000.0, '12')",
            "INSERT INTO t (id, k, f, v) VALUES (4, NULL, 0.1, NULL)",
            "INSERT INTO t (id, k, f, v) VALUES (5, 7, 2.5, 'x')",
            "UPDATE t SET k = 70 WHERE id = 5",
            "DELETE FROM t WHERE id = 4",
            "BEGIN",
            "INSERT INTO t (id, k, f, v) VALUES (6, 1000, 1000.0, 'gone')",
            "ROLLBACK",
        };
        for (const char* sql : setup) ASSERT_FALSE(db_execute_sql(*db, sql).is_error()) << sql;
    }
    auto db = open();
    const auto records = stored_records(*db, "T");
    const char* queries[] = {
        "SELECT COUNT(*) FROM t",
        "SELECT COUNT(k), SUM(k), AVG(k), MIN(k), MAX(k) FROM t",
        "SELECT SUM(f), AVG(f), MIN(f), MAX(f) FROM t",
        "SELECT COUNT(v), SUM(v), MIN(v), MAX(v) FROM t",
        "SELECT COUNT(n), MAX(n), AVG(n) FROM t",
        "SELECT SUM(t.k) AS total, hitung(*), jumlah(f), rata_rata(id) FROM t AS t",
        "SELECT COUNT(absent), SUM(absent) FROM t",
    };
    for (const char* sql : queries)
        EXPECT_EQ(result_text(aggregate_over_records(*db, sql, records)), result_text(db_execute_sql(*db, sql))) << sql;
    // Only aggregate-only SELECTs over a whole table take the record road.
    const char* others[] = {
        "SELECT SUM(k) FROM t WHERE id > 1", "SELECT SUM(k) FROM t GROUP BY v", "SELECT SUM(k) FROM t LIMIT 1",
        "SELECT SUM(k + 1) FROM t",          "SELECT k, SUM(k) FROM t",         "SELECT string_agg(v) FROM t",
        "SELECT DISTINCT COUNT(*) FROM t",   "SELECT SUM(*) FROM t",
    };
    for (const char* sql : others)
        EXPECT_EQ(aggregate_over_records(*db, sql, records).text, "no record road") << sql;
    // Freshly reopened, the first SELECT of each finds the table as the file
    // left it; a plain SELECT then has every row built.
    db.reset();
    db = open();
    std::vector<std::string> first_results;
    for (const char* sql : queries) first_results.push_back(result_text(db_execute_sql(*db, sql)));
    ASSERT_EQ(db_execute_sql(*db, "SELECT * FROM t").rows.size(), 5u);
    for (size_t i = 0; i < std::size(queries); ++i)
        EXPECT_EQ(first_results[i], result_text(db_execute_sql(*db, queries[i]))) << queries[i];
    // A qualified key answers for a plain column name in a stored row as in a built one.
    const std::vector<std::string> qualified = {
        R"([{"xmin":0,"xmax":0},{"fields":{"X.K":{"Integer":5},"J":{"Integer":1}}}])"};
    EXPECT_EQ(result_text(aggregate_over_records(*db, "SELECT SUM(k), COUNT(k) FROM t", qualified)),
              "SUM(k)|COUNT(k)|3:5 2:1 ");
}

// A table of many pages is read in parts, possibly on several threads; the
// parts' results must combine to what the built rows give one by one, also
// where adding in another order would round otherwise.
TEST_F(QueryStages, AggregatesOverManyPagesEqualThoseOverBuiltRows) {
    const char* columns[] = {
        "small",  // exact sums in any order
        "big",    // 2^53 first: the ones after it vanish one by one, not all together
        "f",      // floats: their order decides the sum
    };
    {
        auto db = open();
        ASSERT_FALSE(db_execute_sql(*db, "CREATE TABLE m (id INTEGER PRIMARY KEY, small INTEGER, big INTEGER, f REAL)")
                         .is_error());
        ASSERT_FALSE(db_execute_sql(*db, "BEGIN").is_error());
        for (int i = 0; i < 3000; ++i) {
            std::string big = i == 0 ? "9007199254740992" : "1";
            std::string f = i == 0 ? "10000000000000000.0" : i == 2999 ? "-10000000000000000.0" : "1.5";
            ASSERT_FALSE(db_execute_sql(*db, "INSERT INTO m VALUES (" + std::to_string(i) + ", " +
                                                 std::to_string(i % 97 - 40) + ", " + big + ", " + f + ")")
                             .is_error());
        }
        ASSERT_FALSE(db_execute_sql(*db, "COMMIT").is_error());
    }
    std::vector<std::string> queries;
    for (std::string c : columns)
        queries.push_back("SELECT COUNT(" + c + "), SUM(" + c + "), AVG(" + c + "), MIN(" + c + "), MAX(" + c + ") FROM m");
    auto db = open();
    std::vector<std::string> unbuilt;
    for (const std::string& sql : queries) unbuilt.push_back(result_text(db_execute_sql(*db, sql)));
    ASSERT_EQ(db_execute_sql(*db, "SELECT * FROM m").rows.size(), 3000u);
    for (size_t i = 0; i < queries.size(); ++i)
        EXPECT_EQ(unbuilt[i], result_text(db_execute_sql(*db, queries[i]))) << queries[i];
}

TEST_F(QueryStages, MaterializedRowsNeverReachTheFile) {
    {
        auto db = open();
        ASSERT_FALSE(db_execute_sql(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY)").is_error());
        ASSERT_FALSE(db_execute_sql(*db, "INSERT INTO t (id) VALUES (1)").is_error());
        uint32_t pages = db->storage->page_count();
        ASSERT_FALSE(db_execute_sql(*db, "CREATE MATERIALIZED VIEW m AS SELECT id FROM t").is_error());
        ASSERT_FALSE(db_execute_sql(*db, "REFRESH MATERIALIZED VIEW m").is_error());
        EXPECT_EQ(first(*db, "SELECT id FROM m"), "1");
        EXPECT_EQ(db_execute_sql(*db, "INSERT INTO m (id) VALUES (2)").text, "Tabel 'm' tidak ditemukan");
        EXPECT_EQ(db->storage->page_count(), pages);
        ASSERT_FALSE(db_checkpoint(*db).is_err());
    }
    auto reopened = open();
    EXPECT_EQ(first(*reopened, "SELECT COUNT(*) FROM t"), "1");
    EXPECT_EQ(db_execute_sql(*reopened, "SELECT * FROM m").text, "Tabel atau Tampilan 'm' tidak ditemukan");
}

}  // namespace
}  // namespace tarvo::db

namespace tarvo::db {
namespace {

TEST(QueryHelpers, FirstValueAndTextKeys) {
    EXPECT_FALSE(take_first_value({}).has_value());
    auto first = take_first_value({DbValue::integer(1), DbValue::text("b"), DbValue::null()});
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(db_value_eq(*first, DbValue::integer(1)));
    EXPECT_EQ(db_value_into_text(DbValue::floating(1.0)), "1");
    EXPECT_EQ(db_value_into_text(DbValue::null()), "NULL");
    EXPECT_EQ(db_value_into_text(DbValue::text("NULL")), "NULL");
    EXPECT_EQ(null_text("any error"), "null");
}

TEST(QueryHelpers, OutputAndPartitionOrder) {
    // Keys by position: the first decides, then each secondary in its own
    // direction; a position past the row's end reads as NULL (equal).
    std::vector<ValueRow> rows = {{DbValue::integer(2), DbValue::text("a")},
                                  {DbValue::integer(1), DbValue::text("b")},
                                  {DbValue::integer(2), DbValue::text("c")},
                                  {DbValue::floating(1.5)}};
    std::vector<size_t> positions = {0, 1};
    std::vector<bool> desc = {false, true};
    EXPECT_TRUE(compare_output_rows(positions, desc, rows[1], rows[0]));
    EXPECT_TRUE(compare_output_rows(positions, desc, rows[2], rows[0]));
    EXPECT_FALSE(compare_output_rows(positions, desc, rows[0], rows[2]));
    EXPECT_TRUE(compare_output_rows(positions, desc, rows[3], rows[0]));
    EXPECT_FALSE(compare_output_rows({1}, {false}, rows[3], rows[0]));
    EXPECT_FALSE(compare_output_rows({1}, {false}, rows[0], rows[3]));
    EXPECT_TRUE(compare_partition_rows({true}, {DbValue::integer(90)}, {DbValue::integer(80)}));
    EXPECT_FALSE(compare_partition_rows({false}, {DbValue::null()}, {DbValue::integer(80)}));
    EXPECT_FALSE(compare_partition_rows({false}, {DbValue::integer(80)}, {DbValue::null()}));
}

}  // namespace
}  // namespace tarvo::db

namespace tarvo::db {
namespace {

// The join output, row by row, against nested loops written out here over
// the same generated keys (repeats and NULLs included): the hashed matching
// must keep the loops' order for every kind.
TEST_F(QueryStages, JoinsKeepNestedLoopOrder) {
    auto db = open();
    ASSERT_FALSE(db_execute_sql(*db, "CREATE TABLE l (id INTEGER PRIMARY KEY, k INTEGER)").is_error());
    ASSERT_FALSE(db_execute_sql(*db, "CREATE TABLE r (id INTEGER PRIMARY KEY, k INTEGER)").is_error());
    std::vector<std::optional<int>> lk, rk;
    unsigned seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 9; };
    for (int i = 0; i < 40; ++i) {
        unsigned a = next(), b = next();
        lk.push_back(a == 0 ? std::nullopt : std::optional<int>(a % 6));
        rk.push_back(b == 0 ? std::nullopt : std::optional<int>(b % 6));
        auto text = [](std::optional<int> k) { return k ? std::to_string(*k) : std::string("NULL"); };
        db_execute_sql(*db, "INSERT INTO l (id, k) VALUES (" + std::to_string(i) + ", " + text(lk.back()) + ")");
        db_execute_sql(*db, "INSERT INTO r (id, k) VALUES (" + std::to_string(i) + ", " + text(rk.back()) + ")");
    }
    auto match = [](std::optional<int> a, std::optional<int> b) { return a && b && *a == *b; };
    auto pair = [](int l, int r) {
        return (l < 0 ? std::string("NULL") : std::to_string(l)) + "|" + (r < 0 ? std::string("NULL") : std::to_string(r));
    };
    std::string inner, left, right, full;
    std::vector<bool> matched(40, false);
    for (int i = 0; i < 40; ++i) {
        bool any = false;
        for (int j = 0; j < 40; ++j)
            if (match(lk[i], rk[j])) {
                inner += pair(i, j) + "\n";
                left += pair(i, j) + "\n";
                any = true;
                matched[j] = true;
            }
        if (!any) left += pair(i, -1) + "\n";
    }
    full = left;
    for (int j = 0; j < 40; ++j)
        if (!matched[j]) full += pair(-1, j) + "\n";
    for (int j = 0; j < 40; ++j) {
        bool any = false;
        for (int i = 0; i < 40; ++i)
            if (match(lk[i], rk[j])) {
                right += pair(i, j) + "\n";
                any = true;
            }
        if (!any) right += pair(-1, j) + "\n";
    }
    auto rows = [&](const char* kind) {
        QueryResult q = db_execute_sql(*db, std::string("SELECT l.id, r.id FROM l ") + kind + " JOIN r ON l.k = r.k");
        std::string out;
        for (const auto& row : q.rows)
            out += db_value_to_display_string(row[0]) + "|" + db_value_to_display_string(row[1]) + "\n";
        return out;
    };
    ASSERT_NE(inner.find("\n"), inner.rfind("\n"));
    EXPECT_EQ(rows("INNER"), inner);
    EXPECT_EQ(rows("LEFT"), left);
    EXPECT_EQ(rows("RIGHT"), right);
    EXPECT_EQ(rows("FULL OUTER"), full);
}

}  // namespace
}  // namespace tarvo::db
