// Interned identifiers.  Every name the parser reads and every builtin name is
// turned once into a small integer, so that scope lookups compare integers and
// never hash a string again on a hot path.  The table is process-wide and only
// grows; symbols are valid in every thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

using Symbol = uint32_t;

// Symbol 0 is never handed out; it stands for "no symbol yet".
inline constexpr Symbol kNoSymbol = 0;

Symbol intern(std::string_view name);
const std::string& symbol_name(Symbol sym);
// Number of symbols handed out so far plus one (the largest symbol is this minus one).
uint32_t symbol_count();

}  // namespace tarvo
