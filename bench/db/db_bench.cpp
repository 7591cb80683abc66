// The embedded database against sqlite3 (its C API, one connection, its
// default durability) in one process: the same SQL texts, eight workloads,
// the best of three runs each, in fresh files.  The row counts of both
// engines must agree; the last line gives the worst ratio.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zovizavav/database.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sets table t's size in W1 and the key range W2 and W7 draw from; W5's tables stay at 1,000 rows
// each.
constexpr int kRows = 20000;

// One engine behind the workloads: run a text, count its rows.
struct Engine {
    virtual ~Engine() = default;
    virtual void open(const std::string& path) = 0;
    virtual void close() = 0;
    virtual size_t run(const std::string& sql) = 0;
};

// A failed open or statement prints the message and exits with status 1, so no timing includes a
// silent failure; its file is the base path plus ".tvdb".
struct Ours : Engine {
    std::shared_ptr<tarvo::db::Database> db;
    void open(const std::string& path) override {
        auto opened = tarvo::db::db_open(path + ".tvdb");
        if (opened.is_err()) {
            std::fprintf(stderr, "%s\n", opened.error().c_str());
            std::exit(1);
        }
        db = opened.release_value();
    }
    void close() override { db.reset(); }
    size_t run(const std::string& sql) override {
        tarvo::db::QueryResult r = tarvo::db::db_execute_sql(*db, sql);
        if (r.is_error()) {
            std::fprintf(stderr, "%s: %s\n", sql.c_str(), r.text.c_str());
            std::exit(1);
        }
        // Only a Rows result counts rows; BEGIN, INSERT and UPDATE count 0, as they do in
        // Sqlite::run, where they reach SQLITE_DONE without a row.
        return r.kind == tarvo::db::QueryResult::Kind::Rows ? r.rows.size() : 0;
    }
};

// One sqlite3 connection with its defaults, on the base path plus ".sqlite"; any failure exits
// with status 1.
struct Sqlite : Engine {
    sqlite3* db = nullptr;
    void open(const std::string& path) override {
        if (sqlite3_open((path + ".sqlite").c_str(), &db) != SQLITE_OK) std::exit(1);
    }
    void close() override {
        sqlite3_close(db);
        db = nullptr;
    }
    size_t run(const std::string& sql) override {
        sqlite3_stmt* stmt = nullptr;
        // A length of -1 reads up to the NUL; the tail is ignored, so only the first statement of
        // a text runs, and every text here holds one.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
            std::exit(1);
        }
        size_t rows = 0;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) ++rows;
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
            std::exit(1);
        }
        return rows;
    }
};

// A null prepare means none. body gets the base path so W8 can reopen, and its return value is
// compared across engines.
struct Workload {
    const char* name;
    std::function<void(Engine&)> prepare;  // untimed
    std::function<size_t(Engine&, const std::string& path)> body;
};

// The workloads run in this order on one database: W2–W4 and W6–W8 use table t as W1 filled it,
// and W8 sums k as W7 left it.
std::vector<Workload> workloads() {
    // Values are spliced into each text rather than bound, so every statement is parsed anew by
    // both engines.
    auto n = [](int i) { return std::to_string(i); };
    return {
        {"W1 BEGIN, 20.000 INSERT, COMMIT",
         [](Engine& e) { e.run("CREATE TABLE t (id INTEGER PRIMARY KEY, k INTEGER, v TEXT)"); },
         [n](Engine& e, const std::string&) {
             e.run("BEGIN");
             for (int i = 0; i < kRows; ++i)
                 e.run("INSERT INTO t VALUES (" + n(i) + ", " + n(i % 100) + ", 'v" + n(i) + "')");
             e.run("COMMIT");
             return size_t{0};
         }},
        {"W2 20.000 pencarian kunci", nullptr,
         [n](Engine& e, const std::string&) {
             size_t rows = 0;
             // 7 is coprime with 20000, so i*7 % kRows visits every id once (i = 3000 gives 1000):
             // 20000 rows in all.
             for (int i = 0; i < kRows; ++i) rows += e.run("SELECT v FROM t WHERE id = " + n(i * 7 % kRows));
             return rows;
         }},
        {"W3 20 pindaian tersaring", nullptr,
         [n](Engine& e, const std::string&) {
             size_t rows = 0;
             // k = j holds ids j, j+100, …; id > 100 keeps 198 for j = 0 and 199 for the others:
             // 3979 rows.
             for (int j = 0; j < 20; ++j) rows += e.run("SELECT id FROM t WHERE k = " + n(j) + " AND id > 100");
             return rows;
         }},
        {"W4 20 GROUP BY atas 100 kunci", nullptr,
         [](Engine& e, const std::string&) {
             size_t rows = 0;
             // 100 groups each time: 2000 rows.
             for (int j = 0; j < 20; ++j) rows += e.run("SELECT k, COUNT(*) FROM t GROUP BY k");
             return rows;
         }},
        {"W5 5 join 1.000 x 1.000 tanpa indeks",
         [n](Engine& e) {
             e.run("CREATE TABLE a (id INTEGER PRIMARY KEY, x INTEGER)");
             e.run("CREATE TABLE b (id INTEGER PRIMARY KEY, y INTEGER)");
             e.run("BEGIN");
             for (int i = 0; i < 1000; ++i) {
                 // 3 is coprime with 1000, so x is a permutation of 0..999 and each a row meets
                 // exactly one b row: 1000 rows per join, 5000 in all.
                 e.run("INSERT INTO a VALUES (" + n(i) + ", " + n(i * 3 % 1000) + ")");
                 e.run("INSERT INTO b VALUES (" + n(i) + ", " + n(i) + ")");
             }
             e.run("COMMIT");
         },
         [](Engine& e, const std::string&) {
             size_t rows = 0;
             for (int j = 0; j < 5; ++j) rows += e.run("SELECT a.id, b.id FROM a JOIN b ON a.x = b.y");
             return rows;
         }},
        {"W6 20 ORDER BY ... LIMIT 10", nullptr,
         [](Engine& e, const std::string&) {
             size_t rows = 0;
             // v is text, so 'v9999' sorts before 'v19999'; 10 rows each, 200 in all.
             for (int j = 0; j < 20; ++j) rows += e.run("SELECT id, v FROM t ORDER BY v DESC LIMIT 10");
             return rows;
         }},
        {"W7 BEGIN, 2.000 UPDATE per kunci, COMMIT", nullptr,
         [n](Engine& e, const std::string&) {
             e.run("BEGIN");
             for (int i = 0; i < 2000; ++i)
                 e.run("UPDATE t SET v = 'u" + n(i) + "' WHERE id = " + n(i * 13 % kRows));
             e.run("COMMIT");
             return size_t{0};
         }},
        {"W8 3 x tutup, buka, SUM 20.000 baris", nullptr,
         [](Engine& e, const std::string& path) {
             size_t rows = 0;
             for (int j = 0; j < 3; ++j) {
                 // The close and reopen are inside the timing; the SUM gives one row each time: 3.
                 e.close();
                 e.open(path);
                 rows += e.run("SELECT SUM(k) FROM t");
             }
             return rows;
         }},
    };
}

// Every workload's seconds for one run in a fresh file; the row counts.
std::vector<double> run_all(Engine& e, const fs::path& dir, std::vector<size_t>& counts) {
    // A base path without suffix; each engine appends its own.
    std::string path = (dir / "bench").string();
    e.open(path);
    std::vector<double> seconds;
    counts.clear();
    for (const Workload& w : workloads()) {
        if (w.prepare) w.prepare(e);
        auto start = Clock::now();
        counts.push_back(w.body(e, path));
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    e.close();
    return seconds;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/tarvo_db_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    fs::path root = tmpl;
    Ours ours;
    Sqlite lite;
    std::vector<double> best_ours, best_lite;
    std::vector<size_t> ours_counts, lite_counts;
    for (int round = 0; round < 3; ++round) {
        for (auto [engine, best, counts] : {std::tuple{static_cast<Engine*>(&ours), &best_ours, &ours_counts},
                                            std::tuple{static_cast<Engine*>(&lite), &best_lite, &lite_counts}}) {
            // A fresh folder per round and engine, e.g. "1_sqlite3", so each run starts from new
            // files.
            fs::path dir = root / fmt::format("{}_{}", round, engine == &ours ? "zovizavav" : "sqlite3");
            fs::create_directories(dir);
            std::vector<double> s = run_all(*engine, dir, *counts);
            // The first round copies its times; later rounds keep the minimum per workload.
            if (best->empty()) *best = s;
            for (size_t i = 0; i < s.size(); ++i) (*best)[i] = std::min((*best)[i], s[i]);
        }
        // Compared after each round; a mismatch exits with status 1 before the table is printed
        // and before the folder is removed.
        if (ours_counts != lite_counts) {
            std::fprintf(stderr, "jumlah baris berbeda dari sqlite3\n");
            return 1;
        }
    }
    fs::remove_all(root);
    std::vector<Workload> ws = workloads();
    std::printf("%-42s%12s%12s%8s\n", "beban (terbaik dari 3)", "zovizavav", "sqlite3", "rasio");
    double worst = 0;
    for (size_t i = 0; i < ws.size(); ++i) {
        // Above 1 means this engine was slower: 30 ms against 20 ms gives 1.50; worst keeps the
        // largest.
        double ratio = best_ours[i] / best_lite[i];
        worst = std::max(worst, ratio);
        std::printf("%-42s%10.1fms%10.1fms%8.2f\n", ws[i].name, best_ours[i] * 1000, best_lite[i] * 1000, ratio);
    }
    std::printf("rasio terburuk terhadap sqlite3: %.2f\n", worst);
    return 0;
}
