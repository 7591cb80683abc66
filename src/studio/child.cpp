/*
 * Runs an outside program directly through posix_spawnp, with standard input opened on /dev/null,
 * an optional working folder and extra environment entries. When capture is on, standard output
 * and error go into two pipes. studio_run_child builds the pipes, the spawn file actions, argv and
 * a merged environment, then spawns. It closes the parent's write ends and reads both pipes
 * through drain until end of file, and only then waits for the child. Draining before waitpid
 * matters: a child blocked on a full pipe would never exit while the parent waited.
 */
#include "studio/child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace tarvo {

namespace {

// ENOENT gets its own short text; every other code becomes the system's text followed by its
// number, e.g. code 13 ends in " (os error 13)".
std::string start_error(int code) {
    if (code == ENOENT) return "program not found";
    return fmt::format("{} (os error {})", std::strerror(code), code);
}

// Reads both pipes to their ends at once, so that a child filling one does
// not wait for the other to be read.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    // open counts the pipes not yet at end of file; a finished pipe gets fd -1, which poll then
    // ignores.
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            // One read per ready pipe in each poll round; n == 0 is end of file, and any failing
            // read other than EINTR also retires that pipe, so the loop always reaches open == 0.
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

Result<StudioChildRun, std::string> studio_run_child(const std::string& program, const std::vector<std::string>& args,
                                                     const StudioChildOptions& options) {
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    // O_CLOEXEC keeps these ends out of the child except through the dup2 actions below, whose
    // copies on 1 and 2 lack the flag. If the second pipe fails, the close loop skips the slots
    // still at -1.
    if (options.capture && (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
        const int code = errno;
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd >= 0) ::close(fd);
        return Err(start_error(code));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.capture) {
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    }
    // The child changes into the folder before exec; the server's own working folder is untouched.
    if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    // Inherited entries whose name matches a setting are dropped and every setting is appended, so
    // a setting replaces a value instead of repeating it: inherited PATH=/bin with setting
    // {"PATH", "/x"} leaves only PATH=/x.
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const auto& [name, value] : options.setting)
            replaced = replaced || std::string_view(*e).starts_with(name + "=");
        if (!replaced) env_text.emplace_back(*e);
    }
    for (const auto& [name, value] : options.setting) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write ends before draining, or drain would never see end of file
    // while the parent itself still held a writer.
    if (options.capture) {
        ::close(out_pipe[1]);
        ::close(err_pipe[1]);
    }
    StudioChildRun run;
    // Draining is skipped when the spawn failed, since no child holds the write ends; the read
    // ends are still closed below.
    if (rc == 0 && options.capture) drain(out_pipe[0], err_pipe[0], run.out, run.err);
    if (options.capture) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
    }
    if (rc != 0) return Err(start_error(rc));
    int status = 0;
    // Retries only while waitpid is interrupted by a signal.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // For example, a child ended by signal 9 gives 137.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace tarvo
