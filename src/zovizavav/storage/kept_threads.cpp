#include "zovizavav/storage/kept_threads.hpp"

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace tarvo::db {

namespace {

struct Crew {
    std::mutex lock;
    std::condition_variable wake;  // a pass wants helpers
    std::condition_variable left;  // the last helper of a pass left it
    const std::function<void()>* work = nullptr;  // the pass holding the crew
    unsigned wanted = 0;  // helpers the pass still takes
    unsigned inside = 0;  // helpers in the pass's work now
    unsigned started = 0;
};

// Never destroyed: its threads wait on it while the process exits.
Crew& crew() {
    static Crew* c = new Crew;
    return *c;
}

void serve(Crew& c) {
    std::unique_lock hold(c.lock);
    for (;;) {
        c.wake.wait(hold, [&] { return c.wanted > 0; });
        --c.wanted;
        ++c.inside;
        const std::function<void()>& work = *c.work;
        hold.unlock();
        work();
        hold.lock();
        if (--c.inside == 0) c.left.notify_one();
    }
}

// Most threads a pass uses.
constexpr unsigned kMaxPassThreads = 4;

// Processors this process may run on: those its affinity mask allows, which
// can be fewer than the machine has.
unsigned usable_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Processors the last minute's load left idle among those this process may
// use: on a busy machine a helper thread waits for a processor and delays the
// pass instead of shortening it.  The system refreshes the load every few
// seconds: it is read again after a second at the earliest.
unsigned idle_processors() {
    static std::atomic<int64_t> next_read{0};
    static std::atomic<unsigned> idle{0};
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    if (now < next_read.load(std::memory_order_relaxed)) return idle.load(std::memory_order_relaxed);
    unsigned processors = usable_processors();
    unsigned machine = std::max(processors, std::thread::hardware_concurrency());
    double load = 0;
    unsigned fresh = getloadavg(&load, 1) != 1 ? processors
                     : load >= machine         ? 0
                                               : static_cast<unsigned>(machine - load);
    // One processor runs the calling thread.
    fresh = std::min(fresh, processors - 1);
    idle.store(fresh, std::memory_order_relaxed);
    next_read.store(now + 1000, std::memory_order_relaxed);
    return fresh;
}

}  // namespace

void run_with_kept_threads(unsigned helpers, const std::function<void()>& work, const std::function<void()>& first) {
    Crew& c = crew();
    bool holding = false;
    if (helpers > 0) {
        std::lock_guard hold(c.lock);
        if (!c.work) {
            for (; c.started < helpers; ++c.started) try {
                    std::thread(serve, std::ref(c)).detach();
                } catch (const std::system_error&) {
                    break;
                }
            holding = c.started > 0;
            if (holding) {
                c.work = &work;
                c.wanted = std::min(helpers, c.started);
                c.wake.notify_all();
            }
        }
    }
    if (first) first();
    work();
    if (!holding) return;
    std::unique_lock hold(c.lock);
    c.wanted = 0;
    c.left.wait(hold, [&] { return c.inside == 0; });
    c.work = nullptr;
}

void spread_runs(uint32_t items, uint32_t run_size, uint32_t per_thread,
                 const std::function<void(uint32_t first, uint32_t count)>& run, const std::function<void()>& first) {
    std::atomic<uint32_t> next_run{0};
    auto work = [&] {
        for (;;) {
            uint32_t at = next_run.fetch_add(run_size, std::memory_order_relaxed);
            if (at >= items) return;
            run(at, std::min(run_size, items - at));
        }
    };
    unsigned threads = std::min({kMaxPassThreads, std::max(1u, items / per_thread)});
    if (threads > 1) threads = std::min(threads, 1 + idle_processors());
    // A helper's failure (out of memory) goes to the calling thread, which
    // reports it as its own would be, once every helper has stopped.
    std::exception_ptr failed;
    std::mutex failed_lock;
    auto guarded = [&](const std::function<void()>& task) {
        try {
            task();
        } catch (...) {
            std::lock_guard<std::mutex> hold(failed_lock);
            if (!failed) failed = std::current_exception();
            next_run.store(items, std::memory_order_relaxed);
        }
    };
    std::function<void()> helper = [&] { guarded(work); };
    // Without a thread to spare, the calling thread takes every run itself.
    run_with_kept_threads(threads - 1, helper, first ? [&] { guarded(first); } : std::function<void()>());
    if (failed) std::rethrow_exception(failed);
}

}  // namespace tarvo::db
