// `tarvo docdb`: the screens and failure lines of each subcommand on a
// temporary data folder; python3's json reads the change log back.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../child_process.hpp"
#include "screen_capture.hpp"
#include "cli/commands/docdb.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using DocdbScreen = testing_support::CapturedScreen;

// Each test gets its own temporary folder. The data folder `D` inside it is only a path: `SetUp`
// does not create it, so the commands themselves must cope with a folder that does not exist yet.
class DocdbCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` overwrites the `XXXXXX` in place, so the template must be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/tarvo_docdb_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        data_ = (dir_ / "D").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    // `capture_screen` hands the lambda two streams and records what is written to each, plus the
    // returned exit code, as `out`, `err` and `code`.
    DocdbScreen run(const DocdbCommand& c) {
        return testing_support::capture_screen([&](FILE* out, FILE* err) { return cli_docdb_command(c, out, err); });
    }
    fs::path dir_;
    std::string data_;
};

// Sixty '=' characters; every screen opens and closes with this frame line.
const std::string kFrame(60, '=');

TEST_F(DocdbCommandTest, InsertThenFindPrintsPrettyEntries) {
    DocdbScreen ins = run(DocdbSisip{"pengguna", R"({"nama":"budi","umur":30})", data_});
    EXPECT_EQ(ins.code, 0) << ins.err;
    const std::string prefix = "✅ Dokumen berhasil disisipkan ke koleksi 'pengguna' dengan _id: ";
    ASSERT_EQ(ins.out.rfind(prefix, 0), 0u) << ins.out;
    // The `_id` is the 36 characters after the prefix. The size check (prefix plus 37) leaves room
    // for exactly one newline after it. Index 14 is where the version digit sits in the 8-4-4-4-12
    // layout of a version 4 UUID.
    const std::string id = ins.out.substr(prefix.size(), 36);
    EXPECT_EQ(ins.out.size(), prefix.size() + 37);
    EXPECT_EQ(id[14], '4');

    // The change log is `<collection>.wal.jsonl`: the word INSERT, a space, and the document as
    // one line of JSON with the generated `_id` appended after the given fields.
    std::ifstream log(data_ + "/pengguna.wal.jsonl");
    const std::string line((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(line, "INSERT {\"nama\":\"budi\",\"umur\":30,\"_id\":\"" + id + "\"}\n");
    // Splits at the first space, parses the rest as JSON and prints the key order. Status 127
    // skips the comparison, so a machine without python3 does not fail the test.
    testing_support::ChildRun py = testing_support::run_child(
        {"python3", "-c", "import json,sys\nw,j=open(sys.argv[1]).read().split(' ',1)\nprint(w, list(json.loads(j)))",
         data_ + "/pengguna.wal.jsonl"});
    if (py.status != 127) EXPECT_EQ(py.out, "INSERT ['nama', 'umur', '_id']\n");

    const std::string found = kFrame + "\n  🍃 HASIL PENCARIAN DOKUMEN [Koleksi: pengguna] (1 Ditemukan)\n" + kFrame +
                              "\n[1] {\n  \"nama\": \"budi\",\n  \"umur\": 30,\n  \"_id\": \"" + id + "\"\n}\n" +
                              kFrame + "\n\n";
    // A `$gte` bound of 30.0 matches the stored integer 30, and the empty filter matches every
    // document, so both searches print the same one-hit screen.
    EXPECT_EQ(run(DocdbCari{"pengguna", R"({"umur":{"$gte":30.0}})", data_}).out, found);
    EXPECT_EQ(run(DocdbCari{"pengguna", "{}", data_}).out, found);
    // Plain equality with 30.0 finds nothing here. A zero-hit screen is the header frame followed
    // directly by the closing frame.
    EXPECT_EQ(run(DocdbCari{"pengguna", R"({"umur":30.0})", data_}).out,
              kFrame + "\n  🍃 HASIL PENCARIAN DOKUMEN [Koleksi: pengguna] (0 Ditemukan)\n" + kFrame + "\n" + kFrame +
                  "\n\n");
    // Searching a collection that was never written does not create its log file.
    EXPECT_FALSE(fs::exists(data_ + "/lain.wal.jsonl"));
    run(DocdbCari{"lain", "{}", data_});
    EXPECT_FALSE(fs::exists(data_ + "/lain.wal.jsonl"));
}

TEST_F(DocdbCommandTest, AggregationScreens) {
    run(DocdbSisip{"p", R"({"_id":"1","nama":"ana","umur":30})", data_});
    run(DocdbSisip{"p", R"({"_id":"2","nama":"budi","umur":25})", data_});
    // A single stage given as an object rather than an array is accepted. Counting two documents
    // yields one row.
    EXPECT_EQ(run(DocdbAgregasi{"p", R"({"$count":"n"})", data_}).out,
              kFrame + "\n  📊 HASIL AGREGASI DOKUMEN [Koleksi: p] (1 Baris)\n" + kFrame + "\n[1] {\n  \"n\": 2\n}\n" +
                  kFrame + "\n\n");
    DocdbScreen g = run(DocdbAgregasi{"p", R"([{"$group":{"_id":null,"c":{"$sum":1}}}])", data_});
    // `$sum` prints its total as the float 2.0, not as an integer.
    EXPECT_NE(g.out.find("  \"c\": 2.0\n"), std::string::npos) << g.out;
    DocdbScreen bad = run(DocdbAgregasi{"p", "[5]", data_});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "❌ Gagal menjalankan agregasi: Tiap tahap agregasi harus berupa objek JSON\n");
}

TEST_F(DocdbCommandTest, FailureLines) {
    // A document that parses but is not an object is refused, and nothing is written to stdout.
    DocdbScreen notobj = run(DocdbSisip{"pengguna", "5", data_});
    EXPECT_EQ(notobj.code, 1);
    EXPECT_EQ(notobj.err, "❌ Gagal menyisipkan dokumen: Dokumen harus berupa JSON Object\n");
    EXPECT_EQ(notobj.out, "");

    // Folder `E` does not exist yet; after the JSON is refused it exists anyway.
    const std::string fresh = (dir_ / "E").string();
    DocdbScreen badjson = run(DocdbSisip{"pengguna", "{x", fresh});
    EXPECT_EQ(badjson.code, 1);
    EXPECT_EQ(badjson.err.rfind("❌ Format JSON tidak valid: ", 0), 0u) << badjson.err;
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_EQ(run(DocdbCari{"p", "{x", data_}).err.rfind("❌ Format filter JSON tidak valid: ", 0), 0u);
    EXPECT_EQ(run(DocdbAgregasi{"p", "[", data_}).err.rfind("❌ Format pipeline JSON tidak valid: ", 0), 0u);

    // A directory where the log file should be makes the insert fail with the system's error text.
    fs::create_directories(data_ + "/blok.wal.jsonl");
    DocdbScreen blocked = run(DocdbSisip{"blok", "{}", data_});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_EQ(blocked.out, "");
    EXPECT_EQ(blocked.err, "❌ Gagal menyisipkan dokumen: Is a directory\n");

    // Names containing '/', ':' or '\' are refused. The aggregation subcommand reports this under
    // its own prefix rather than the open-collection one.
    EXPECT_EQ(run(DocdbSisip{"a/b", "{}", data_}).err, "❌ Gagal membuka koleksi: Nama koleksi tidak valid: 'a/b'\n");
    EXPECT_EQ(run(DocdbCari{"a:b", "{}", data_}).err, "❌ Gagal membuka koleksi: Nama koleksi tidak valid: 'a:b'\n");
    EXPECT_EQ(run(DocdbAgregasi{"a\\b", "[]", data_}).err,
              "❌ Gagal menjalankan agregasi: Nama koleksi tidak valid: 'a\\b'\n");

    std::ofstream(dir_ / "file") << "x";
    // A data path beneath a regular file cannot be opened as a database.
    DocdbScreen noopen = run(DocdbSisip{"p", "{}", (dir_ / "file" / "sub").string()});
    EXPECT_EQ(noopen.code, 1);
    EXPECT_EQ(noopen.err.rfind("❌ Gagal membuka TarvoDocDB: ", 0), 0u) << noopen.err;
}

TEST_F(DocdbCommandTest, StatusScreen) {
    // The status subcommand takes no data folder and prints a fixed screen.
    DocdbScreen s = run(DocdbStatus{});
    EXPECT_EQ(s.out, kFrame + "\n  🍃 STATUS BASIS DATA DOKUMEN TARVODOCDB (MONGODB COMPATIBLE)\n" + kFrame +
                         "\n  Query Engine Operators : AKTIF ($eq, $gt, $in, $regex, $and, $or)\n"
                         "  Atomic Update Modifiers: AKTIF ($set, $inc, $push, $addToSet, $unset)\n"
                         "  Aggregation Framework  : AKTIF ($match, $group, $sort, $project, $unwind)\n"
                         "  Secondary B-Tree Index : AKTIF (Unique Constraints & Dot Notation)\n"
                         "  Change Streams Engine  : AKTIF (Real-Time PubSub Event Broadcast)\n" +
                         kFrame + "\n\n");
}

}  // namespace
}  // namespace tarvo
