// How much of the running thread's stack is left.  Recursive walks (the
// parser, the evaluator, display and equality of nested values) ask before
// going one level deeper, so that deep recursion ends in an error instead of a
// crash, whatever stack size the thread was started with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo {

// What a recursive walk leaves free for the error path and its callers.
inline constexpr size_t kStackReserveBytes = 256 * 1024;

// True when fewer than `reserve` bytes of the running thread's stack remain.
// The thread's stack bounds are read once per thread; where they cannot be
// read, this answers false and callers rely on their depth bounds alone.
bool stack_nearly_exhausted(size_t reserve = kStackReserveBytes) noexcept;

// Gives the running thread's lowest usable stack address where the caller
// knows it: the process's own thread, whose bounds the system would read from
// a file under /proc on the first question.
void stack_set_low_bound(uintptr_t low) noexcept;

}  // namespace tarvo
