// The disassembler: each row's operand text comes from the opcode list
// (bytecode.hpp), filled with the instruction's fields.
#include "compiler/disassembler.hpp"

#include <fmt/args.h>
#include <fmt/format.h>

namespace tarvo {

namespace {

std::string operand_text(const Chunk& chunk, const Instruction& ins) {
    const uint8_t op = ins.opcode;
    // Opcodes at or beyond kOpCodeCount have no operand template, so they get a message with the
    // raw number instead.
    if (op >= kOpCodeCount) return fmt::format("Opcode tidak dikenal: {}", op);
    const bool is_load = op == static_cast<uint8_t>(OpCode::LoadConst);
    // Only LoadConst reads its operand as a constant index; for every other opcode idx is the
    // 16-bit index field, and v stays "?" unless a LoadConst index names an existing constant.
    const uint16_t idx = is_load ? ins.const_index() : ins.index16();
    std::string value = "?";
    if (is_load && idx < chunk.constants.size()) value = vm_value_display(chunk.constants[idx]);
    // The argument range starts at `b` with count `c`, except for TailCall
    // (first `a`, count `b`).
    const bool tail = op == static_cast<uint8_t>(OpCode::TailCall);
    const uint8_t first = tail ? ins.a : ins.b;
    const uint8_t count = tail ? ins.b : ins.c;
    // A count of zero makes last equal first instead of wrapping below it; b = 3 with c = 2 gives
    // last = 4, the range 3 to 4.
    const uint8_t last = count == 0 ? first : static_cast<uint8_t>(first + count - 1);
    const int32_t off = ins.offset();
    // Every field is passed by name and each opcode's template picks the ones it shows; off
    // carries an explicit sign such as +5 or -3, and w4 is zero-padded to four digits.
    return fmt::format(fmt::runtime(opcode_operand_text(op)), fmt::arg("a", ins.a), fmt::arg("b", ins.b),
                       fmt::arg("c", ins.c), fmt::arg("idx", idx), fmt::arg("v", value), fmt::arg("last", last),
                       fmt::arg("off", fmt::format("{:+}", off)), fmt::arg("w", ins.wide),
                       fmt::arg("w4", fmt::format("{:04}", ins.wide)), fmt::arg("t", ins.imm),
                       fmt::arg("n", ins.b != 0 ? "true" : "false"));
}

}  // namespace

std::string bytecode_disassemble(const Chunk& chunk, std::string_view name) {
    std::string out = fmt::format("== Disassembly Bytecode Tarvo VM: {} ({} Instruksi) ==\n", name, chunk.code.size());
    out += "OFFSET  BARIS  OPCODE";
    out.append(21, ' ');
    out += "OPERAN / DETAIL\n";
    out.append(70, '-');
    out += '\n';
    for (size_t i = 0; i < chunk.code.size(); ++i) {
        const uint64_t line = i < chunk.lines.size() ? chunk.lines[i] : 1;
        const bool repeated = i > 0 && i - 1 < chunk.lines.size() && chunk.lines[i - 1] == line;
        const std::string line_text = repeated ? "   |" : fmt::format("{:>4}", line);
        out += fmt::format("{:04}    {}  {:<26} {}\n", i, line_text, opcode_name(chunk.code[i].opcode),
                           operand_text(chunk, chunk.code[i]));
    }
    // Rows show constants in display form, while the pool below lists them in debug form; an empty
    // pool prints no section at all.
    if (!chunk.constants.empty()) {
        out += "\n-- Tabel Konstanta Pool --\n";
        for (size_t k = 0; k < chunk.constants.size(); ++k)
            out += fmt::format("  [{:02}] {}\n", k, vm_value_debug(chunk.constants[k]));
    }
    return out;
}

}  // namespace tarvo
