/*
 * Tests a columnar store that keys tables and columns by upper-cased name. Each column has a kind
 * code: 0 and 4 store int64, 1 stores double, 2 stores text and 3 stores uint8. Inserts convert
 * each value to its column's kind or drop it, and they fill fixed-size chunks. Aggregates, named
 * in English or Indonesian in any case, read every chunk of a table. Statements run through the
 * executor reach the same store, but columnar tables are gone after the database is reopened.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db_fixture.hpp"
#include "zovizavav/columnar/columnar.hpp"
#include "zovizavav/database.hpp"
#include "zovizavav/exec/executor.hpp"

namespace tarvo::db {
namespace {

DbValue I(int64_t n) { return DbValue::integer(n); }
DbValue F(double x) { return DbValue::floating(x); }
DbValue T(std::string s) { return DbValue::text(std::move(s)); }

class ColumnarTest : public ::testing::Test {
protected:
    ColumnarStore store = columnar_store_new();

    // classes maps each column name to its kind code.
    void create(const std::string& name, std::unordered_map<std::string, uint8_t> classes) {
        ASSERT_TRUE(columnar_create_table(store, name, std::move(classes), {}).is_ok());
    }
    void insert(const std::string& table, std::vector<std::string> cols, std::vector<std::vector<DbValue>> rows) {
        ASSERT_TRUE(exec_columnar_insert(store, table, cols, rows).is_ok());
    }
    // On an error, the failure is recorded and null is returned, so the caller's check fails
    // instead of crashing.
    DbValue agg(const std::string& f, const std::string& col, const std::string& table = "t") {
        auto r = columnar_aggregate(store, table, f, col);
        EXPECT_TRUE(r.is_ok()) << r.error();
        return r.is_ok() ? r.value() : DbValue::null();
    }
    // Tables are looked up by upper(table), matching how the store keys them.
    size_t chunks(const std::string& table) { return store.data->tables.at(upper(table)).chunks.size(); }
};

TEST_F(ColumnarTest, NamesAreCaseInsensitiveAndErrorsNameTheTable) {
    create("sales", {{"jumlah_kg", 0}});
    // The name differs only in case, so it collides; the message quotes it as the caller spelled
    // it.
    auto again = columnar_create_table(store, "Sales", {}, {});
    ASSERT_TRUE(again.is_err());
    EXPECT_EQ(again.error(), "Tabel kolumnar 'Sales' sudah ada");
    EXPECT_TRUE(columnar_table_exists(store, "SALES"));

    insert("SALES", {"JUMLAH_KG"}, {{I(2)}});
    insert("sales", {"Jumlah_Kg"}, {{I(3)}});
    // Column names match in any case, and SUM of an integer column comes back as a float: 2 + 3
    // gives 5.0.
    EXPECT_TRUE(db_value_eq(agg("sum", "jumlah_kg", "Sales"), F(5.0)));

    auto missing = exec_columnar_insert(store, "nope", {}, {});
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(missing.error(), "Tabel kolumnar 'nope' tidak ditemukan");
    auto bad = columnar_aggregate(store, "sales", "MEDIAN", "x");
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(bad.error(), "Fungsi agregasi OLAP 'MEDIAN' tidak didukung");
    // "rata_rata" is accepted below, but this hyphenated spelling is not.
    EXPECT_TRUE(columnar_aggregate(store, "sales", "RATA-RATA", "x").is_err());
}

TEST_F(ColumnarTest, NonAsciiColumnNeedsItsUpperCaseSpelling) {
    create("t", {{"harga_é", 0}});
    insert("t", {"harga_é"}, {{I(5)}});
    insert("t", {"HARGA_É"}, {{I(7)}});
    // Only the insert spelled with the upper-case É is counted, so the sum is 7 rather than 12,
    // while the aggregate can name the column in mixed case.
    EXPECT_TRUE(db_value_eq(agg("SUM", "Harga_é"), F(7.0)));
}

TEST_F(ColumnarTest, ValuesConvertOrAreSkippedByColumnKind) {
    create("t", {{"i", 0}, {"f", 1}, {"s", 2}, {"b", 3}, {"d", 4}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rows may be shorter than the column list. Integers cut fractions toward zero (2.9 gives 2,
    // -2.9 gives -2), NaN gives 0 and 1e300 saturates to INT64_MAX. The float and kind-4 columns
    // drop values they cannot take, as well as missing ones. Text stores missing values as "NULL".
    // The uint8 column keeps I(1) but not the boolean.
    insert("t", {"i", "f", "s", "b", "d"},
           {{F(2.9), I(3), I(5), I(1), I(10)},
            {F(-2.9), F(1.0), T("abc"), DbValue::boolean(true), F(1.5)},
            {F(nan)},
            {F(1e300)}});
    const auto& chunk = store.data->tables.at("T").chunks.at(0);
    EXPECT_EQ(std::get<0>(chunk.vectors.at("I").data), (std::vector<int64_t>{2, -2, 0, INT64_MAX}));
    EXPECT_EQ(std::get<1>(chunk.vectors.at("F").data), (std::vector<double>{3.0, 1.0}));
    EXPECT_EQ(std::get<2>(chunk.vectors.at("S").data), (std::vector<std::string>{"5", "abc", "NULL", "NULL"}));
    EXPECT_EQ(std::get<3>(chunk.vectors.at("B").data), (std::vector<uint8_t>{1}));
    EXPECT_EQ(std::get<4>(chunk.vectors.at("D").data), (std::vector<int64_t>{10}));

    // SUM of a text column is 0.0, and MIN or MAX over kinds 3 and 4 is null even though values
    // are stored. COUNT of an unknown column returns the row count, 4. Text MAX compares bytes, so
    // "abc" beats "NULL" and "5".
    EXPECT_TRUE(db_value_eq(agg("SUM", "s"), F(0.0)));
    EXPECT_TRUE(agg("MIN", "b").is_null());
    EXPECT_TRUE(agg("MAX", "d").is_null());
    EXPECT_TRUE(db_value_eq(agg("COUNT", "nope"), I(4)));
    EXPECT_TRUE(db_value_eq(agg("MAX", "s"), T("abc")));
    EXPECT_TRUE(agg("MIN", "nope").is_null());
}

TEST_F(ColumnarTest, AggregatesOverEveryRowEverInserted) {
    create("t", {{"x", 1}});
    // The null still counts as a row: AVG is 4.0 / 3, not 2.0, and the count is 3.
    insert("t", {"x"}, {{F(1.0)}, {F(3.0)}, {DbValue::null()}});
    EXPECT_TRUE(db_value_eq(agg("SUM", "x"), F(4.0)));
    EXPECT_TRUE(db_value_eq(agg("rata_rata", "x"), F(4.0 / 3)));
    EXPECT_TRUE(db_value_eq(agg("Jumlah", "x"), F(4.0)));
    EXPECT_TRUE(db_value_eq(agg("HITUNG", "x"), I(3)));
    EXPECT_TRUE(db_value_eq(agg("TERKECIL", "x"), F(1.0)));
    EXPECT_TRUE(db_value_eq(agg("MAKS", "x"), F(3.0)));

    create("e", {{"x", 1}});
    // An empty table averages to 0.0, while its MAX is null.
    EXPECT_TRUE(db_value_eq(agg("AVG", "x", "e"), F(0.0)));
    EXPECT_TRUE(agg("MAX", "x", "e").is_null());
}

TEST_F(ColumnarTest, ChunksHoldAtMost8192RowsAndInsertsNeverTopUp) {
    create("t", {{"n", 0}});
    std::vector<std::vector<DbValue>> rows;
    // 8193 rows fill one chunk of 8192 and spill one row into a second. AVG is (1 + 8193) / 2 =
    // 4097, and MAX of an integer column stays an integer.
    for (int64_t i = 1; i <= 8193; ++i) rows.push_back({I(i)});
    insert("t", {"n"}, rows);
    EXPECT_EQ(chunks("t"), 2u);
    EXPECT_TRUE(db_value_eq(agg("AVG", "n"), F(4097.0)));
    EXPECT_TRUE(db_value_eq(agg("MAX", "n"), I(8193)));
    // An empty insert adds no chunk, but each later one-row insert opens its own, giving 2 + 3 = 5
    // chunks.
    insert("t", {"n"}, {});
    EXPECT_EQ(chunks("t"), 2u);
    for (int i = 0; i < 3; ++i) insert("t", {"n"}, {{I(1)}});
    EXPECT_EQ(chunks("t"), 5u);
    EXPECT_TRUE(db_value_eq(agg("COUNT", "n"), I(8196)));
}

TEST_F(ColumnarTest, ExtremesAcrossChunks) {
    create("t", {{"s", 2}, {"f", 1}});
    // Extremes are combined across chunks: "b" from the second chunk beats "abc", and "ab" is the
    // minimum.
    insert("t", {"s"}, {{T("abc")}, {T("ab")}});
    insert("t", {"s"}, {{T("b")}});
    EXPECT_TRUE(db_value_eq(agg("MAX", "s"), T("b")));
    EXPECT_TRUE(db_value_eq(agg("MIN", "s"), T("ab")));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN in an earlier chunk does not hide the 5.0 in a later one.
    insert("t", {"f"}, {{F(nan)}, {F(2.0)}});
    insert("t", {"f"}, {{F(5.0)}});
    EXPECT_TRUE(db_value_eq(agg("MAX", "f"), F(5.0)));
}

TEST_F(ColumnarTest, AggregationGlueLabelsItemsAndStopsAtTheFirstError) {
    create("t", {{"amount", 0}});
    // The column "extra" is not in the table, yet the insert still succeeds.
    insert("t", {"amount", "extra"}, {{I(4), I(9)}});
    ColumnarAggregation a;
    a.table = "t";
    // Without an alias, a label is FUNC(column); duplicates are kept; COUNT of the unknown column
    // "x" succeeds, labelled by its alias "n".
    a.aggregates = {{"SUM", "amount", std::nullopt}, {"SUM", "amount", std::nullopt}, {"COUNT", "x", "n"}};
    // Even with a limit of 0, the result below still holds its one row.
    a.limit = 0;
    auto r = exec_columnar_aggregation(store, a);
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value().labels, (std::vector<std::string>{"SUM(amount)", "SUM(amount)", "n"}));
    ASSERT_EQ(r.value().rows.size(), 1u);
    EXPECT_EQ(r.value().rows[0].size(), 3u);

    // One unsupported function makes the whole call fail with that function's error.
    a.aggregates.push_back({"MEDIAN", "amount", std::nullopt});
    auto bad = exec_columnar_aggregation(store, a);
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(bad.error(), "Fungsi agregasi OLAP 'MEDIAN' tidak didukung");
}

class ColumnarStatementTest : public testing::TempDirTest {};

TEST_F(ColumnarStatementTest, StatementsRunOnTheEnginesStoreAndVanishOnReopen) {
    auto db = db_open(path("d.tvdb")).release_value();
    ASSERT_FALSE(db_execute_sql(*db, "CREATE TABLE M (ts INTEGER, v FLOAT) ENGINE = columnar").is_error());
    QueryResult ins =
        exec_statement(*db->engine, SqlStatement{InsertColumnar{"m", {"ts", "v"}, {{I(1), F(1.5)}, {I(2)}, {I(3)}}}}, 1);
    EXPECT_EQ(ins.text, "3 baris berhasil disisipkan ke tabel kolumnar 'm'");
    ColumnarAggregation a;
    a.table = "M";
    a.aggregates = {{"SUM", "v", std::nullopt}};
    QueryResult agg = exec_statement(*db->engine, SqlStatement{a}, 1);
    ASSERT_EQ(agg.kind, QueryResult::Kind::Rows);
    EXPECT_EQ(agg.columns, std::vector<std::string>{"SUM(v)"});
    EXPECT_EQ(agg.count, 1u);
    // Only the first row has v, so the sum is 1.5.
    EXPECT_TRUE(db_value_eq(agg.rows.at(0).at(0), F(1.5)));
    db.reset();

    auto reopened = db_open(path("d.tvdb")).release_value();
    // After reopening, the columnar table is gone, and creating it again succeeds.
    QueryResult gone = exec_statement(*reopened->engine, SqlStatement{InsertColumnar{"M", {"ts"}, {{I(1)}}}}, 1);
    ASSERT_TRUE(gone.is_error());
    EXPECT_EQ(gone.text, "Tabel kolumnar 'M' tidak ditemukan");
    EXPECT_FALSE(db_execute_sql(*reopened, "CREATE TABLE M (ts INTEGER) ENGINE = columnar").is_error());
}

}  // namespace
}  // namespace tarvo::db
