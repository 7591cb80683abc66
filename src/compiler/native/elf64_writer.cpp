/*
 * Lays out a static ELF-64 image in one pass: the 64-byte file header, one program header per
 * loadable segment, zero padding up to the first page, the code, and then the data bytes at a file
 * offset that mirrors their address. elf64_data_address decides where the data page lives. When
 * that differs from kNativeDataAddress, the absolute data addresses are rewritten in the copied
 * code bytes, and the emitter itself is left unchanged.
 */
#include "compiler/native/elf64_writer.hpp"

namespace tarvo {

namespace {

constexpr uint64_t kPage = 0x1000;
constexpr uint16_t kElfHeaderSize = 64;
constexpr uint16_t kProgramHeaderSize = 56;
constexpr uint32_t kLoadable = 1;
constexpr uint32_t kReadExecute = 5;
constexpr uint32_t kReadWrite = 6;

uint16_t elf_machine(TargetArch arch) {
    switch (arch) {
        case TargetArch::X86_64: return 62;
        case TargetArch::AArch64: return 183;
        default: return 243;
    }
}

void append_load_segment(std::vector<uint8_t>& out, uint32_t flags, uint64_t file_offset, uint64_t address,
                         uint64_t size) {
    append_u32(out, kLoadable);
    append_u32(out, flags);
    append_u64(out, file_offset);
    append_u64(out, address);  // virtual
    append_u64(out, address);  // physical
    append_u64(out, size);     // in the file
    append_u64(out, size);     // in memory
    append_u64(out, kPage);    // alignment
}

}  // namespace

uint64_t elf64_data_address(const NativeEmitter& e) {
    // Rounds the code size up to whole pages, at least one. Code of 0 or 0x1000 bytes gives
    // 0x402000; code of 0x1001 bytes gives 0x403000.
    const uint64_t code_pages = (e.code.size() + kPage - 1) / kPage;
    return kNativeCodeAddress + (code_pages < 1 ? 1 : code_pages) * kPage;
}

std::vector<uint8_t> elf64_write_executable(const NativeEmitter& e) {
    const bool has_data = !e.data.empty();
    const uint64_t data_address = elf64_data_address(e);
    // File offsets mirror the addresses: the code page sits at 0x1000.
    const uint64_t data_offset = data_address - kNativeCodeAddress + kPage;

    std::vector<uint8_t> out = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    append_u16(out, 2);  // executable
    append_u16(out, elf_machine(e.arch));
    append_u32(out, 1);
    append_u64(out, kNativeCodeAddress);  // entry
    append_u64(out, kElfHeaderSize);      // program headers follow the header
    append_u64(out, 0);                   // no section headers
    append_u32(out, 0);
    append_u16(out, kElfHeaderSize);
    append_u16(out, kProgramHeaderSize);
    append_u16(out, has_data ? 2 : 1);
    append_u16(out, 0);
    append_u16(out, 0);
    append_u16(out, 0);

    append_load_segment(out, kReadExecute, kPage, kNativeCodeAddress, e.code.size());
    if (has_data) append_load_segment(out, kReadWrite, data_offset, data_address, e.data.size());

    // Pads the header area to one page so the code starts at file offset 0x1000, the offset its
    // segment names.
    out.resize(kPage, 0);
    const size_t code_at = out.size();
    out.insert(out.end(), e.code.begin(), e.code.end());
    if (data_address != kNativeDataAddress) {
        for (uint64_t ref : e.data_refs) {
            uint64_t address = 0;
            // Reads the stored little-endian address and rebases it: 0x402010 with the data page
            // at 0x403000 becomes 0x403010.
            for (int i = 7; i >= 0; --i) address = (address << 8) | out[code_at + ref + static_cast<size_t>(i)];
            write_u64_at(out, code_at + ref, address - kNativeDataAddress + data_address);
        }
    }
    if (has_data) {
        // Code seldom ends on a page boundary. For example, 0x10 bytes of code end at 0x1010 and
        // are padded to data_offset 0x2000.
        if (out.size() < data_offset) out.resize(data_offset, 0);
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
}

}  // namespace tarvo
