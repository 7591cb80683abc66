// Threads kept for the passes that spread their work over several threads
// (open's page check, a table's build, a read of its records): a pass wakes
// threads that wait instead of starting its own.  Starting a thread costs
// tens of microseconds on a virtual machine, as much as a small pass.
#pragma once

#include <cstdint>
#include <functional>

namespace tarvo::db {

// Runs `work` on the calling thread (after `first`, when given) and on up
// to `helpers` kept threads at once, and returns when every thread that took
// part has left it.  `work`
// must take what is left to do and return when nothing is (so a helper woken
// late finds nothing) and must not throw.  A kept thread that has not entered
// `work` by the time the calling thread leaves it no longer does; while
// another pass holds the threads, the calling thread works alone.  Neither
// function may throw.
void run_with_kept_threads(unsigned helpers, const std::function<void()>& work,
                           const std::function<void()>& first = nullptr);

// Runs `run` over [0, items) in runs of `run_size`, on the calling thread
// and, for `per_thread` items or more, on kept threads while processors are
// idle.  Threads take runs in turn, so a thread the system holds back delays
// no more than its run.  The calling thread does `first` (when given) before
// it takes a run.  What a run or `first` throws is thrown here once every
// thread has stopped, the runs not yet taken left undone.
void spread_runs(uint32_t items, uint32_t run_size, uint32_t per_thread,
                 const std::function<void(uint32_t first, uint32_t count)>& run,
                 const std::function<void()>& first = nullptr);

}  // namespace tarvo::db
