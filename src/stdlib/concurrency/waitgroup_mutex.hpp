// Wait groups (`GrupTunggu`) and language mutexes (`KunciMutex`), registered
// process-wide under numeric ids like channels.
//
// A wait-group wait gives up after 10 seconds and returns as if the count had
// reached zero.  A mutex lock that cannot take the mutex within 10 seconds
// fails with a Runtime error: taking it anyway would let two threads into the
// section it guards.  Mutexes have no owner: any thread may unlock.
#pragma once

#include <span>

#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

EvalResult builtin_grup_tunggu(std::span<const Value> args, Span span);
EvalResult builtin_wg_tambah(std::span<const Value> args, Span span);
EvalResult builtin_wg_selesai(std::span<const Value> args, Span span);
EvalResult builtin_wg_tunggu(std::span<const Value> args, Span span);

// Also bound as `MutexRust` by the core registrar.
EvalResult builtin_kunci_mutex(std::span<const Value> args, Span span);
EvalResult builtin_mutex_kunci(std::span<const Value> args, Span span);
EvalResult builtin_mutex_buka(std::span<const Value> args, Span span);

}  // namespace tarvo
