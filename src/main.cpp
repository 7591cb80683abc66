// Process entry: installs the standard library as the process runtime's module
// list, then hands everything to the driver on one thread, "tarvo-main", with a
// 32 MiB stack so that deep but bounded recursion in the interpreter has room.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
    // A program printing into a closed pipe gets a write error, not a silent death.
    signal(SIGPIPE, SIG_IGN);
    tarvo::register_stdlib();

    MainArgs a;
    for (int i = 0; i < argc; ++i) a.args.emplace_back(argv[i]);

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
