// The expected spans of the front-end tests, written at(line, column).
#pragma once

#include <cstdint>

#include "lang/span.hpp"

namespace tarvo {

inline Span at(uint64_t line, uint32_t column) { return Span{line, column}; }

}  // namespace tarvo
