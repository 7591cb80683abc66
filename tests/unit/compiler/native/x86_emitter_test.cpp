// The x86-64 program emitter: fixed code layouts compared byte for byte, and
// programs compiled, written to a temporary folder, run and observed.
#include <gtest/gtest.h>

#include "compiler/native/native_emitter.hpp"
#include "compiler/native/x86_emitter.hpp"
#include "lang/parser.hpp"
#include "native_test_support.hpp"

namespace tarvo {
namespace x86_emitter_test {

using native_test::hex;
using native_test::read_le;

// Tests the x86-64 back end in two ways. Small programs have the emitter's code, data and label
// tables compared byte for byte. Whole ELF images from native_emit_program are written to a
// temporary folder and run, and their output and exit status are checked. parse and compile turn a
// failed step into a test failure and an empty result, so the remaining cases still run. Code
// begins with a jump over a shared 68-byte print routine, so main code starts at offset 73.
Program parse(std::string_view source) {
    ParseResult<Program> p = parse_source(source);
    EXPECT_TRUE(p.is_ok()) << (p.is_ok() ? "" : p.error().pesan);
    return p.is_ok() ? p.release_value() : Program{};
}

// Gives the whole ELF file; emitted below instead keeps the NativeEmitter, so its code, data and
// tables can be inspected before packing.
std::vector<uint8_t> compile(std::string_view source) {
    Result<std::vector<uint8_t>, std::string> image = native_emit_program(parse(source));
    EXPECT_TRUE(image.is_ok()) << (image.is_ok() ? "" : image.error());
    return image.is_ok() ? image.release_value() : std::vector<uint8_t>{};
}

// The emitter after a program, for looking at its code and tables.
NativeEmitter emitted(std::string_view source) {
    NativeEmitter e;
    Program program = parse(source);
    EXPECT_TRUE(x86_emit_program(e, program).is_ok());
    return e;
}

// Expected bytes of the shared print routine, found at code offsets 5 through 72 in every program.
const char* const kPrintRoutine =
    "55 48 89 E5 48 83 EC 20 C6 45 FF 0A 48 8D 75 FF 48 C7 C1 01 00 00 00 49 C7 C0 0A 00 00 00 "
    "31 D2 49 F7 F0 80 C2 30 48 FF CE 88 16 48 FF C1 48 85 C0 75 EB 48 89 CA B8 01 00 00 00 "
    "BF 01 00 00 00 0F 05 C9 C3";

TEST(X86Emitter, EmptyProgram) {
    const NativeEmitter e = emitted("");
    // 92 = a 5-byte jump + the 68-byte routine + 19 bytes of main; the jump's offset 0x44 = 68
    // lands at 5 + 68 = 73.
    ASSERT_EQ(e.code.size(), 92u);
    EXPECT_EQ(hex(e.code, 0, 5), "E9 44 00 00 00");
    EXPECT_EQ(hex(e.code, 5, 68), kPrintRoutine);
    EXPECT_EQ(hex(e.code, 73), "48 89 E5 48 81 EC 80 00 00 00 B8 3C 00 00 00 31 FF 0F 05");
    const std::vector<uint8_t> file = compile("");
    // Code sits at file offset 4096, so the file is 4096 + 92 = 4188 bytes. Offset 56 is the ELF
    // header's program-header count: one segment when there is no data.
    EXPECT_EQ(file.size(), 4188u);
    EXPECT_EQ(read_le(file, 56, 2), 1u);
}

TEST(X86Emitter, PrintedTextGoesToTheDataPage) {
    const NativeEmitter e = emitted("cetak(\"hi\")");
    EXPECT_EQ(hex(e.data), "68 69 0A");
    // Main's 10-byte prologue ends at 83. The data address 0x402000 is an 8-byte immediate at 83 +
    // 12 = 95, the offset data_refs records for patching. The length 3 counts the added newline.
    EXPECT_EQ(hex(e.code, 83, 27), "B8 01 00 00 00 BF 01 00 00 00 48 BE 00 20 40 00 00 00 00 00 BA 03 00 00 00 0F 05");
    EXPECT_EQ(e.data_refs, std::vector<uint64_t>{95});
    // A program with data gets a second program header.
    EXPECT_EQ(read_le(compile("cetak(\"hi\")"), 56, 2), 2u);
}

TEST(X86Emitter, FunctionFrameAndParameterStores) {
    const NativeEmitter e = emitted("fungsi f(a, b, c, d, g, h, i) { kembalikan a }");
    EXPECT_EQ(e.labels.at("f"), 73u);
    // push rbp; mov rbp,rsp; sub rsp,128; the six register stores; the seventh gets no slot.
    EXPECT_EQ(hex(e.code, 73, 35),
              "55 48 89 E5 48 81 EC 80 00 00 00 48 89 7D F8 48 89 75 F0 48 89 55 E8 48 89 4D E0 "
              "4C 89 45 D8 4C 89 4D D0");
    // mov rax,[rbp-8]; leave; ret; then the fall-off-the-end return of 0.
    EXPECT_EQ(hex(e.code, 108, 10), "48 8B 45 F8 C9 C3 31 C0 C9 C3");
}

// Beyond 16 names the frame grows and the slots take 32-bit displacements
// instead of wrapping above rbp.
TEST(X86Emitter, LargeFrameUsesLongDisplacements) {
    std::string source;
    for (int i = 1; i <= 20; ++i) source += fmt::format("misal v{} = {}\n", i, i);
    const NativeEmitter e = emitted(source);
    // Twenty 8-byte slots make a 160 = 0xA0 byte frame.
    EXPECT_EQ(hex(e.code, 73, 10), "48 89 E5 48 81 EC A0 00 00 00");  // sub rsp,160
    // The 17th store: mov [rbp-136],rax.
    const std::string code = hex(e.code);
    // Slot 17 lies at -136, below the -128 a signed byte can reach, so it takes the 4-byte
    // displacement 0xFFFFFF78.
    EXPECT_NE(code.find("48 89 85 78 FF FF FF"), std::string::npos);
    EXPECT_NE(code.find("48 89 45 80"), std::string::npos);  // the 16th still fits a byte
}

TEST(X86Emitter, CallOfAnUnknownRoutineIsRefused) {
    Result<std::vector<uint8_t>, std::string> image = native_emit_program(parse("cetak(hilang(2))"));
    ASSERT_TRUE(image.is_err());
    EXPECT_EQ(image.error(), "Fungsi 'hilang' tidak ditemukan untuk kompilasi native ELF");
}

TEST(X86Emitter, RangeLoopTakesAHiddenEndSlot) {
    const NativeEmitter e = emitted("untuk i dalam 0..3 { }");
    // The loop variable takes the first slot, and its end bound a hidden slot named __end_i 8
    // bytes below.
    EXPECT_EQ(e.variables.at("i"), -8);
    EXPECT_EQ(e.variables.at("__end_i"), -16);
}

class X86Programs : public native_test::TempFolder {};

struct ProgramCase {
    const char* name;
    std::string source;
    std::string output;
    int status;
};

std::string many_variables() {
    std::string s;
    std::string sum = "0";
    for (int i = 1; i <= 20; ++i) {
        s += fmt::format("misal v{} = {}\n", i, i);
        sum += fmt::format(" + v{}", i);
    }
    // The first print is 1 + ... + 20 = 210; then v20 becomes 21 and v17 becomes 51, v17 being the
    // first slot that needs a long displacement.
    return s + "cetak(" + sum + ")\nv20 += 1\nv17 *= 3\ncetak(v20, v17)";
}

std::string long_code() {
    std::string s = "misal x = 0\n";
    // Three hundred increments make more than 4096 bytes of code, as the test below asserts.
    for (int i = 0; i < 300; ++i) s += "x = x + 1\n";
    return s + "cetak(x)\ncetak(\"akhir\")";
}

// More than a page of code with a text to print: the data page and the
// address in the write move past the code (the run below prints the text).
TEST(X86Emitter, LongCodeMovesTheDataPage) {
    const NativeEmitter e = emitted(long_code());
    ASSERT_GT(e.code.size(), 4096u);
    const std::vector<uint8_t> file = compile(long_code());
    // Offset 136 is the second program header's virtual address (64 + 56 + 16), so the data page
    // moves to 0x403000, past two code pages.
    EXPECT_EQ(read_le(file, 136, 8), 0x403000u);
    // Code starts at file offset 0x1000, so adding the recorded immediate offset reads the address
    // the write was patched with.
    EXPECT_EQ(read_le(file, 0x1000 + e.data_refs.at(0), 8), 0x403000u);
}

TEST_F(X86Programs, RunAndPrint) {
    // In fib, fib(20) = 6765 and the final kembalikan 3 becomes exit status 3. In eight-arguments,
    // f declares six parameters and gets eight values; the extra two are dropped, giving 123456.
    // In literals, floats are cut toward zero and 1e300 saturates to the largest 64-bit value. In
    // return-value, a top-level kembalikan is the exit status.
    const ProgramCase cases[] = {
        {"fib",
         "fungsi fib(n) { jika n < 2 { kembalikan n } kembalikan fib(n - 1) + fib(n - 2) } cetak(\"fib:\") "
         "cetak(fib(20)) tulis(\"x\", 5) cetak(0 - 7) kembalikan 3",
         "fib:\n6765\nx5\n-7\n", 3},
        {"empty", "", "", 0},
        {"zero", "cetak(0)", "0\n", 0},
        {"twenty-variables", many_variables(), "210\n21\n51\n", 0},
        {"long-code", long_code(), "300\nakhir\n", 0},
        {"division", "cetak(7 / 2, (0 - 7) / 2, (0 - 7) % 2, 7 % 3)", "3\n-3\n-1\n1\n", 0},
        {"literals", "cetak(2.9, 0 - 2.9, 1e300, benar, salah, 0 - 1e300)",
         "2\n-2\n9223372036854775807\n1\n0\n-9223372036854775807\n", 0},
        {"power", "cetak(2 ^ 10, (0 - 2) ^ 3, 3 ^ 0, 2 ^ 64, 2 ^ (0 - 1), 1 ^ (0 - 5), (0 - 1) ^ (0 - 3), 0 ^ (0 - 1))",
         "1024\n-8\n1\n0\n0\n1\n-1\n9223372036854775807\n", 0},
        {"comparisons", "cetak(1 < 2, 2 <= 1, 3 > 2, 2 >= 3, 1 == 1, 1 != 1, !0, !5, 1 dan 2, 1 atau 2)",
         "1\n0\n1\n0\n1\n0\n1\n0\n0\n3\n", 0},
        {"bits", "cetak(_bit_dan(12, 10), _bit_atau(12, 10), _bit_xor(12, 10), _bit_kiri(1, 4), _bit_kanan(0 - 16, 2), "
                 "_bit_bukan(0))",
         "8\n14\n6\n16\n-4\n-1\n", 0},
        {"range-up", "untuk i dalam 0..3 { tulis(\"i\", i) }", "i0\ni1\ni2\ni3\n", 0},
        {"range-down", "untuk i dalam 3..1 { cetak(i) }", "3\n2\n1\n", 0},
        {"range-single", "untuk i dalam 5..5 { cetak(i) }", "5\n", 0},
        {"while", "misal i = 0\nselama i < 3 { cetak(i)\ni += 1 }\nkembalikan i", "0\n1\n2\n", 3},
        {"elif", "misal x = 2\njika x == 1 { cetak(1) } kalau x == 2 { cetak(2) } lainnya { cetak(3) }", "2\n", 0},
        {"else", "jika 0 { cetak(1) } kalau 0 { cetak(2) } lainnya { cetak(3) }", "3\n", 0},
        {"declared-later", "cetak(dua())\nfungsi dua() { kembalikan 2 }", "2\n", 0},
        {"eight-arguments", "fungsi f(a, b, c, d, e, g) { kembalikan a * 100000 + b * 10000 + c * 1000 + d * 100 + e * 10 + g }\n"
                            "cetak(f(1, 2, 3, 4, 5, 6, 7, 8))",
         "123456\n", 0},
        {"assignment-ops", "misal x = 20\nx -= 2\nx /= 4\nx *= 3\ncetak(x)", "12\n", 0},
        {"extremes", "cetak(0 - 9223372036854775807 - 1)", "-9223372036854775808\n", 0},
        {"falls-off-function", "fungsi f() { misal a = 1 }\ncetak(f())", "0\n", 0},
        {"return-value", "kembalikan 7 * 6", "", 42},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = compile(c.source);
        // Each case gets its own file in the folder, written with mode 0755, and is run with its
        // path as the only argument.
        const native_test::ImageRun r = run_command({write_image(c.name, image).string()});
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(r.status, c.status);
    }
}

// What readelf makes of an image with data: the fixed addresses and both segments.
TEST_F(X86Programs, ReadelfSeesTheTwoSegments) {
    if (!tool_available("readelf")) GTEST_SKIP() << "readelf (binutils) is not installed";
    const native_test::fs::path image = write_image("data", compile("cetak(\"hi\")"));
    const std::string out = run_command({"readelf", "-h", "-l", image.string()}).output;
    EXPECT_NE(out.find("Class:                             ELF64"), std::string::npos) << out;
    EXPECT_NE(out.find("Advanced Micro Devices X86-64"), std::string::npos) << out;
    EXPECT_NE(out.find("Entry point address:               0x401000"), std::string::npos) << out;
    // Code is loaded from file offset 0x1000 to 0x401000 as read-and-execute; data from 0x2000 to
    // 0x402000 as read-write.
    EXPECT_NE(out.find("LOAD           0x0000000000001000 0x0000000000401000"), std::string::npos) << out;
    EXPECT_NE(out.find("R E    0x1000"), std::string::npos) << out;
    EXPECT_NE(out.find("LOAD           0x0000000000002000 0x0000000000402000"), std::string::npos) << out;
    EXPECT_NE(out.find("RW     0x1000"), std::string::npos) << out;
}

}  // namespace x86_emitter_test
}  // namespace tarvo
