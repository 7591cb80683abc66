// How much of the running thread's stack is left.  Recursive walks (the
// parser, the evaluator, display and equality of nested values) ask before
// going one level deeper, so that deep recursion ends in an error instead of a
// crash, whatever stack size the thread was started with.
#pragma once

#include <cstddef>

namespace tarvo {

// What a recursive walk leaves free for the error path and its callers.
inline constexpr size_t kStackReserveBytes = 256 * 1024;

// True when fewer than `reserve` bytes of the running thread's stack remain.
// The thread's stack bounds are read once per thread; where they cannot be
// read, this answers false and callers rely on their depth bounds alone.
bool stack_nearly_exhausted(size_t reserve = kStackReserveBytes) noexcept;

}  // namespace tarvo
