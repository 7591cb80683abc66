// The clock of the language's bounded waits (channel receives, select, wait
// groups, mutex locks, context deadlines) and of the monotonic time that
// programs read.
//
// It is the steady clock.  With TARVO_WAKTU_LOMPAT=1 in the environment, time
// skips instead of passing: a bounded wait whose condition does not hold gives
// up at once and the clock moves on to its deadline, and a pause moves the
// clock on by its length.  A golden test of a 10-second bound then takes no
// time and its program still sees the 10 seconds pass.  Only a program whose
// waits have no partner (nothing will ever arrive) behaves the same under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarvo {

using WaitTime = std::chrono::steady_clock::time_point;

// Whether time skips; fixed at start-up from the environment.
bool wait_clock_skips();

// Now on the waits' clock: the steady clock plus the time skipped so far.
WaitTime wait_clock_now();

// Moves the skipped time on so that the clock reads at least `t`.
void wait_clock_skip_to(WaitTime t);

// Lets `d` pass: sleeps, or skips it.
void wait_clock_pause(std::chrono::steady_clock::duration d);

// Waits on `cv` (its lock held in `lock`) until `ready()` holds or the clock
// reaches `deadline`; false when the deadline came first.
template <class Ready>
bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, WaitTime deadline, Ready ready) {
    if (!wait_clock_skips()) return cv.wait_until(lock, deadline, ready);
    if (ready()) return true;
    wait_clock_skip_to(deadline);
    return false;
}

// The same without a condition: returns at a wake-up or at the deadline.
inline void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, WaitTime deadline) {
    if (!wait_clock_skips()) {
        cv.wait_until(lock, deadline);
        return;
    }
    wait_clock_skip_to(deadline);
}

}  // namespace tarvo
