// The native back end's working record: machine code and initialised data of
// one program for one target architecture, plus the tables the x86-64 program
// emitter fills while it works.  The exit sequences of the three supported
// architectures live here so that any caller can finish a program on any of
// them without an assembler.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarvo {

enum class TargetArch : uint8_t { X86_64 = 0, AArch64 = 1, RiscV64 = 2 };

// A 4-byte call displacement at code offset `offset`, resolved once every
// routine has its label.
struct CallFixup {
    uint64_t offset = 0;
    std::string name;
};

// The data page's fixed place when the code fits in one page; the writer moves
// it further up for longer code and adjusts every `data_refs` address.
inline constexpr uint64_t kNativeCodeAddress = 0x401000;
inline constexpr uint64_t kNativeDataAddress = 0x402000;

struct NativeEmitter {
    std::vector<uint8_t> code;
    std::vector<uint8_t> data;
    TargetArch arch = TargetArch::X86_64;
    std::vector<CallFixup> fixups;
    // rbp-relative frame displacement of each name (negative); a frame grows
    // to hold every name, so these are not limited to one byte.
    std::map<std::string, int32_t> variables;
    std::map<std::string, uint64_t> labels;
    int32_t next_slot = 0;
    // Code offsets of the 8-byte absolute addresses that point into `data`,
    // written as kNativeDataAddress + k.
    std::vector<uint64_t> data_refs;
};

// Little-endian appends, the one way every back end writes multi-byte fields.
void append_u16(std::vector<uint8_t>& out, uint16_t v);
void append_u32(std::vector<uint8_t>& out, uint32_t v);
void append_u64(std::vector<uint8_t>& out, uint64_t v);
void write_u32_at(std::vector<uint8_t>& out, size_t at, uint32_t v);
void write_u64_at(std::vector<uint8_t>& out, size_t at, uint64_t v);

// The exit system call of the emitter's architecture with `status`.
void elf_emit_exit(NativeEmitter& e, uint32_t status);
// syscall (0F 05), whatever the architecture.
void x86_emit_syscall(NativeEmitter& e);
// movz x8,#93; movz x0,#(status & 0xFFFF); svc #0.
void arm64_emit_exit(NativeEmitter& e, uint32_t status);
// addi a7,zero,93; a0 <- status; ecall.
void riscv_emit_exit(NativeEmitter& e, uint32_t status);
// The addi, or lui (+ addi), that puts `value` into register `rd` (0-31).
void riscv_emit_load_immediate(NativeEmitter& e, uint8_t rd, uint32_t value);

}  // namespace tarvo
