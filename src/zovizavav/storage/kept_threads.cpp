#include "zovizavav/storage/kept_threads.hpp"

#include <condition_variable>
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

}  // namespace tarvo::db
