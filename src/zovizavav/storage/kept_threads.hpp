// Threads kept for the passes that spread their work over several threads
// (open's page check, a table's build, a read of its records): a pass wakes
// threads that wait instead of starting its own.  Starting a thread costs
// tens of microseconds on a virtual machine, as much as a small pass.
#pragma once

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

}  // namespace tarvo::db
