// Outside tools run from the unit tests: started without a shell, with their
// arguments as given, so a temporary path or a test value is never parsed as
// shell syntax.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::testing_support {

struct ChildRun {
    int status = -1;  // exit status; 128 + signal; 127 when it could not start; -1 when no process was made
    std::string out;  // standard output (and standard error with merge_stderr)
};

struct ChildOptions {
    std::string input_file;  // standard input read from this file (empty: /dev/null)
    std::string cwd;         // working folder (empty: the test's own)
    bool merge_stderr = false;
};

inline ChildRun run_child(const std::vector<std::string>& argv, const ChildOptions& options = {}) {
    ChildRun run;
    int fds[2];
    if (argv.empty() || pipe(fds) != 0) return run;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return run;
    }
    if (pid == 0) {
        const int in = open(options.input_file.empty() ? "/dev/null" : options.input_file.c_str(), O_RDONLY);
        const int null_out = open("/dev/null", O_WRONLY);
        if (in < 0 || null_out < 0 || (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        dup2(options.merge_stderr ? fds[1] : null_out, STDERR_FILENO);
        close(fds[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n > 0) run.out.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Whether `name` would start from PATH, the way run_child looks it up.
inline bool program_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (true) {
        const size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (dir.empty()) dir = ".";
        if (access((dir + "/" + std::string(name)).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace tarvo::testing_support
