// The core registrar: fills the process-wide builtin table with the whole
// standard library, one module registrar after another in a fixed order, and
// builds the `std` namespace map that every interpreter defines as a global.
//
// Since a later registration of a name replaces the earlier one, the order of
// the registrars decides which handler a name registered twice ends up with.
#pragma once

#include <span>

#include "lang/span.hpp"
#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// Runs every registrar into `t`, in the documented order.  builtin_table()
// calls it once per process.
void register_stdlib(BuiltinTable& t);

// A new `std` map for one interpreter: the module namespaces (matematika/math,
// teks/string, koleksi/collections, json, ai/tensor/gpu, python) filled with
// the builtins of the process table.  Keys that share a namespace share one
// map.  create_interpreter defines it in the global scope, not as a constant.
Value build_std_namespace();

// The handler of names that need only exist (the evaluator does what their
// calls stand for, if anything): ignores its arguments and gives nihil.
EvalResult placeholder_builtin(CallContext& cx, std::span<const Value> args);

// Module registrars, in the order register_stdlib calls them.
void register_io_builtins(BuiltinTable& t);
void register_types_builtins(BuiltinTable& t);
void register_collection_builtins(BuiltinTable& t);
void register_concurrency_builtins(BuiltinTable& t);
void register_math_builtins(BuiltinTable& t);
void register_time_builtins(BuiltinTable& t);
void register_simd_builtins(BuiltinTable& t);
void register_graphql_builtins(BuiltinTable& t);
void register_shared_memory_builtins(BuiltinTable& t);
void register_regex_builtins(BuiltinTable& t);
void register_world_clock_builtins(BuiltinTable& t);  // step 26: replaces 12 time builtins
void register_bit_builtins(BuiltinTable& t);  // step 45: bit operations and integer casts
void register_type_size_builtins(BuiltinTable& t);  // step 45: sizeof, alignof, offsetof, C unions
void register_memory_builtins(BuiltinTable& t);  // step 45: memory and pointers
void register_machine_code_builtins(BuiltinTable& t);  // step 45: asm, native ELF
void register_c_declaration_builtins(BuiltinTable& t);  // step 45: C headers and C calls
void register_ownership_builtins(BuiltinTable& t);  // step 45: panics, traits, ownership notation
void register_smart_pointer_builtins(BuiltinTable& t);  // step 45: smart pointers, MutexRust, vektor

}  // namespace tarvo
