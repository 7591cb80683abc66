// The time module's builtin tables.  The module registers 19 builtins; the
// world-clock module, registered later, binds twelve of the same names to its
// own handlers, so in a running interpreter only seven of these rows stay in
// force.  The rows are exposed so that every handler stays reachable by name.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/builtin.hpp"

namespace tarvo {

// The 19 rows of the time module, in registration order.
std::span<const BuiltinRow> time_builtin_rows();

// The 12 rows of the world-clock module, in registration order.
std::span<const BuiltinRow> world_clock_builtin_rows();

// `waktu_utc_ms`, whose handler both modules register.
EvalResult waktu_utc_ms(CallContext& cx, std::span<const Value> args);

// The sleep of `tunggu`: a count of milliseconds as seconds and nanoseconds.
// NaN gives 0, the fraction is dropped and a count beyond 64 bits is clamped.
struct SleepSpan {
    uint64_t seconds;
    uint32_t nanos;
};
SleepSpan sleep_span_from_ms(double ms);

}  // namespace tarvo
