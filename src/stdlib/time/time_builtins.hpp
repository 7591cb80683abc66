// The time module's sleep arithmetic, shared with its tests.
#pragma once

#include <cstdint>

namespace tarvo {

// The sleep of `tunggu`: a count of milliseconds as seconds and nanoseconds.
// NaN gives 0, the fraction is dropped and a count beyond 64 bits is clamped.
struct SleepSpan {
    uint64_t seconds;
    uint32_t nanos;
};
SleepSpan sleep_span_from_ms(double ms);

}  // namespace tarvo
