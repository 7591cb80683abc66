// Building an executable through rustc.
#include "compiler/native_build.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "compiler/rust_emitter.hpp"

extern char** environ;

namespace tarvo {

namespace {

// A file of our own in the temporary folder: created with O_EXCL under a
// random name, so nothing another user placed there (a file, a link) is
// written through.  Returns the path, or the error number.
Result<std::string, int> native_write_temp_source(const std::string& text) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) folder = "/tmp";
    std::string path = (folder / "tarvo_temp_build_XXXXXX.rs").string();
    const int fd = ::mkstemps(path.data(), 3);
    if (fd < 0) return Err(errno);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return Err(err);
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        return Err(err);
    }
    return path;
}

struct NativeRun {
    int exit_code = 0;
    std::string standard_error;
};

// rustc -O SOURCE -o OUTPUT, started directly; its standard output is dropped.
Result<NativeRun, int> native_run_rustc(const std::string& source, const std::string& output) {
    int err_pipe[2];
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return Err(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<std::string> args = {"rustc", "-O", source, "-o", output};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "rustc", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err_pipe[1]);
    if (rc != 0) {
        ::close(err_pipe[0]);
        return Err(rc);
    }
    NativeRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(err_pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.standard_error.append(buffer, static_cast<size_t>(n));
    }
    ::close(err_pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace

Result<Unit, std::string> native_build_executable(const Program& program, const std::string& output) {
    RustEmitter emitter = rust_emitter_new();
    auto source = rust_emit_program(emitter, program);
    if (!source.is_ok()) return Err(control_flow_display_fmt(source.error()));

    auto path = native_write_temp_source(source.value());
    if (!path.is_ok()) return Err(os_error_text(path.error()));
    auto run = native_run_rustc(path.value(), output);
    // The file is ours alone under its unique name: it goes whether or not
    // rustc could be started.
    ::unlink(path.value().c_str());
    if (!run.is_ok()) return Err(os_error_text(run.error()));
    if (run.value().exit_code == 0) return Unit{};
    return Err("Kompilasi native gagal:\n" + utf8_lossy(run.value().standard_error));
}

}  // namespace tarvo
