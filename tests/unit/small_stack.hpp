// Runs a piece of a test on a thread with a small stack, so that a recursive
// walk that relies on a depth bound alone (and not on the stack guard) crashes
// the test instead of passing on the roomy main thread.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

#include <gtest/gtest.h>

namespace tarvo {

inline void run_on_small_stack(size_t stack_bytes, std::function<void()> body) {
    auto run = [](void* raw) -> void* {
        (*static_cast<std::function<void()>*>(raw))();
        return nullptr;
    };
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_bytes), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace tarvo
