// Durations as the commands print them: the largest of s, ms, µs and ns that
// keeps a whole part, then the significant fractional digits with trailing
// zeros dropped, no rounding ("1.25ms", "850ns", "2.000000001s").
#pragma once

#include <chrono>
#include <string>

namespace tarvo {

std::string format_duration(std::chrono::nanoseconds elapsed);

}  // namespace tarvo
