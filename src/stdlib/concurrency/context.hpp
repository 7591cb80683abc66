// Contexts: cancellation and request-scoped values carried across language
// threads.  A context is a root or the child of another; cancelling one
// records a reason, puts it once on the context's done channel (capacity 1),
// closes that channel and cancels every child, recursively.  A deadline is a
// detached timer thread that cancels with "context deadline exceeded".
//
// The cancel function handed to programs is a builtin named
// "__batal_konteks::" followed by the id (make_cancel_function).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lang/span.hpp"
#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

inline constexpr std::string_view kCancelFunctionPrefix = "__batal_konteks::";
inline constexpr const char* kContextCanceled = "context canceled";
inline constexpr const char* kContextDeadlineExceeded = "context deadline exceeded";

struct ConcurrencyRegistries;  // handles.hpp

// Of the context under `id` in `registries` (those of a runtime):
//
// Cancels the context and its children with `reason`; the first cancellation
// of a context wins.  An unknown id does nothing.
void cancel_context(ConcurrencyRegistries& registries, uint64_t id, const std::string& reason);
// The reason as a `teks`, or nihil while the context is active or unknown.
Value context_error(ConcurrencyRegistries& registries, uint64_t id);
bool context_is_done(ConcurrencyRegistries& registries, uint64_t id);
// The value under `key` in the context (its ancestors' pairs were copied into
// it when it was made), or nihil.
Value context_value(ConcurrencyRegistries& registries, uint64_t id, std::string_view key);

// The cancel function of a context: a builtin of arity 0 named
// kCancelFunctionPrefix followed by `id_text`.  A program's call, whatever its
// arguments, reads the id from that name (an optional "+" and decimal digits
// that fit in 64 bits) and cancels the context of that id in the caller's
// runtime with kContextCanceled; a name that does not read so cancels nothing.
// It gives nihil; a detached call does nothing.
Value make_cancel_function(std::string_view id_text);

EvalResult builtin_konteks_latar(CallContext& cx, std::span<const Value> args);
EvalResult builtin_konteks_dengan_batal(CallContext& cx, std::span<const Value> args);
EvalResult builtin_konteks_dengan_batas_waktu(CallContext& cx, std::span<const Value> args);
EvalResult builtin_konteks_dengan_nilai(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo
