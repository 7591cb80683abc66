// The ELF-64 layout, the exit sequences of the three architectures and the
// RISC-V load immediate; exit-only images run under qemu-user when present.
#include <gtest/gtest.h>

#include "compiler/native/elf64_writer.hpp"
#include "compiler/native/native_emitter.hpp"
#include "native_test_support.hpp"

namespace tarvo {
namespace elf64_writer_test {

using native_test::hex;
using native_test::read_le;

struct ExitCase {
    TargetArch arch;
    uint16_t machine;
    const char* code;
    const char* emulator;
};

const ExitCase kExitCases[] = {
    {TargetArch::X86_64, 62, "B8 3C 00 00 00 BF 00 00 00 00 0F 05", ""},
    {TargetArch::AArch64, 183, "A8 0B 80 D2 00 00 80 D2 01 00 00 D4", "qemu-aarch64"},
    {TargetArch::RiscV64, 243, "93 08 D0 05 13 05 00 00 73 00 00 00", "qemu-riscv64"},
};

NativeEmitter exit_only(TargetArch arch, uint32_t status) {
    NativeEmitter e;
    e.arch = arch;
    elf_emit_exit(e, status);
    return e;
}

TEST(Elf64Writer, ExitOnlyImagesOfTheThreeArchitectures) {
    for (const ExitCase& c : kExitCases) {
        SCOPED_TRACE(c.machine);
        const std::vector<uint8_t> file = elf64_write_executable(exit_only(c.arch, 0));
        ASSERT_EQ(file.size(), 4108u);
        EXPECT_EQ(hex(file, 0, 8), "7F 45 4C 46 02 01 01 00");
        EXPECT_EQ(read_le(file, 16, 2), 2u);          // executable
        EXPECT_EQ(read_le(file, 18, 2), c.machine);
        EXPECT_EQ(read_le(file, 24, 8), 0x401000u);   // entry
        EXPECT_EQ(read_le(file, 32, 8), 64u);         // program headers
        EXPECT_EQ(read_le(file, 56, 2), 1u);          // one segment: no data
        EXPECT_EQ(read_le(file, 64, 4), 1u);          // loadable
        EXPECT_EQ(read_le(file, 68, 4), 5u);          // read + execute
        EXPECT_EQ(read_le(file, 72, 8), 0x1000u);
        EXPECT_EQ(read_le(file, 96, 8), 12u);
        EXPECT_EQ(hex(file, 4096), c.code);
    }
}

TEST(Elf64Writer, EmptyEmitterIsHeaderAndPadding) {
    const std::vector<uint8_t> file = elf64_write_executable(NativeEmitter{});
    ASSERT_EQ(file.size(), 4096u);
    EXPECT_EQ(read_le(file, 56, 2), 1u);
    EXPECT_EQ(read_le(file, 96, 8), 0u);
    for (size_t i = 120; i < file.size(); ++i) ASSERT_EQ(file[i], 0) << i;
}

TEST(Elf64Writer, DataGetsItsOwnPage) {
    NativeEmitter e;
    e.code.assign(27, 0x90);
    e.data = {'h', 'i', '\n'};
    const std::vector<uint8_t> file = elf64_write_executable(e);
    ASSERT_EQ(file.size(), 0x2000u + 3);
    EXPECT_EQ(read_le(file, 56, 2), 2u);
    EXPECT_EQ(read_le(file, 120, 4), 1u);
    EXPECT_EQ(read_le(file, 124, 4), 6u);  // read + write
    EXPECT_EQ(read_le(file, 128, 8), 0x2000u);
    EXPECT_EQ(read_le(file, 136, 8), 0x402000u);
    EXPECT_EQ(read_le(file, 152, 8), 3u);
    EXPECT_EQ(file[0x1000], 0x90);
    EXPECT_EQ(file[0x1000 + 27], 0);
    EXPECT_EQ(hex(file, 0x2000), "68 69 0A");
}

// Code longer than a page would run into the data page: the data moves to the
// first page boundary after the code, and the addresses pointing at it follow.
TEST(Elf64Writer, LongCodePushesTheDataPageAndItsAddresses) {
    NativeEmitter e;
    e.code.assign(5000, 0x90);
    e.code[100] = 0x48;  // movabs rsi,0x402001
    e.code[101] = 0xBE;
    write_u64_at(e.code, 102, kNativeDataAddress + 1);
    e.data_refs.push_back(102);
    e.data = {'a', 'b'};
    EXPECT_EQ(elf64_data_address(e), 0x403000u);
    const std::vector<uint8_t> file = elf64_write_executable(e);
    ASSERT_EQ(file.size(), 0x3000u + 2);
    EXPECT_EQ(read_le(file, 128, 8), 0x3000u);
    EXPECT_EQ(read_le(file, 136, 8), 0x403000u);
    EXPECT_EQ(read_le(file, 0x1000 + 102, 8), 0x403001u);
    EXPECT_EQ(hex(file, 0x3000), "61 62");
    EXPECT_EQ(e.code.size(), 5000u);  // the emitter itself is left alone
}

TEST(Elf64Writer, ExitStatusEncodings) {
    NativeEmitter arm;
    arm64_emit_exit(arm, 0x12345);
    EXPECT_EQ(read_le(arm.code, 4, 4), 0xD2800000u + 0x2345u * 32);  // only the low 16 bits
    NativeEmitter x86;
    elf_emit_exit(x86, 0x01020304);
    EXPECT_EQ(hex(x86.code), "B8 3C 00 00 00 BF 04 03 02 01 0F 05");
    NativeEmitter syscall_only;
    syscall_only.arch = TargetArch::RiscV64;
    x86_emit_syscall(syscall_only);
    EXPECT_EQ(hex(syscall_only.code), "0F 05");
}

TEST(Elf64Writer, RiscVLoadImmediate) {
    struct Case {
        uint32_t value;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {0, {0x00000513}},
        {2047, {0x7FF00513}},
        {2048, {0x00001537, 0x80050513}},  // low part 0x800: the upper part carries one
        {0x1000, {0x00001537}},            // no low part: the lui alone
        {0x12345, {0x00012537, 0x34550513}},
        {0xFFFFFFFF, {0x00000537, 0xFFF50513}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        NativeEmitter e;
        riscv_emit_load_immediate(e, 10, c.value);
        ASSERT_EQ(e.code.size(), c.words.size() * 4);
        for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(read_le(e.code, i * 4, 4), c.words[i]) << i;
    }
}

class ExitImages : public native_test::TempFolder {};

// The exit-only image of each architecture really ends with its status: x86-64
// natively, the others under qemu-user when it is installed.
TEST_F(ExitImages, RunAndReturnTheirStatus) {
    for (const ExitCase& c : kExitCases) {
        SCOPED_TRACE(c.machine);
        const std::string emulator = c.emulator;
        if (!emulator.empty() && !tool_available(emulator)) {
            std::printf("%s is not installed: the image of machine %u is not run\n", c.emulator, c.machine);
            continue;
        }
        const native_test::fs::path image = write_image(fmt::format("exit-{}", c.machine), elf64_write_executable(exit_only(c.arch, 42)));
        std::vector<std::string> argv{image.string()};
        if (!emulator.empty()) argv.insert(argv.begin(), emulator);
        EXPECT_EQ(run_command(argv).status, 42);
    }
}

}  // namespace elf64_writer_test
}  // namespace tarvo
