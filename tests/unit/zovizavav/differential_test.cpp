// The queries whose meaning this engine shares with standard SQL, run on
// this engine and on the sqlite3 command over the same generated data; the
// rows must agree.  Set operations are compared as sorted row lists, since
// the other engine does not keep first appearances.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "db_fixture.hpp"
#include "zovizavav/database.hpp"

namespace tarvo::db {
namespace {

// Runs each query in kQueries on this engine and on the sqlite3 program over the same seeded data,
// and requires the rows to match. The setup statements are executed here and also appended to a
// script. Each of this engine's rows is rendered as cells joined by "|". The script prints a
// '#next' line before each query, so sqlite's output can be split back into one list per query.
// Cases marked unordered are sorted on both sides before the comparison, and the whole test is
// skipped when sqlite3 is not on the path.
struct Case {
    const char* sql;
    // When true, both row lists are sorted before comparing, because the order of a set
    // operation's rows is not fixed.
    bool unordered = false;
};

// Cases without the flag are compared line by line, so their ORDER BY must fix the order of every
// row; a new case whose rows can tie needs the flag.
const Case kQueries[] = {
    {"SELECT COUNT(*) FROM a"},
    {"SELECT COUNT(*) FROM a WHERE n > 50"},
    {"SELECT COUNT(label) FROM b"},
    {"SELECT g, COUNT(*) FROM a GROUP BY g ORDER BY g"},
    {"SELECT g, COUNT(*) AS c FROM a GROUP BY g HAVING COUNT(*) > 40 ORDER BY g"},
    {"SELECT k, COUNT(n) FROM a WHERE n < 30 GROUP BY k ORDER BY k"},
    {"SELECT a.id, b.label FROM a JOIN b ON a.k = b.id ORDER BY a.id"},
    {"SELECT a.id, b.id FROM a INNER JOIN b ON a.g = b.g ORDER BY a.id, b.id"},
    {"SELECT b.id, a.id FROM b LEFT JOIN a ON b.id = a.k ORDER BY b.id, a.id"},
    {"SELECT x.id, y.label FROM a x JOIN b y ON x.k = y.id WHERE x.n > 80 ORDER BY x.id"},
    {"SELECT COUNT(*) FROM a CROSS JOIN b"},
    {"SELECT COUNT(*) FROM a JOIN b ON a.g = b.g"},
    {"SELECT b.g, COUNT(*) FROM b JOIN a ON b.id = a.k GROUP BY b.g ORDER BY b.g"},
    {"SELECT g FROM a UNION SELECT g FROM b", true},
    {"SELECT k FROM a UNION ALL SELECT id FROM b", true},
    {"SELECT k FROM a INTERSECT SELECT id FROM b", true},
    {"SELECT id FROM b EXCEPT SELECT k FROM a", true},
    {"SELECT g, k FROM a EXCEPT SELECT g, id FROM b", true},
    {"SELECT id FROM a WHERE k IN (SELECT id FROM b WHERE label LIKE 'l1%') ORDER BY id"},
    {"SELECT id FROM b WHERE id NOT IN (SELECT k FROM a) ORDER BY id"},
    {"SELECT id FROM a WHERE n > (SELECT COUNT(*) FROM b) ORDER BY id"},
    {"SELECT id, ROW_NUMBER() OVER (ORDER BY n, id) AS r FROM a ORDER BY id"},
    {"SELECT id, ROW_NUMBER() OVER (PARTITION BY g ORDER BY id) AS r FROM a ORDER BY id"},
    {"SELECT id, RANK() OVER (ORDER BY n) AS r FROM a ORDER BY id"},
    {"SELECT id, RANK() OVER (PARTITION BY g ORDER BY k DESC) AS r FROM a ORDER BY id"},
    {"SELECT id, LAG(n) OVER (ORDER BY id) AS p FROM a ORDER BY id"},
    {"SELECT id, LAG(n, 2, 0) OVER (PARTITION BY k ORDER BY id) AS p FROM a ORDER BY id"},
    {"SELECT DISTINCT g FROM a ORDER BY g"},
    {"SELECT id, n FROM a ORDER BY n DESC, id LIMIT 10 OFFSET 5"},
    {"SELECT id FROM a WHERE n BETWEEN 10 AND 20 AND g IN ('g1', 'g3') ORDER BY id"},
    {"WITH t AS (SELECT id, n FROM a WHERE n > 90) SELECT COUNT(*) FROM t"},
    {"WITH t AS (SELECT k FROM a WHERE n < 10) SELECT b.id FROM b JOIN t ON b.id = t.k ORDER BY b.id"},
    {"SELECT UPPER(label), LENGTH(label), SUBSTR(label, 2, 2) FROM b ORDER BY id"},
    {"SELECT REPLACE(g, 'g', 'G'), ABS(n - 50), COALESCE(NULL, n) FROM a WHERE id < 40 ORDER BY id"},
    {"SELECT id, CASE WHEN n > 50 THEN 'hi' ELSE 'lo' END FROM a WHERE id < 30 ORDER BY id"},
    {"SELECT g, MAX(n), MIN(n), SUM(n) FROM a GROUP BY g ORDER BY g"},
};

// Takes the rows by value, so sorting never touches the stored lists; plain string order of the
// joined lines is enough to compare them as multisets.
std::vector<std::string> sorted_if(std::vector<std::string> rows, bool unordered) {
    if (unordered) std::sort(rows.begin(), rows.end());
    return rows;
}

class Differential : public testing::TempDirTest {};

TEST_F(Differential, AgreesWithSqliteOnSharedQueries) {
    if (!testing_support::program_on_path("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    // A fixed seed gives the same data on every run, so any disagreement reproduces.
    std::mt19937 rng(20240601);
    std::vector<std::string> setup = {"CREATE TABLE a (id INTEGER PRIMARY KEY, g TEXT, n INTEGER, k INTEGER)",
                                      "CREATE TABLE b (id INTEGER PRIMARY KEY, g TEXT, label TEXT)"};
    // Rows of a get g in g0..g4, n in 0..100 and k in 0..69. b's ids run 1..60, so the k values 0
    // and 61..69 match no b row, which the LEFT JOIN, NOT IN and EXCEPT cases rely on. Each text
    // is built once and given to both engines, so the unspecified order of the rng() calls within
    // one expression cannot make them differ.
    for (int i = 1; i <= 300; ++i)
        setup.push_back("INSERT INTO a VALUES (" + std::to_string(i) + ", 'g" + std::to_string(rng() % 5) + "', " +
                        std::to_string(rng() % 101) + ", " + std::to_string(rng() % 70) + ")");
    // b's g runs g0..g6, so g5 and g6 exist only in b; about one label in six is NULL, for
    // COUNT(label), LIKE and NULL display.
    for (int i = 1; i <= 60; ++i)
        setup.push_back("INSERT INTO b VALUES (" + std::to_string(i) + ", 'g" + std::to_string(rng() % 7) + "', " +
                        (rng() % 6 == 0 ? std::string("NULL") : "'l" + std::to_string(rng() % 40) + "'") + ")");

    auto db = db_open(path("d.tvdb")).release_value();
    // sqlite then prints NULL as the text NULL and joins cells with "|", the same form the join
    // below gives this engine's rows.
    std::string script = ".nullvalue NULL\n.separator |\n";
    for (const std::string& s : setup) {
        // Setup must succeed here; the same text, ended by ";", goes into the script.
        ASSERT_FALSE(db_execute_sql(*db, s).is_error()) << s;
        script += s + ";\n";
    }
    std::vector<std::vector<std::string>> ours;
    for (const Case& c : kQueries) {
        QueryResult r = db_execute_sql(*db, c.sql);
        // Every case must give rows; an error or message stops the test and shows its text.
        ASSERT_EQ(r.kind, QueryResult::Kind::Rows) << c.sql << ": " << r.text;
        std::vector<std::string> lines;
        for (const auto& row : r.rows) {
            std::string line;
            for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + db_value_to_display_string(row[i]);
            lines.push_back(line);
        }
        ours.push_back(std::move(lines));
        // The marker line is how the loop below splits sqlite's output, so no query may return a
        // row that reads #next.
        script += "SELECT '#next';\n" + std::string(c.sql) + ";\n";
    }
    spit(path("q.sql"), script);
    std::string failure;
    // A failed run leaves its reason in failure for the assertion message.
    auto ran = run_sqlite(path("q.sql"), &failure);
    ASSERT_TRUE(ran) << failure;
    std::string out = *ran;

    std::vector<std::vector<std::string>> theirs;
    std::istringstream in(out);
    // Output before the first marker, which the setup statements are not expected to print, is
    // dropped by the empty check.
    for (std::string line; std::getline(in, line);) {
        if (line == "#next") theirs.emplace_back();
        else if (!theirs.empty()) theirs.back().push_back(line);
    }
    // Each query must have printed its marker, or the lists below would be paired with the wrong
    // queries.
    ASSERT_EQ(theirs.size(), std::size(kQueries));
    // Compares index by index, sorting both sides only for unordered cases, and names the SQL of
    // any mismatch.
    for (size_t i = 0; i < theirs.size(); ++i)
        EXPECT_EQ(sorted_if(ours[i], kQueries[i].unordered), sorted_if(theirs[i], kQueries[i].unordered))
            << kQueries[i].sql;
}

}  // namespace
}  // namespace tarvo::db
