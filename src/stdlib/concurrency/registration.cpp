// The concurrency registrar: threads, channels, wait groups, mutexes and
// contexts under their names and aliases (step 4 of the core registrar).
//
// Six of these names are carried out by call_value itself, which publishes or
// refreshes shared variables around them and skips the arity check
// (gabung_utas, saluran_terima, saluran_terima_ok, wg_tunggu, mutex_kunci,
// mutex_buka); their handlers therefore check their own arguments.
#include "runtime/builtin.hpp"
#include "stdlib/concurrency/channels.hpp"
#include "stdlib/concurrency/context.hpp"
#include "stdlib/concurrency/threads.hpp"
#include "stdlib/concurrency/waitgroup_mutex.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

constexpr BuiltinRow kConcurrencyBuiltins[] = {
    {"buat_utas", 1, builtin_buat_utas},
    {"_jalan_goroutine", 1, builtin_buat_utas},
    {"gabung_utas", 1, builtin_gabung_utas},
    {"saluran", kAnyArity, builtin_buat_saluran},
    {"buat_saluran", kAnyArity, builtin_buat_saluran},
    {"chan", kAnyArity, builtin_buat_saluran},
    {"saluran_kirim", 2, builtin_saluran_kirim},
    {"saluran_terima", 1, builtin_saluran_terima},
    {"saluran_terima_ok", 1, builtin_saluran_terima_ok},
    {"tutup_saluran", 1, builtin_tutup_saluran},
    {"close", 1, builtin_tutup_saluran},
    {"GrupTunggu", kAnyArity, builtin_grup_tunggu},
    {"WaitGroup", kAnyArity, builtin_grup_tunggu},
    {"wg_tambah", kAnyArity, builtin_wg_tambah},
    {"wg_selesai", 1, builtin_wg_selesai},
    {"wg_tunggu", 1, builtin_wg_tunggu},
    {"KunciMutex", kAnyArity, builtin_kunci_mutex},
    {"Mutex", kAnyArity, builtin_kunci_mutex},
    {"mutex_kunci", 1, builtin_mutex_kunci},
    {"mutex_buka", 1, builtin_mutex_buka},
    {"konteks_latar", kAnyArity, builtin_konteks_latar},
    {"context_background", kAnyArity, builtin_konteks_latar},
    {"Konteks", kAnyArity, builtin_konteks_latar},
    {"konteks_dengan_batal", kAnyArity, builtin_konteks_dengan_batal},
    {"context_with_cancel", kAnyArity, builtin_konteks_dengan_batal},
    {"konteks_dengan_batas_waktu", 2, builtin_konteks_dengan_batas_waktu},
    {"context_with_timeout", 2, builtin_konteks_dengan_batas_waktu},
    {"konteks_dengan_nilai", 3, builtin_konteks_dengan_nilai},
    {"context_with_value", 3, builtin_konteks_dengan_nilai},
};

}  // namespace

constexpr ModuleDef kConcurrencyModule{.name = "concurrency", .builtins = kConcurrencyBuiltins};

}  // namespace tarvo
