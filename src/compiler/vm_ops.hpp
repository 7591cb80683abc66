// The value operations of the register VM: arithmetic, decimal, bit and
// comparison opcodes, and the array, map, text and vector opcodes.  Each
// computes from its sources before writing its destination (which may be one
// of them) and, when it fails, writes nothing and gives its error text.
//
// Where the language's own operators would answer differently (a comparison
// of kinds it cannot order, a text joined by a compound assignment), the
// operation fails: the run ends and the interpreter takes over.
#pragma once

#include <optional>
#include <string>

#include "compiler/bytecode.hpp"

namespace tarvo {

using VmOpError = std::optional<std::string>;

// Add .. Mod, the decimal, bit and comparison opcodes: dst := l op r.
// `imm` carries kImmCompound for a compound assignment.
VmOpError vm_binary_op(OpCode op, VmValue& dst, const VmValue& l, const VmValue& r, uint32_t imm);

// ArrayGet, MapGet, ArrayLen (r unused), VecDot, VecAdd, VecScale.
VmOpError vm_read_op(OpCode op, VmValue& dst, const VmValue& l, const VmValue& r);
// ArraySet and MapSet (target[key] := value) and ArrayPush (key unused).
VmOpError vm_store_op(OpCode op, const VmValue& target, const VmValue& key, const VmValue& value);

// The text the language shows for a value (what `cetak` prints and text `+`
// joins): nihil, numbers as the interpreter writes them, quoted texts inside
// lists, map entries sorted.  Fails where the interpreter's checked display
// fails (a container that holds itself, a text past the size limit).
VmOpError vm_append_language_display(std::string& out, const VmValue& v);

}  // namespace tarvo
