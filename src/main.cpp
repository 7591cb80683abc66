// Process entry: hands everything to the driver on one thread, "tarvo-main", with a
// 32 MiB stack so that deep but bounded recursion in the interpreter has room.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/driver.hpp"

namespace {

constexpr size_t kMainStackBytes = 33554432;

struct MainArgs {
    std::vector<std::string> args;
    int status = 0;
};

void* main_thread(void* raw) {
    auto* a = static_cast<MainArgs*>(raw);
    a->status = tarvo::driver_main(a->args);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // A program printing into a closed pipe gets a write error, not a silent death.
    signal(SIGPIPE, SIG_IGN);

    MainArgs a;
    for (int i = 0; i < argc; ++i) a.args.emplace_back(argv[i]);

    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kMainStackBytes) != 0 ||
        pthread_create(&thread, &attr, main_thread, &a) != 0) {
        std::fputs("Gagal menginisialisasi thread utama Tarvo-Lang\n", stderr);
        return 1;
    }
    pthread_setname_np(thread, "tarvo-main");
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    std::fflush(stdout);
    return a.status;
}
