/*
 * Tests the I/O builtins through the call helper: printing, text and byte files, file existence
 * and removal, environment variables, shell commands and the raw buffer descriptor. Each failure
 * is checked by its full error text, which begins with the position prefix "Galat Runtime [baris
 * 3, kolom 5]: ". Tests that touch files use the TempDir fixture, so every test gets its own fresh
 * directory, which is removed afterwards. read_file_bytes is also called directly, to check its
 * size limit without going through a builtin.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/file_io.hpp"
#include "builtin_call.hpp"
#include "runtime/builtin.hpp"
#include "runtime/runtime.hpp"
#include "runtime/operators.hpp"
#include "runtime/output_capture.hpp"
#include "stdlib/registrar.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;
namespace fs = std::filesystem;

namespace {

// SetUp makes a uniquely named directory with mkdtemp, and the ASSERT stops the test if that
// fails. TearDown removes the whole tree, so tests never clean up their own files.
class TempDir : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarvo_io_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // Reads the file as raw bytes so that byte files can be compared exactly, zero bytes included.
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

using IoFiles = TempDir;

}  // namespace

TEST(IoBuiltins, RegisteredInTheDocumentedOrder) {
    std::vector<std::string> names;
    // Lists the process runtime's builtins in table order. Only the first entries are compared, so
    // builtins registered after the I/O group do not affect the result.
    for (const BuiltinEntry& e : process_runtime().builtins().entries()) names.push_back(symbol_name(e.symbol));
    std::vector<std::string> expected = {"cetak",      "tulis",       "baca",         "baca_berkas", "tulis_berkas",
                                         "tulis_biner", "baca_biner", "eksekusi",     "baca_env",    "tulis_env",
                                         "berkas_ada", "hapus_berkas", "baca_volatil", "tulis_volatil",
                                         "alokasi_buffer_mentah"};
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected);
}

TEST(IoBuiltins, PrintingJoinsDisplayTextsWithSpaces) {
    start_output_capture();
    // cetak joins the display forms of its arguments with single spaces (true shows as benar,
    // nihil as nihil) and returns nihil. Each call, even with no arguments, adds one captured
    // entry.
    ASSERT_TRUE(call("cetak", {txt("a"), num(1), Value::boolean(true), Value::nihil()}).value().is_nihil());
    ASSERT_TRUE(call("cetak", {}).is_ok());
    ASSERT_TRUE(call("tulis", {}).is_ok());
    ASSERT_TRUE(call("tulis", {Value::list({txt("x"), num(2.5)}), txt("y")}).is_ok());
    EXPECT_EQ(take_output_capture(), (std::vector<std::string>{"a 1 benar nihil", "", "", "[\"x\", 2.5] y"}));

    Value self = Value::list();
    // The list now contains itself, so displaying it cannot finish; cetak must report an error and
    // capture nothing.
    self.as_list().push_back(self);
    start_output_capture();
    EXPECT_EQ(error_of(call("cetak", {self})),
              "Galat Runtime [baris 3, kolom 5]: Tidak dapat menampilkan nilai yang memuat dirinya sendiri");
    EXPECT_EQ(take_output_capture(), std::vector<std::string>{});
    // Emptying the list removes the element that refers back to the list itself.
    self.as_list().clear();
}

TEST_F(IoFiles, TextFilesRoundTripAndReportFailures) {
    std::string p = path("a.txt");
    EXPECT_TRUE(call("tulis_berkas", {txt(p), txt("halo\ndunia")}).value().as_bool());
    EXPECT_EQ(call("baca_berkas", {txt(p)}).value().as_text(), "halo\ndunia");

    // The bytes 0xFF 0xFE are not valid UTF-8, so reading the file as text must fail. Only the
    // start of the message is fixed; rfind at position 0 checks that prefix.
    std::ofstream(path("bad.txt"), std::ios::binary) << "\xff\xfe";
    std::string bad = error_of(call("baca_berkas", {txt(path("bad.txt"))}));
    EXPECT_EQ(bad.rfind("Galat Runtime [baris 3, kolom 5]: Gagal membaca berkas '" + path("bad.txt") + "': ", 0), 0u)
        << bad;
    std::string missing = error_of(call("baca_berkas", {txt(path("tidak_ada"))}));
    EXPECT_NE(missing.find("Gagal membaca berkas '" + path("tidak_ada") + "': "), std::string::npos);
    // The parent directories do not exist, so the write fails and is reported.
    std::string unwritable = error_of(call("tulis_berkas", {txt(path("tidak/ada/x")), txt("")}));
    EXPECT_NE(unwritable.find("Gagal menulis berkas '"), std::string::npos);

    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* message;
    } cases[] = {
        {"baca_berkas", {num(1)}, "Fungsi 'baca_berkas' memerlukan path berkas berupa teks"},
        {"tulis_berkas", {txt(p), num(1)}, "Fungsi 'tulis_berkas' memerlukan (path_teks, isi_teks)"},
        {"tulis_biner", {txt(p), txt("x")}, "Fungsi 'tulis_biner' memerlukan (path_teks, daftar_byte)"},
        {"baca_biner", {Value::nihil()}, "Fungsi 'baca_biner' memerlukan path berkas berupa teks"},
        {"eksekusi", {num(1)}, "Fungsi 'eksekusi' memerlukan teks perintah shell"},
        {"baca_env", {num(1)}, "Fungsi 'baca_env' memerlukan nama variabel berupa teks"},
        {"tulis_env", {num(1), num(1)}, "Fungsi 'tulis_env' memerlukan (nama_variabel, nilai)"},
        {"berkas_ada", {num(1)}, "Fungsi 'berkas_ada' memerlukan path berkas berupa teks"},
        {"hapus_berkas", {num(1)}, "Fungsi 'hapus_berkas' memerlukan path berkas berupa teks"},
        {"alokasi_buffer_mentah", {txt("16")}, "Ukuran buffer harus berupa angka"},
    };
    // Each case passes an argument of the wrong type and expects that builtin's own message after
    // the position prefix.
    for (const Case& c : cases)
        EXPECT_EQ(error_of(call(c.name, c.args)), std::string("Galat Runtime [baris 3, kolom 5]: ") + c.message);
}

TEST_F(IoFiles, ByteFiles) {
    std::string p = path("b.bin");
    // Elements are stored as bytes: 256 becomes 0xFF, -1 becomes 0, 3.9 becomes 3, and NaN becomes
    // 0. The file holds exactly those five bytes.
    EXPECT_TRUE(call("tulis_biner", {txt(p), Value::list({num(256), num(-1), num(3.9), num(0), num(std::nan(""))})})
                    .value()
                    .as_bool());
    EXPECT_EQ(slurp(p), std::string("\xff\x00\x03\x00\x00", 5));
    EXPECT_EQ(value_to_display_string(call("baca_biner", {txt(p)}).value()), "[255, 0, 3, 0, 0]");

    EXPECT_EQ(error_of(call("tulis_biner", {txt(p), Value::list({num(1), txt("x")})})),
              "Galat Runtime [baris 3, kolom 5]: Array byte harus berisi angka (0-255)");
    // The list contains a non-number, so the whole write fails and the file keeps the bytes
    // written before.
    EXPECT_EQ(slurp(p), std::string("\xff\x00\x03\x00\x00", 5));  // untouched

    std::string empty = path("kosong.bin");
    // An empty list still creates the file, with zero bytes in it.
    EXPECT_TRUE(call("tulis_biner", {txt(empty), Value::list()}).is_ok());
    EXPECT_TRUE(fs::exists(empty));
    EXPECT_EQ(value_to_display_string(call("baca_biner", {txt(empty)}).value()), "[]");
    EXPECT_NE(error_of(call("baca_biner", {txt(path("x"))})).find("Gagal membaca berkas biner '"), std::string::npos);
}

// A file too large for a text (or, read as bytes, for a list) is refused
// before it is read; a device that never ends is refused once past the limit.
TEST_F(IoFiles, ReadsStopAtTheLargestTextAndList) {
    // Both refusals end with the OS text for EFBIG.
    const std::string too_large = os_error_text(EFBIG);
    struct Case {
        const char* builtin;
        uint64_t size;
        const char* message;
    } cases[] = {
        {"baca_berkas", uint64_t{kMaxTextBytes} + 1, "Gagal membaca berkas '"},
        {"baca_biner", uint64_t{kMaxListElements} + 1, "Gagal membaca berkas biner '"},
    };
    for (const Case& c : cases) {
        std::string p = path(c.builtin);
        std::ofstream(p) << "x";
        fs::resize_file(p, c.size);  // sparse: takes no room on the disk
        EXPECT_EQ(error_of(call(c.builtin, {txt(p)})),
                  "Galat Runtime [baris 3, kolom 5]: " + std::string(c.message) + p + "': " + too_large);
    }

    std::string out;
    int err = 0;
    // /dev/zero never ends, so the read stops at the 1 MiB limit, reports EFBIG and leaves out
    // empty.
    EXPECT_FALSE(read_file_bytes("/dev/zero", out, err, 1 << 20));
    EXPECT_EQ(err, EFBIG);
    EXPECT_TRUE(out.empty());
    std::ofstream(path("kecil")) << "abc";
    // A file of exactly the limit, 3 bytes here, is accepted, so the limit is inclusive.
    EXPECT_TRUE(read_file_bytes(path("kecil"), out, err, 3));
    EXPECT_EQ(out, "abc");
}

TEST_F(IoFiles, ExistenceAndRemoval) {
    std::string f = path("f");
    std::ofstream(f) << "x";
    std::string d = path("folder");
    fs::create_directory(d);
    EXPECT_TRUE(call("berkas_ada", {txt(f)}).value().as_bool());
    // berkas_ada is true for a directory too, but hapus_berkas refuses to remove one and returns
    // false.
    EXPECT_TRUE(call("berkas_ada", {txt(d)}).value().as_bool());
    EXPECT_FALSE(call("hapus_berkas", {txt(d)}).value().as_bool());
    EXPECT_TRUE(call("hapus_berkas", {txt(f)}).value().as_bool());
    EXPECT_FALSE(call("berkas_ada", {txt(f)}).value().as_bool());
    // Removing a file that is already gone returns false rather than an error.
    EXPECT_FALSE(call("hapus_berkas", {txt(f)}).value().as_bool());

    // A path with NUL must not be cut short at the NUL and reach another file.
    std::ofstream(f) << "x";
    std::string cut = f + std::string("\0abc", 4);
    EXPECT_FALSE(call("berkas_ada", {txt(cut)}).value().as_bool());
    EXPECT_FALSE(call("hapus_berkas", {txt(cut)}).value().as_bool());
    EXPECT_TRUE(call("baca_berkas", {txt(cut)}).is_err());
    EXPECT_TRUE(call("tulis_berkas", {txt(cut), txt("y")}).is_err());
    // None of the calls with the NUL-bearing path changed the real file.
    EXPECT_EQ(slurp(f), "x");
    // The command's 15 bytes contain a NUL, so eksekusi refuses it rather than running any part of
    // it.
    EXPECT_TRUE(call("eksekusi", {txt(std::string("true\0; rm -f x", 15))}).is_err());
}

TEST(IoBuiltins, EnvironmentVariables) {
    unsetenv("TARVO_UJI_ENV");
    // An unset variable reads back as nihil.
    EXPECT_TRUE(call("baca_env", {txt("TARVO_UJI_ENV")}).value().is_nihil());
    // tulis_env stores the value's display text: 5 becomes "5", and a list becomes its bracketed
    // form.
    EXPECT_TRUE(call("tulis_env", {txt("TARVO_UJI_ENV"), num(5)}).value().as_bool());
    EXPECT_EQ(call("baca_env", {txt("TARVO_UJI_ENV")}).value().as_text(), "5");
    EXPECT_TRUE(call("tulis_env", {txt("TARVO_UJI_ENV"), Value::list({txt("a")})}).is_ok());
    EXPECT_EQ(call("baca_env", {txt("TARVO_UJI_ENV")}).value().as_text(), "[\"a\"]");
    // A value that is not valid UTF-8 also reads back as nihil.
    setenv("TARVO_UJI_ENV", "\xff", 1);
    EXPECT_TRUE(call("baca_env", {txt("TARVO_UJI_ENV")}).value().is_nihil());
    unsetenv("TARVO_UJI_ENV");

    // A name containing '=', an empty name, and a value containing NUL are all refused.
    EXPECT_TRUE(call("tulis_env", {txt("A=B"), num(1)}).is_err());
    EXPECT_TRUE(call("tulis_env", {txt(""), num(1)}).is_err());
    EXPECT_TRUE(call("tulis_env", {txt("TARVO_UJI_NUL"), txt(std::string("a\0b", 3))}).is_err());
}

TEST(IoBuiltins, RunningCommands) {
    Value r = call("eksekusi", {txt("exit 3")}).value();
    // The result map holds kode_keluar, stderr, stdout and sukses; exit status 3 gives sukses
    // salah, and both streams are empty.
    EXPECT_EQ(value_to_display_string(r), "{\"kode_keluar\": 3, \"stderr\": \"\", \"stdout\": \"\", \"sukses\": salah}");

    Value ok = call("eksekusi", {txt("printf 'a\\377b'; echo galat >&2; read x; echo \"[$x]\"")}).value();
    EXPECT_TRUE(ok.as_map().at("sukses").as_bool());
    // The invalid byte 0xFF in stdout becomes U+FFFD (EF BF BD). read finds empty stdin, so x is
    // empty and "[]" is printed.
    EXPECT_EQ(ok.as_map().at("stdout").as_text(), "a\xEF\xBF\xBD" "b[]\n");  // stdin is empty
    EXPECT_EQ(ok.as_map().at("stderr").as_text(), "galat\n");

    // Large output on both streams at once must not deadlock.
    Value big = call("eksekusi", {txt("head -c 300000 /dev/zero | tr '\\0' x; head -c 300000 /dev/zero | tr '\\0' y >&2")})
                    .value();
    EXPECT_EQ(big.as_map().at("stdout").as_text().size(), 300000u);
    EXPECT_EQ(big.as_map().at("stderr").as_text().size(), 300000u);

    Value killed = call("eksekusi", {txt("kill -9 $$")}).value();
    // A shell killed by signal 9 reports the exit code 128 + 9 = 137.
    EXPECT_EQ(killed.as_map().at("kode_keluar").as_number(), 137);
}

TEST(IoBuiltins, RawBufferDescriptor) {
    struct Case {
        double size;
        const char* display;
    } cases[] = {
        {16, "{\"_tipe\": \"PenunjukMentah\", \"alamat\": 536870976, \"alamat_basis\": 536870976, "
             "\"jenis_memori\": \"SRAM_NO_GC_DIRECT_MMIO\", \"panjang_bytes\": 16, \"ukuran_byte\": 16}"},
        {-3, "{\"_tipe\": \"PenunjukMentah\", \"alamat\": 536870912, \"alamat_basis\": 536870912, "
             "\"jenis_memori\": \"SRAM_NO_GC_DIRECT_MMIO\", \"panjang_bytes\": 0, \"ukuran_byte\": 0}"},
        {1e30, "{\"_tipe\": \"PenunjukMentah\", \"alamat\": 536870908, \"alamat_basis\": 536870908, "
               "\"jenis_memori\": \"SRAM_NO_GC_DIRECT_MMIO\", \"panjang_bytes\": 18446744073709552000, "
               "\"ukuran_byte\": 18446744073709552000}"},
    };
    // A negative size gives a 0-byte buffer, and 1e30 shows as 18446744073709552000. Each call is
    // expected at the address given in its case.
    for (const Case& c : cases) EXPECT_EQ(value_to_display_string(call("alokasi_buffer_mentah", {num(c.size)}).value()), c.display);
    std::vector<std::string> keys;
    Value descriptor = call("alokasi_buffer_mentah", {num(1)}).value();
    // Iterating the map yields keys in insertion order, while the display text above lists them
    // sorted.
    for (const auto& [k, v] : descriptor.as_map()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"_tipe", "alamat", "ukuran_byte", "alamat_basis", "panjang_bytes",
                                              "jenis_memori"}));
}
