// Process entry: installs the standard library as the process runtime's module
// list, then hands everything to the driver with a 32 MiB stack so that deep but
// bounded recursion in the interpreter has room: on the process's own thread when
// its stack may grow that far, otherwise on a thread of its own, "tarvo-main".
#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "base/stack_guard.hpp"
#include "cli/driver.hpp"
#include "stdlib/registrar.hpp"

namespace {

constexpr size_t kMainStackBytes = 33554432;

// A broken internal invariant (an exception nothing caught, such as running out
// of memory) ends the process with the status of a panic, after one report.
constexpr int kPanicStatus = 101;

struct MainArgs {
    std::vector<std::string> args;
    int status = 0;
};

void* main_thread(void* raw) {
    auto* a = static_cast<MainArgs*>(raw);
    try {
        a->status = tarvo::driver_main(a->args);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "thread 'tarvo-main' panicked: %s\n", e.what());
        a->status = kPanicStatus;
    } catch (...) {
        std::fflush(stdout);
        std::fputs("thread 'tarvo-main' panicked\n", stderr);
        a->status = kPanicStatus;
    }
    return nullptr;
}

// Whether the process's own stack may grow to kMainStackBytes, raising the soft
// limit up to the hard one if needed (the kernel checks the limit as the stack
// grows, and the gap left below the stack at start is far larger).  Running
// there saves handing the whole run to a second thread, which on a busy machine
// waits for a turn of its own: measured a third of a short program's time.
// Programs the driver starts inherit the raised soft limit.
bool own_stack_suffices() {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return false;
    if (limit.rlim_cur == RLIM_INFINITY) return true;
    if (limit.rlim_cur < kMainStackBytes) {
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kMainStackBytes) return false;
        limit.rlim_cur = kMainStackBytes;
        if (setrlimit(RLIMIT_STACK, &limit) != 0) return false;
    }
    // The bound the system would give (the stack's end less the limit), without
    // its reading of /proc/self/maps: the kernel puts the executable's name at
    // the very end, one pointer below it.
    if (const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN))) {
        const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t end = (reinterpret_cast<uintptr_t>(name) + std::strlen(name) + 1 + sizeof(void*) + page - 1) &
                              ~(page - 1);
        if (limit.rlim_cur < end) tarvo::stack_set_low_bound(end - static_cast<uintptr_t>(limit.rlim_cur));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A program printing into a closed pipe gets a write error, not a silent death.
    signal(SIGPIPE, SIG_IGN);
    tarvo::register_stdlib();

    MainArgs a;
    for (int i = 0; i < argc; ++i) a.args.emplace_back(argv[i]);

    if (own_stack_suffices()) {
        main_thread(&a);
        std::fflush(stdout);
        return a.status;
    }
    pthread_attr_t attr;
    pthread_t thread;
    int err = pthread_attr_init(&attr);
    if (err == 0) err = pthread_attr_setstacksize(&attr, kMainStackBytes);
    if (err == 0) err = pthread_create(&thread, &attr, main_thread, &a);
    if (err != 0) {
        std::fprintf(stderr, "Gagal menginisialisasi thread utama Tarvo-Lang: %s\n", std::strerror(err));
        return kPanicStatus;
    }
    pthread_setname_np(thread, "tarvo-main");
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    std::fflush(stdout);
    return a.status;
}
