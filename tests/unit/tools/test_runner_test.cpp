// The test runner through the `uji` command: discovery, function and stand-alone
// modes, the report and the exit status.
#include "tools/test_runner.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "tool_folder.hpp"

using namespace tarvo;
using tarvo::testing_support::ToolFolder;

namespace {

// The report with every duration written as "T".
std::string without_durations(std::string text) {
    RE2::GlobalReplace(&text, R"(\d+\.\d\d(s|ms|µs|ns))", "T");
    return text;
}

constexpr const char* kPassAndFail =
    "misal jumlah = 0\n"
    "fungsi utama() { cetak(\"utama dipanggil\") }\n"
    "utama()\n"
    "#[uji]\n"
    "fungsi tambah() {\n"
    "    jumlah = jumlah + 1\n"
    "    jumlah == 1\n"
    "}\n"
    "#[test]\n"
    "fungsi bagi() {\n"
    "    misal x = 10 / jumlah\n"
    "    misal y = 1 / 0\n"
    "    cetak(\"tidak sampai\")\n"
    "}\n";

using TestRunner = ToolFolder;

}  // namespace

TEST_F(TestRunner, ReportsPassAndFailWithStatusOne) {
    write("tests/t.trv", kPassAndFail);
    // Links back to the folder itself and to its parent end the walk there:
    // the report is the one of the file alone.
    std::filesystem::create_directory_symlink(".", dir_ / "tests/diri");
    std::filesystem::create_directories(dir_ / "tests/sub");
    std::filesystem::create_directory_symlink("..", dir_ / "tests/sub/naik");
    const Run r = run({"uji"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(without_durations(r.out),
              "\n🧪 Menjalankan Unit Test Suite (Tarvo Test Runner)...\n"
              "📂 Target: . (1 berkas uji terdeteksi)\n\n"
              "📄 Berkas: tests/t.trv\n"
              "  uji tambah ... LOLOS / OK (T)\n"
              "  uji bagi ... GAGAL / FAIL (T)\n"
              "    └─ Galat Runtime [baris 12, kolom 17]: Pembagian dengan nol\n"
              "\n=========================================================\n"
              "⚠️  HASIL: ADA GALAT 1 lolos, 1 gagal dari 2 pengujian (T).\n"
              "=========================================================\n\n");
}

TEST_F(TestRunner, AllPassingEndsWithStatusZero) {
    write("tests/a.trv", "#[uji]\nfungsi a() { cetak(\"dari a\") }\n#[uji]\nfungsi b() {}\n");
    const Run r = run({"test", "./"});
    EXPECT_EQ(r.status, 0);
    const std::string out = without_durations(r.out);
    EXPECT_NE(out.find("📂 Target: ./ (1 berkas uji terdeteksi)"), std::string::npos) << out;
    EXPECT_NE(out.find("  uji a ... dari a\nLOLOS / OK (T)\n  uji b ... LOLOS / OK (T)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("🎉 HASIL: SEMPURNA Seluruh 2 pengujian berhasil lolos dalam T!\n"), std::string::npos) << out;
}

TEST_F(TestRunner, TestsShareTheSetUpScopeAndStopAtTheFirstFailure) {
    write("tests/t.trv",
          "misal n = 0\n"
          "#[uji]\nfungsi satu() { n = 5 }\n"
          "#[uji]\nfungsi dua() { jika n != 5 { lempar \"tidak terlihat\" } }\n"
          "#[uji]\nfungsi tiga() { kembalikan 1 }\n"
          "#[uji]\nfungsi empat() {\n ulang { berhenti }\n berhenti\n }\n"
          "#[uji]\nfungsi lima() {\n n = 9\n lanjut\n n = 10\n }\n"
          "#[uji]\nfungsi enam() { jika n != 9 { lempar \"salah\" } }\n");
    const std::string out = without_durations(run({"uji", "tests"}).out);
    EXPECT_NE(out.find("  uji dua ... LOLOS"), std::string::npos) << out;
    EXPECT_NE(out.find("  uji tiga ... GAGAL / FAIL (T)\n    └─ Pernyataan 'kembalikan' di luar fungsi\n"), std::string::npos);
    EXPECT_NE(out.find("  uji empat ... GAGAL / FAIL (T)\n    └─ Pernyataan 'berhenti' di luar perulangan\n"),
              std::string::npos);
    EXPECT_NE(out.find("  uji lima ... GAGAL / FAIL (T)\n    └─ Pernyataan 'lanjut' di luar perulangan\n"), std::string::npos);
    EXPECT_NE(out.find("  uji enam ... LOLOS"), std::string::npos) << out;
    EXPECT_NE(out.find("3 lolos, 3 gagal dari 6 pengujian"), std::string::npos) << out;
}

TEST_F(TestRunner, DiscoveryRulesAndStandAloneScripts) {
    write("tests/bagus.trv", "cetak(\"mandiri\")\n");
    write("tests/rusak.tarvo", "misal x = 1 / 0\n");
    write("tests/sintaks.trv", "misal = 1\n");
    write("tests/target/x.trv", "lempar \"tidak dimasuki\"\n");
    write("tests/node_modules/x.trv", "lempar \"tidak dimasuki\"\n");
    write("tests/Target/y.TRV", "lempar \"ekstensi lain\"\n");
    write("tests/Build/z.trv", "cetak(\"dimasuki\")\n");
    write("tests/.trv", "lempar \"tanpa ekstensi\"\n");
    write("packages/p/tests/u.trv", "#[uji]\nfungsi dari_paket() {}\n");
    write("contoh/test_contoh.trv", "lempar \"contoh tidak dicari\"\n");
    const Run r = run({"uji", "tidak/ada"});
    const std::string out = without_durations(r.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(out.find("📂 Target: tidak/ada (5 berkas uji terdeteksi)"), std::string::npos) << out;
    // Sorted by path, component by component.
    const size_t paket = out.find("📄 Berkas: packages/p/tests/u.trv\n  uji dari_paket ... LOLOS");
    const size_t build = out.find("📄 Berkas: tests/Build/z.trv\ndimasuki\n  └─ Status: LOLOS / OK (T)\n\n");
    const size_t bagus = out.find("📄 Berkas: tests/bagus.trv\nmandiri\n  └─ Status: LOLOS / OK (T)\n\n");
    const size_t rusak = out.find("📄 Berkas: tests/rusak.tarvo\n  └─ Status: GAGAL / FAIL (T)\n"
                                  "     Galat: Galat Runtime [baris 1, kolom 13]: Pembagian dengan nol\n\n");
    const size_t sintaks = out.find("📄 Berkas: tests/sintaks.trv\n  ❌ Galat Parser: Galat Sintaks [baris 1, kolom 7]");
    EXPECT_TRUE(paket < build && build < bagus && bagus < rusak && rusak < sintaks) << out;
    EXPECT_NE(out.find("3 lolos, 2 gagal dari 5 pengujian"), std::string::npos) << out;
    EXPECT_EQ(out.find("tidak dimasuki"), std::string::npos);
}

TEST_F(TestRunner, OnlyExamplesWhenNothingElseAndFilesWithoutTests) {
    write("contoh/util.trv", "lempar \"bukan uji\"\n");
    write("contoh/test_a.trv", "cetak(\"contoh\")\n");
    write("catatan.txt", "#[uji]\nfungsi dari_teks() {}\n");
    write("util.trv", "cetak(1)\n");
    EXPECT_NE(run({"uji"}).out.find("📄 Berkas: contoh/test_a.trv\ncontoh\n"), std::string::npos);
    EXPECT_EQ(run({"uji"}).out.find("bukan uji"), std::string::npos);
    EXPECT_NE(run({"uji", "catatan.txt"}).out.find("  uji dari_teks ... LOLOS"), std::string::npos);
    const Run skipped = run({"uji", "util.trv"});
    EXPECT_EQ(skipped.status, 0);
    EXPECT_NE(skipped.out.find("ℹ️  Tidak ada fungsi bertanda #[uji] atau skrip pengujian mandiri ditemukan.\n"),
              std::string::npos);
}

TEST_F(TestRunner, NothingFoundAndUnreadableFiles) {
    Run r = run({"uji", "hilang"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "❌ Path 'hilang' tidak ditemukan dan tidak ada berkas pengujian (.trv / .tarvo) ditemukan\n");
    write("tests/biner.trv", "\xff\xfe");
    write("tests/test_ok.trv", "cetak(1)\n");
    r = run({"uji"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "❌ Gagal membaca berkas 'tests/biner.trv': isi berkas bukan teks UTF-8 yang valid\n");
    EXPECT_NE(without_durations(r.out).find("Seluruh 1 pengujian berhasil lolos dalam T!"), std::string::npos);
}

TEST(TestDuration, TwoDecimalsInTheLargestUnit) {
    const struct {
        uint64_t ns;
        const char* text;
    } cases[] = {
        {0, "0.00ns"},         {850, "850.00ns"},        {999, "999.00ns"},     {1000, "1.00µs"},
        {1005, "1.01µs"},      {1004, "1.00µs"},         {12345678, "12.35ms"}, {1500000000, "1.50s"},
        {999999999, "1000.00ms"}, {120000000000, "120.00s"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_test_duration(c.ns), c.text) << c.ns;
}
