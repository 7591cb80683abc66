// Statements through the database handle, and what a reopened database
// holds afterwards.
#include <gtest/gtest.h>

#include <zlib.h>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

#include "../small_stack.hpp"
#include "db_fixture.hpp"
#include "zovizavav/database.hpp"
#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {
namespace {

// Checks SQL statements run through db_execute_sql on a database file in the fixture's temporary
// directory, and what a reopened file holds afterwards. rows() turns any result into one string,
// so each expectation is a single comparison, and run() requires success. A handle must be
// released, by leaving its scope or by reset(), before the same path is opened again, since only
// one handle per file may be open. Other tests edit 4096-byte pages or the batch file by hand,
// hold a commit through the storage flush hook, or share one handle among threads.
class EngineTest : public testing::TempDirTest {
protected:
    std::shared_ptr<Database> open() { return db_open(path("d.tvdb")).release_value(); }

    // Rows as one line per row, cells joined by "|".
    static std::string rows(Database& db, std::string_view sql) {
        // Statements that change rows come back as a one-row count, so an UPDATE of one row reads
        // "1\n"; a result with no rows gives the empty string.
        QueryResult r = db_execute_sql(db, sql);
        if (r.kind == QueryResult::Kind::Error) return "error: " + r.text;
        if (r.kind == QueryResult::Kind::Message) return "message: " + r.text;
        std::string out;
        for (const auto& row : r.rows) {
            for (size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + db_value_to_display_string(row[i]);
            out += "\n";
        }
        return out;
    }
    static void run(Database& db, std::string_view sql) {
        QueryResult r = db_execute_sql(db, sql);
        // An ASSERT in this helper returns only from run, so the calling test goes on after a
        // failed statement, though the failure is recorded.
        ASSERT_FALSE(r.is_error()) << sql << ": " << r.text;
    }
};

TEST_F(EngineTest, IndexLookupGivesExactlyTheRowsOfAScan) {
    auto db = open();
    run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, nama TEXT, skor FLOAT)");
    run(*db, "INSERT INTO t VALUES (1, 'a', 1.5)");
    run(*db, "INSERT INTO t VALUES (2, 'b', 2)");
    run(*db, "INSERT INTO t VALUES (3, 'a', 5)");
    // Text '1' is a key distinct from integer 1 in the INTEGER PRIMARY KEY column: the lookups
    // below find 'a' for 1 and 'teks' for '1'.
    run(*db, "INSERT INTO t VALUES ('1', 'teks', 0)");
    // The index is made over existing rows and must also take the row inserted after it: the
    // lookup for 'a' gives ids 1, 3 and 4, as a scan would.
    run(*db, "CREATE INDEX i ON t (nama)");
    run(*db, "INSERT INTO t VALUES (4, 'a', 7)");
    EXPECT_EQ(rows(*db, "SELECT id FROM t WHERE nama = 'a'"), "1\n3\n4\n");
    EXPECT_EQ(rows(*db, "SELECT id FROM t WHERE 'a' = t.nama"), "1\n3\n4\n");
    EXPECT_EQ(rows(*db, "SELECT nama FROM t WHERE id = 1"), "a\n");
    EXPECT_EQ(rows(*db, "SELECT nama FROM t WHERE id = '1'"), "teks\n");
    EXPECT_EQ(rows(*db, "SELECT nama FROM t WHERE id = 9"), "");
    // skor is FLOAT, yet the integer 2 stored in it is matched by 2, and 1.5 by 1.5 exactly.
    EXPECT_EQ(rows(*db, "SELECT id FROM t WHERE skor = 2"), "2\n");
    EXPECT_EQ(rows(*db, "SELECT id FROM t WHERE skor = 1.5"), "1\n");
    // A unique index cannot be made over the two 'a' rows; the message names the value and the
    // column.
    EXPECT_EQ(rows(*db, "CREATE INDEKS_UNIK u ON t (nama)"),
              "error: Pelanggaran batasan UNIK: Nilai duplikat 'a' pada kolom 't.nama'");
}

// Statements that change rows keep what they read of the catalog from one
// to the next; each change to it (an index made or dropped, a column added,
// a referring table made, a table made again) reaches the next statement.
TEST_F(EngineTest, ChangesFollowTheCatalogAsItChanges) {
    auto db = open();
    run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, k INTEGER)");
    for (int i = 1; i <= 4; ++i) run(*db, fmt::format("INSERT INTO t VALUES ({}, {})", i, i));
    // Each UPDATE and DELETE reports the number of rows it changed.
    EXPECT_EQ(rows(*db, "UPDATE t SET k = 10 WHERE id = 1"), "1\n");
    run(*db, "CREATE INDEX ik ON t (k)");
    // The new version reaches the index made since the last change.
    EXPECT_EQ(rows(*db, "UPDATE t SET k = 20 WHERE id = 2"), "1\n");
    EXPECT_EQ(rows(*db, "SELECT id FROM t WHERE k = 20"), "2\n");
    // The WHERE on k finds the row that the previous UPDATE wrote through the new index.
    EXPECT_EQ(rows(*db, "UPDATE t SET k = 30 WHERE k = 20"), "1\n");
    run(*db, "DROP INDEX ik");
    // With the index dropped, the delete finds its row all the same, and the SELECT afterwards
    // finds nothing.
    EXPECT_EQ(rows(*db, "DELETE FROM t WHERE k = 30"), "1\n");
    EXPECT_EQ(rows(*db, "SELECT id FROM t WHERE k = 30"), "");
    run(*db, "ALTER TABLE t ADD COLUMN nama TEXT");
    // The column added by ALTER is writable by the next UPDATE and readable by a WHERE.
    EXPECT_EQ(rows(*db, "UPDATE t SET nama = 'x' WHERE id = 3"), "1\n");
    EXPECT_EQ(rows(*db, "SELECT id, nama FROM t WHERE nama = 'x'"), "3|x\n");
    run(*db, "CREATE TABLE c (p INTEGER REFERENCES t(id))");
    run(*db, "INSERT INTO c VALUES (4)");
    // The referring table appears as 'C' in the message, though it was created as c.
    const std::string referred =
        "error: Pelanggaran Kunci Asing (Foreign Key Violation): Baris pada 't' tidak dapat {} karena masih dirujuk "
        "oleh tabel 'C'";
    // c's row refers to t's id 4, so both changing and deleting that row are refused with the same
    // message but for its verb.
    EXPECT_EQ(rows(*db, "UPDATE t SET id = 9 WHERE id = 4"), fmt::format(fmt::runtime(referred), "diubah"));
    EXPECT_EQ(rows(*db, "DELETE FROM t WHERE id = 4"), fmt::format(fmt::runtime(referred), "dihapus"));
    run(*db, "DROP TABLE c");
    run(*db, "DROP TABLE t");
    // A table made again under a dropped table's name must bring its new UNIQUE constraint to the
    // next UPDATE.
    run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, nama TEXT UNIQUE)");
    run(*db, "INSERT INTO t VALUES (1, 'a')");
    run(*db, "INSERT INTO t VALUES (2, 'b')");
    EXPECT_EQ(rows(*db, "UPDATE t SET nama = 'a' WHERE id = 2"),
              "error: Pelanggaran batasan UNIK / UNIQUE / PRIMARY KEY pada tabel 't'");
    EXPECT_EQ(rows(*db, "UPDATE t SET nama = 'c' WHERE id = 2"), "1\n");
    EXPECT_EQ(rows(*db, "SELECT id FROM t WHERE nama = 'c'"), "2\n");
}

// Views that read each other nest statement runs without end: the depth
// bound ends them on a roomy thread, the stack left on a small one.
TEST_F(EngineTest, ViewsReadingEachOtherEndInAnError) {
    auto db = open();
    run(*db, "CREATE VIEW p1 AS SELECT * FROM p2");
    run(*db, "CREATE VIEW p2 AS SELECT * FROM p1");
    // Stacks of 32 MiB and 1 MiB must both end in the same depth error rather than a crash.
    for (size_t stack : {32u << 20, 1u << 20})
        run_on_small_stack(stack, [&] {
            EXPECT_EQ(rows(*db, "SELECT * FROM p2"), "error: Kueri terlalu dalam bersarang");
        });
}

TEST_F(EngineTest, ShapingOrderDistinctLimit) {
    auto db = open();
    run(*db, "CREATE TABLE t (a INTEGER, b TEXT)");
    for (const char* v : {"(3, 'x')", "(10, 'B')", "(2.5, 'a')", "(3, 'x')", "(NULL, 'n')"})
        run(*db, std::string("INSERT INTO t VALUES ") + v);
    // ORDER BY a puts integers and a float in numeric order, 2.5, 3, 3, 10, giving a, x, x, B.
    EXPECT_EQ(rows(*db, "SELECT b FROM t WHERE a IS NOT NULL ORDER BY a"), "a\nx\nx\nB\n");
    EXPECT_EQ(rows(*db, "SELECT DISTINCT a, b FROM t WHERE a IS NOT NULL ORDER BY a DESC"), "10|B\n3|x\n2.5|a\n");
    // Text sorts with capitals first: B, a, x, x; OFFSET 1 LIMIT 2 leaves a, x, and a > 1 drops
    // the NULL row.
    EXPECT_EQ(rows(*db, "SELECT b FROM t WHERE a > 1 ORDER BY b LIMIT 2 OFFSET 1"), "a\nx\n");
    // 2.5 * 2 displays as 5, an integral float shown without a fraction, and orders before 20.
    EXPECT_EQ(rows(*db, "SELECT a * 2 AS d FROM t WHERE b = 'B' OR b = 'a' ORDER BY d"), "5\n20\n");
    EXPECT_EQ(rows(*db, "SELECT b FROM t LIMIT 0"), "");
    EXPECT_EQ(rows(*db, "SELECT b FROM t OFFSET 9"), "");
    // A WHERE on an unknown column gives no rows rather than an error.
    EXPECT_EQ(rows(*db, "SELECT * FROM t WHERE nope = 1"), "");
    // '_' matches any single character, but the inclusive BETWEEN 2 AND 3 keeps only 3, 2.5 and 3,
    // in insertion order.
    EXPECT_EQ(rows(*db, "SELECT b FROM t WHERE b LIKE '_' AND a BETWEEN 2 AND 3"), "x\na\nx\n");
    // LIMIT 0 still returns the single COUNT row here, unlike the plain SELECT above.
    EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM t LIMIT 0"), "5\n");
}

TEST_F(EngineTest, DistinctKeepsFirstAppearances) {
    auto db = open();
    run(*db, "CREATE TABLE t (a, b)");
    // Untyped columns keep 3 and '3' apart, and two NULLs count as one value, so the seven values
    // give four distinct rows. Fifty rounds check that first appearances win over later copies.
    const char* values[] = {"(3, 'x')", "(1, NULL)", "(3, 'x')", "(2.5, 'y')", "(1, NULL)", "('3', 'x')", "(2.5, 'y')"};
    for (int round = 0; round < 50; ++round)
        for (const char* v : values) run(*db, std::string("INSERT INTO t VALUES ") + v);
    // '3' and 3 both display as 3, hence two 3|x lines: the first from the integer, the last from
    // the text.
    EXPECT_EQ(rows(*db, "SELECT DISTINCT a, b FROM t"), "3|x\n1|NULL\n2.5|y\n3|x\n");
    // Distinct b values in order are x, NULL, y, so OFFSET 1 LIMIT 2 gives NULL, y.
    EXPECT_EQ(rows(*db, "SELECT DISTINCT b FROM t LIMIT 2 OFFSET 1"), "NULL\ny\n");
}

TEST_F(EngineTest, InsertRulesAndReturning) {
    auto db = open();
    run(*db, "CREATE TABLE p (id INTEGER PRIMARY KEY)");
    run(*db, "INSERT INTO p VALUES (1)");
    // BENAR is taken as boolean true and 007 as 7, as the RETURNING row shows.
    run(*db, "CREATE TABLE c (id SERIAL PRIMARY KEY, pid INTEGER REFERENCES p (id), flag BOOLEAN DEFAULT BENAR, "
             "n INTEGER DEFAULT 007, w TEXT NOT NULL DEFAULT 'abc')");
    EXPECT_EQ(rows(*db, "INSERT INTO c (pid) VALUES (1) RETURNING *"), "1|1|true|7|abc\n");
    EXPECT_EQ(rows(*db, "INSERT INTO c (pid) VALUES (2)"),
              "error: Pelanggaran Kunci Asing (Foreign Key Violation): Nilai '2' pada kolom 'pid' tidak ditemukan di "
              "tabel rujukan 'p(id)'");
    // The id is 3, not 2: the insert refused for its foreign key still used up serial 2. An
    // explicit NULL id takes the next serial value, and a NULL pid passes the foreign key.
    EXPECT_EQ(rows(*db, "INSERT INTO c (id, pid) VALUES (NULL, NULL) RETURNING id, pid, id + 1"), "3|NULL|4\n");
    EXPECT_EQ(rows(*db, "INSERT INTO c (id) VALUES (3)"),
              "error: Pelanggaran batasan UNIK / UNIQUE / PRIMARY KEY pada tabel 'c'");
    // DO NOTHING turns the conflict into a count of 0.
    EXPECT_EQ(rows(*db, "INSERT INTO c (id) VALUES (3) ON CONFLICT DO NOTHING"), "0\n");
    EXPECT_EQ(rows(*db, "INSERT INTO nope VALUES (1)"), "error: Tabel 'nope' tidak ditemukan");
    // An expression inside VALUES is refused at its '+' token.
    EXPECT_EQ(rows(*db, "INSERT INTO c (id) VALUES (1 + 1)"), "error: Token tidak terduga setelah akhir pernyataan: Plus");
    run(*db, "CREATE TABLE nn (a TEXT NOT NULL)");
    EXPECT_EQ(rows(*db, "INSERT INTO nn VALUES (NULL)"),
              "error: Pelanggaran constraint NOT NULL: kolom 'a' pada tabel 'nn' tidak boleh NIHIL (NULL)");
    // Table names clash whatever their case: NN meets nn.
    EXPECT_EQ(rows(*db, "CREATE TABLE NN (b)"), "error: Tabel 'NN' sudah ada!");
}

TEST_F(EngineTest, DefaultTextsBecomeValues) {
    auto db = open();
    run(*db, "CREATE TABLE d (x INTEGER, a DEFAULT 'True', b DEFAULT 'nihil', c DEFAULT '007', e DEFAULT '1e3', "
             "f DEFAULT '+5', g DEFAULT '+', h DEFAULT 'abc', i DEFAULT '0x10', j DEFAULT NULL, k DEFAULT -2.5)");
    // b is given NULL explicitly, so its default is not used.
    QueryResult r = db_execute_sql(*db, "INSERT INTO d (x, b) VALUES (1, NULL) RETURNING *");
    ASSERT_EQ(r.rows.size(), 1u);
    // Per column, 'True' becomes a boolean, '007' and '+5' integers, and '1e3' a float shown as
    // 1000, while '+', 'abc' and '0x10' stay text.
    const char* kinds[] = {"Integer", "Boolean", "Null", "Integer", "Float", "Integer", "Text", "Text", "Text",
                           "Null", "Float"};
    const char* texts[] = {"1", "true", "NULL", "7", "1000", "5", "+", "abc", "0x10", "NULL", "-2.5"};
    // The names follow the order of the value variant's alternatives, which v.index() selects.
    const char* names[] = {"Null", "Boolean", "Integer", "Float", "Text"};
    for (size_t i = 0; i < r.rows[0].size(); ++i) {
        EXPECT_STREQ(names[r.rows[0][i].v.index()], kinds[i]) << r.columns[i];
        EXPECT_EQ(db_value_to_display_string(r.rows[0][i]), texts[i]) << r.columns[i];
    }
}

TEST_F(EngineTest, EverythingComesBackAfterReopening) {
    // Over 9000 bytes, more than one 4096-byte page holds, so this record must span pages.
    std::string long_text(9000, 'p');
    long_text += "akhir";
    {
        auto db = open();
        run(*db, "CREATE TABLE s (id SERIAL PRIMARY KEY, v TEXT, n INTEGER UNIQUE)");
        for (int i = 0; i < 300; ++i) run(*db, "INSERT INTO s (v, n) VALUES ('" + std::string(100, 'x') + "', " + std::to_string(i) + ")");
        run(*db, "INSERT INTO s (v, n) VALUES ('" + long_text + "', 1000)");
        // The conflict on n = 5 updates that row's v instead of inserting.
        run(*db, "INSERT INTO s (v, n) VALUES ('lama', 5) ON CONFLICT (n) DO UPDATE SET v = 'baru'");
        // 45 tables with long names add catalog records; with s they make the 46 counted after
        // reopening.
        for (int i = 0; i < 45; ++i) run(*db, "CREATE TABLE tabel_yang_namanya_cukup_panjang_" + std::to_string(i) + " (id INTEGER PRIMARY KEY, isi TEXT NOT NULL UNIQUE)");
    }
    auto db = open();
    EXPECT_EQ(db_status(*db).table_count, 46u);
    EXPECT_EQ(rows(*db, "SELECT v FROM s WHERE n = 5"), "baru\n");
    EXPECT_EQ(rows(*db, "SELECT v FROM s WHERE n = 1000"), long_text + "\n");
    // The loop made ids 1..300 and the long text 301. The next serial after reopening is 302, so
    // the DO UPDATE used no serial value.
    EXPECT_EQ(rows(*db, "SELECT id FROM s WHERE id > 299 ORDER BY id"), "300\n301\n");
    EXPECT_EQ(rows(*db, "INSERT INTO s (v, n) VALUES ('x', 2000) RETURNING id"), "302\n");
    // The UNIQUE constraint on n still holds after reopening: 7 is refused.
    EXPECT_EQ(rows(*db, "INSERT INTO s (v, n) VALUES ('x', 7)"),
              "error: Pelanggaran batasan UNIK / UNIQUE / PRIMARY KEY pada tabel 's'");
}

TEST_F(EngineTest, ConcurrentInsertsLoseNothingAndShareNoKey) {
    auto db = open();
    run(*db, "CREATE TABLE t (id SERIAL PRIMARY KEY, k INTEGER UNIQUE, u INTEGER)");
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    // Four threads each insert k 0..49, which is 200 attempts for 50 distinct keys, so exactly 150
    // must be refused.
    for (int u = 0; u < 4; ++u)
        threads.emplace_back([&, u] {
            for (int n = 0; n < 50; ++n) {
                // Every thread tries the same k values: each is stored once.
                QueryResult r = db_execute_sql(*db, "INSERT INTO t (k, u) VALUES (" + std::to_string(n) + ", " +
                                                        std::to_string(u) + ")");
                if (r.is_error()) ++refused;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(refused.load(), 150);
    // The handle is released first, as a second open of the same file is refused.
    db.reset();
    auto reopened = db_open(path("d.tvdb")).release_value();
    // Equal output lengths mean no k value is stored twice in the reopened file.
    EXPECT_EQ(rows(*reopened, "SELECT DISTINCT k FROM t").size(), rows(*reopened, "SELECT k FROM t").size());
    EXPECT_EQ(db_execute_sql(*reopened, "SELECT k FROM t").rows.size(), 50u);
}

TEST_F(EngineTest, ConcurrentCommittersShareOneSync) {
    auto db = open();
    for (const char* t : {"a", "b", "c"}) {
        run(*db, std::string("CREATE TABLE ") + t + " (id INTEGER PRIMARY KEY)");
        run(*db, std::string("INSERT INTO ") + t + " VALUES (1)");
    }
    // The first leader stops before it writes; two statements on other
    // tables queue behind it meanwhile and, once it is let go, are synced
    // by the next leader together.
    std::mutex m;
    std::condition_variable changed;
    int queued = 0, leaders = 0;
    bool released = false;
    // The hook runs at each flush step. The mutex guards the counters that the test thread waits
    // on with predicates, and only the first leading step blocks until released.
    db->storage->set_flush_hook([&](PageFile::FlushStep step) {
        std::unique_lock lock(m);
        const bool leading = step == PageFile::FlushStep::leading;
        ++(leading ? leaders : queued);
        changed.notify_all();
        if (leading && leaders == 1) changed.wait(lock, [&] { return released; });
    });
    // Taken before the three inserts, so the difference counts their syncs only.
    const uint64_t before = db->storage->sync_count();
    auto insert = [&](const char* table) {
        // table is captured by value and db by reference, since the thread outlives this call of
        // the lambda.
        return std::thread([&db, table] { run(*db, std::string("INSERT INTO ") + table + " VALUES (2)"); });
    };
    std::thread first = insert("a");
    {
        std::unique_lock lock(m);
        // Waits until the first insert is leading and held, so the later ones must queue behind
        // it.
        changed.wait(lock, [&] { return leaders == 1; });
    }
    std::thread second = insert("b"), third = insert("c");
    {
        std::unique_lock lock(m);
        // Once three non-leading steps have been seen, the held leader is let go.
        changed.wait(lock, [&] { return queued == 3; });
        released = true;
        changed.notify_all();
    }
    for (std::thread* t : {&first, &second, &third}) t->join();
    // The hook refers to this test's locals, so it is removed before they go out of scope.
    db->storage->set_flush_hook(nullptr);
    EXPECT_EQ(leaders, 2);
    // Three commits with two leaders and two syncs: the two queued commits shared one.
    EXPECT_EQ(db->storage->sync_count() - before, 2u);
    db.reset();
    auto reopened = open();
    for (const char* t : {"a", "b", "c"}) EXPECT_EQ(rows(*reopened, std::string("SELECT id FROM ") + t), "1\n2\n");
}

TEST_F(EngineTest, DamagedRecordsAreSkippedAtOpen) {
    {
        auto db = open();
        run(*db, "CREATE TABLE a (id INTEGER PRIMARY KEY)");
        run(*db, "CREATE TABLE b (id INTEGER PRIMARY KEY)");
        run(*db, "CREATE TABLE c (id INTEGER PRIMARY KEY)");
        for (int id : {5, 9, 2}) run(*db, "INSERT INTO c VALUES (" + std::to_string(id) + ")");
    }
    std::string file = slurp(path("d.tvdb"));
    // Table b's catalog record (slot 1 of page 0) and c's second row (slot 1
    // of page 3) lose their first byte.
    auto slot_offset = [&](size_t page, size_t slot) {
        // A page's slot directory starts at byte 32, four bytes per slot, the first two holding
        // the record's offset in the page little-endian; slot 1 of page 3 reads bytes 12324 and
        // 12325.
        size_t at = page * 4096 + 32 + 4 * slot;
        return page * 4096 + (static_cast<unsigned char>(file[at]) | static_cast<unsigned char>(file[at + 1]) << 8);
    };
    // The first bytes of b's catalog record and of c's second row, id 9, become '#'.
    file[slot_offset(0, 1)] = '#';
    file[slot_offset(3, 1)] = '#';
    spit(path("d.tvdb"), file);
    // Written pages carry a checksum: the damage is reported, the file kept.
    auto refused = db_open(path("d.tvdb"));
    ASSERT_TRUE(refused.is_err());
    // The lowest damaged page, 0, is the one named.
    EXPECT_EQ(refused.error(), "Gagal membuka storage engine: Halaman 0 rusak: checksum tidak cocok");
    EXPECT_EQ(slurp(path("d.tvdb")), file);
    // Pages without one (flag byte 0) are read unchecked; damaged records
    // are skipped.
    file[9] = 0;
    file[3 * 4096 + 9] = 0;
    spit(path("d.tvdb"), file);
    auto db = open();
    // b's record is gone, leaving a and c; c lost id 9 but keeps 5 and 2, also through a key
    // lookup.
    EXPECT_EQ(db_status(*db).table_count, 2u);
    EXPECT_EQ(rows(*db, "SELECT id FROM c"), "5\n2\n");
    EXPECT_EQ(rows(*db, "SELECT id FROM c WHERE id = 2"), "2\n");
    EXPECT_EQ(rows(*db, "SELECT id FROM b"), "error: Tabel atau Tampilan 'b' tidak ditemukan");

    db.reset();
    // With the file's first byte changed, open gives an empty database with no tables rather than
    // an error.
    file[0] = 'X';
    spit(path("d.tvdb"), file);
    auto empty = db_open(path("d.tvdb")).release_value();
    EXPECT_EQ(db_status(*empty).table_count, 0u);
}

// Open checks every page, also those no table reaches any more (a dropped
// table's) and those far along a long chain; the lowest damaged page is
// named, and neither the file nor the log is changed.
TEST_F(EngineTest, EveryDamagedPageFailsTheOpenReachedOrNot) {
    {
        auto db = open();
        run(*db, "CREATE TABLE a (id INTEGER PRIMARY KEY, v TEXT)");
        run(*db, "CREATE TABLE b (id INTEGER PRIMARY KEY, v TEXT)");
        run(*db, "BEGIN");
        for (const char* t : {"b", "a"})
            for (int i = 0; i < 1500; ++i)
                run(*db, std::string("INSERT INTO ") + t + " VALUES (" + std::to_string(i) + ", '" +
                             std::string(40, 'x') + "')");
        run(*db, "COMMIT");
        // Dropping b leaves its pages in the file, where no table reaches them.
        run(*db, "DROP TABLE b");
    }
    const std::string file = slurp(path("d.tvdb"));
    const std::string log = slurp(path("d.wal"));
    const size_t pages = file.size() / 4096;
    // More than 70 pages, so pages 30 and 35 lie well apart from the last three.
    ASSERT_GT(pages, 70u);
    struct Case {
        std::vector<size_t> damaged;
        size_t named;
    };
    // b's pages lie between a's root (page 1) and a's other pages.
    const Case cases[] = {{{30}, 30}, {{pages - 1}, pages - 1}, {{pages - 3, 30}, 30}, {{pages - 2, 35, 1}, 1}};
    for (const Case& c : cases) {
        std::string damaged = file;
        // XOR with 0x11 always changes the byte, so the page's checksum no longer matches.
        for (size_t page : c.damaged) damaged[page * 4096 + 4000] ^= 0x11;
        spit(path("d.tvdb"), damaged);
        auto refused = db_open(path("d.tvdb"));
        ASSERT_TRUE(refused.is_err()) << c.named;
        EXPECT_EQ(refused.error(),
                  "Gagal membuka storage engine: Halaman " + std::to_string(c.named) + " rusak: checksum tidak cocok");
        EXPECT_EQ(slurp(path("d.tvdb")), damaged);
        EXPECT_EQ(slurp(path("d.wal")), log);
    }
    // The original bytes open again with all 1500 rows of a.
    spit(path("d.tvdb"), file);
    auto db = open();
    EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM a"), "1500\n");
}

// A file large enough that open spreads its pages over several threads
// when the machine has idle processors (one thread otherwise): two tables
// whose pages alternate, records on overflow pages, updated and deleted
// rows.  Every row comes back in its place, the chains go on where they
// ended, and a damaged page anywhere still fails the open.
TEST_F(EngineTest, ALargeFileReopensWithEveryRowInItsPlace) {
    // Whole-table reads, aggregates over b's NULL-laden n, and a filter picking out the long texts
    // are recorded before closing and compared after reopening.
    const char* const kQueries[] = {"SELECT * FROM a", "SELECT * FROM b",
                                    "SELECT SUM(n), MIN(n), MAX(n), AVG(n), COUNT(n) FROM b",
                                    "SELECT id, LENGTH(v) FROM a WHERE LENGTH(v) > 100"};
    std::vector<std::string> before;
    {
        auto db = open();
        run(*db, "CREATE TABLE a (id INTEGER PRIMARY KEY, v TEXT)");
        run(*db, "CREATE TABLE b (id INTEGER PRIMARY KEY, n INTEGER, v TEXT)");
        run(*db, "BEGIN");
        for (int i = 0; i < 3000; ++i) {
            std::string id = std::to_string(i);
            // i % 700 == 7 gives five 9000-byte texts, for ids 7, 707, 1407, 2107 and 2807; every
            // other text is about 150 bytes.
            std::string text = i % 700 == 7 ? std::string(9000, 'p') : "a" + id + std::string(150, 'x');
            run(*db, "INSERT INTO a VALUES (" + id + ", '" + text + "')");
            // n is NULL when i is a multiple of 11, and otherwise i % 13 - 4, in -4..8.
            run(*db, "INSERT INTO b VALUES (" + id + ", " + (i % 11 == 0 ? "NULL" : std::to_string(i % 13 - 4)) +
                         ", 'b" + id + "')");
        }
        run(*db, "COMMIT");
        for (int i = 0; i < 200; ++i)
            run(*db, "UPDATE a SET v = 'u" + std::to_string(i) + "' WHERE id = " + std::to_string(i * 37 % 3000));
        // Deletes the rows with i % 13 == 7 that are not multiples of 11: 231 minus 21, or 210
        // rows.
        run(*db, "DELETE FROM b WHERE n = 3");
        for (const char* q : kQueries) before.push_back(rows(*db, q));
    }
    const std::string file = slurp(path("d.tvdb"));
    const size_t pages = file.size() / 4096;
    ASSERT_GT(pages, 250u);
    {
        auto db = open();
        for (size_t i = 0; i < std::size(kQueries); ++i) EXPECT_EQ(rows(*db, kQueries[i]), before[i]) << kQueries[i];
        run(*db, "INSERT INTO a VALUES (3000, 'akhir')");
        run(*db, "INSERT INTO b VALUES (3000, 1, 'akhir')");
    }
    {
        auto db = open();
        EXPECT_EQ(rows(*db, "SELECT * FROM a WHERE id >= 2999"), "2999|a2999" + std::string(150, 'x') + "\n3000|akhir\n");
        // 3000 rows minus the 210 deleted, plus the one inserted, gives 2791.
        EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM b"), "2791\n");
    }
    const std::string grown = slurp(path("d.tvdb"));
    const std::string log = slurp(path("d.wal"));
    // One page a third of the way in and one near the end of the grown file must each fail the
    // open by its number.
    for (size_t page : {pages / 3, pages - 2}) {
        std::string damaged = grown;
        damaged[page * 4096 + 3000] ^= 0x40;
        spit(path("d.tvdb"), damaged);
        auto refused = db_open(path("d.tvdb"));
        ASSERT_TRUE(refused.is_err()) << page;
        EXPECT_EQ(refused.error(),
                  "Gagal membuka storage engine: Halaman " + std::to_string(page) + " rusak: checksum tidak cocok");
        EXPECT_EQ(slurp(path("d.tvdb")), damaged);
        EXPECT_EQ(slurp(path("d.wal")), log);
    }
}

TEST_F(EngineTest, UnreadablePageEndsTheInsertBeforeMemoryChanges) {
    {
        auto db = open();
        run(*db, "CREATE TABLE t (id SERIAL PRIMARY KEY, v TEXT)");
    }
    // The table's root page is cut off the file.
    std::filesystem::resize_file(path("d.tvdb"), 4096);
    // Only page 0 is left, so the insert fails reading t's root. Afterwards t still shows no rows,
    // the log holds only the CREATE's record, and no change event was published.
    auto db = open();
    EXPECT_EQ(rows(*db, "INSERT INTO t (v) VALUES ('a')"),
              "error: Gagal membaca penyimpanan: failed to fill whole buffer");
    EXPECT_EQ(rows(*db, "SELECT * FROM t"), "");
    EXPECT_EQ(db_status(*db).wal_record_count, 1u);
    EXPECT_EQ(db->engine->cdc->history().size(), 0u);
}

// Open parses no row: each table builds its rows from the page images at its
// first use.  Whatever statement uses a table first, untouched since open,
// leaves the same file and the same rows as when the table had been built
// before it; an overflow record (table o) sends the build through the chain
// walk.
TEST_F(EngineTest, FirstUseOfATableByAnyStatementActsAsOnABuiltTable) {
    {
        auto db = open();
        run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, v TEXT)");
        run(*db, "CREATE TABLE o (id INTEGER PRIMARY KEY, n INTEGER, v TEXT)");
        run(*db, "BEGIN");
        for (int i = 0; i < 400; ++i)
            for (const char* table : {"t", "o"})
                run(*db, std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(i) + ", " +
                             std::to_string(i % 9) + ", '" + std::string(i == 150 && *table == 'o' ? 9000 : 90, 'x') +
                             "')");
        run(*db, "COMMIT");
        // The update and delete leave changed and removed rows in the pages the build must read.
        run(*db, "UPDATE t SET v = 'ubah' WHERE n = 4");
        run(*db, "DELETE FROM o WHERE n = 2");
    }
    const std::string file = slurp(path("d.tvdb"));
    const std::string log = slurp(path("d.wal"));
    // Each statement runs on t and on o, with {} replaced by the table's name.
    const char* const kCases[] = {
        "INSERT INTO {} VALUES (400, 1, 'akhir')", "UPDATE {} SET v = 'lagi' WHERE n = 3",
        "DELETE FROM {} WHERE id < 50",           "TRUNCATE {}",
        "DROP TABLE {}",                          "ALTER TABLE {} ADD COLUMN w TEXT DEFAULT 'baru'",
        "ALTER TABLE {} DROP COLUMN n",           "CREATE INDEX i ON {} (n)",
    };
    // The database after `statement`, used first or after the table was built.
    auto after = [&](const std::string& statement, const std::string& table, bool built) {
        // Every run starts from the same file and log bytes.
        spit(path("d.tvdb"), file);
        spit(path("d.wal"), log);
        std::string seen;
        {
            auto db = open();
            // Tables are looked up by their upper-case names.
            auto data = db->engine->table(table == "t" ? "T" : "O");
            // Just after open the table is still unbuilt; view() builds it for the warm run.
            EXPECT_NE(data->versions.unbuilt(), nullptr);
            if (built) data->versions.view();
            // Records what the statement returns and the table afterwards, then an insert whose
            // place shows where the chain goes on.
            seen += rows(*db, statement) + rows(*db, "SELECT * FROM " + table);
            seen += rows(*db, "INSERT INTO " + table + " (id, v) VALUES (500, 'lanjut')");
        }
        // After reopening, the table and both counts are added, and the file's bytes are returned
        // for comparison.
        auto db = open();
        for (const std::string query : {"SELECT * FROM " + table, std::string("SELECT COUNT(*) FROM t"),
                                        std::string("SELECT COUNT(*) FROM o")})
            seen += rows(*db, query);
        return std::make_pair(seen, slurp(path("d.tvdb")));
    };
    for (const char* table : {"t", "o"})
        for (std::string statement : kCases) {
            statement.replace(statement.find("{}"), 2, table);
            auto cold = after(statement, table, false);
            auto warm = after(statement, table, true);
            EXPECT_EQ(cold.first, warm.first) << statement;
            // The files are compared with == inside EXPECT_TRUE, so a mismatch does not print
            // their contents.
            EXPECT_TRUE(cold.second == warm.second) << statement;
        }
    // An insert goes on at the chain's end: no row is lost from the chain.
    auto inserted = after("INSERT INTO t VALUES (400, 1, 'akhir')", "t", false);
    // After reopening, t's scan ends with the two inserted rows, 500 with n NULL as it was not
    // given. COUNT(*) of t then reads 402: 400 rows plus two.
    EXPECT_NE(inserted.first.find("400|1|akhir\n500|NULL|lanjut\n402\n"), std::string::npos) << inserted.first;
}

// Threads that use an unbuilt table at once all find it whole, an insert
// among them included; the table is built once (large enough for the build
// to parse on several threads when processors are idle).
TEST_F(EngineTest, ThreadsFirstUsingOneTableAtOnceFindItWhole) {
    {
        auto db = open();
        run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, v TEXT)");
        run(*db, "BEGIN");
        for (int i = 0; i < 6000; ++i)
            run(*db, "INSERT INTO t VALUES (" + std::to_string(i) + ", " + std::to_string(i % 7) + ", '" +
                         std::string(120, 'y') + "')");
        run(*db, "COMMIT");
    }
    // 6000 rows of i % 7 make 857 full cycles each summing 21, which is 17997, and the last i,
    // 5999, adds 0; the insert adds a row with n 5.
    const std::string before = "6000|17997\n", after = "6001|18002\n";
    for (int round = 0; round < 3; ++round) {
        auto db = open();
        std::vector<std::string> seen(4);
        // Five parties, four readers and the inserter, are released at once.
        std::latch start(5);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                seen[i] = rows(*db, "SELECT COUNT(*), SUM(n) FROM t");
            });
        std::string inserted;
        threads.emplace_back([&] {
            start.arrive_and_wait();
            inserted = rows(*db, "INSERT INTO t VALUES (" + std::to_string(6000 + round) + ", 5, 'baru')");
        });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(inserted, "1\n");
        // Each reader sees the table either before or after the insert, never a partial one.
        for (const std::string& s : seen) EXPECT_TRUE(s == before || s == after) << s;
        EXPECT_EQ(rows(*db, "SELECT COUNT(*), SUM(n) FROM t"), after);
        // The next round's open finds this round's row at the chain's end.
        run(*db, "DELETE FROM t WHERE id = " + std::to_string(6000 + round));
    }
}

// A table's records as the images kept since open hold them, while it is
// not built: the versions the build makes, in their order, with a damaged
// record skipped and one in another layout read; none once it is built, nor
// when a record lies on overflow pages.
TEST_F(EngineTest, UnbuiltRecordsAreTheVersionsTheBuildMakes) {
    size_t t_root = 0, e_root = 0;
    {
        auto db = open();
        run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        run(*db, "CREATE TABLE o (id INTEGER PRIMARY KEY, v TEXT)");
        run(*db, "CREATE TABLE e (id INTEGER PRIMARY KEY)");
        run(*db, "BEGIN");
        for (int i = 0; i < 300; ++i) run(*db, "INSERT INTO t VALUES (" + std::to_string(i) + ", 'v" + std::to_string(i) + "')");
        run(*db, "COMMIT");
        run(*db, "UPDATE t SET v = 'ubah' WHERE id >= 250");
        run(*db, "DELETE FROM t WHERE id < 20");
        run(*db, "INSERT INTO o VALUES (1, 'a')");
        run(*db, "INSERT INTO o VALUES (2, '" + std::string(9000, 'p') + "')");
        // The roots are read from schemas keyed by upper-case names, to find the pages edited
        // below.
        t_root = db->engine->schemas["T"].root_page_id;
        e_root = db->engine->schemas["E"].root_page_id;
    }
    // t's second record (slot 1 of its root) loses its first byte, and e's
    // root gets a record in another layout the reader accepts, on pages read
    // unchecked.
    std::string file = slurp(path("d.tvdb"));
    Page page;
    std::memcpy(page.data.data(), file.data() + t_root * 4096, 4096);
    // u16(36) is slot 1's offset (32 + 4 × 1), so this damages t's second record; clearing byte 9
    // makes the page read unchecked.
    page.data[page.u16(36)] = '#';
    page.data[9] = 0;
    file.replace(t_root * 4096, 4096, reinterpret_cast<const char*>(page.data.data()), 4096);
    std::memcpy(page.data.data(), file.data() + e_root * 4096, 4096);
    // The added record gives its header first and its fields after; its xmin 1 and xmax 0 are read
    // back below, in that order.
    ASSERT_TRUE(page_insert_record(page, R"([{"xmax": 0, "xmin": 1}, {"fields": {"ID": {"Integer": 4}}}])"));
    page.data[9] = 0;
    file.replace(e_root * 4096, 4096, reinterpret_cast<const char*>(page.data.data()), 4096);
    spit(path("d.tvdb"), file);

    auto db = open();
    std::shared_ptr<TableData> t = db->engine->table("T");
    // In chain order on this thread.
    auto no_parts = [](size_t) {};
    std::vector<std::string> visited;
    ASSERT_TRUE(t->visit_unbuilt(no_parts, [&](size_t, std::span<const std::string_view> records) {
        Row row;
        MvccHeader header;
        // The damaged record is handed over too, and reads as no row, as at load.
        for (std::string_view bytes : records)
            if (row_record_from_json(bytes, header, row)) visited.push_back(row_to_json(header, row));
    }, false));
    VersionList::View versions = t->versions.view();
    std::vector<std::string> built;
    for (size_t i = 0; i < versions.size; ++i) built.push_back(row_to_json(versions[i].header(), *versions[i].row));
    EXPECT_EQ(visited, built);
    // 300 inserts, plus 50 new versions from updating ids 250..299, minus the damaged record;
    // deleting ids under 20 adds no version.
    EXPECT_EQ(built.size(), 300u + 50u - 1u);
    // Once built, the table makes visit_unbuilt return false without calling back.
    EXPECT_FALSE(t->visit_unbuilt(no_parts, [](size_t, std::span<const std::string_view>) { ADD_FAILURE(); }, false));

    // o's record that spans pages also makes visit_unbuilt return false, and o's rows still read
    // back whole.
    EXPECT_FALSE(
        db->engine->table("O")->visit_unbuilt(no_parts, [](size_t, std::span<const std::string_view>) {}, false));
    EXPECT_EQ(rows(*db, "SELECT id, LENGTH(v) FROM o"), "1|1\n2|9000\n");
    std::vector<uint64_t> e_headers;
    auto headers = [&](size_t, std::span<const std::string_view> records) {
        for (std::string_view bytes : records) {
            Row row;
            MvccHeader header;
            ASSERT_TRUE(row_record_from_json(bytes, header, row));
            e_headers.insert(e_headers.end(), {header.xmin, header.xmax});
        }
    };
    EXPECT_TRUE(db->engine->table("E")->visit_unbuilt(no_parts, headers, false));
    // e's only record is the one added by hand, with xmin 1 and xmax 0, which gives id 4.
    EXPECT_EQ(e_headers, (std::vector<uint64_t>{1, 0}));
    EXPECT_EQ(rows(*db, "SELECT id FROM e"), "4\n");
}

// A chain whose last page links past the file's end ends there, also when
// its table is built after another table's growth has made that page: the
// build reads the table as open found it.
TEST_F(EngineTest, ATableBuiltLateEndsItsChainWhereOpenFoundItsEnd) {
    {
        auto db = open();
        run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        run(*db, "CREATE TABLE u (id INTEGER PRIMARY KEY, v TEXT)");
        run(*db, "INSERT INTO t VALUES (1, 'a')");
        run(*db, "INSERT INTO t VALUES (2, '" + std::string(9000, 'p') + "')");
    }
    // t's root (page 1, read unchecked) links the page past the last.
    std::string file = slurp(path("d.tvdb"));
    const auto pages = static_cast<uint32_t>(file.size() / 4096);
    // Bytes 16..19 of page 1 hold its next-page link, little-endian; it is set to the page count,
    // one past the last page.
    for (int i = 0; i < 4; ++i) file[4096 + 16 + i] = static_cast<char>(pages >> (8 * i));
    // Clears page 1's checksum flag, so the edited link is not reported as damage.
    file[4096 + 9] = 0;
    spit(path("d.tvdb"), file);
    auto db = open();
    run(*db, "BEGIN");
    // u's 100 rows grow the file past the linked page number before t is first read.
    for (int i = 0; i < 100; ++i) run(*db, "INSERT INTO u VALUES (" + std::to_string(i) + ", '" + std::string(100, 'u') + "')");
    run(*db, "COMMIT");
    ASSERT_GT(slurp(path("d.tvdb")).size() / 4096, pages);
    // t gives exactly its two rows, the long one whole.
    EXPECT_EQ(rows(*db, "SELECT id, LENGTH(v) FROM t"), "1|1\n2|9000\n");
}

TEST_F(EngineTest, OneOpenHandlePerFile) {
    auto db = open();
    auto second = db_open(path("d.tvdb"));
    ASSERT_TRUE(second.is_err());
    EXPECT_EQ(second.error(), "Gagal membuka storage engine: berkas sedang dipakai proses lain");
    db.reset();
    // Once the first handle is released, the file opens again.
    EXPECT_FALSE(db_open(path("d.tvdb")).is_err());
}

TEST_F(EngineTest, StatusAndCheckpoint) {
    auto db = open();
    DbStatus s = db_status(*db);
    EXPECT_EQ(s.table_count, 0u);
    EXPECT_EQ(s.wal_record_count, 0u);
    EXPECT_EQ(s.buffer_pool, "Aktif (512 Halaman Terkelola)");
    ASSERT_TRUE(db_checkpoint(*db));
    ASSERT_TRUE(db_checkpoint(*db));
    // Each checkpoint adds one log record.
    EXPECT_EQ(db_status(*db).wal_record_count, 2u);
    // The first transaction id is 1, even after the checkpoints.
    EXPECT_EQ(rows(*db, "BEGIN"), "message: Transaksi dimulai [TX ID: 1]");
}

TEST_F(EngineTest, InsertsAreLoggedAndPublished) {
    auto db = open();
    run(*db, "CREATE TABLE Buku (id INTEGER PRIMARY KEY, judul TEXT)");
    run(*db, "INSERT INTO buku VALUES (1, 'A')");
    auto events = db->engine->cdc->history();
    ASSERT_EQ(events.size(), 1u);
    // The event names the table in upper case, though it was created as Buku and referred to as
    // buku.
    EXPECT_EQ(events[0].table_name(), "BUKU");
    EXPECT_EQ(events[0].operation, ChangeOp::Insert);
    // LSN 2, because the CREATE's record is the log's first.
    EXPECT_EQ(events[0].lsn, 2u);
    EXPECT_EQ(db_value_to_display_string(*events[0].new_row->find(column_key("JUDUL"))), "A");
    auto log = db->wal->read_all().release_value();
    ASSERT_EQ(log.size(), 2u);
    // The create record keeps the table name as written.
    EXPECT_EQ(log[0].payload, "Buku");
    EXPECT_EQ(log[1].kind, kWalInsert);
    // The row went to page 1, the table's root.
    EXPECT_EQ(log[1].page_id, 1u);
}

TEST_F(EngineTest, VacuumAndAlterReachTheFileAndKeepLookupsExact) {
    {
        auto db = open();
        run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, kota TEXT, qty INTEGER)");
        for (int i = 1; i <= 300; ++i)
            run(*db, "INSERT INTO t VALUES (" + std::to_string(i) + ", '" + (i % 2 ? "A" : "B") + "', " +
                         std::to_string(i) + ")");
        run(*db, "CREATE INDEX i_kota ON t (kota)");
        // qty < 101 hits ids 1..100, leaving 100 dead versions.
        run(*db, "UPDATE t SET qty = 0 WHERE qty < 101");
        // B rows with qty > 200 are the even ids 202..300, 50 more, for the 150 dead that VACUUM
        // reports.
        run(*db, "DELETE FROM t WHERE kota = 'B' AND qty > 200");
        EXPECT_EQ(rows(*db, "VACUUM t"), "message: Operasi VACUUM selesai: 150 baris mati (dead tuples) berhasil dipadatkan");
        EXPECT_EQ(rows(*db, "SELECT qty FROM t WHERE id = 150"), "150\n");
        EXPECT_EQ(rows(*db, "SELECT qty FROM t WHERE id = 7"), "0\n");
        // 150 even ids minus the 50 deleted.
        EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM t WHERE kota = 'B'"), "100\n");
        // DEFAULT 5 reaches existing rows; once the column's type becomes INTEGER, the reopened
        // row 2 shows 5.
        run(*db, "ALTER TABLE t ADD COLUMN catatan TEXT DEFAULT 5");
        run(*db, "ALTER TABLE t RENAME COLUMN kota TO tempat");
        run(*db, "ALTER TABLE t DROP COLUMN qty");
        run(*db, "ALTER TABLE t ALTER COLUMN catatan TYPE INTEGER");
    }
    auto db = open();
    // After reopening there is nothing left to compact.
    EXPECT_EQ(rows(*db, "VACUUM"), "message: Operasi VACUUM selesai: 0 baris mati (dead tuples) berhasil dipadatkan");
    // 300 rows minus the 50 deleted.
    EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM t"), "250\n");
    EXPECT_EQ(rows(*db, "SELECT * FROM t WHERE id = 2"), "2|B|5\n");
    // B rows above 196 end at 200, since 202 and up were deleted; the lookup on the renamed column
    // still gives exactly these rows.
    EXPECT_EQ(rows(*db, "SELECT id FROM t WHERE tempat = 'B' AND id > 196"), "198\n200\n");
    EXPECT_EQ(rows(*db, "SHOW COLUMNS FROM t"),
              "id|INTEGER|YES|NULL|true|false\ntempat|TEXT|YES|NULL|false|false\n"
              "catatan|INTEGER|YES|5|false|false\n");
}

TEST_F(EngineTest, ExplainCostsFromCountsAndStatistics) {
    auto db = open();
    run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER)");
    run(*db, "CREATE TABLE u (id INTEGER PRIMARY KEY)");
    run(*db, "BEGIN");  // one disk sync for the rows below
    for (int i = 1; i <= 100; ++i) run(*db, "INSERT INTO t VALUES (" + std::to_string(i) + ", " + std::to_string(i % 4) + ")");
    // Before ANALYZE the row estimates are fixed fractions of the 100 versions: a third for a
    // range, a fifth for BETWEEN, 5 per value for = or IN, and 5 for IS NULL. NOT IN of three
    // values gives 100 - 15. A filter raises the cost from 3.00 to 3.25.
    struct Case {
        const char* where;
        const char* line;
    };
    // Never analysed: 100 versions, 2 pages, width 64.
    for (const Case& c : std::initializer_list<Case>{
             {"", "->  Seq Scan on t  (cost=0.00..3.00 rows=100 width=64)\n"},
             {" WHERE a > 3", "->  Seq Scan on t  (cost=0.00..3.25 rows=33 width=64)\n"},
             {" WHERE a BETWEEN 1 AND 2", "->  Seq Scan on t  (cost=0.00..3.25 rows=20 width=64)\n"},
             {" WHERE a NOT IN (1, 2, 3)", "->  Seq Scan on t  (cost=0.00..3.25 rows=85 width=64)\n"},
             {" WHERE a IN (1, 2)", "->  Seq Scan on t  (cost=0.00..3.25 rows=10 width=64)\n"},
             {" WHERE a IS NULL", "->  Seq Scan on t  (cost=0.00..3.25 rows=5 width=64)\n"},
             {" WHERE a = 1", "->  Seq Scan on t  (cost=0.00..3.25 rows=5 width=64)\n"},
             {" WHERE id = 1 AND a = 1", "->  Seq Scan on t  (cost=0.00..3.25 rows=50 width=64)\n"},
             {" WHERE 5 = t.ID", "->  Index Scan using pk_t on t  (cost=0.15..1.72 rows=5 width=64)\n"},
         })
        EXPECT_EQ(rows(*db, std::string("EXPLAIN SELECT * FROM t") + c.where), c.line) << c.where;
    // The empty u, never analysed, is estimated at 10 rows in the nested loop.
    EXPECT_EQ(rows(*db, "EXPLAIN SELECT * FROM t JOIN u ON t.id = u.id"),
              "->  Seq Scan on t  (cost=0.00..3.00 rows=100 width=64)\n"
              "->  Nested Loop Join on u  (cost=0.00..0.35 rows=10 width=128)\n");
    // ANALYZE inside the still-open transaction counts its 100 rows on 1 page.
    EXPECT_EQ(rows(*db, "ANALYZE t"), "message: Operasi ANALISIS_TABEL selesai: Tabel 'T' (100 baris, 1 halaman, 2 kolom)");
    EXPECT_EQ(rows(*db, "EXPLAIN SELECT * FROM t WHERE id = 5"),
              "->  Index Scan using pk_t on t  (cost=0.15..1.66 rows=1 width=32)\n");
    // With statistics, a has 4 distinct values: = 1 gives 100 / 4 = 25 rows, <> 1 the other 75,
    // and the width is now 32.
    EXPECT_EQ(rows(*db, "EXPLAIN SELECT * FROM t WHERE a = 1"),
              "->  Seq Scan on t  (cost=0.00..2.25 rows=25 width=32)\n");
    EXPECT_EQ(rows(*db, "EXPLAIN SELECT * FROM t WHERE a <> 1"),
              "->  Seq Scan on t  (cost=0.00..2.25 rows=75 width=32)\n");
    run(*db, "CREATE INDEX i_a ON t (a)");
    run(*db, "ANALYZE");
    for (int i = 101; i <= 1000; ++i) run(*db, "INSERT INTO u VALUES (" + std::to_string(i) + ")");
    run(*db, "COMMIT");
    run(*db, "ANALYZE u");
    run(*db, "ANALYZE t");
    // After ANALYZE, u's 900 rows make the self-join a hash join.
    EXPECT_EQ(rows(*db, "EXPLAIN SELECT * FROM u JOIN u ON u.id = u.id"),
              "->  Seq Scan on u  (cost=0.00..17.00 rows=900 width=32)\n"
              "->  Hash Join on u  (cost=7.25..11.75 rows=81000 width=128)\n");
    // The equality on the indexed a now uses I_A, its name in upper case, and the ORDER BY adds a
    // Sort over the 25 estimated rows.
    EXPECT_EQ(rows(*db, "EXPLAIN SELECT * FROM t WHERE a = 1 ORDER BY a"),
              "->  Index Scan using I_A on t  (cost=0.15..2.02 rows=25 width=32)\n"
              "->  Sort by a ASC  (cost=7.03..7.32 rows=25 width=32)\n");
    // EXPLAIN of an unknown table plans a virtual scan without error, while EXPLAIN ANALYZE
    // reports the table missing.
    EXPECT_EQ(rows(*db, "EXPLAIN SELECT * FROM nope"), "->  Result / Virtual Scan on nope  (cost=0.00..0.01 rows=1 width=32)\n");
    EXPECT_EQ(rows(*db, "EXPLAIN ANALYZE SELECT * FROM nope"), "error: Tabel atau Tampilan 'nope' tidak ditemukan");
}

TEST_F(EngineTest, StatisticsLiveInMemoryOnly) {
    {
        auto db = open();
        // With no tables, ANALYZE lists nothing.
        EXPECT_EQ(rows(*db, "ANALYZE"), "message: Operasi ANALISIS_TABEL selesai: ");
        run(*db, "CREATE TABLE Pelanggan (id INTEGER PRIMARY KEY, nama TEXT)");
        EXPECT_EQ(rows(*db, "ANALYZE pelanggan"),
                  "message: Operasi ANALISIS_TABEL selesai: Tabel 'PELANGGAN' (0 baris, 1 halaman, 2 kolom)");
        run(*db, "INSERT INTO pelanggan VALUES (1, '1')");
        // 1 and '1' are stored as two rows, yet the statistics count one distinct id, and nama's
        // '1' and NULL also give a distinct count of 1.
        run(*db, "INSERT INTO pelanggan VALUES ('1', NULL)");
        run(*db, "ANALYZE PELANGGAN");
        // Statistics are keyed by upper-case table and column names, and keep the column's name as
        // written.
        const TableStatistics& st = db->engine->table_stats.at("PELANGGAN");
        EXPECT_EQ(st.row_count, 2u);
        EXPECT_EQ(st.column_stats.at("ID").distinct_count, 1u);
        EXPECT_EQ(st.column_stats.at("NAMA").distinct_count, 1u);
        EXPECT_EQ(st.column_stats.at("NAMA").column_name, "nama");
    }
    auto db = open();
    // ANALYZE writes nothing to the file: the reopened handle has no statistics.
    EXPECT_TRUE(db->engine->table_stats.empty());
}

TEST_F(EngineTest, ConflictUpdateKeepsTheConstraintsAndChangesNothingOnFailure) {
    auto db = open();
    run(*db, "CREATE TABLE p (id INTEGER PRIMARY KEY)");
    run(*db, "INSERT INTO p VALUES (1)");
    run(*db, "CREATE TABLE c (id INTEGER PRIMARY KEY, kode TEXT UNIQUE, nama TEXT NOT NULL, pid INTEGER REFERENCES p (id))");
    run(*db, "INSERT INTO c VALUES (1, 'a', 'x', 1)");
    run(*db, "INSERT INTO c VALUES (2, 'b', 'y', NULL)");
    // Each DO UPDATE breaks one rule: kode 'b' is taken by row 2, id 2 is taken, nama is NULL, or
    // pid 9 is missing in p. Each must leave both rows as they were.
    for (auto [sql, error] : std::initializer_list<std::pair<const char*, const char*>>{
             {"INSERT INTO c (id, nama) VALUES (1, 'z') ON CONFLICT (id) DO UPDATE SET kode = 'b'",
              "error: Pelanggaran batasan UNIK / UNIQUE / PRIMARY KEY pada tabel 'c'"},
             {"INSERT INTO c (id, nama) VALUES (1, 'z') ON CONFLICT (id) DO UPDATE SET id = 2",
              "error: Pelanggaran batasan UNIK / UNIQUE / PRIMARY KEY pada tabel 'c'"},
             {"INSERT INTO c (id, nama) VALUES (1, 'z') ON CONFLICT (id) DO UPDATE SET nama = NULL",
              "error: Pelanggaran constraint NOT NULL: kolom 'nama' pada tabel 'c' tidak boleh NIHIL (NULL)"},
             {"INSERT INTO c (id, nama) VALUES (1, 'z') ON CONFLICT (id) DO UPDATE SET pid = 9",
              "error: Pelanggaran Kunci Asing (Foreign Key Violation): Nilai '9' pada kolom 'pid' tidak ditemukan di "
              "tabel rujukan 'p(id)'"},
         })
        EXPECT_EQ(rows(*db, sql), error) << sql;
    EXPECT_EQ(rows(*db, "SELECT id, kode, nama, pid FROM c"), "1|a|x|1\n2|b|y|NULL\n");
    // Setting kode to its own value 'a' while moving id to 3 is allowed, so row 1 now has id 3.
    EXPECT_EQ(rows(*db, "INSERT INTO c (id, nama) VALUES (1, 'z') ON CONFLICT (id) DO UPDATE SET kode = 'a', id = 3"),
              "1\n");
    EXPECT_EQ(rows(*db, "SELECT id, kode FROM c WHERE id = 3"), "3|a\n");
    EXPECT_EQ(rows(*db, "SELECT id FROM c WHERE id = 1"), "");
}

TEST_F(EngineTest, ForeignKeyActionsFindIndexedChildrenAfterCompaction) {
    auto db = open();
    run(*db, "CREATE TABLE w (kode TEXT PRIMARY KEY)");
    run(*db, "CREATE TABLE a (id INTEGER PRIMARY KEY, k TEXT REFERENCES w (kode) ON DELETE SET NULL ON UPDATE CASCADE)");
    run(*db, "CREATE TABLE b (id INTEGER PRIMARY KEY, k TEXT REFERENCES w (kode))");
    run(*db, "CREATE INDEX i_ak ON a (k)");
    run(*db, "CREATE INDEX i_bk ON b (k)");
    for (const char* v : {"A", "B", "C"}) run(*db, std::string("INSERT INTO w VALUES ('") + v + "')");
    // i % 3 gives a's rows B, C, A, B, C, A for ids 1..6; row 1 is then moved to C.
    for (int i = 1; i <= 6; ++i)
        run(*db, "INSERT INTO a VALUES (" + std::to_string(i) + ", '" + std::string(1, "ABC"[i % 3]) + "')");
    run(*db, "INSERT INTO b VALUES (1, 'C')");
    run(*db, "UPDATE a SET k = 'C' WHERE id = 1");
    // VACUUM runs before the actions, so the index on a.k must find the children where compaction
    // left them.
    run(*db, "VACUUM");
    // The cascade renames a's rows 3 and 6 to Z; deleting B then sets only row 4 to NULL.
    run(*db, "UPDATE w SET kode = 'Z' WHERE kode = 'A'");
    run(*db, "DELETE FROM w WHERE kode = 'B'");
    EXPECT_EQ(rows(*db, "SELECT id, k FROM a ORDER BY id"), "1|C\n2|C\n3|Z\n4|NULL\n5|C\n6|Z\n");
    EXPECT_EQ(rows(*db, "SELECT id FROM a WHERE k = 'Z'"), "3\n6\n");
    // C is also referred to by b, which has no action, so the delete is refused and the message
    // names B.
    EXPECT_EQ(rows(*db, "DELETE FROM w WHERE kode = 'C'"),
              "error: Pelanggaran Kunci Asing (Foreign Key Violation): Baris pada 'w' tidak dapat dihapus karena masih "
              "dirujuk oleh tabel 'B'");
}

TEST_F(EngineTest, SavepointRestoreReachesTheFile) {
    {
        auto db = open();
        run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        run(*db, "INSERT INTO t VALUES (1, 'a')");
        run(*db, "INSERT INTO t VALUES (2, 'b')");
        // The SAVEPOINT opens transaction 1 here, as the later messages show.
        run(*db, "SAVEPOINT s");
        run(*db, "DELETE FROM t WHERE id = 1");
        run(*db, "UPDATE t SET v = 'z' WHERE id = 2");
        run(*db, "INSERT INTO t VALUES (3, 'c')");
        run(*db, "CREATE TABLE u (x INTEGER)");
        run(*db, "INSERT INTO u VALUES (1)");
        // The rollback undoes the delete, the update and both inserts, u's row included. u itself
        // stays: after reopening it reads as an empty table, not an error.
        EXPECT_EQ(rows(*db, "ROLLBACK TO SAVEPOINT s"),
                  "message: Transaksi digugurkan kembali ke titik simpan 's' [TX ID: 1]");
        EXPECT_EQ(rows(*db, "SELECT v FROM t WHERE id = 2"), "b\n");
        EXPECT_EQ(rows(*db, "SELECT v FROM t WHERE id = 3"), "");
        run(*db, "INSERT INTO t VALUES (3, 'd')");
        EXPECT_EQ(rows(*db, "COMMIT"), "message: Transaksi dikonfirmasi [TX ID: 1 KOMIT]");
        // The commit ends the transaction, and the savepoint with it.
        EXPECT_EQ(rows(*db, "ROLLBACK TO s"), "error: Titik simpan 's' tidak ditemukan untuk TX ID 1");
    }
    auto db = open();
    EXPECT_EQ(rows(*db, "SELECT id, v FROM t"), "1|a\n2|b\n3|d\n");
    EXPECT_EQ(rows(*db, "SELECT * FROM u"), "");
    // After reopening, transaction ids start at 1 again.
    EXPECT_EQ(rows(*db, "BEGIN"), "message: Transaksi dimulai [TX ID: 1]");
}

TEST_F(EngineTest, InterruptedFlushIsCompletedAtOpenOrNotAtAll) {
    std::string before, after;
    {
        auto db = open();
        run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        run(*db, "INSERT INTO t VALUES (1, 'a')");
        run(*db, "INSERT INTO t VALUES (2, 'b')");
        before = slurp(path("d.tvdb"));
        run(*db, "UPDATE t SET v = 'z' WHERE id = 1");
        after = slurp(path("d.tvdb"));
        // Cleared once the pages are synced: nothing in it for open to replay.
        EXPECT_NE(slurp(path("d.tvdb.dwb")).substr(0, 4), "TVDW");
    }
    // The batch the UPDATE's flush wrote first: every page that changed.
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // Each changed page goes into the batch as its 4-byte little-endian number followed by its
    // 4096 bytes.
    std::string pages;
    uint32_t count = 0;
    for (size_t at = 0; at < after.size(); at += 4096)
        if (after.compare(at, 4096, before, at, 4096) != 0) {
            pages += le32(static_cast<uint32_t>(at / 4096)) + after.substr(at, 4096);
            ++count;
        }
    ASSERT_GT(count, 0u);
    // A header of magic and page count, then the pages, then a CRC-32 over everything before it;
    // the next test reads the same layout from a real batch.
    std::string batch = le32(0x57445654) + le32(count) + pages;
    batch += le32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(batch.data()), batch.size())));
    // The batch reached the disk, no page did: open writes the pages.
    spit(path("d.tvdb"), before);
    spit(path("d.tvdb.dwb"), batch);
    {
        auto db = open();
        // The updated row now lists after row 2.
        EXPECT_EQ(rows(*db, "SELECT id, v FROM t"), "2|b\n1|z\n");
    }
    EXPECT_EQ(slurp(path("d.tvdb")), after);
    // Replaying empties the batch file.
    EXPECT_EQ(slurp(path("d.tvdb.dwb")), "");
    // Bytes an earlier, larger batch left after it change nothing.
    spit(path("d.tvdb"), before);
    spit(path("d.tvdb.dwb"), batch + std::string(5000, 'x'));
    {
        auto db = open();
        EXPECT_EQ(rows(*db, "SELECT id, v FROM t"), "2|b\n1|z\n");
    }
    EXPECT_EQ(slurp(path("d.tvdb")), after);
    // A batch cut short was never followed by a page write, and a cleared
    // one (its magic zeroed) had all its pages written: nothing of either.
    std::string cleared = batch;
    cleared.replace(0, 4, 4, '\0');
    for (const std::string& left : {batch.substr(0, batch.size() - 1), cleared}) {
        spit(path("d.tvdb"), before);
        spit(path("d.tvdb.dwb"), left);
        auto db = open();
        EXPECT_EQ(rows(*db, "SELECT id, v FROM t"), "1|a\n2|b\n");
    }
    // A batch left beside a removed file belongs to no new one.
    std::filesystem::remove(path("d.tvdb"));
    spit(path("d.tvdb.dwb"), batch);
    // Open makes a new empty database and clears the stray batch.
    auto db = open();
    EXPECT_EQ(db_status(*db).table_count, 0u);
    EXPECT_EQ(slurp(path("d.tvdb.dwb")), "");
}

TEST_F(EngineTest, BatchOfALargeCommitIsWholeAndReplayedAtOpen) {
    // A transaction that changes more pages than a flush stages at a time,
    // its batch caught before any page is written (as a crash would leave it).
    std::string before, after, batch;
    {
        auto db = open();
        run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        run(*db, "INSERT INTO t VALUES (0, 'a')");
        before = slurp(path("d.tvdb"));
        run(*db, "BEGIN");
        // 3000 inserts, and every seventh row updated, touch many pages in one commit.
        for (int i = 1; i <= 3000; ++i)
            run(*db, "INSERT INTO t VALUES (" + std::to_string(i) + ", '" + std::string(i % 50, 'x') + "')");
        for (int i = 0; i <= 3000; i += 7) run(*db, "UPDATE t SET v = 'u' WHERE id = " + std::to_string(i));
        // The hook copies the batch file at the batched step, before any page is written.
        db->storage->set_flush_hook([&](PageFile::FlushStep step) {
            if (step == PageFile::FlushStep::batched) batch = slurp(path("d.tvdb.dwb"));
        });
        EXPECT_EQ(rows(*db, "COMMIT"), "message: Transaksi dikonfirmasi [TX ID: 1 KOMIT]");
        db->storage->set_flush_hook(nullptr);
        after = slurp(path("d.tvdb"));
    }
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(batch[at + static_cast<size_t>(i)]);
        return v;
    };
    ASSERT_GE(batch.size(), 12u);
    EXPECT_EQ(le32(0), 0x57445654u);
    const uint32_t count = le32(4);
    // More than 64 pages in one batch.
    EXPECT_GT(count, 64u);
    // 8 header bytes, 4 + 4096 bytes per page, and a 4-byte CRC.
    ASSERT_EQ(batch.size(), 8 + count * (4 + 4096ull) + 4);
    // The CRC covers everything before its own four bytes.
    EXPECT_EQ(le32(batch.size() - 4), crc32(0, reinterpret_cast<const Bytef*>(batch.data()), batch.size() - 4));
    spit(path("d.tvdb"), before);
    spit(path("d.tvdb.dwb"), batch);
    auto db = open();
    EXPECT_EQ(slurp(path("d.tvdb")), after);
    EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM t"), "3001\n");
    // 2996 is a multiple of 7, so it was updated; 2997 keeps its 2997 % 50 = 47 x's.
    EXPECT_EQ(rows(*db, "SELECT v FROM t WHERE id = 2996"), "u\n");
    EXPECT_EQ(rows(*db, "SELECT v FROM t WHERE id = 2997"), std::string(47, 'x') + "\n");
}

TEST_F(EngineTest, LimitedOrderingGivesTheHeadOfTheFullOrdering) {
    auto db = open();
    run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, n INTEGER)");
    run(*db, "BEGIN");
    // i * 7 % 3 spreads a, b and c over the rows, and n takes 0..4, so every ordering below has
    // ties.
    for (int i = 1; i <= 40; ++i)
        run(*db, "INSERT INTO t VALUES (" + std::to_string(i) + ", '" + std::string(1, "abc"[i * 7 % 3]) + "', " +
                     std::to_string(i % 5) + ")");
    run(*db, "COMMIT");
    // The keys mix columns, directions and the alias m. The limited result must match rows 3..9 of
    // the full result line for line, ties in the same order.
    for (const char* order : {"v", "v DESC", "n DESC, v", "v, n DESC", "n", "m DESC, v", "v, m"}) {
        std::string full = rows(*db, std::string("SELECT id, n * 3 AS m FROM t ORDER BY ") + order);
        std::vector<size_t> ends;  // where each line ends
        // ends holds the offset just past each line, so ends[1] starts the third row and ends[8]
        // ends the ninth.
        for (size_t at = full.find('\n'); at != std::string::npos; at = full.find('\n', at + 1)) ends.push_back(at + 1);
        std::string head = full.substr(ends[1], ends[8] - ends[1]);  // rows 3 to 9
        EXPECT_EQ(rows(*db, std::string("SELECT id, n * 3 AS m FROM t ORDER BY ") + order + " LIMIT 7 OFFSET 2"), head)
            << order;
    }
}

// Rows the statements store live in their table's slabs: VACUUM leaves a
// table the memory of its live rows only.
size_t live_bytes(Database& db, const std::string& table) { return db.engine->table(table)->slabs.live_bytes(); }
// The change history keeps the rows of its newest events; an empty one
// leaves the table's own memory to measure.
void forget_changes(Database& db) { db.engine->cdc = std::make_shared<CdcHub>(1); }

// Used in the next test as a unique key, a foreign-key value and a lookup key.
const std::string kLong = "teks yang jauh lebih panjang dari isi sebuah string pendek";

TEST_F(EngineTest, EveryWritePathReadsBackTheSameAfterVacuumAndReopening) {
    struct Query {
        std::string sql;
        std::string expected;
    };
    // w's row 2 is gone, row 3 took the DO UPDATE, row 1 became Z, row 4 became empat with skor
    // NULL, and row 5 holds kLong. a's rows 1 and 3 followed to Z and row 4 to empat, while row 2
    // was set to kLong after its key was cleared.
    const std::vector<Query> queries = {
        {"SELECT id, nama, skor, aktif FROM w ORDER BY id",
         "1|Z|1.5|true\n3|dua|7|NULL\n4|empat|NULL|true\n5|" + kLong + "|2.25|true\n"},
        {"SELECT id, k, catatan FROM a ORDER BY id", "1|Z|x\n2|" + kLong + "|x\n3|Z|x\n4|empat|x\n"},
        {"SELECT id FROM a WHERE k = 'Z'", "1\n3\n"},
        {"SELECT nama FROM w WHERE id = 3", "dua\n"},
        {"SELECT id FROM w WHERE nama = '" + kLong + "'", "5\n"},
    };
    auto check = [&](Database& db, const char* when) {
        for (const Query& q : queries) EXPECT_EQ(rows(db, q.sql), q.expected) << when << ": " << q.sql;
    };
    {
        auto db = open();
        run(*db, "CREATE TABLE w (id INTEGER PRIMARY KEY, nama TEXT UNIQUE, skor FLOAT, aktif BOOLEAN)");
        run(*db,
            "CREATE TABLE a (id INTEGER PRIMARY KEY, k TEXT REFERENCES w (nama) ON DELETE SET NULL ON UPDATE CASCADE)");
        run(*db, "CREATE INDEX i_ak ON a (k)");
        run(*db, "INSERT INTO w VALUES (1, 'A', 1.5, true)");
        run(*db, "INSERT INTO w (id, nama, aktif) VALUES (2, 'B', false)");
        run(*db, "INSERT INTO w VALUES (3, 'C', 3, NULL)");
        run(*db, "INSERT INTO w VALUES (4, '" + kLong + "', 0, true)");
        for (const std::string v : {"(1, 'A')", "(2, 'B')", "(3, 'A')"}) run(*db, "INSERT INTO a VALUES " + v);
        run(*db, "INSERT INTO a VALUES (4, '" + kLong + "')");
        // Conflicts on id 3, so nama becomes 'dua' and skor 7, with aktif still NULL.
        run(*db, "INSERT INTO w (id, nama) VALUES (3, 'dobel') ON CONFLICT (id) DO UPDATE SET nama = 'dua', skor = 7");
        run(*db, "UPDATE w SET nama = 'Z' WHERE id = 1");  // a's rows 1 and 3 follow
        run(*db, "DELETE FROM w WHERE nama = 'B'");        // a's row 2 loses its key
        run(*db, "UPDATE w SET nama = 'empat', skor = NULL WHERE id = 4");
        run(*db, "INSERT INTO w VALUES (5, '" + kLong + "', 2.25, true)");
        // Refers to w's row 5, the only row holding kLong once row 4 was renamed.
        run(*db, "UPDATE a SET k = '" + kLong + "' WHERE id = 2");
        run(*db, "ALTER TABLE a ADD COLUMN catatan TEXT DEFAULT 'x'");
        check(*db, "stored");
        run(*db, "VACUUM");
        check(*db, "after VACUUM");
        // Sets a value that is already NULL, so an update written after VACUUM must also read back
        // unchanged after reopening.
        run(*db, "UPDATE w SET aktif = NULL WHERE id = 3");
    }
    auto db = open();
    check(*db, "reopened");
    run(*db, "VACUUM");
    check(*db, "reopened, after VACUUM");
}

TEST_F(EngineTest, VacuumLeavesATableTheMemoryOfItsLiveRows) {
    auto db = open();
    run(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
    run(*db, "CREATE TABLE u (id INTEGER PRIMARY KEY, v TEXT)");
    run(*db, "BEGIN");
    for (int i = 1; i <= 2000; ++i)
        run(*db, "INSERT INTO t VALUES (" + std::to_string(i) + ", '" + (i % 100 ? "buang" : "simpan") + "')");
    // u holds the twenty rows t will keep, with the same ids and text, as the measure for t's
    // memory.
    for (int i = 100; i <= 2000; i += 100) run(*db, "INSERT INTO u VALUES (" + std::to_string(i) + ", 'simpan')");
    run(*db, "COMMIT");
    size_t full = live_bytes(*db, "T");
    size_t few = live_bytes(*db, "U");
    // The full table must use clearly more memory than the twenty rows.
    ASSERT_LT(few * 4, full);

    // Little waste: the rows stay where they are, as the change history
    // holds them too and a copy would keep them twice.
    run(*db, "UPDATE t SET v = 'buang' WHERE id < 40");
    // Rows with id under 40 are rewritten with the value they already hold.
    size_t churned = live_bytes(*db, "T");
    run(*db, "VACUUM t");
    EXPECT_EQ(live_bytes(*db, "T"), churned);

    // Twenty rows left, one in each stretch of a hundred.
    run(*db, "DELETE FROM t WHERE v = 'buang'");
    // Replaces the change history, so it holds none of the deleted rows.
    forget_changes(*db);
    run(*db, "VACUUM t");
    EXPECT_EQ(live_bytes(*db, "T"), few);

    // Churn: each round ends every version and makes a new one.
    for (int round = 0; round < 30; ++round) {
        // Every row gets a new version each round; after VACUUM, t must be back at u's size.
        run(*db, "UPDATE t SET v = 'putaran " + std::to_string(round % 10) + "'");
        forget_changes(*db);
        run(*db, "VACUUM t");
        EXPECT_EQ(live_bytes(*db, "T"), few) << "round " << round;
    }
    EXPECT_EQ(rows(*db, "SELECT COUNT(*), MIN(id), MAX(id) FROM t"), "20|100|2000\n");
    // The last round, 29, wrote putaran 9.
    EXPECT_EQ(rows(*db, "SELECT v FROM t WHERE id = 1500"), "putaran 9\n");
}

}  // namespace
}  // namespace tarvo::db
