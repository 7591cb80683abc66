#include "compiler/native/native_emitter.hpp"

namespace tarvo {

void append_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void append_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void append_u64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void write_u32_at(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void write_u64_at(std::vector<uint8_t>& out, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

namespace {

// The Linux system-call number of exit on each architecture.
constexpr uint32_t kX86ExitCall = 60;
constexpr uint32_t kGenericExitCall = 93;  // AArch64 and RISC-V share the generic table

void x86_emit_exit(NativeEmitter& e, uint32_t status) {
    e.code.push_back(0xB8);  // mov eax,60
    append_u32(e.code, kX86ExitCall);
    e.code.push_back(0xBF);  // mov edi,status
    append_u32(e.code, status);
    x86_emit_syscall(e);
}

}  // namespace

void elf_emit_exit(NativeEmitter& e, uint32_t status) {
    switch (e.arch) {
        case TargetArch::X86_64: x86_emit_exit(e, status); return;
        case TargetArch::AArch64: arm64_emit_exit(e, status); return;
        default: riscv_emit_exit(e, status); return;
    }
}

void x86_emit_syscall(NativeEmitter& e) {
    e.code.insert(e.code.end(), {0x0F, 0x05});  // syscall
}

void arm64_emit_exit(NativeEmitter& e, uint32_t status) {
    append_u32(e.code, 0xD2800000u | (kGenericExitCall << 5) | 8);  // movz x8,#93
    append_u32(e.code, 0xD2800000u + (status & 0xFFFFu) * 32);       // movz x0,#status (low 16 bits)
    append_u32(e.code, 0xD4000001u);                                 // svc #0
}

void riscv_emit_exit(NativeEmitter& e, uint32_t status) {
    append_u32(e.code, (kGenericExitCall << 20) | (17u << 7) | 0x13);  // addi a7,zero,93
    riscv_emit_load_immediate(e, 10, status);                          // a0 <- status
    append_u32(e.code, 0x00000073u);                                   // ecall
}

void riscv_emit_load_immediate(NativeEmitter& e, uint8_t rd, uint32_t value) {
    const uint32_t reg = rd & 31u;
    if (value < 2048) {
        append_u32(e.code, (value << 20) | (reg << 7) | 0x13);  // addi rd,x0,value
        return;
    }
    const uint32_t lo = value & 0xFFFu;
    // addi sign-extends its 12-bit immediate: a low part of 0x800 or more
    // subtracts 0x1000, which one more in the upper part makes good.
    const uint32_t hi = (value >> 12) + (lo >= 0x800 ? 1u : 0u);
    append_u32(e.code, (hi << 12) | (reg << 7) | 0x37);  // lui rd,hi
    if (lo != 0) append_u32(e.code, (lo << 20) | (reg << 15) | (reg << 7) | 0x13);  // addi rd,rd,lo
}

}  // namespace tarvo
