// The concurrency registrar: threads, channels, wait groups, mutexes and
// contexts under their names and aliases (step 4 of the core registrar).
//
// The names that acquire or release (gabung_utas, saluran_terima,
// saluran_terima_ok, wg_tunggu, mutex_kunci, mutex_buka, wg_selesai) keep the
// calling interpreter's shared variables in step around their work and take
// any number of arguments from a program's call; their handlers therefore
// check their own arguments.
#include "runtime/builtin.hpp"
#include "stdlib/concurrency/channels.hpp"
#include "stdlib/concurrency/context.hpp"
#include "stdlib/concurrency/shared_variables.hpp"
#include "stdlib/concurrency/threads.hpp"
#include "stdlib/concurrency/waitgroup_mutex.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

constexpr BuiltinRow kConcurrencyBuiltins[] = {
    {"buat_utas", 1, builtin_buat_utas},
    {"_jalan_goroutine", 1, builtin_buat_utas},
    {"gabung_utas", 1, acquire_then_refresh<builtin_gabung_utas>, true},
    {"saluran", kAnyArity, builtin_buat_saluran},
    {"buat_saluran", kAnyArity, builtin_buat_saluran},
    {"chan", kAnyArity, builtin_buat_saluran},
    {"saluran_kirim", 2, builtin_saluran_kirim},
    {"saluran_terima", 1, acquire_then_refresh<builtin_saluran_terima>, true},
    {"saluran_terima_ok", 1, acquire_then_refresh<builtin_saluran_terima_ok>, true},
    {"tutup_saluran", 1, builtin_tutup_saluran},
    {"close", 1, builtin_tutup_saluran},
    {"GrupTunggu", kAnyArity, builtin_grup_tunggu},
    {"WaitGroup", kAnyArity, builtin_grup_tunggu},
    {"wg_tambah", kAnyArity, builtin_wg_tambah},
    {"wg_selesai", 1, publish_then_release<builtin_wg_selesai>, true},
    {"wg_tunggu", 1, acquire_then_refresh<builtin_wg_tunggu>, true},
    {"KunciMutex", kAnyArity, builtin_kunci_mutex},
    {"Mutex", kAnyArity, builtin_kunci_mutex},
    {"mutex_kunci", 1, acquire_then_refresh<builtin_mutex_kunci>, true},
    {"mutex_buka", 1, publish_then_release<builtin_mutex_buka>, true},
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
