// The core registrar and the `std` namespace map.
//
// The full order of register_stdlib, which every module registrar keeps to:
//   1 io, 2 types, 3 collections, 4 concurrency, 5 math, 6 time, 7 crypto,
//   8 ui, 9 SIMD, 10 GraphQL, 11 gRPC, 12 shared memory, 13 regex,
//   14 config formats, 15 compression, 16 data structures, 17 http (with
//   reactive web and broadcast studio), 18 WebSocket, 19 text, 20 advanced
//   math, 21 system, 22 OS kernel, 23 i18n, 24 Nusantara scripts, 25 world
//   scripts, 26 world clock, 27 system pillar, 28 waves, 29 fintech,
//   30 game3d, 31 web3, 32 industry, 33 office suite, 34 smart city,
//   35 storage, 36 security, 37 distributed, 38 spatial, 39 networking,
//   40 multimedia, 41 web enterprise, 42 desktop native, 43 mobile, 44 GPU,
//   45 the low-level core builtins (bit operations, integer casts, type
//   sizes, memory, machine code, C declarations, deferred calls and select,
//   panics/traits/ownership, smart pointers, MutexRust, vektor).
// A module joins by calling its registrar at its place below.
#include "stdlib/registrar.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "stdlib/runtime_hooks.hpp"

namespace tarvo {

EvalResult placeholder_builtin(CallContext& cx, std::span<const Value>) { return Value::nihil(); }

namespace {

// Step 45, the names that call_value handles itself.
constexpr BuiltinRow kDeferAndSelect[] = {
    {"_daftar_tunda", 1, placeholder_builtin},
    {"_eksekusi_pilih_saluran", kAnyArity, placeholder_builtin},
};

}  // namespace

void register_stdlib(BuiltinTable& t) {
    install_runtime_hooks();
    register_io_builtins(t);  // 1
    register_types_builtins(t);  // 2
    register_collection_builtins(t);  // 3
    register_concurrency_builtins(t);  // 4
    register_math_builtins(t);  // 5
    register_time_builtins(t);  // 6
    register_simd_builtins(t);  // 9
    register_graphql_builtins(t);  // 10
    register_shared_memory_builtins(t);  // 12
    register_regex_builtins(t);  // 13
    register_world_clock_builtins(t);  // 26

    // 45: low-level core builtins.
    register_bit_builtins(t);
    register_type_size_builtins(t);
    register_memory_builtins(t);
    register_machine_code_builtins(t);
    register_c_declaration_builtins(t);
    register_builtins(t, kDeferAndSelect);
    register_ownership_builtins(t);
    register_smart_pointer_builtins(t);
}

const BuiltinTable& builtin_table() {
    static const BuiltinTable table = [] {
        BuiltinTable t;
        register_stdlib(t);
        return t;
    }();
    return table;
}

// --- the std namespace map ------------------------------------------------------

namespace {

struct NamespaceSpec {
    std::vector<std::string_view> names;
    std::vector<std::pair<std::string_view, std::string_view>> aliases;  // alias, target
};

const NamespaceSpec kMathematics{
    {"PI", "E", "akar", "pangkat", "mutlak", "bulatkan", "bulat_bawah", "bulat_atas", "sin", "cos", "tan",
     "asin", "acos", "atan", "log", "log10", "log2", "eksponen", "acak", "acak_antara", "min", "maks", "kpk",
     "fpb", "faktorial", "hipotenusa"},
    {{"pi", "PI"}, {"e", "E"}, {"sqrt", "akar"}, {"pow", "pangkat"}, {"abs", "mutlak"},
     {"round", "bulatkan"}, {"floor", "bulat_bawah"}, {"ceil", "bulat_atas"}, {"max", "maks"}},
};
const NamespaceSpec kText{
    {"huruf_besar", "huruf_kecil", "pisah", "gabung", "ganti", "hapus_spasi", "apakah_diawali",
     "apakah_diakhiri", "mengandung", "cari_indeks", "potong", "ulangi_teks", "balik_teks", "panjang_karakter"},
    {{"upper", "huruf_besar"}, {"lower", "huruf_kecil"}, {"split", "pisah"}, {"join", "gabung"},
     {"replace", "ganti"}, {"strip", "hapus_spasi"}},
};
const NamespaceSpec kCollections{
    {"panjang", "len", "tambah", "hapus", "sisip", "sisipkan", "urutkan", "urut", "sorted", "balik",
     "reversed", "petakan", "peta", "map", "saring", "filter", "lipat", "rentang", "range", "enumerasi",
     "enumerate", "pasangkan", "zip", "jumlah", "sum", "semua", "all", "ada_yang", "any", "iris", "slice"},
    {},
};
const NamespaceSpec kJson{
    {"ke_json", "dari_json", "urai_json", "format_json"},
    {{"dumps", "ke_json"}, {"stringify", "ke_json"}, {"loads", "dari_json"}, {"parse", "dari_json"},
     {"urai_json", "dari_json"}},
};
const NamespaceSpec kTensor{
    {"tensor_baru", "tensor_nol", "tensor_satu", "tensor_matmul", "tensor_tambah", "tensor_kurang",
     "tensor_kali", "tensor_transpose", "tensor_reshape", "tensor_relu", "tensor_gelu", "tensor_silu",
     "tensor_softmax", "tensor_rms_norm", "tensor_layer_norm", "tensor_perhatian", "tensor_jumlah",
     "tensor_rata_rata", "tensor_argmax", "tensor_ke_dlpack", "info_perangkat_gpu", "GpuPipeline",
     "eksekusi_gpu"},
    {{"zeros", "tensor_nol"}, {"ones", "tensor_satu"}, {"matmul", "tensor_matmul"},
     {"attention", "tensor_perhatian"}},
};
const NamespaceSpec kPython{
    {"impor_python", "panggil_python", "eval_python", "tensor_ke_dlpack"},
    {{"import_module", "impor_python"}, {"call", "panggil_python"}, {"eval", "eval_python"}},
};

// The entries of one namespace as bound in the table, in insertion order (a
// later entry of an existing key replaces its value).  Table values need no
// reference count, so the plan is computed once and shared by every thread.
using NamespacePlan = std::vector<std::pair<std::string, Value>>;

NamespacePlan plan_namespace(const BuiltinTable& t, const NamespaceSpec& spec) {
    NamespacePlan plan;
    for (std::string_view name : spec.names)
        if (const Value* v = t.lookup(name)) plan.emplace_back(std::string(name), *v);
    for (auto [alias, target] : spec.aliases)
        if (const Value* v = t.lookup(target)) plan.emplace_back(std::string(alias), *v);
    return plan;
}

Value build_module_namespace(const NamespacePlan& plan) {
    ValueMap m;
    m.reserve(plan.size());
    for (const auto& [key, value] : plan) m.insert_or_assign(key, value);
    return Value::map(std::move(m));
}

struct StdPlan {
    NamespacePlan mathematics, text, collections, json, tensor, python;
};

const StdPlan& std_plan() {
    static const StdPlan plan = [] {
        const BuiltinTable& t = builtin_table();
        return StdPlan{plan_namespace(t, kMathematics), plan_namespace(t, kText),
                       plan_namespace(t, kCollections), plan_namespace(t, kJson),
                       plan_namespace(t, kTensor),      plan_namespace(t, kPython)};
    }();
    return plan;
}

}  // namespace

Value build_std_namespace() {
    const StdPlan& plan = std_plan();
    Value mathematics = build_module_namespace(plan.mathematics);
    Value text = build_module_namespace(plan.text);
    Value collections = build_module_namespace(plan.collections);
    Value tensor = build_module_namespace(plan.tensor);
    ValueMap m;
    m.reserve(11);
    m.insert_or_assign("matematika", mathematics);
    m.insert_or_assign("math", mathematics);
    m.insert_or_assign("teks", text);
    m.insert_or_assign("string", text);
    m.insert_or_assign("koleksi", collections);
    m.insert_or_assign("collections", collections);
    m.insert_or_assign("json", build_module_namespace(plan.json));
    m.insert_or_assign("ai", tensor);
    m.insert_or_assign("tensor", tensor);
    m.insert_or_assign("gpu", tensor);
    m.insert_or_assign("python", build_module_namespace(plan.python));
    return Value::map(std::move(m));
}

}  // namespace tarvo
