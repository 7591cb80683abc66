// Wait-group counters and language mutexes.
//
// Both waits sleep on the state's condition variable, woken by the counter
// reaching zero or by an unlock, and re-check their deadline on every wake.
#include "stdlib/concurrency/waitgroup_mutex.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include <fmt/core.h>

#include "base/wait_clock.hpp"
#include "runtime/numeric.hpp"
#include "stdlib/concurrency/handles.hpp"

namespace tarvo {

// Outside the anonymous namespace: the registries (handles.hpp) name them.
struct WaitGroupState {
    // Held only while the counter is read or changed, never for the whole span of a language-level
    // wait.
    std::mutex lock;
    int64_t counter = 0;  // never below 0
    // Notified, waking every waiter, each time waitgroup_add leaves the counter at zero, including
    // when it was already zero.
    std::condition_variable zero;
};

// `locked` is the language mutex; the std::mutex is held only to test and set it, so a language
// mutex held for a long time blocks no OS thread inside these functions.
struct MutexState {
    std::mutex lock;
    bool locked = false;
    std::condition_variable released;
};

namespace {

// Bounds both waits; the 10 seconds in the error texts of wg_tunggu and mutex_kunci are this
// value.
constexpr auto kWaitBound = std::chrono::seconds(10);

// Looks the id up without taking it out of the registry, so the group stays usable after each
// call; an id with no registered group is a Runtime error.
Result<std::shared_ptr<WaitGroupState>, ControlFlow> wait_group_argument(const CallContext& cx,
                                                                         std::span<const Value> args,
                                                                         const char* name) {
    if (args.empty()) return runtime_err(fmt::format("{} memerlukan 1 argumen (grup_tunggu)", name), cx.span);
    uint64_t id = TRY(handle_id_from_value(args[0], "GrupTunggu", cx.span));
    std::shared_ptr<WaitGroupState> state = concurrency_registries(cx.runtime()).wait_groups.find(id);
    if (!state) return runtime_err("GrupTunggu tidak ditemukan", cx.span);
    return state;
}

// Same lookup for mutexes: a handle whose id is not in the registry gives "KunciMutex tidak
// ditemukan".
Result<std::shared_ptr<MutexState>, ControlFlow> mutex_argument(const CallContext& cx, std::span<const Value> args,
                                                                const char* name) {
    if (args.empty()) return runtime_err(fmt::format("{} memerlukan 1 argumen (mutex)", name), cx.span);
    uint64_t id = TRY(handle_id_from_value(args[0], "KunciMutex", cx.span));
    std::shared_ptr<MutexState> state = concurrency_registries(cx.runtime()).mutexes.find(id);
    if (!state) return runtime_err("KunciMutex tidak ditemukan", cx.span);
    return state;
}

// Adds `amount` (saturating); at zero or below the counter is 0 and the
// waiters wake.
void waitgroup_add(WaitGroupState& wg, int64_t amount) {
    std::lock_guard<std::mutex> lock(wg.lock);
    int64_t sum;
    // On overflow the sum saturates in the direction of `amount`: counter 5 plus INT64_MAX becomes
    // INT64_MAX rather than wrapping negative.
    if (__builtin_add_overflow(wg.counter, amount, &sum)) sum = amount > 0 ? INT64_MAX : INT64_MIN;
    // Going below zero is clamped: counter 2 with amount -3 gives sum -1, so the counter becomes 0
    // and the waiters wake.
    if (sum <= 0) {
        wg.counter = 0;
        wg.zero.notify_all();
    } else {
        wg.counter = sum;
    }
}

// False when the counter stayed above zero for the whole bound.
bool waitgroup_wait(WaitGroupState& wg) {
    std::unique_lock<std::mutex> lock(wg.lock);
    // The deadline is fixed once before waiting, so spurious wakes re-check the predicate without
    // extending the 10-second bound.
    return wait_until(wg.zero, lock, wait_clock_now() + kWaitBound, [&] { return wg.counter <= 0; });
}

// False when the mutex stayed locked for the whole bound.
bool mutex_state_lock(MutexState& m) {
    std::unique_lock<std::mutex> lock(m.lock);
    // The predicate is re-checked under m.lock on every wake, so a waiter woken after another took
    // the mutex sleeps again.
    if (!wait_until(m.released, lock, wait_clock_now() + kWaitBound, [&] { return !m.locked; }))
        return false;
    // Set under the same hold as the check, so two woken waiters cannot both see the mutex free
    // and both take it.
    m.locked = true;
    return true;
}

void mutex_state_unlock(MutexState& m) {
    std::lock_guard<std::mutex> lock(m.lock);
    // Clears `locked` without checking who set it or whether it was set; notify_one suffices
    // because only one waiter can take the mutex.
    m.locked = false;
    m.released.notify_one();
}

}  // namespace

// A new group starts at counter 0, so a wait on it succeeds at once until wg_tambah raises the
// counter; arguments are ignored.
EvalResult builtin_grup_tunggu(CallContext& cx, std::span<const Value>) {
    Registry<WaitGroupState>& wait_groups = concurrency_registries(cx.runtime()).wait_groups;
    uint64_t id = wait_groups.next_id();
    wait_groups.insert(id, std::make_shared<WaitGroupState>());
    return Value::map(handle_entries("GrupTunggu", id));
}

EvalResult builtin_wg_tambah(CallContext& cx, std::span<const Value> args) {
    std::shared_ptr<WaitGroupState> wg = TRY(wait_group_argument(cx, args, "wg_tambah"));
    // Defaults to 1 when the second argument is missing or not a number; a negative amount lowers
    // the counter like that many wg_selesai calls.
    int64_t amount = args.size() >= 2 && args[1].is_number() ? double_to_int64_saturating(args[1].as_number()) : 1;
    waitgroup_add(*wg, amount);
    return Value();
}

EvalResult builtin_wg_selesai(CallContext& cx, std::span<const Value> args) {
    std::shared_ptr<WaitGroupState> wg = TRY(wait_group_argument(cx, args, "wg_selesai"));
    waitgroup_add(*wg, -1);
    return Value();
}

EvalResult builtin_wg_tunggu(CallContext& cx, std::span<const Value> args) {
    std::shared_ptr<WaitGroupState> wg = TRY(wait_group_argument(cx, args, "wg_tunggu"));
    // Going on as if the group were done would let the program read results
    // its workers have not written yet.
    if (!waitgroup_wait(*wg)) {
        // Reads the id again only for the message; the same argument already passed
        // handle_id_from_value in wait_group_argument.
        uint64_t id = TRY(handle_id_from_value(args[0], "GrupTunggu", cx.span));
        return runtime_err(fmt::format("GrupTunggu {} belum selesai setelah menunggu 10 detik", id), cx.span);
    }
    return Value();
}

EvalResult builtin_kunci_mutex(CallContext& cx, std::span<const Value> args) {
    Registry<MutexState>& mutexes = concurrency_registries(cx.runtime()).mutexes;
    uint64_t id = mutexes.next_id();
    mutexes.insert(id, std::make_shared<MutexState>());
    // The optional initial value is stored in the handle map itself as a clone; _punya_nilai marks
    // that one was given, so a nihil argument is told apart from no argument.
    ValueMap m = handle_entries("KunciMutex", id);
    if (!args.empty()) {
        m.insert_or_assign("_punya_nilai", Value::boolean(true));
        m.insert_or_assign("nilai", clone_value(args[0]));
    }
    return Value::map(std::move(m));
}

EvalResult builtin_mutex_kunci(CallContext& cx, std::span<const Value> args) {
    std::shared_ptr<MutexState> m = TRY(mutex_argument(cx, args, "mutex_kunci"));
    // A timed-out lock is an error rather than a take, so the guarded section is never entered by
    // two threads at once.
    if (!mutex_state_lock(*m)) {
        uint64_t id = TRY(handle_id_from_value(args[0], "KunciMutex", cx.span));
        return runtime_err(fmt::format("KunciMutex {} masih terkunci setelah menunggu 10 detik", id), cx.span);
    }
    return Value();
}

EvalResult builtin_mutex_buka(CallContext& cx, std::span<const Value> args) {
    std::shared_ptr<MutexState> m = TRY(mutex_argument(cx, args, "mutex_buka"));
    // Any thread may unlock, and an unlock of an unlocked mutex leaves it unlocked.
    mutex_state_unlock(*m);
    return Value();
}

}  // namespace tarvo
