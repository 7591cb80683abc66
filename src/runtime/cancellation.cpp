#include "runtime/cancellation.hpp"

#include <algorithm>

namespace tarvo {

void RunCancellation::request() noexcept {
    const std::lock_guard guard(state_->lock);
    state_->requested = true;
    for (std::atomic<bool>* stop : state_->threads) stop->store(true, std::memory_order_relaxed);
}

bool RunCancellation::requested() const noexcept {
    const std::lock_guard guard(state_->lock);
    return state_->requested;
}

CancellableRun::CancellableRun(RunCancellation cancellation)
    : cancellation_(std::move(cancellation)), outer_(t_current) {
    RunCancellation::State& state = *cancellation_.state_;
    const std::lock_guard guard(state.lock);
    state.threads.push_back(&t_stop);
    t_stop.store(state.requested, std::memory_order_relaxed);
    t_current = this;
}

CancellableRun::~CancellableRun() {
    {
        RunCancellation::State& state = *cancellation_.state_;
        const std::lock_guard guard(state.lock);
        // This thread's entry; a nested run on the same thread added its own
        // later and removed it already.
        state.threads.erase(std::find(state.threads.rbegin(), state.threads.rend(), &t_stop).base() - 1);
    }
    t_current = outer_;
    if (!outer_) {
        t_stop.store(false, std::memory_order_relaxed);
        return;
    }
    // Under the outer lock, so that a request of the outer run made meanwhile
    // is not overwritten.
    RunCancellation::State& outer = *outer_->cancellation_.state_;
    const std::lock_guard guard(outer.lock);
    t_stop.store(outer.requested, std::memory_order_relaxed);
}

std::optional<RunCancellation> CancellableRun::current() {
    if (!t_current) return std::nullopt;
    return t_current->cancellation_;
}

}  // namespace tarvo
