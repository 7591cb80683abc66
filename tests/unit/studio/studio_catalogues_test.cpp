/*
 * Tests the studio's catalogue and helper endpoints by feeding them text or files and comparing
 * the JSON they return: the test-run report, snippets, example files, dashboard, project init,
 * module table, doc generation, autocomplete and git log parsing. Tests on StudioCatalogues lay
 * out files with the ToolFolder write helper and read results back with read, using relative
 * paths. The other tests call the string-in, JSON-out functions directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "../tools/tool_folder.hpp"
#include "studio/autocomplete.hpp"
#include "studio/catalogues.hpp"
#include "studio/docgen.hpp"
#include "studio/git.hpp"
#include "studio/modules.hpp"
#include "studio/state.hpp"

namespace tarvo {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Adds no members; it only gives the file-based tests the ToolFolder setup and its write and read
// helpers.
class StudioCatalogues : public testing_support::ToolFolder {};

TEST(StudioTestRunner, CountsTheResultLinesAndFailsOnAFailureOrABadExit) {
    // Exit code 101 with one FAILED line. Only the ok and FAILED result lines are counted, so
    // total_test is 2. The ignored test and the doc-test line are both left out.
    const json report = studio_test_report(
        "running 3 tests\ntest tests::alpha ... ok\ntest beta ... FAILED\ntest gamma ... ignored\n"
        "test src/lib.rs - doc (line 3) ... ok\r\n",
        101);
    EXPECT_EQ(report["hasil"], json::parse(R"([{"nama":"tests::alpha","status":"ok","durasi_ms":4}])"));
    EXPECT_EQ(report["kegagalan"], json::parse(R"([{"nama":"beta","status":"FAILED","durasi_ms":5}])"));
    EXPECT_EQ(report["sukses"], false);
    EXPECT_EQ(report["total_test"], 2);
    // The trailing \r\n of the last line is trimmed from log_lengkap, while the inner newlines
    // stay.
    EXPECT_EQ(report["log_lengkap"],
              "running 3 tests\ntest tests::alpha ... ok\ntest beta ... FAILED\ntest gamma ... ignored\n"
              "test src/lib.rs - doc (line 3) ... ok");
    // No result lines: nothing is made up, and a failed run is no success.
    const json empty = studio_test_report("error: could not find `Cargo.toml`", 101);
    EXPECT_EQ(empty["total_test"], 0);
    EXPECT_EQ(empty["hasil"], json::array());
    EXPECT_EQ(empty["sukses"], false);
    // Success needs both exit code 0 and no failed line.
    EXPECT_EQ(studio_test_report("test a ... ok", 0)["sukses"], true);
    std::string long_log;
    for (int i = 0; i < 600; ++i) long_log += "baris\n";
    EXPECT_EQ(std::count(long_log.begin(), long_log.end(), '\n'), 600);
    // 600 lines go in, and the log keeps its first 500 lines. Joined, those 500 lines hold 499
    // newlines, because the final newline is dropped as in the short case above.
    const std::string head = studio_test_report(long_log, 0)["log_lengkap"];
    EXPECT_EQ(std::count(head.begin(), head.end(), '\n'), 499);
}

TEST_F(StudioCatalogues, SnippetsComeFromTheEditorFileOrTheBuiltInRows) {
    // With no snippet file on disk, the nine built-in rows are used, and sumber_file still names
    // the editor path.
    const json builtin = json::parse(studio_api_snippets());
    EXPECT_EQ(builtin["total"], 9);
    EXPECT_EQ(builtin["sumber_file"], "vscode-extension/snippets/snippets.json");
    EXPECT_EQ(builtin["snippets"][0]["id"], "fungsi_dasar");
    std::vector<size_t> lengths;
    for (const json& s : builtin["snippets"]) lengths.push_back(s["kode"].get<std::string>().size());
    // Pinning every body length catches any edit to the built-in snippet text.
    EXPECT_EQ(lengths, (std::vector<size_t>{80, 66, 38, 47, 112, 73, 62, 71, 104}));

    // Rows keep file order, not sorted order. Non-string body items are skipped and the rest are
    // joined with \n. A description becomes nama untrimmed, and it falls back to the id when
    // missing. An array prefix yields "", and a non-object entry still becomes a row with an empty
    // body. The kategori values come out as Cetak, Rust and Kosong.
    write("vscode-extension/snippets/snippets.json", R"({
        "Zeta": {"prefix": "z", "body": ["a", 1, "b"], "description": "  Cetak nilai", "scope": "tarvo"},
        "Alfa": {"prefix": ["x"], "body": "satu", "scope": "Rust"},
        "Kosong Saja": 5
    })");
    EXPECT_EQ(json::parse(studio_api_snippets())["snippets"], json::parse(R"([
        {"id":"Zeta","nama":"  Cetak nilai","kategori":"Cetak","prefix":"z","kode":"a\nb"},
        {"id":"Alfa","nama":"Alfa","kategori":"Rust","prefix":"","kode":"satu"},
        {"id":"Kosong Saja","nama":"Kosong Saja","kategori":"Kosong","prefix":"","kode":""}])"));
    // A file whose top level is not an object falls back to the built-in nine.
    write("vscode-extension/snippets/snippets.json", "[1]");
    EXPECT_EQ(json::parse(studio_api_snippets())["total"], 9);
}

TEST_F(StudioCatalogues, ExamplesAreTheProgramFilesOfTheExampleFolder) {
    // A missing example folder gives an empty array, not an error.
    EXPECT_EQ(studio_api_contoh(), "[]");
    // Only a.trv and dua.titik.trv are listed. Excluded are the wrong extension, upper-case .TRV,
    // a bare ".trv", a file holding the byte 0xff, a folder named sub.trv and anything inside it.
    write("contoh/a.trv", "cetak(1)");
    write("contoh/dua.titik.trv", "");
    write("contoh/b.txt", "x");
    write("contoh/C.TRV", "x");
    write("contoh/.trv", "x");
    write("contoh/rusak.trv", "\xff");
    write("contoh/sub.trv/d.trv", "x");
    std::map<std::string, std::string> found;
    // Collected into a map so the result order does not matter.
    for (const json& e : json::parse(studio_api_contoh())) found[e["name"]] = e["content"];
    EXPECT_EQ(found, (std::map<std::string, std::string>{{"a.trv", "cetak(1)"}, {"dua.titik.trv", ""}}));
}

TEST_F(StudioCatalogues, DashboardCountsTheWorkspaceAndTheFixedFolders) {
    studio_set_workspace_root("workspace");
    write("workspace/a.txt", std::string(10, 'a'));
    write("workspace/.git/objects/b", std::string(20, 'b'));
    write("contoh/x.trv", "");
    write("contoh/sub/y.trv", "");
    // The workspace count includes files under .git: 2 files, 10 + 20 = 30 bytes. Unlike the
    // examples endpoint, the example count reaches into contoh/sub.
    const json d = json::parse(studio_api_dashboard());
    EXPECT_EQ(d["statistik"]["berkas_workspace"], 2);
    EXPECT_EQ(d["statistik"]["ukuran_workspace_byte"], 30);
    EXPECT_EQ(d["statistik"]["berkas_contoh"], 2);
    EXPECT_EQ(d["statistik"]["modul_tersedia"], 0);
    EXPECT_EQ(d["statistik"]["hasil_kompilasi"], 0);
    // Only the relation between the rate-limit fields is fixed, not their values.
    EXPECT_EQ(d["rate_limit"]["sisa"].get<int>(), d["rate_limit"]["limit"].get<int>() - d["rate_limit"]["terpakai"].get<int>());
    EXPECT_EQ(d["fitur_tersedia"].size(), 12u);
    EXPECT_EQ(d["fitur_tersedia"][3], "Cargo Test Runner (33 tests)");
    EXPECT_EQ(d["studio"]["workspace_aktif"], "workspace");
}

TEST_F(StudioCatalogues, ProjectInitWritesTheFourFilesOnceAndRefusesNamesOutside) {
    // The reply is compared as raw text, so its key order and struct list order are part of the
    // contract.
    EXPECT_EQ(studio_api_proyek_init(R"({"nama":"demo"})"),
              R"({"sukses":true,"pesan":"Proyek berhasil diinisialisasi","nama":"demo","path":"demo",)"
              R"("struktur":["demo/","demo/tarvo.toml","demo/sumber/","demo/sumber/utama.trv","demo/.gitignore",)"
              R"("demo/README.md"]})");
    EXPECT_EQ(read("demo/tarvo.toml"),
              "[paket]\nnama = \"demo\"\nversi = \"0.1.0\"\npenulis = [\"Pengembang Tarvo\"]\nedisi = \"2026\"\n"
              "deskripsi = \"Proyek Industri Tarvo-Lang\"\n\n[dependensi]\n# Tambahkan dependensi di sini\n");
    EXPECT_EQ(read("demo/sumber/utama.trv"),
              "// Proyek: demo\n// Dibuat oleh: Tarvo Studio Level Industri\n\nfungsi utama() {\n"
              "    cetak(\"Selamat datang di proyek demo!\");\n    misal x = 42;\n    cetak(\"Jawaban semesta:\", x);\n"
              "}\n\nutama();\n");
    EXPECT_EQ(read("demo/.gitignore"), "/target\n/workspace\n*.lock\n.DS_Store\n");
    // 8 + 11 + 7 + 10 bytes for its four lines.
    EXPECT_EQ(read("demo/.gitignore").size(), 36u);
    EXPECT_EQ(read("demo/README.md"), "# demo\n\nProyek Tarvo-Lang Level Industri.\n");
    // A second init for the same name refuses instead of overwriting.
    EXPECT_EQ(studio_api_proyek_init(R"({"nama":"demo"})"), R"({"sukses":false,"galat":"Direktori 'demo' sudah ada"})");
    // A body that is not an object falls back to the name proyek_baru.
    EXPECT_EQ(json::parse(studio_api_proyek_init("[]"))["nama"], "proyek_baru");
    // Parent steps, absolute paths, the empty name, quotes and backslashes are each refused with
    // the same message prefix.
    for (const char* bad : {"../x", "/tmp/x", "", "a\"b", "a\\b"}) {
        const json reply = json::parse(studio_api_proyek_init(json{{"nama", bad}}.dump()));
        EXPECT_EQ(reply["sukses"], false) << bad;
        EXPECT_TRUE(reply["galat"].get<std::string>().starts_with("Nama proyek '")) << reply;
    }
    EXPECT_FALSE(fs::exists("../x"));
    // A name that leads through a symlink out of the folder is refused too, even though the name
    // itself has no "..".
    fs::create_directory_symlink("/tmp", "keluar");
    EXPECT_EQ(json::parse(studio_api_proyek_init(R"({"nama":"keluar/x"})"))["sukses"], false);
}

TEST_F(StudioCatalogues, ModulesJoinTheTableWithTheModuleFolder) {
    // With no modul folder, all 96 table modules are listed in 12 categories, each marked absent
    // with a generated stub naming the module and its category.
    const json none = json::parse(studio_api_modul());
    EXPECT_EQ(none["total_kategori"], 12);
    EXPECT_EQ(none["total_modul"], 96);
    const json first = none["kategori"][0]["modul"][0];
    EXPECT_EQ(first["ada"], false);
    EXPECT_EQ(first["konten"],
              "// Modul: ai_rag_stack.trv\n// Kategori: AI & Machine Learning\n// Dibuat: Otomatis stub Tarvo Studio\n\n"
              "fungsi utama() {\n    cetak(\"Modul ai_rag_stack.trv siap digunakan!\");\n}\n\nutama();\n");
    // The table module tarvo_os.trv picks up its real content. The two unknown files form a 13th
    // category, giving 96 + 2 = 98. LAIN.TRV and ".trv" are ignored.
    write("modul/tarvo_os.trv", "os");
    write("modul/tambahan1.trv", "1");
    write("modul/tambahan2.trv", "2");
    write("modul/LAIN.TRV", "x");
    write("modul/.trv", "x");
    // A directory bearing a module's name counts as present, but with empty content.
    fs::create_directories("modul/ai_federasi.trv");
    const json with = json::parse(studio_api_modul());
    EXPECT_EQ(with["total_kategori"], 13);
    EXPECT_EQ(with["total_modul"], 98);
    EXPECT_EQ(with["kategori"][1]["modul"][0], json::parse(R"({"nama":"tarvo_os.trv","path":"modul/tarvo_os.trv","konten":"os","ada":true})"));
    EXPECT_EQ(with["kategori"][0]["modul"][1]["ada"], true);
    EXPECT_EQ(with["kategori"][0]["modul"][1]["konten"], "");
    EXPECT_EQ(with["kategori"][12]["kategori"], "Modul Tambahan Lainnya");
    EXPECT_EQ(with["kategori"][12]["jumlah"], 2);
}

TEST(StudioDocGenerate, ListsTheDeclarationsAndEscapesThePage) {
    // Traced by the expected values: "enumerasi X" matches the "enum" keyword first, so its name
    // is "erasi". "fungsiku = 1" has no "(", so its name is the whole rest "ku = 1".
    // "strukturData{" gives "Data". The bare "fungsi (a)" and "enum" lines produce nothing. Only
    // the first /// line becomes modul_deskripsi.
    const json doc = json::parse(studio_api_doc_generate(json{
        {"source", "/// Alat hitung\nfungsi tambah(a, b) {\n/// nanti\n  struktur Titik {\r\nenumerasi X {\nfungsi (a)\n"
                   "fungsiku = 1\nenum\nstrukturData{"},
        {"nama", "<b>&.trv"}}.dump()));
    EXPECT_EQ(doc["modul_deskripsi"], "Alat hitung");
    EXPECT_EQ(doc["fungsi"], json::parse(R"([{"nama":"tambah","tipe":"fungsi","deskripsi":"Dokumentasi untuk fungsi tambah"},
        {"nama":"ku = 1","tipe":"fungsi","deskripsi":"Dokumentasi untuk fungsi ku = 1"}])"));
    EXPECT_EQ(doc["struktur"][0]["nama"], "Titik");
    EXPECT_EQ(doc["struktur"][1]["nama"], "Data");
    EXPECT_EQ(doc["enumerasi"], json::parse(R"([{"nama":"erasi","tipe":"enumerasi","deskripsi":"Dokumentasi untuk enum erasi"}])"));
    const std::string page = doc["dokumentasi_html"];
    // The file name is HTML-escaped in the page but returned unescaped in nama_berkas.
    EXPECT_NE(page.find("<title>Dokumentasi &lt;b&gt;&amp;.trv</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<h2>Fungsi</h2><ul><li><b>tambah</b> - Dokumentasi untuk fungsi tambah</li>\n<li><b>ku = 1</b>"),
              std::string::npos);
    EXPECT_EQ(doc["nama_berkas"], "<b>&.trv");
    // A null body falls back to default name and description.
    const json empty = json::parse(studio_api_doc_generate("null"));
    EXPECT_EQ(empty["nama_berkas"], "modul.trv");
    EXPECT_EQ(empty["modul_deskripsi"], "Modul Tarvo-Lang");
    // A //! line also serves as description, and it keeps its "!".
    EXPECT_EQ(json::parse(studio_api_doc_generate(R"({"source":"//! Modul utama"})"))["modul_deskripsi"], "! Modul utama");
}

TEST(StudioAutocomplete, ChoosesTheGroupByTheFirstLettersTyped) {
    auto reply = [](const json& request) { return json::parse(studio_api_ai_autocomplete(request.dump())); };
    const std::string raw = studio_api_ai_autocomplete("bukan json");
    const json empty = json::parse(raw);
    EXPECT_NE(raw.find(R"("saran":[{"id":1,"teks":"misal variabel_baru = nilai_awal;","display_text":"misal <variabel> = <nilai>;",)"
              R"("tipe":"snippet_variabel","skor":0.95,"detail":"Deklarasi variabel mutable dengan 'misal'"},)"),
              std::string::npos)
        << raw;
    EXPECT_EQ(empty["jumlah_saran"], 5);
    EXPECT_EQ(empty["baris_kursor"], 1);
    struct Case {
        const char* prefix;
        const char* first_tipe;
        const char* first_teks;
    };
    // The group is picked from the trimmed, case-folded prefix ("var" and "while" map to keywords,
    // "pri" and "je" do not). The typed text, with its case kept, replaces the keyword's leading
    // letters, as in " MIS " giving "MISal". The prefix is echoed untrimmed.
    const Case cases[] = {
        {"   ", "snippet_variabel", "misal variabel_baru = nilai_awal;"},
        {" MIS ", "keyword_misal", "MISal nama_variabel = nilai;"},
        {"var", "keyword_misal", "varal nama_variabel = nilai;"},
        {"Fn", "keyword_fungsi", "Fnngsi nama_fungsi(a, b) {\n    kembalikan a + b;\n}"},
        {"ji", "keyword_jika", "jika (x > 0) {\n    cetak(\"positif\");\n} lainnya {\n    cetak(\"negatif atau nol\");\n}"},
        {"print", "builtin_cetak", "printtak(\"Nilai:\", x);"},
        {"pri", "generic_complete", "pri // auto-complete: lanjutkan pernyataan"},
        {"while", "keyword_selama", "whilelama (i < n) {\n    i = i + 1;\n}"},
        {"je", "generic_complete", "je // auto-complete: lanjutkan pernyataan"},
    };
    for (const Case& c : cases) {
        const json r = reply({{"prefix", c.prefix}});
        EXPECT_EQ(r["saran"][0]["tipe"], c.first_tipe) << c.prefix;
        EXPECT_EQ(r["saran"][0]["teks"], c.first_teks) << c.prefix;
        EXPECT_EQ(r["prefix"], c.prefix);
    }
    EXPECT_EQ(reply({{"prefix", "m"}})["saran"][1]["teks"], "mal hasil = hitung(masukan);");
    // An unknown prefix gets a generic first row and leaves the second row unaltered. A baris of 0
    // is kept, but negative or fractional values fall back to 1.
    const json xyz = reply({{"prefix", "xyz"}, {"baris", 0}, {"konteks", "apa saja"}});
    EXPECT_EQ(xyz["saran"][1]["teks"], "misal hasil = hitung(masukan);");
    EXPECT_EQ(xyz["saran"][0]["display_text"], "xyz <lanjutkan>");
    EXPECT_EQ(xyz["baris_kursor"], 0);
    EXPECT_EQ(xyz["konteks"], "apa saja");
    EXPECT_EQ(reply({{"baris", -3}})["baris_kursor"], 1);
    EXPECT_EQ(reply({{"baris", 2.5}})["baris_kursor"], 1);
    EXPECT_EQ(reply({{"prefix", 5}})["jumlah_saran"], 5);
}

TEST(StudioGit, ReadsLogLinesAndTheCommitSummary) {
    // A line splits on "|" into at most four fields, so extra bars stay in author. Missing fields
    // become empty, and an empty hash or empty line gives nullopt.
    EXPECT_EQ(studio_git_parse_log_line("abc|pesan|2026|Ana"),
              nlohmann::ordered_json::parse(R"({"hash":"abc","pesan":"pesan","waktu":"2026","author":"Ana"})"));
    EXPECT_EQ(studio_git_parse_log_line("abc|a|b|c|Ana")->at("author"), "c|Ana");
    EXPECT_EQ(studio_git_parse_log_line("abc"), nlohmann::ordered_json::parse(R"({"hash":"abc","pesan":"","waktu":"","author":""})"));
    EXPECT_EQ(studio_git_parse_log_line("|x"), std::nullopt);
    EXPECT_EQ(studio_git_parse_log_line(""), std::nullopt);
    // The hash is the last word before the first closing bracket of the commit summary. Without a
    // bracket the result is empty.
    EXPECT_EQ(studio_git_summary_hash("[main abc1234] pesan\n 1 file changed"), "abc1234");
    EXPECT_EQ(studio_git_summary_hash("[main (root-commit) abc1234] pertama\n"), "abc1234");
    EXPECT_EQ(studio_git_summary_hash("[detached HEAD abc1234] x\n"), "abc1234");
    EXPECT_EQ(studio_git_summary_hash("tidak ada\n"), "");
}

}  // namespace
}  // namespace tarvo
