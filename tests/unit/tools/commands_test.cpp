// The `format`, `periksa`, `learn` and `lsp` commands through the driver: what
// they print, what they write and their exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "tool_folder.hpp"
#include "tools/lsp.hpp"
#include "tools/tutor.hpp"

using namespace tarvo;
using tarvo::testing_support::ToolFolder;

namespace {

using FormatCommand = ToolFolder;
using LintCommand = ToolFolder;

}  // namespace

// With -s en the keywords are translated (misal to let, benar to true), but the "jika" inside the
// comment is left alone. The result is printed under a header line and the command exits with 0.
TEST_F(FormatCommand, PrintsWritesAndChecks) {
    write("f.trv", "misal x = benar // jika\n");
    Run r = run({"format", "-s", "en", "f.trv"});
    EXPECT_EQ(r.out, "=== HASIL PEMFORMATAN STANDAR TARVO ===\nlet x = true // jika\n\n");
    EXPECT_EQ(r.status, 0);

    // The file is given mode 0640 here so that the rewrite further down can be checked to keep
    // these permission bits.
    write("g.trv", "jika a {\nx\n}");
    ::chmod((dir_ / "g.trv").c_str(), 0640);
    // -p only checks the file. An unformatted file gives exit status 1 and a message on stderr
    // that suggests running with -t.
    r = run({"format", "-p", "g.trv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "❌ Berkas 'g.trv' belum terformat sesuai standar Tarvo (Jalankan 'tarvo format -t g.trv' untuk "
              "memformat).\n");
    // With both flags the file is only checked.
    EXPECT_EQ(run({"format", "-t", "-p", "g.trv"}).status, 1);
    EXPECT_EQ(read("g.trv"), "jika a {\nx\n}");

    // The style name "jawa" is not recognised, so no keywords are translated ("jika" stays). The
    // write still re-indents the body by four spaces, adds a final newline and exits with 0.
    r = run({"format", "--tulis", "--style", "jawa", "g.trv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "✅ Berkas 'g.trv' berhasil diformat dan disimpan ulang.\n");
    EXPECT_EQ(read("g.trv"), "jika a {\n    x\n}\n");
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "g.trv").c_str(), &info), 0);
    // The rewrite keeps the permission bits the file had before.
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    r = run({"format", "--periksa", "g.trv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "✅ Berkas 'g.trv' sudah terformat rapi sesuai standar Tarvo.\n");
    // Only white space at the ends differs: still formatted.
    write("h.trv", "\n\nx\n\n\n");
    EXPECT_EQ(run({"format", "-p", "h.trv"}).status, 0);
}

// A file that cannot be read is reported with the system error text. The exit status is 0 when
// only formatting and 1 under -p.
TEST_F(FormatCommand, ReadFailures) {
    Run r = run({"format", "hilang.trv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "❌ Gagal membaca berkas 'hilang.trv': No such file or directory\n");
    EXPECT_EQ(run({"format", "-p", "hilang.trv"}).status, 1);
}

TEST_F(LintCommand, MergesStyleAndSecurityFindings) {
    write("g.trv", "misal x\n");
    Run r = run({"periksa", "g.trv"});
    EXPECT_EQ(r.status, 0);
    // Both findings stand at position 1:1, and the uninitialised-variable one (L04) is listed
    // before the unused-variable one (L01).
    EXPECT_EQ(r.out,
              "🔍 Tarvo Linter: Memeriksa potensi galat & best-practices pada 'g.trv'...\n"
              "⚠️  Ditemukan 2 isu gaya kode & potensi galat:\n"
              "  [Peringatan] [1:1] (TARVO-L04) Variabel 'x' dideklarasikan tanpa inisialisasi awal\n"
              "    ↳ Saran: Inisialisasi nilai awal, contoh: misal x = kosong;\n"
              "  [Peringatan] [1:1] (TARVO-L01) Variabel 'x' dideklarasikan namun tidak pernah digunakan\n"
              "    ↳ Saran: Gunakan prefix '_x' jika variabel sengaja diabaikan\n\n");

    // The security finding stands at column 1, before the style finding on the
    // same line further right.
    write("s.trv", "misal nik = 1\n  misal namaKu = 1; cetak(nik + namaKu)\n");
    // The indented second line carries both a security finding and a style finding, so the test
    // can check their order within one line.
    r = run({"periksa", "s.trv"});
    const size_t security = r.out.find("  [Galat] [2:1] (TARVO-PDP-001) ");
    const size_t style = r.out.find("  [Info] [2:3] (TARVO-L02) ");
    EXPECT_NE(security, std::string::npos) << r.out;
    EXPECT_LT(security, style) << r.out;
    EXPECT_NE(style, std::string::npos) << r.out;

    // Here nik is used, so only one issue is counted.
    write("c.trv", "misal nik = 1\ncetak(nik)\n");
    EXPECT_NE(run({"periksa", "c.trv"}).out.find("⚠️  Ditemukan 1 isu"), std::string::npos);
    // A file with no findings prints only the opening line and the all-clear line.
    write("bersih.trv", "misal x = 1\ncetak(x)\n");
    EXPECT_EQ(run({"periksa", "bersih.trv"}).out,
              "🔍 Tarvo Linter: Memeriksa potensi galat & best-practices pada 'bersih.trv'...\n"
              "✨ Kode bersih sempurna! Seluruh standar kode Tarvo-Lang terpenuhi (0 peringatan).\n");
}

// Parser and scanner errors go to stderr, yet the command still exits with 0.
TEST_F(LintCommand, FrontEndErrorsAndReadFailure) {
    write("p.trv", "misal = 1\n");
    Run r = run({"periksa", "p.trv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "❌ Galat Parser: Galat Sintaks [baris 1, kolom 7]: Harapkan nama variabel setelah 'misal'/'tetap'\n");
    write("l.trv", "misal s = \"tak tertutup\n");
    r = run({"periksa", "l.trv"});
    // Only the prefix up to the line number is compared, because the rest of the scanner message
    // is not fixed here.
    EXPECT_EQ(r.err.rfind("❌ Galat Pemindai Token: Galat Sintaks [baris 1", 0), 0u) << r.err;
    // A file that cannot be read prints nothing to stdout before the error on stderr.
    r = run({"periksa", "hilang.trv"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "❌ Gagal membaca berkas 'hilang.trv': No such file or directory\n");
}

// Chapter 7 lies past the end of the list and chapter 0 before its start. Both give the same
// not-found message, and "tutor" behaves like "learn".
TEST_F(LintCommand, TutorAndLanguageServer) {
    Run r = run({"learn", "7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "❌ Bab #7 tidak ditemukan. Ketik 'tarvo learn' untuk melihat daftar kurikulum.\n");
    EXPECT_EQ(run({"tutor", "0"}).err, "❌ Bab #0 tidak ditemukan. Ketik 'tarvo learn' untuk melihat daftar kurikulum.\n");

    r = run({"learn"});
    // Chapters must be numbered 1, 2, 3 and so on in list order. Each one is printed as a numbered
    // entry with its title and level, followed by its exercise line.
    size_t listed = 0;
    for (const TutorChapter& c : tutor_chapters()) {
        ++listed;
        EXPECT_EQ(c.number, listed);
        const std::string entry = "  [" + std::to_string(c.number) + "] " + c.title + " — " + c.level + "\n";
        const size_t at = r.out.find(entry);
        ASSERT_NE(at, std::string::npos) << entry;
        // The exercise line is searched for only after its own entry, so it is tied to the right
        // chapter.
        EXPECT_NE(r.out.find("      Tantangan : " + c.exercise + "\n\n", at), std::string::npos);
    }
    EXPECT_EQ(listed, 6u);
    EXPECT_NE(r.out.find("\n       🎓  AKADEMI & KURIKULUM INTERAKTIF TARVO-LANG (TARVO-TUTOR)           \n"),
              std::string::npos);

    // Chapter 2's text includes the sample function between dashed lines, indented by three
    // spaces.
    r = run({"learn", "2"});
    EXPECT_NE(r.out.find("------\n   fungsi cek_kelayakan(skor: Int) -> Bool {\n       jika skor >= 75 {\n"
                         "           kembalikan true;\n       }\n       kembalikan false;\n   }\n-----"),
              std::string::npos)
        << r.out;

    // The input is one framed message with body "{}", followed by a fragment that has no line
    // ending. The only output expected is the banner, so neither part produces a reply on stdout.
    std::string input = "Content-Length: 2\n\n{}\nbaris tanpa akhir";
    // fmemopen reads straight from input's buffer, so input must stay alive until the stream is
    // closed.
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    ::testing::internal::CaptureStdout();
    lsp_serve_stdio(in);
    std::fclose(in);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Tarvo LSP aktif pada standard I/O. Siap menerima permintaan editor...\n");
}
