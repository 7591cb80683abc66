// Stopping a run from another thread.
//
// Whoever runs language code on a thread it may have to give up on (a request
// past its time limit) keeps a `RunCancellation` and installs it on that
// thread with a `CancellableRun` for the time of the run.  request() then
// makes the run end with a Runtime error (kRunCancelledMessage) at its next
// loop back-edge or call.  The flag is per thread rather than per interpreter
// so that the fresh interpreters a run makes on the same thread (callbacks of
// builtins) stop with it.  The request stays set: a `coba` that catches the
// error meets it again at the next back-edge or call.
#pragma once

#include <atomic>

namespace tarvo {

inline constexpr const char* kRunCancelledMessage = "Eksekusi program dihentikan";

class RunCancellation {
public:
    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

private:
    friend class CancellableRun;
    std::atomic<bool> requested_{false};
};

// The thread's runs stop when `cancellation` is requested, from here until
// the end of this scope; the cancellation must outlive the scope.
class CancellableRun {
public:
    explicit CancellableRun(const RunCancellation& cancellation) noexcept : outer_(t_flag) {
        t_flag = &cancellation.requested_;
    }
    ~CancellableRun() { t_flag = outer_; }
    CancellableRun(const CancellableRun&) = delete;
    CancellableRun& operator=(const CancellableRun&) = delete;

    // Whether the run on this thread was asked to stop: one relaxed load, for
    // the hot paths (calls and loop back-edges).
    static bool requested() noexcept { return t_flag->load(std::memory_order_relaxed); }

private:
    // Never set: the flag of a thread that runs nothing cancellable.
    static inline constinit std::atomic<bool> never_{false};
    static inline constinit thread_local const std::atomic<bool>* t_flag = &never_;
    const std::atomic<bool>* outer_;
};

}  // namespace tarvo
