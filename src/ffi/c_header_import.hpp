// Importing C headers and calling declared C functions: the work behind
// `impor_header_c` / `urai_header_c` (which a program's call also uses to
// define the header's constants and functions in the caller's scope),
// `panggil_c` and the "__c_ffi::" builtins.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

class Environment;
class Runtime;  // runtime/runtime.hpp

// The name prefix of the builtins that call a declared C function.
inline constexpr std::string_view kCFunctionBuiltinPrefix = "__c_ffi::";

// The C declaration text of an import: the whole content of the file when
// `text` ends in ".h" and names a file whose metadata can be read, else the
// text itself.  A file that cannot be read fails with "Gagal membaca header C
// '{}': {}".
Result<std::string, ControlFlow> c_header_source(const std::string& text, Span span);

// Reads the header into the registries of `runtime` and gives the summary map.
EvalResult import_c_header(Runtime& runtime, const std::string& text, Span span);

// The same, and also defines every define and enum constant as a constant of
// `scope`, and every declared function as a builtin named "__c_ffi::" + its
// name (arity: its parameter count, any for a variadic one) that calls the
// function.  `argument`'s display text names the header.
EvalResult import_c_header_into_scope(Runtime& runtime, Environment& scope, const Value& argument, Span span);

// A call of a function declared in `runtime`, under its FFI registry lock.
EvalResult call_declared_c_function(Runtime& runtime, std::string_view name, std::span<const Value> args);

}  // namespace tarvo
