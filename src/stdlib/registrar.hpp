// The core registrar: the standard library's modules in their fixed order,
// handed to the process runtime at start-up.
//
// Each module file declares one ModuleDef (runtime/module_def.hpp): its
// builtin rows, constants, built-in modules for `impor`, `std` namespaces and
// host types.  A name may be bound by one module only, so the order of the
// list decides only where names sit in the global scope, not which handler
// a name gets.
#pragma once

#include <span>

#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/module_def.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// Makes the standard library the module list of the process runtime
// (install_process_modules).  Every program entry point calls it once, before
// anything else.
void register_stdlib();

// The handler of names that need only exist (the evaluator does what their
// calls stand for, if anything): ignores its arguments and gives nihil.
EvalResult placeholder_builtin(CallContext& cx, std::span<const Value> args);

// The modules, in the order of the registrar's list.
extern const ModuleDef kIoModule;
extern const ModuleDef kTypesModule;
extern const ModuleDef kCollectionsModule;
extern const ModuleDef kConcurrencyModule;
extern const ModuleDef kMathModule;
extern const ModuleDef kDecimalModule;  // registered by the mathematics step, after its constants
extern const ModuleDef kTimeModule;
extern const ModuleDef kCryptoModule;
extern const ModuleDef kSimdModule;
extern const ModuleDef kGraphqlModule;
extern const ModuleDef kGrpcModule;  // gRPC services and protobuf (stdlib/grpc)
extern const ModuleDef kSharedMemoryModule;
extern const ModuleDef kRegexModule;
extern const ModuleDef kWebSocketModule;  // the queue family (web/ws)
extern const ModuleDef kWorldClockModule;
extern const ModuleDef kZovizavavModule;    // the database builtins
extern const ModuleDef kNetworkingModule;  // stdlib/networking
extern const ModuleDef kDesktopNativeModule;  // the desktop shell (desktop/)
extern const ModuleDef kBitsModule;          // bit operations and integer casts
extern const ModuleDef kTypeSizeModule;      // sizeof, alignof, offsetof, C unions
extern const ModuleDef kMemoryModule;        // memory and pointers
extern const ModuleDef kMachineCodeModule;   // asm, native ELF
extern const ModuleDef kCDeclarationModule;  // C headers and C calls
extern const ModuleDef kOwnershipModule;     // panics, traits, ownership notation
extern const ModuleDef kSmartPointerModule;  // smart pointers, MutexRust, vektor

}  // namespace tarvo
