// Stack bounds of the running thread, read once per thread with the pthread
// attributes of the thread itself (the main thread's come from its rlimit).
#include "base/stack_guard.hpp"

#include <pthread.h>

#include <cstdint>

namespace tarvo {

namespace {

// The lowest usable address of this thread's stack; 0 until asked or given, 1
// when it is unknown.
thread_local uintptr_t low = 0;

uintptr_t stack_low_bound() noexcept {
    if (low != 0) return low;
    low = 1;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) low = reinterpret_cast<uintptr_t>(addr);
        pthread_attr_destroy(&attr);
    }
    return low;
}

}  // namespace

void stack_set_low_bound(uintptr_t bound) noexcept { low = bound; }

bool stack_nearly_exhausted(size_t reserve) noexcept {
    uintptr_t low = stack_low_bound();
    if (low == 1) return false;
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return here < low + reserve;
}

}  // namespace tarvo
