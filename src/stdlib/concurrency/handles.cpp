// The registries of a runtime, handle ids, handle maps, clamped deadlines and the start of detached threads.
#include "stdlib/concurrency/handles.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/core.h>

#include "base/wait_clock.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/args.hpp"

namespace tarvo {

ConcurrencyRegistries& concurrency_registries(Runtime& runtime) { return runtime.state<ConcurrencyRegistries>(); }

Result<uint64_t, ControlFlow> handle_id_from_value(const Value& v, std::string_view kind, Span span) {
    if (v.is_number()) return to_address(v.as_number());
    if (v.is_map()) {
        const ValueMap& m = v.as_map();
        auto it = m.find(std::string_view("id"));
        if (it != m.end() && it->second.is_number()) return to_address(it->second.as_number());
        return runtime_err(fmt::format("Objek {} tidak valid (tidak memiliki id)", kind), span);
    }
    return runtime_err(fmt::format("Memerlukan objek {} atau ID angka, ditemukan '{}'", kind, value_type_name(v)),
                       span);
}

ValueMap handle_entries(std::string_view kind, uint64_t id) {
    ValueMap m;
    m.reserve(3);
    m.insert_or_assign("_tipe", Value::text(kind));
    m.insert_or_assign("id", Value::number(static_cast<double>(id)));
    return m;
}

namespace {

// A century in milliseconds: well inside the steady clock's range from any
// starting point, and longer than any program waits.
constexpr uint64_t kLongestWaitMs = 100ull * 366 * 24 * 60 * 60 * 1000;

}  // namespace

std::chrono::milliseconds clamped_wait_ms(uint64_t ms) {
    return std::chrono::milliseconds(static_cast<int64_t>(std::min(ms, kLongestWaitMs)));
}

std::chrono::steady_clock::time_point deadline_after_ms(uint64_t ms) {
    return wait_clock_now() + clamped_wait_ms(ms);
}

namespace {

// Detached threads of this module that have not finished.  A program may end
// while some still run (threads that were never joined end with the process);
// the process must then end without running the destructors of static
// objects, which those threads may still be using.
std::atomic<uint64_t> g_running_threads{0};

void end_without_static_destructors(int status, void*) {
    if (g_running_threads.load() == 0) return;
    std::fflush(nullptr);
    std::_Exit(status);
}

struct DetachedStart {
    void (*body)(void*);
    void* argument;
};

void* run_detached(void* raw) {
    DetachedStart start = *static_cast<DetachedStart*>(raw);
    delete static_cast<DetachedStart*>(raw);
    try {
        start.body(start.argument);
    } catch (...) {
        // A failure of one thread (out of memory, say) never ends the process;
        // thread bodies that have a result to report catch it themselves.
    }
    g_running_threads.fetch_sub(1);
    return nullptr;
}

}  // namespace

bool start_detached_thread(size_t stack_bytes, void (*body)(void*), void* argument) {
    // Registered with the first thread, so it runs before the destructors of
    // every static object made before it (the builtin table among them).
    static const bool exit_hook = on_exit(end_without_static_destructors, nullptr) == 0;
    (void)exit_hook;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
              pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0;
    if (ok) {
        auto* start = new DetachedStart{body, argument};
        g_running_threads.fetch_add(1);
        pthread_t thread;
        ok = pthread_create(&thread, &attr, run_detached, start) == 0;
        if (!ok) {
            g_running_threads.fetch_sub(1);
            delete start;
        }
    }
    pthread_attr_destroy(&attr);
    return ok;
}

}  // namespace tarvo
