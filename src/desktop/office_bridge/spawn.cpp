/*
 * Launches a program without a shell through posix_spawn, or posix_spawnp when a PATH lookup is
 * wanted, with the current environment and an optional working folder. A detached thread then
 * waits for the child so it does not linger as a zombie.
 */
#include "desktop/office_bridge/spawn.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace tarvo::desktop {

std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

Result<pid_t, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                          const std::optional<std::string>& working_folder, bool search_path) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The chdir is a file action applied in the child only, so the caller's own working folder is
    // untouched.
    if (working_folder) posix_spawn_file_actions_addchdir_np(&actions, working_folder->c_str());
    pid_t pid = 0;
    const int rc = search_path ? ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                               : ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Err(os_error_text(rc));
    std::thread([pid] {
        int status = 0;
        // waitpid is retried only when a signal interrupted it; any other failure ends the thread.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

}  // namespace tarvo::desktop
