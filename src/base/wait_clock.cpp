/*
 * The waits' clock is the steady clock plus one process-wide offset of skipped nanoseconds, which
 * skipping and pausing only ever raise, so it never runs backward; the skip setting is read once
 * before main.
 */
#include "base/wait_clock.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tarvo {

namespace {

// Read before main, while no thread can change the environment.
const bool kSkips = [] {
    const char* v = std::getenv("TARVO_WAKTU_LOMPAT");
    return v && std::strcmp(v, "1") == 0;
}();

// Nanoseconds skipped so far; only grows.
std::atomic<int64_t> skipped{0};

}  // namespace

bool wait_clock_skips() { return kSkips; }

WaitTime wait_clock_now() {
    return std::chrono::steady_clock::now() + std::chrono::nanoseconds(skipped.load(std::memory_order_relaxed));
}

void wait_clock_skip_to(WaitTime t) {
    // The offset that would make the steady clock read t now; negative when t is already past.
    const int64_t needed = std::chrono::duration_cast<std::chrono::nanoseconds>(t - std::chrono::steady_clock::now()).count();
    int64_t current = skipped.load(std::memory_order_relaxed);
    // Raises the offset only if needed is larger: current 3 s and needed 5 s stores 5 s, while a
    // concurrent raise to 7 s makes the failed exchange reload 7 s and end the loop.
    while (current < needed && !skipped.compare_exchange_weak(current, needed, std::memory_order_relaxed)) {
    }
}

void wait_clock_pause(std::chrono::steady_clock::duration d) {
    if (!kSkips) {
        std::this_thread::sleep_for(d);
        return;
    }
    skipped.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(), std::memory_order_relaxed);
}

}  // namespace tarvo
