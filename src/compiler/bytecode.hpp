// The bytecode of the register VM: the 43 opcodes, the 16-byte instruction,
// the chunk (one compiled function or the top-level code) and the program.
// Bytecode lives in memory only.
//
// Register transfer notation below: R[x] is register x of the running call's
// window, K[x] constant x of the running chunk, pc the index of the next
// instruction.  Register numbers made from a first register and a count wrap
// modulo 256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/vm_value.hpp"

namespace tarvo {

// Which fields of an opcode name registers (for the size of a call's register
// window); kRegCall marks the argument ranges of the three calls.
inline constexpr uint8_t kRegA = 1, kRegB = 2, kRegC = 4, kRegCall = 8;

// X(name, register fields, operand text of the disassembler).  The operand
// texts name the fields: {a} {b} {c} registers, {idx} the constant or chunk
// index, {v} the display text of the loaded constant, {last} the last argument
// register, {off} the signed jump offset, {w} / {w4} `wide` (plain / at least
// four digits), {t} `imm` unsigned, {n} the newline flag of Print.
#define TARVO_OPCODES(X)                                                                                \
    X(LoadConst, kRegA, "R{a} <= Konstanta[{idx}] ({v})")           /* R[a] := K[b + 256c]        */ \
    X(Move, kRegA | kRegB, "R{a} <= R{b}")                          /* R[a] := R[b]               */ \
    X(Add, kRegA | kRegB | kRegC, "R{a} = R{b} + R{c}")             /* R[a] := R[b] + R[c]        */ \
    X(Sub, kRegA | kRegB | kRegC, "R{a} = R{b} - R{c}")                                                   \
    X(Mul, kRegA | kRegB | kRegC, "R{a} = R{b} * R{c}")                                                   \
    X(Div, kRegA | kRegB | kRegC, "R{a} = R{b} / R{c}")                                                   \
    X(Mod, kRegA | kRegB | kRegC, "R{a} = R{b} % R{c}")                                                   \
    X(AddDec, kRegA | kRegB | kRegC, "R{a} = R{b} + R{c} (Decimal)")                                      \
    X(SubDec, kRegA | kRegB | kRegC, "R{a} = R{b} - R{c} (Decimal)")                                      \
    X(MulDec, kRegA | kRegB | kRegC, "R{a} = R{b} * R{c} (Decimal)")                                      \
    X(DivDec, kRegA | kRegB | kRegC, "R{a} = R{b} / R{c} (Decimal)")                                      \
    X(BitAnd, kRegA | kRegB | kRegC, "R{a} = R{b} & R{c}")                                                \
    X(BitOr, kRegA | kRegB | kRegC, "R{a} = R{b} | R{c}")                                                 \
    X(BitXor, kRegA | kRegB | kRegC, "R{a} = R{b} ^ R{c}")                                                \
    X(Shl, kRegA | kRegB | kRegC, "R{a} = R{b} << R{c}")                                                  \
    X(Shr, kRegA | kRegB | kRegC, "R{a} = R{b} >> R{c}")                                                  \
    X(Eq, kRegA | kRegB | kRegC, "R{a} = (R{b} == R{c})")                                                 \
    X(Lt, kRegA | kRegB | kRegC, "R{a} = (R{b} < R{c})")                                                  \
    X(Lte, kRegA | kRegB | kRegC, "R{a} = (R{b} <= R{c})")                                                \
    X(Gt, kRegA | kRegB | kRegC, "R{a} = (R{b} > R{c})")                                                  \
    X(Gte, kRegA | kRegB | kRegC, "R{a} = (R{b} >= R{c})")                                                \
    X(Jump, 0, "Relatif: {off}")                                    /* pc += imm                  */ \
    X(JumpIfTrue, kRegA, "Jika R{a} benar => {off}")                /* if R[a] then pc += imm     */ \
    X(JumpIfFalse, kRegA, "Jika R{a} salah => {off}")               /* if not R[a] then pc += imm */ \
    X(Call, kRegA | kRegCall, "R{a} <= Fn[{idx}] (Args: R{b}..R{last})")                                  \
    X(TailCall, kRegCall, "Fn[{idx}] (Args: R{a}..R{last}) [TCO]")                                        \
    X(CallNative, kRegA | kRegCall, "R{a} <= Native[{idx}] (Args: R{b}..R{last})")                        \
    X(ArrayNew, kRegA, "R{a} <= Array(kapasitas: {w})")                                                   \
    X(ArrayGet, kRegA | kRegB | kRegC, "R{a} <= R{b}[R{c}]")        /* R[a] := R[b][R[c]]         */ \
    X(ArraySet, kRegA | kRegB | kRegC, "R{a}[R{b}] <= R{c}")        /* R[a][R[b]] := R[c]         */ \
    X(ArrayPush, kRegA | kRegB, "R{a}.push(R{b})")                                                        \
    X(ArrayLen, kRegA | kRegB, "R{a} <= len(R{b})")                                                       \
    X(VecDot, kRegA | kRegB | kRegC, "R{a} = dot(R{b}, R{c}) [SIMD]")                                     \
    X(VecAdd, kRegA | kRegB | kRegC, "R{a} = R{b} + R{c} [SIMD]")                                         \
    X(VecScale, kRegA | kRegB | kRegC, "R{a} = R{b} * R{c} [SIMD]")                                       \
    X(MapNew, kRegA, "R{a} <= Map::new()")                                                                \
    X(MapGet, kRegA | kRegB | kRegC, "R{a} <= R{b}[R{c}]")                                                \
    X(MapSet, kRegA | kRegB | kRegC, "R{a}[R{b}] <= R{c}")                                                \
    X(Return, kRegA, "R{a}")                                                                              \
    X(Print, kRegA, "R{a} (newline: {n})")                                                                \
    X(Halt, 0, "Hentikan Eksekusi VM")                                                                    \
    X(GuardType, kRegA, "Guard R{a} type_tag == {t}")                                                     \
    X(OsrEntry, 0, "On-Stack Replacement Target: {w4}")

enum class OpCode : uint8_t {
#define TARVO_OPCODE_ENUM(name, regs, text) name,
    TARVO_OPCODES(TARVO_OPCODE_ENUM)
#undef TARVO_OPCODE_ENUM
};

inline constexpr size_t kOpCodeCount = 43;

std::string_view opcode_name(uint8_t opcode);
std::string_view opcode_operand_text(uint8_t opcode);
uint8_t opcode_register_fields(uint8_t opcode);

// Bits of `imm` on the arithmetic opcodes that a compound assignment emits
// (`x += e`, `x *= e` ...): the language's compound operators refuse what the
// binary operators accept (a number joined to a text, a text repeated).
inline constexpr uint32_t kImmCompound = 1;

struct Instruction {
    uint8_t opcode = 0;
    uint8_t a = 0;
    uint8_t b = 0;
    uint8_t c = 0;
    uint32_t imm = 0;   // signed jump offset, 16-bit chunk/native index, or a tag
    uint64_t wide = 0;  // array capacity or on-stack-replacement target

    int32_t offset() const noexcept { return static_cast<int32_t>(imm); }
    uint16_t index16() const noexcept { return static_cast<uint16_t>(imm & 0xFFFF); }
    uint16_t const_index() const noexcept { return static_cast<uint16_t>(b | (c << 8)); }
};
static_assert(sizeof(Instruction) == 16, "an instruction is a fixed 16-byte record");

struct Chunk {
    std::vector<Instruction> code;
    std::vector<VmValue> constants;
    std::vector<uint64_t> lines;  // the source line of each instruction
    // Registers the compiler handed out (the size of a call's window); the
    // machine also derives it from the code, so a hand-built chunk may leave
    // it 0.
    uint16_t register_count = 0;
};

struct BytecodeProgram {
    std::vector<Chunk> chunks;  // 0: the top-level code, then one per function
    std::unordered_map<std::string, size_t> functions;
    std::vector<std::string> natives;
    size_t entry = 0;
};

// Appends with the source line; gives the instruction's index.
size_t chunk_emit(Chunk& chunk, Instruction ins, uint64_t line);
// Appends to the pool (no de-duplication); gives the index.
size_t chunk_add_constant(Chunk& chunk, VmValue value);

}  // namespace tarvo
