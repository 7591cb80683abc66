// Layout of the language error report, the reading of source files and the
// writing of the dumps made from them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/driver.hpp"
#include "cli/error_report.hpp"

using namespace tarvo;

namespace {

// Three lines, each ending in a newline; the empty remainder after the last break is not a fourth
// line.
const char* kThreeLines = "misal a = 1;\ncetak(b);\nselesai\n";

}  // namespace

TEST(ErrorReport, ContextAroundTheErrorLine) {
    // Layout: a header with line and column, the indented message, the previous line, a blank
    // line, the marked line, the caret line, the next line, then a blank line and a hint chosen
    // from the message. A line number is printed after a three-character marker (spaces, or " →
    // "), padded to width 4. The caret line starts with eight spaces and "| ", then column − 1
    // spaces: column 7 gives six.
    EXPECT_EQ(render_error_report("Galat Runtime", "Variabel 'b' belum didefinisikan", 2, 7, kThreeLines),
              "❌ [Galat Runtime] pada baris 2, kolom 7:\n"
              "   Variabel 'b' belum didefinisikan\n"
              "      1 | misal a = 1;\n"
              "\n"
              " →    2 | cetak(b);\n"
              "        |       ^\n"
              "      3 | selesai\n"
              "\n"
              " 💡 Saran: Deklarasikan variabel terlebih dahulu dengan 'misal nama = nilai;' sebelum digunakan.\n");
}

TEST(ErrorReport, FirstAndLastLinesHaveContextOnOneSide) {
    // With no previous line, the blank line before the marked line is still printed. A message
    // with no hint ends right after the context.
    EXPECT_EQ(render_error_report("Galat Sintaks", "x", 1, 1, kThreeLines),
              "❌ [Galat Sintaks] pada baris 1, kolom 1:\n   x\n"
              "\n →    1 | misal a = 1;\n        | ^\n"
              "      2 | cetak(b);\n");
    // Column 0 puts the caret where column 1 would.
    EXPECT_EQ(render_error_report("Galat Sintaks", "x", 3, 0, kThreeLines),
              "❌ [Galat Sintaks] pada baris 3, kolom 0:\n   x\n"
              "      2 | cetak(b);\n"
              "\n →    3 | selesai\n        | ^\n");
}

TEST(ErrorReport, NoContextOutsideTheText) {
    // Line 4 is the empty remainder after the final line break: no line of its own.
    const char* header_only = "❌ [Galat Sintaks] pada baris {}, kolom 1:\n   Harapkan ';'\n"
                              "\n 💡 Saran: Tambahkan tanda titik koma ';' di akhir pernyataan.\n";
    // Line numbers 0, 4, 99 and the largest uint64 value all fall outside the text, so only the
    // header and hint are printed.
    for (uint64_t line : {0ull, 4ull, 99ull, 18446744073709551615ull}) {
        std::string expected = header_only;
        expected.replace(expected.find("{}"), 2, std::to_string(line));
        EXPECT_EQ(render_error_report("Galat Sintaks", "Harapkan ';'", line, 1, kThreeLines), expected) << line;
    }
    // Empty source with a message that has no hint gives just the two header lines.
    EXPECT_EQ(render_error_report("Galat Sintaks", "x", 1, 1, ""), "❌ [Galat Sintaks] pada baris 1, kolom 1:\n   x\n");
}

TEST(ErrorReport, CarriageReturnsAndWideLineNumbers) {
    std::string source;
    // 10001 lines ending in "\r\n". The report drops the "\r", and the five-digit numbers push
    // past the width-4 padding while the caret line keeps its eight-space start.
    for (int i = 1; i <= 10001; ++i) source += "baris " + std::to_string(i) + "\r\n";
    EXPECT_EQ(render_error_report("Galat Sintaks", "x", 10000, 3, source),
              "❌ [Galat Sintaks] pada baris 10000, kolom 3:\n   x\n"
              "   9999 | baris 9999\n"
              "\n → 10000 | baris 10000\n        |   ^\n"
              "   10001 | baris 10001\n");
    // A last line without a break counts; a lone "\r" inside a line stays.
    EXPECT_EQ(render_error_report("Galat Sintaks", "x", 2, 2, "a\r\nb\rc"),
              "❌ [Galat Sintaks] pada baris 2, kolom 2:\n   x\n"
              "      1 | a\n"
              "\n →    2 | b\rc\n        |  ^\n");
}

TEST(ErrorReport, HintChosenFromTheMessage) {
    struct Case {
        const char* message;
        const char* hint;
    };
    // Each row is one observed hint choice. "Harapkan ')' atau ';'" gets the semicolon hint, not
    // the parenthesis one, and the lowercase "harapkan ';'" gets no hint at all.
    const Case cases[] = {
        {"Harapkan ';' setelah pernyataan", "\n 💡 Saran: Tambahkan tanda titik koma ';' di akhir pernyataan.\n"},
        {"Harapkan ')' atau ';'", "\n 💡 Saran: Tambahkan tanda titik koma ';' di akhir pernyataan.\n"},
        {"Expected ')'", "\n 💡 Saran: Tutup kurung buka dengan pasangannya ')'.\n"},
        {"Harapkan '}' setelah blok", "\n 💡 Saran: Pastikan blok kode ditutup dengan tanda '}'.\n"},
        {"Harapkan nama; Variabel belum didefinisikan", ""},
        {"Undefined name",
         "\n 💡 Saran: Deklarasikan variabel terlebih dahulu dengan 'misal nama = nilai;' sebelum digunakan.\n"},
        {"harapkan ';'", ""},
        {"Pembagian dengan nol", ""},
    };
    for (const Case& c : cases) {
        const std::string report = render_error_report("Galat Runtime", c.message, 0, 0, "");
        const std::string header = std::string("❌ [Galat Runtime] pada baris 0, kolom 0:\n   ") + c.message + "\n";
        EXPECT_EQ(report, header + c.hint) << c.message;
    }
}

TEST(ErrorReport, SyntaxErrorsAreGalatSintaks) {
    // A `SyntaxError` is rendered with its own message, line and column, always under the title
    // "Galat Sintaks".
    EXPECT_EQ(render_syntax_error(SyntaxError{"Karakter tidak dikenal: '`'", 1, 3}, "a `"),
              "❌ [Galat Sintaks] pada baris 1, kolom 3:\n   Karakter tidak dikenal: '`'\n"
              "\n →    1 | a `\n        |   ^\n");
}

TEST(ReadSourceFile, ReadsTextAndRefusesWhatIsNotText) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-read-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    // Writes the bytes in binary mode and returns the file's path.
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    std::string out, error;

    // `read_utf8_file` returns true and fills `out`, or false and fills `error`. Failures from the
    // system come back as their `strerror`-style text.
    EXPECT_TRUE(read_utf8_file(write("ok.trv", "cetak(\"é\")\n"), out, error));
    EXPECT_EQ(out, "cetak(\"é\")\n");
    EXPECT_TRUE(read_utf8_file(write("kosong.trv", ""), out, error));
    EXPECT_EQ(out, "");

    // A lone byte 0xE9 with no continuation bytes after it is not valid UTF-8.
    EXPECT_FALSE(read_utf8_file(write("latin1.trv", "caf\xe9"), out, error));
    EXPECT_EQ(error, "isi berkas bukan teks UTF-8 yang valid");
    EXPECT_FALSE(read_utf8_file((dir / "tidak-ada.trv").string(), out, error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(read_utf8_file(dir.string(), out, error));
    EXPECT_EQ(error, "Is a directory");

    std::filesystem::remove_all(dir);
}

// With standard output on a full device the dump is lost: the dump commands say
// so on stderr and fail, rather than ending with status 0 and no output.
TEST(DumpCommands, AFailedWriteOfTheDumpIsTheirFailure) {
    // Every write to /dev/full fails with "No space left on device", so the dump commands' stdout
    // writes are guaranteed to fail.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "/dev/full is not available";
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-dump-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string source = (dir / "a.trv").string();
    std::ofstream(source, std::ios::binary) << "cetak(1);\n";
    const std::string err_path = (dir / "err.txt").string();
    const int err_file = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err_file, 0);

    // Flushing before redirecting keeps earlier buffered output from landing in /dev/full or in
    // the error file.
    std::fflush(stdout);
    std::fflush(stderr);
    // Duplicates of the real descriptors, so both streams can be put back afterwards.
    const int saved_out = ::dup(STDOUT_FILENO);
    const int saved_err = ::dup(STDERR_FILENO);
    ::dup2(full, STDOUT_FILENO);
    ::dup2(err_file, STDERR_FILENO);
    // Each command is expected to return 1, because its dump could not be written.
    const int tokens = command_tokens(source);
    const int ast = command_ast(source);
    // What the failed writes left in the buffer must not reach the real stdout.
    __fpurge(stdout);
    // Clears the error flag so later writes to stdout in this process do not still see the
    // failure.
    std::clearerr(stdout);
    // Pushes the commands' reports into the error file before stderr is restored.
    std::fflush(stderr);
    ::dup2(saved_out, STDOUT_FILENO);
    ::dup2(saved_err, STDERR_FILENO);
    for (int fd : {saved_out, saved_err, full, err_file}) ::close(fd);

    EXPECT_EQ(tokens, 1);
    EXPECT_EQ(ast, 1);
    std::ifstream in(err_path, std::ios::binary);
    const std::string reported((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One report line per command, two in all.
    EXPECT_EQ(reported,
              "Gagal menulis keluaran: No space left on device\n"
              "Gagal menulis keluaran: No space left on device\n");
    std::filesystem::remove_all(dir);
}
