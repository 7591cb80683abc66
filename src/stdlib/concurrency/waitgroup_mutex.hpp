// Wait groups (`GrupTunggu`) and language mutexes (`KunciMutex`), registered
// in their runtime under numeric ids like channels.
//
// A wait-group wait gives up after 10 seconds and returns as if the count had
// reached zero.  A mutex lock that cannot take the mutex within 10 seconds
// fails with a Runtime error: taking it anyway would let two threads into the
// section it guards.  Mutexes have no owner: any thread may unlock.
#pragma once

#include <span>

#include "lang/span.hpp"
#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

EvalResult builtin_grup_tunggu(CallContext& cx, std::span<const Value> args);
EvalResult builtin_wg_tambah(CallContext& cx, std::span<const Value> args);
EvalResult builtin_wg_selesai(CallContext& cx, std::span<const Value> args);
EvalResult builtin_wg_tunggu(CallContext& cx, std::span<const Value> args);

// Also bound as `MutexRust` by the core registrar.
EvalResult builtin_kunci_mutex(CallContext& cx, std::span<const Value> args);
EvalResult builtin_mutex_kunci(CallContext& cx, std::span<const Value> args);
EvalResult builtin_mutex_buka(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo
