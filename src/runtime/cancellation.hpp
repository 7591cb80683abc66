// Stopping a run from another thread.
//
// Whoever runs language code on a thread it may have to give up on (a request
// past its time limit) keeps a `RunCancellation` and installs it on that
// thread with a `CancellableRun` for the time of the run.  request() then
// makes the run end with a Runtime error (kRunCancelledMessage) at its next
// loop back-edge or call.  The flag is per thread rather than per interpreter
// so that the fresh interpreters a run makes on the same thread (callbacks of
// builtins) stop with it; language threads the run starts install the same
// cancellation (CancellableRun::current()), so they stop with it too.  The
// request stays set: a `coba` that catches the error meets it again at the
// next back-edge or call.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tarvo {

inline constexpr const char* kRunCancelledMessage = "Eksekusi program dihentikan";

// A handle on one stop; copies share it.
class RunCancellation {
public:
    RunCancellation() : state_(std::make_shared<State>()) {}

    void request() noexcept;
    bool requested() const noexcept;

private:
    friend class CancellableRun;
    // The request and the stop flags of the threads running under it, which
    // request() sets: the hot paths then read their own thread's flag only.
    struct State {
        std::mutex lock;
        bool requested = false;
        std::vector<std::atomic<bool>*> threads;
    };
    std::shared_ptr<State> state_;
};

// The thread's runs stop when `cancellation` is requested, from here until
// the end of this scope.
class CancellableRun {
public:
    explicit CancellableRun(RunCancellation cancellation);
    ~CancellableRun();
    CancellableRun(const CancellableRun&) = delete;
    CancellableRun& operator=(const CancellableRun&) = delete;

    // Whether the run on this thread was asked to stop: one load of a
    // thread-local byte, for the hot paths (calls and loop back-edges).
    static bool requested() noexcept { return t_stop.load(std::memory_order_relaxed); }

    // The cancellation installed on this thread, for the threads a run
    // starts; none outside a CancellableRun.
    static std::optional<RunCancellation> current();

private:
    static inline constinit thread_local std::atomic<bool> t_stop{false};
    static inline constinit thread_local const CancellableRun* t_current = nullptr;
    RunCancellation cancellation_;
    const CancellableRun* outer_;
};

}  // namespace tarvo
