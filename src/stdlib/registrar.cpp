// The core registrar: the module list of the standard library.
//
// The full order, which kModules keeps to:
//   1 io, 2 types, 3 collections, 4 concurrency, 5 math (with decimals),
//   6 time, 7 crypto, 8 ui, 9 SIMD, 10 GraphQL, 11 gRPC, 12 shared memory,
//   13 regex, 14 config formats, 15 compression, 16 data structures, 17 http
//   (with reactive web and broadcast studio), 18 WebSocket, 19 text,
//   20 advanced math, 21 system, 22 OS kernel, 23 i18n, 24 Nusantara scripts,
//   25 world scripts, 26 world clock, 27 system pillar, 28 waves, 29 fintech,
//   30 game3d, 31 web3, 32 industry, 33 office suite, 34 smart city,
//   35 storage, 36 security, 37 distributed, 38 spatial, 39 networking,
//   40 multimedia, 41 web enterprise, 42 desktop native, 43 mobile, 44 GPU,
//   45 the low-level core builtins (bit operations, integer casts, type
//   sizes, memory, machine code, C declarations, deferred calls and select,
//   panics/traits/ownership, smart pointers, MutexRust, vektor),
//   46 the `std` namespace map, made per interpreter from the modules'
//   namespaces.
// A module joins with its ModuleDef at its place in kModules.
//
// The registrar's own module holds the deferred-call and select names of step
// 45, and the built-in modules and namespaces whose builtins belong to library
// modules not written yet (system, AI/GPU, Python): `impor` already
// knows those names, and `std` has their keys.
#include "stdlib/registrar.hpp"

#include <string_view>

#include "runtime/interpreter.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/concurrency/select.hpp"
#include "stdlib/runtime_hooks.hpp"

namespace tarvo {

extern const ModuleDef kHttpModule;  // web/http: client builtins and ServerHttp servers
extern const ModuleDef kReactiveModule;  // web/reactive: register_reactive_builtins, the reactive components
extern const ModuleDef kBroadcastModule;  // web/broadcast: register_broadcast_builtins, the studio builtins
extern const ModuleDef kWeb3Module;  // stdlib/web3
extern const ModuleDef kOfficeModule;  // office/builtins
extern const ModuleDef kWebEnterpriseModule;  // stdlib/web_enterprise

EvalResult placeholder_builtin(CallContext& cx, std::span<const Value>) { return Value::nihil(); }

namespace {

// `tunda f`: a program's call defers its first argument to the end of the
// running function (or program), ignoring the others; a detached call does
// nothing.
EvalResult daftar_tunda(CallContext& cx, std::span<const Value> args) {
    if (Interpreter* caller = cx.caller(); caller && !args.empty()) caller->deferred.push_back(args[0]);
    return Value();
}

// Step 45, the deferred calls and select, whose work is done in the calling
// interpreter.
constexpr BuiltinRow kDeferAndSelect[] = {
    {"_daftar_tunda", 1, daftar_tunda, true},
    {"_eksekusi_pilih_saluran", kAnyArity, builtin_eksekusi_pilih_saluran},
};

constexpr std::string_view kOsNames[] = {"os", "sys", "sistem"};
constexpr std::string_view kOsMembers[] = {"ambil_env",       "argumen_cli",       "arsitektur_cpu",
                                           "atur_env",        "direktori_kerja",   "jalankan_perintah",
                                           "jumlah_inti_cpu", "keluar",            "nama_os"};
constexpr std::string_view kTensorNames[] = {"ai", "gpu", "tensor"};
constexpr std::string_view kTensorMembers[] = {"alokasi_gpu", "info_perangkat_gpu", "luncurkan_kernel",
                                               "salin_dari_gpu", "salin_ke_gpu"};
constexpr std::string_view kTensorPrefixes[] = {"ai_", "gpu_", "tensor_"};
constexpr std::string_view kPythonNames[] = {"python"};
constexpr std::string_view kPythonMembers[] = {"eval_python", "impor_python", "panggil_python", "tensor_ke_dlpack"};
constexpr AliasRow kPythonImportAliases[] = {
    {"import_module", "impor_python", {}},
    {"eval", "eval_python", {}},
    {"call", "panggil_python", {}},
};

constexpr ImportModule kCoreImports[] = {
    {kOsNames, kOsMembers, {}, {}},
    {kTensorNames, kTensorMembers, kTensorPrefixes, {}},
    {kPythonNames, kPythonMembers, {}, kPythonImportAliases},
};

constexpr std::string_view kTensorKeys[] = {"ai", "tensor", "gpu"};
constexpr std::string_view kTensorNamespace[] = {
    "tensor_baru",     "tensor_nol",        "tensor_satu",      "tensor_matmul",   "tensor_tambah",
    "tensor_kurang",   "tensor_kali",       "tensor_transpose", "tensor_reshape",  "tensor_relu",
    "tensor_gelu",     "tensor_silu",       "tensor_softmax",   "tensor_rms_norm", "tensor_layer_norm",
    "tensor_perhatian", "tensor_jumlah",    "tensor_rata_rata", "tensor_argmax",   "tensor_ke_dlpack",
    "info_perangkat_gpu", "GpuPipeline",    "eksekusi_gpu"};
constexpr AliasRow kTensorAliases[] = {
    {"zeros", "tensor_nol", {}},
    {"ones", "tensor_satu", {}},
    {"matmul", "tensor_matmul", {}},
    {"attention", "tensor_perhatian", {}},
};
constexpr std::string_view kPythonKeys[] = {"python"};
constexpr std::string_view kPythonNamespace[] = {"impor_python", "panggil_python", "eval_python", "tensor_ke_dlpack"};
constexpr AliasRow kPythonAliases[] = {
    {"import_module", "impor_python", {}},
    {"call", "panggil_python", {}},
    {"eval", "eval_python", {}},
};

constexpr StdNamespace kCoreNamespaces[] = {
    {5, kTensorKeys, kTensorNamespace, kTensorAliases},
    {6, kPythonKeys, kPythonNamespace, kPythonAliases},
};

constexpr ModuleDef kCoreModule{
    .name = "core",
    .builtins = kDeferAndSelect,
    .imports = kCoreImports,
    .std_namespaces = kCoreNamespaces,
};

constexpr const ModuleDef* kModules[] = {
    &kIoModule,           // 1
    &kTypesModule,        // 2
    &kCollectionsModule,  // 3
    &kConcurrencyModule,  // 4
    &kMathModule,         // 5
    &kDecimalModule,      // 5
    &kTimeModule,         // 6
    &kCryptoModule,       // 7
    &kSimdModule,         // 9
    &kGraphqlModule,      // 10
    &kGrpcModule,         // 11
    &kSharedMemoryModule,  // 12
    &kRegexModule,        // 13
    &kHttpModule,         // 17
    &kReactiveModule,     // 17
    &kBroadcastModule,    // 17
    &kWebSocketModule,    // 18
    &kWorldClockModule,   // 26
    &kZovizavavModule,    // 28: the database builtins of the waves step
    &kWeb3Module,         // 31
    &kOfficeModule,       // 33
    &kNetworkingModule,   // 39
    &kWebEnterpriseModule,  // 41
    &kDesktopNativeModule,  // 42
    // 45: low-level core builtins.
    &kBitsModule,
    &kTypeSizeModule,
    &kMemoryModule,
    &kMachineCodeModule,
    &kCDeclarationModule,
    &kCoreModule,
    &kOwnershipModule,
    &kSmartPointerModule,
};

}  // namespace

void register_stdlib() {
    install_runtime_hooks();
    install_process_modules(kModules);
}

}  // namespace tarvo
