// The stack guard answers from the bound given for the running thread (the
// process's own thread is given its bound at start instead of the system
// reading it from /proc).
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "base/stack_guard.hpp"

namespace tarvo {
namespace {

TEST(StackGuard, AnswersFromTheBoundGivenForTheThread) {
    std::thread([] {
        const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        stack_set_low_bound(here - 64 * 1024);
        EXPECT_TRUE(stack_nearly_exhausted(128 * 1024));
        EXPECT_FALSE(stack_nearly_exhausted(16 * 1024));
    }).join();
    // Another thread still reads its own bounds.
    std::thread([] { EXPECT_FALSE(stack_nearly_exhausted(16 * 1024)); }).join();
}

}  // namespace
}  // namespace tarvo
