/*
 * Opens a URL by spawning xdg-open through the PATH search of posix_spawnp, with its standard
 * output and error sent to /dev/null; a detached thread reaps the child, so the caller never
 * waits.
 */
#include "sys/platform.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace tarvo {

void open_in_browser(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string argument = url;
    // argv needs non-const char pointers, hence the local string copies ending in nullptr.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid;
    // Reaped aside: some openers stay until the browser they started ends.
    if (::posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ) == 0)
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace tarvo
