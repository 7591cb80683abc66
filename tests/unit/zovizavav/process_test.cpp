// The database across processes and against independent readers: a program
// writes through the builtins, a second process reads it back, python3 reads
// the page file and the log by their documented layouts, and sqlite3 answers
// the same queries where the dialects agree.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include <fmt/format.h>

#include "db_fixture.hpp"
#include "zovizavav/database.hpp"

namespace tarvo::db {
namespace {

namespace fs = std::filesystem;

class ProcessTest : public testing::TempDirTest {
protected:
    static fs::path tarvo_binary() { return fs::read_symlink("/proc/self/exe").parent_path() / "tarvo"; }

    // Runs a program in the test folder; its standard output and error.
    std::string run(const std::vector<std::string>& argv, const std::string& input_file = {}) {
        testing_support::ChildRun r = testing_support::run_child(
            argv, {.input_file = input_file.empty() ? std::string() : path(input_file), .cwd = dir_.string(),
                   .merge_stderr = true});
        status_ = r.status;
        return std::move(r.out);
    }
    std::string run_program(const std::string& name, const std::string& source) {
        spit(path(name), source);
        return run({tarvo_binary().string(), name});
    }
    int status_ = 0;
};

constexpr const char* kWriter = R"src(misal db = zovizavav_buka("k.tvdb")
zovizavav_eksekusi(db, "CREATE TABLE teks (id SERIAL PRIMARY KEY, isi TEXT NOT NULL)")
misal isi = ""
untuk i dalam rentang(0, 100) { isi = isi + "x" }
untuk i dalam rentang(0, 500) { zovizavav_eksekusi(db, "INSERT INTO teks (isi) VALUES ('" + isi + "')") }
untuk i dalam rentang(0, 40) { zovizavav_eksekusi(db, "CREATE TABLE tabel_" + teks(i) + " (id INTEGER PRIMARY KEY, nama TEXT UNIQUE)") }
zovizavav_eksekusi(db, "CREATE TABLE paralel (id SERIAL PRIMARY KEY, utas INTEGER, n INTEGER)")
misal kerja = []
untuk u dalam rentang(0, 4) {
    kerja = kerja + [buat_utas(fungsi () {
        untuk n dalam rentang(0, 50) { zovizavav_eksekusi("k.tvdb", "INSERT INTO paralel (utas, n) VALUES (" + teks(u) + ", " + teks(n) + ")") }
    })]
}
untuk k dalam kerja { gabung_utas(k) }
cetak(zovizavav_checkpoint(db))
)src";

constexpr const char* kReader = R"src(misal db = zovizavav_buka("k.tvdb")
cetak(zovizavav_status(db)["total_tabel"])
misal baris = zovizavav_kueri(db, "SELECT * FROM teks")
cetak(panjang(baris), panjang(baris[499]["isi"]), baris[499]["id"])
cetak(zovizavav_kueri(db, "INSERT INTO teks (isi) VALUES ('baru') RETURNING id"))
cetak(panjang(zovizavav_kueri(db, "SELECT DISTINCT id FROM paralel")), zovizavav_kueri(db, "SELECT id FROM paralel ORDER BY id DESC LIMIT 1"))
)src";

// Follows page 0's chain and the first table's chain, checks each page's
// header and record JSON, then every log record's layout and checksum.
constexpr const char* kLayoutCheck = R"src(import json, struct, sys
data = open('k.tvdb', 'rb').read()
assert len(data) % 4096 == 0
def chain(first):
    page, records, pages = first, [], 0
    while True:
        p = data[page * 4096:(page + 1) * 4096]
        assert p[:4] == bytes([0x31, 0x44, 0x56, 0x54]), page
        assert struct.unpack_from('<I', p, 4)[0] == page
        slots, fs, fe = struct.unpack_from('<HHH', p, 10)
        assert fs == 32 + 4 * slots
        for s in range(slots):
            off, ln = struct.unpack_from('<HH', p, 32 + 4 * s)
            if off:
                records.append(p[off:off + ln])
        pages += 1
        page = struct.unpack_from('<I', p, 16)[0]
        if page == 0:
            return records, pages
catalog, cpages = chain(0)
schemas = [json.loads(r) for r in catalog]
teks = [s for s in schemas if s['name'] == 'TEKS'][0]
print('catalog', len(schemas), 'records on', cpages, 'pages; serial', teks['serial_counter'])
rows, rpages = chain(teks['root_page_id'])
parsed = [json.loads(r) for r in rows]
first = parsed[0]
assert list(first[0].keys()) == ['xmin', 'xmax'] and first[0] == {'xmin': 1, 'xmax': 0}
assert first[1]['fields']['ID'] == {'Integer': 1} and first[1]['fields']['ISI'] == {'Text': 'x' * 100}
print('rows', len(parsed), 'on more than one page:', rpages > 1)
log = open('k.wal', 'rb').read()
at, lsns, kinds = 0, [], []
while at < len(log):
    magic, lsn, txn, kind, page, slot, ln = struct.unpack_from('<IQQBIHI', log, at)
    assert magic == 0x57414c31
    c = 0
    for b in log[at:at + 31 + ln]:
        c = (c + b) & 0xffffffff
        c = ((c << 1) | (c >> 31)) & 0xffffffff
    assert struct.unpack_from('<I', log, at + 31 + ln)[0] == c
    lsns.append(lsn); kinds.append((kind, txn, page, ln))
    at += 35 + ln
assert lsns == list(range(1, len(lsns) + 1))
assert kinds[-1] == (7, 0, 0, 0)
print('log', len(lsns), 'records, checksums and rising numbers hold, last a checkpoint')
)src";

TEST_F(ProcessTest, SecondProcessReadsWhatTheFirstWrote) {
    if (!fs::exists(tarvo_binary())) GTEST_SKIP() << "the tarvo binary is not built beside the tests";
    EXPECT_EQ(run_program("w.trv", kWriter), "benar\n");
    if (fs::exists("/usr/bin/python3")) {
        spit(path("check.py"), kLayoutCheck);
        EXPECT_EQ(run({"/usr/bin/python3", "check.py"}),
                  "catalog 42 records on 3 pages; serial 500\nrows 500 on more than one page: True\n"
                  "log 743 records, checksums and rising numbers hold, last a checkpoint\n");
        EXPECT_EQ(status_, 0);
    }
    EXPECT_EQ(run_program("r.trv", kReader), "42\n500 100 500\n[{\"id\": 501}]\n200 [{\"id\": 200}]\n");
}

// Queries whose meaning the two dialects share, over the same rows.
TEST_F(ProcessTest, SqliteAgreesOnSharedQueries) {
    if (!fs::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    const char* setup[] = {
        "CREATE TABLE t (id INTEGER PRIMARY KEY, nama TEXT, n INTEGER)",
        "INSERT INTO t VALUES (1, 'ani', 10)",
        "INSERT INTO t VALUES (2, 'budi', 5)",
        "INSERT INTO t VALUES (3, 'Ani', 20)",
        "INSERT INTO t VALUES (4, 'cici', NULL)",
        "INSERT INTO t VALUES (5, 'budi', 7)",
        "INSERT INTO t VALUES (6, 'O''Brien', 3)",
    };
    const char* queries[] = {
        "SELECT id, nama FROM t WHERE n > 4 ORDER BY n DESC",
        "SELECT DISTINCT nama FROM t ORDER BY nama",
        "SELECT id FROM t WHERE nama LIKE 'a%' ORDER BY id",
        "SELECT id FROM t WHERE n BETWEEN 5 AND 10 ORDER BY id",
        "SELECT id FROM t WHERE n IS NULL",
        "SELECT id FROM t WHERE id IN (2, 4, 9) ORDER BY id",
        "SELECT nama, n FROM t WHERE id = 6",
        "SELECT id FROM t ORDER BY nama, id DESC LIMIT 3 OFFSET 1",
        "SELECT id, n * 2 + 1 FROM t WHERE n < 8 ORDER BY id",
    };
    auto db = db_open(path("o.tvdb")).release_value();
    std::string script;
    for (const char* s : setup) {
        ASSERT_FALSE(db_execute_sql(*db, s).is_error()) << s;
        script += std::string(s) + ";\n";
    }
    for (const char* q : queries) {
        QueryResult r = db_execute_sql(*db, q);
        ASSERT_FALSE(r.is_error()) << q << ": " << r.text;
        std::string ours;
        for (const auto& row : r.rows) {
            for (size_t i = 0; i < row.size(); ++i)
                ours += (i ? "|" : "") + (row[i].is_null() ? std::string() : db_value_to_display_string(row[i]));
            ours += "\n";
        }
        spit(path("q.sql"), script + q + ";\n");
        EXPECT_EQ(ours, run({"/usr/bin/sqlite3", ":memory:"}, "q.sql")) << q;
    }
}

// python3 checks every page's CRC-32 after a checkpoint, then flips a byte of
// the table's root page: the next open refuses the file and leaves it alone.
constexpr const char* kCrcCheckAndFlip = R"src(import struct, zlib
data = bytearray(open('c.tvdb', 'rb').read())
for n in range(len(data) // 4096):
    p = data[n * 4096:(n + 1) * 4096]
    assert p[9] & 1, n
    assert struct.unpack_from('<I', p, 28)[0] == zlib.crc32(p[:28] + bytes(4) + p[32:]), n
data[4096 + 4000] ^= 0x55
open('c.tvdb', 'wb').write(data)
print(len(data) // 4096, 'pages checked')
)src";

// A torn log tail costs nothing; a damaged page is reported, never repaired
// by guess.
TEST_F(ProcessTest, DamagedPageIsReportedAndTheFileKept) {
    if (!fs::exists(tarvo_binary())) GTEST_SKIP() << "the tarvo binary is not built beside the tests";
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(run_program("w.trv", R"src(misal db = zovizavav_buka("c.tvdb")
zovizavav_eksekusi(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, isi TEXT)")
untuk i dalam rentang(0, 50) { zovizavav_eksekusi(db, "INSERT INTO t VALUES (" + teks(i) + ", 'isi')") }
cetak(zovizavav_checkpoint(db))
)src"),
              "benar\n");
    // Half a log record at the end: the rows come back all the same.
    spit(path("half.py"), "open('c.tvdb.wal', 'ab').write(bytes([0x31, 0x4c, 0x41, 0x57, 9, 0, 0]))\n");
    EXPECT_EQ(run({"/usr/bin/python3", "half.py"}), "");
    EXPECT_EQ(run_program("n.trv", R"src(misal db = zovizavav_buka("c.tvdb")
cetak(zovizavav_kueri(db, "SELECT COUNT(*) FROM t"), zovizavav_eksekusi(db, "INSERT INTO t VALUES (50, 'isi')")["pesan"])
cetak(zovizavav_checkpoint(db))
)src"),
              "[{\"COUNT(*)\": 50}] 1 baris terpengaruh\nbenar\n");
    spit(path("flip.py"), kCrcCheckAndFlip);
    EXPECT_EQ(run({"/usr/bin/python3", "flip.py"}), "2 pages checked\n");
    std::string flipped = slurp(path("c.tvdb"));
    EXPECT_EQ(run_program("r.trv", R"src(coba {
    zovizavav_buka("c.tvdb")
} tangkap (e) {
    cetak(e)
}
)src"),
              "Gagal membuka ZovizAvav 'c.tvdb': Gagal membuka storage engine: Halaman 1 rusak: checksum tidak cocok\n");
    EXPECT_EQ(slurp(path("c.tvdb")), flipped);
}

// Every kind of change reaches the file without a checkpoint: a second
// process sees it.
TEST_F(ProcessTest, SecondProcessSeesEveryChangeWithoutACheckpoint) {
    if (!fs::exists(tarvo_binary())) GTEST_SKIP() << "the tarvo binary is not built beside the tests";
    EXPECT_EQ(run_program("w.trv", R"src(misal db = zovizavav_buka("e.tvdb")
untuk q dalam [
    "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)",
    "INSERT INTO t VALUES (1, 'a')", "INSERT INTO t VALUES (2, 'b')", "INSERT INTO t VALUES (3, 'c')",
    "UPDATE t SET v = 'B' WHERE id = 2", "DELETE FROM t WHERE id = 3",
    "INSERT INTO t VALUES (1, 'x') ON CONFLICT (id) DO UPDATE SET v = 'A'",
    "ALTER TABLE t ADD COLUMN w TEXT DEFAULT 'baru'", "ALTER TABLE t RENAME COLUMN v TO huruf",
    "CREATE TABLE s (id SERIAL PRIMARY KEY, isi TEXT)", "INSERT INTO s (isi) VALUES ('1')", "TRUNCATE s",
    "INSERT INTO s (isi) VALUES ('" + "p" * 10000 + "')",
    "CREATE TABLE hilang (id INTEGER)", "DROP TABLE hilang",
    "CREATE TABLE r (id INTEGER)", "INSERT INTO r VALUES (1)", "SAVEPOINT a", "INSERT INTO r VALUES (2)", "ROLLBACK TO a",
] {
    zovizavav_eksekusi(db, q)
}
cetak("ok")
)src"),
              "ok\n");
    EXPECT_EQ(run_program("r.trv", R"src(misal db = zovizavav_buka("e.tvdb")
cetak(zovizavav_kueri(db, "SELECT id, huruf, w FROM t ORDER BY id"))
misal s = zovizavav_kueri(db, "SELECT id, isi FROM s")
cetak(panjang(s), s[0]["id"], panjang(s[0]["isi"]))
cetak(zovizavav_kueri(db, "SHOW TABLES").peta(fungsi (b) { kembalikan b["table_name"] }).urutkan())
cetak(zovizavav_kueri(db, "SELECT id FROM r"))
)src"),
              "[{\"huruf\": \"A\", \"id\": 1, \"w\": \"baru\"}, {\"huruf\": \"B\", \"id\": 2, \"w\": \"baru\"}]\n"
              "1 2 10000\n[\"R\", \"S\", \"T\"]\n[{\"id\": 1}]\n");
}

// Statement s of the crash writer, and its effect on a model of the table.
void apply_statement(std::map<int64_t, int64_t>& rows, int64_t s) {
    int64_t i = s / 3;
    if (s % 3 == 0) rows.emplace(i, 0);
    if (s % 3 == 1 && rows.count(i)) rows[i] = s;
    if (s % 3 == 2) rows.erase(i - 1);
}

// A writer notes each statement once its result is back and is killed
// (SIGKILL) after a seeded number of notes; the reopened file holds every
// noted statement and at most the one in flight, whole; the next writer
// goes on from there.
TEST_F(ProcessTest, KilledWriterLosesNoAcknowledgedChange) {
    if (!fs::exists(tarvo_binary())) GTEST_SKIP() << "the tarvo binary is not built beside the tests";
    std::mt19937 rng(20261217);
    int64_t applied = 0;
    for (int round = 0; round < 4; ++round) {
        spit(path("w.trv"), fmt::format(R"src(misal db = zovizavav_buka("crash.tvdb")
jika {} {{ zovizavav_eksekusi(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)") }}
misal i = {}
misal r = {}
selama i < 100000 {{
    jika r == 0 {{ zovizavav_eksekusi(db, "INSERT INTO t VALUES (" + teks(i) + ", 0)") }}
    jika r == 1 {{ zovizavav_eksekusi(db, "UPDATE t SET v = " + teks(3 * i + 1) + " WHERE id = " + teks(i)) }}
    jika r == 2 {{ zovizavav_eksekusi(db, "DELETE FROM t WHERE id = " + teks(i - 1)) }}
    tulis(teks(3 * i + r) + "\n")
    r = r + 1
    jika r == 3 {{
        r = 0
        i = i + 1
    }}
}}
)src",
                                        applied == 0 ? "benar" : "salah", applied / 3, applied % 3));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            if (chdir(dir_.c_str()) != 0) _exit(127);
            std::string bin = tarvo_binary().string();
            execl(bin.c_str(), bin.c_str(), "w.trv", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        int64_t target = 5 + static_cast<int64_t>(rng() % 60), noted = 0;
        char line[64];
        while (noted < target && fgets(line, sizeof line, out)) ++noted;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // The writer may have run ahead of the reader before the kill landed:
        // the notes still in the pipe are acknowledged statements too.
        int64_t ahead = 0;
        while (fgets(line, sizeof line, out)) ++ahead;
        fclose(out);
        ASSERT_EQ(noted, target) << "the writer stopped on its own";

        std::map<int64_t, int64_t> got, model;
        {
            auto db = db_open(path("crash.tvdb"));
            ASSERT_FALSE(db.is_err()) << db.error();
            for (const auto& row : db_execute_sql(*db.value(), "SELECT id, v FROM t").rows)
                got[row[0].as_int()] = row[1].as_int();
        }
        // Every statement changes the table, so the file matches exactly one
        // prefix of the writer's statements: at least the acknowledged ones,
        // at most one more, whole.
        int64_t acknowledged = applied + noted + ahead;
        for (int64_t s = 0; s < acknowledged; ++s) apply_statement(model, s);
        if (got != model) {
            apply_statement(model, acknowledged);
            ASSERT_EQ(got, model) << "round " << round << ": neither " << acknowledged << " nor one more statement";
            ++acknowledged;
        }
        applied = acknowledged;
    }
}

}  // namespace
}  // namespace tarvo::db
