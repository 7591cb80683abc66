// What every concurrency object kind shares: the registry that maps ids to
// shared states, the id counter, the registries of one runtime, the handle
// maps that programs hold, the rule by which a builtin reads an id from a
// handle, and the clock arithmetic of the bounded waits.
//
// Programs never hold a state, only a handle (a `kamus` tagged by "_tipe" that
// carries the id), so handles survive the deep copies between interpreters.
// A registry's lock is held only to insert, find or remove an entry; the
// caller takes the state's own lock after it has been released, so no two
// locks of this module are ever held together.
//
// Which entries go: a thread's entry is removed by the join that consumes it,
// so a second join finds none.  Channels, wait groups, mutexes and contexts
// keep theirs for the life of the process, because no operation on them ends
// their use: a closed channel still hands out what was queued and then answers
// at once, a cancelled context still gives its reason, values and done
// channel, and an id is a plain number that any handle copy, message or
// program text may still hold, so nothing can tell that an id is unreachable.
//
// Each runtime has its own registries (Runtime::state), so an id made in one
// runtime names nothing in another, and each runtime counts its ids from 1.
// A builtin reaches them through its context's runtime, the evaluator through
// the interpreter's.  They live as long as their runtime: the process
// runtime's for the whole process, threads that a program did not join
// included.  What outlives a call without an interpreter of its runtime (a
// deadline timer) holds the states it needs, not the registries.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

class Runtime;  // runtime/runtime.hpp

template <typename State>
class Registry {
public:
    // Ids of one kind start at 1, grow in creation order and are never reused.
    uint64_t next_id() noexcept { return counter_.fetch_add(1, std::memory_order_relaxed); }

    void insert(uint64_t id, std::shared_ptr<State> state) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.insert_or_assign(id, std::move(state));
    }
    std::shared_ptr<State> find(uint64_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : it->second;
    }
    // Removes and gives the entry (null when there is none).
    std::shared_ptr<State> take(uint64_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return nullptr;
        std::shared_ptr<State> state = std::move(it->second);
        entries_.erase(it);
        return state;
    }

private:
    std::atomic<uint64_t> counter_{1};
    std::mutex mutex_;
    std::map<uint64_t, std::shared_ptr<State>> entries_;
};

struct ChannelState;    // channels.hpp
struct ThreadState;     // threads.cpp
struct WaitGroupState;  // waitgroup_mutex.cpp
struct MutexState;      // waitgroup_mutex.cpp
struct ContextState;    // context.cpp

// The registries of one runtime, one per kind.
struct ConcurrencyRegistries {
    Registry<ChannelState> channels;
    Registry<ThreadState> threads;
    Registry<WaitGroupState> wait_groups;
    Registry<MutexState> mutexes;
    Registry<ContextState> contexts;
};

// The registries of `runtime`, made on its first use.
ConcurrencyRegistries& concurrency_registries(Runtime& runtime);

// The id in a handle argument: an `angka` is the id itself, a `kamus` gives its
// numeric "id" ("_tipe" is not examined).  Errors: "Objek {kind} tidak valid
// (tidak memiliki id)" for a map without one, "Memerlukan objek {kind} atau ID
// angka, ditemukan '{type}'" for anything else.  Numbers become ids by
// saturating truncation (negative and NaN give 0).
Result<uint64_t, ControlFlow> handle_id_from_value(const Value& v, std::string_view kind, Span span);

// A handle {"_tipe": kind, "id": id}.
ValueMap handle_entries(std::string_view kind, uint64_t id);

// The moment `ms` milliseconds from now.  Waits too long for the clock (far
// beyond any run of a program) are clamped to a century, so that a huge bound
// neither overflows nor comes back at once.
std::chrono::steady_clock::time_point deadline_after_ms(uint64_t ms);
// The same bound as a duration, for sleeps.
std::chrono::milliseconds clamped_wait_ms(uint64_t ms);

// Starts a detached operating-system thread with the given stack size running
// `body`; false when the system refuses.
bool start_detached_thread(size_t stack_bytes, void (*body)(void*), void* argument);

}  // namespace tarvo
