// The opcode tables built from the one list of opcodes, and chunk appends.
#include "compiler/bytecode.hpp"

namespace tarvo {

namespace {

// Each table expands the same TARVO_OPCODES list with a different field, so entry i of every table
// belongs to OpCode value i and the tables stay aligned when the list changes.
constexpr std::string_view kNames[] = {
#define TARVO_OPCODE_NAME(name, regs, text) #name,
    TARVO_OPCODES(TARVO_OPCODE_NAME)
#undef TARVO_OPCODE_NAME
};
constexpr std::string_view kTexts[] = {
#define TARVO_OPCODE_TEXT(name, regs, text) text,
    TARVO_OPCODES(TARVO_OPCODE_TEXT)
#undef TARVO_OPCODE_TEXT
};
constexpr uint8_t kRegisterFields[] = {
#define TARVO_OPCODE_REGS(name, regs, text) regs,
    TARVO_OPCODES(TARVO_OPCODE_REGS)
#undef TARVO_OPCODE_REGS
};
// Checks that the list has exactly kOpCodeCount entries, the bound the lookups below test against.
static_assert(std::size(kNames) == kOpCodeCount);

}  // namespace

// A byte past the list, e.g. 200, gets "?", an empty operand text or no register fields instead of
// a read past the tables.
std::string_view opcode_name(uint8_t opcode) { return opcode < kOpCodeCount ? kNames[opcode] : "?"; }
std::string_view opcode_operand_text(uint8_t opcode) { return opcode < kOpCodeCount ? kTexts[opcode] : ""; }
uint8_t opcode_register_fields(uint8_t opcode) { return opcode < kOpCodeCount ? kRegisterFields[opcode] : 0; }

// lines stays parallel to code: entry i of lines is the source line of instruction i.
size_t chunk_emit(Chunk& chunk, Instruction ins, uint64_t line) {
    chunk.code.push_back(ins);
    chunk.lines.push_back(line);
    return chunk.code.size() - 1;
}

size_t chunk_add_constant(Chunk& chunk, VmValue value) {
    chunk.constants.push_back(std::move(value));
    return chunk.constants.size() - 1;
}

}  // namespace tarvo
