// `tolak-ukur` / `bench` / `benchmark` and `tonton` / `watch`: two commands that
// run one source file in a loop of their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvo {

// How many times the body of each marked function runs.
inline constexpr int kBenchmarkIterations = 10000;

// Runs the body of every function marked #[tolak_ukur] or #[bench] and prints
// the time per operation.  Failures are reported; the status is always 0.
int run_benchmark_command(const std::string& path);

// The watcher's memory of one file: the modification time it last saw.
class FileWatcher {
public:
    // Remembers the file's current modification time, when it can be read.
    explicit FileWatcher(std::filesystem::path path);

    // Reads the time again: true when it can be read and differs from the
    // remembered one (or none was remembered), which it then remembers.  A
    // file that cannot be read counts as unchanged.
    bool changed();

private:
    std::filesystem::path path_;
    std::optional<std::filesystem::file_time_type> seen_;
};

// Runs the file in a child process now and again after every change, checking
// twice a second, until the process is interrupted.
[[noreturn]] void run_watch_command(const std::string& path);

}  // namespace tarvo
