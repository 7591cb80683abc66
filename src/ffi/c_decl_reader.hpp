// The reader of C declaration texts (header files or inline text).  It is a
// line- and statement-based scanner, not a C parser: it understands "#define"
// constants, struct, union and enum definitions and function prototypes, and
// skips everything else without a word.  Structs and unions go to the C
// layouts, prototypes to the FFI registry (both of the importing runtime), and
// the import is summarised for the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "ffi/ffi_registry.hpp"
#include "runtime/value.hpp"

namespace tarvo {

class CLayouts;  // sys/c_layout.hpp

// What one import found, in statement order.
struct CHeaderSummary {
    std::vector<std::string> structs;  // a name may repeat
    std::vector<std::string> unions;
    std::vector<FfiFunction> functions;
    ValueMap defines;                             // name -> teks or angka; a later define replaces
    tsl::ordered_map<std::string, int64_t> enums;  // constant -> value; a later one replaces
};

// Reads `text` and registers what it finds; `registry` is the locked FFI
// registry.  Never fails.
CHeaderSummary import_c_declarations(FfiRegistry& registry, CLayouts& layouts, std::string_view text);

// The class of a type text in a prototype ("const char *" is String, "size_t"
// Long, anything unknown Int).
FfiType classify_ffi_type(std::string_view text);

// The value of a "#define": a quoted text, a hexadecimal, binary, shifted or
// decimal number (C suffixes dropped), or nothing.
std::optional<Value> parse_c_define_value(std::string_view text);

// The summary as the `kamus` a program receives: "defines", "enums",
// "structs", "unions" and "functions" (the function names).
Value c_header_summary_value(const CHeaderSummary& summary);

}  // namespace tarvo
