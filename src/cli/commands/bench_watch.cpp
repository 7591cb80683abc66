// The benchmark and the file watcher.
//
// The benchmark runs each marked function's body statement by statement on an
// interpreter that shares the set-up run's scopes, so the body sees (and
// changes) what the file's top level defined; parameters are not bound and a
// failing statement does not end a pass.
//
// The watcher runs the file through this same executable's `run` road in a
// child process, so the program's output and error reports are exactly those
// of `tarvo run`.
#include "cli/commands/bench_watch.hpp"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "base/colour.hpp"
#include "cli/error_report.hpp"
#include "lang/lexer.hpp"
#include "lang/parser.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/output_capture.hpp"

extern char** environ;

namespace tarvo {

namespace fs = std::filesystem;

namespace {

bool is_benchmark(const Stmt& stmt) {
    if (stmt.kind != StmtKind::FunctionDecl) return false;
    for (const Attribute& attribute : stmt.as<FunctionDeclStmt>().attributes)
        if (attribute.name == "tolak_ukur" || attribute.name == "bench") return true;
    return false;
}

void measure(const FunctionDeclStmt& function, Interpreter& setup) {
    fmt::print("  tolak_ukur {} ({} iterasi) ... ",
               paint_for(stdout, function.name, TextStyle{Colour::BrightWhite, true}), kBenchmarkIterations);
    flush_stdout();

    Interpreter bench = create_interpreter();
    bench.globals = setup.globals;
    bench.environment = setup.environment;
    const std::vector<Stmt> empty;
    const std::vector<Stmt>& body = function.body ? *function.body : empty;

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBenchmarkIterations; ++i)
        for (const Stmt& stmt : body) (void)execute_statement(bench, stmt);
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    // The scopes belong to the set-up run: the measuring interpreter must not
    // clear them when it goes.
    bench.globals.reset();
    bench.environment.reset();

    const double per_op = static_cast<double>(elapsed.count()) / kBenchmarkIterations;
    const double ops_per_second = 1e9 / std::max(per_op, 1.0);
    fmt::print("{} ({:.2f} ns/op | {:.0f} ops/detik)\n",
               paint_for(stdout, "SELESAI", TextStyle{Colour::BrightGreen, true}), per_op, ops_per_second);
}

// The absolute path of this executable, or nothing.
std::optional<std::string> own_executable() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<size_t>(n));
}

// Runs `tarvo run PATH` with the console streams inherited and waits for it;
// its status does not matter, and a child that cannot start is passed over.
void run_child(const std::string& path) {
    const auto executable = own_executable();
    if (!executable) return;
    flush_stdout();
    std::fflush(stderr);
    std::string arg0 = *executable;
    std::string arg1 = "run";
    // "--" keeps a path such as "-x.trv" or "--help" a path for the child's
    // command line rather than an option of `run`.
    std::string arg2 = "--";
    std::string arg3 = path;
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), arg3.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, executable->c_str(), nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

int run_benchmark_command(const std::string& path) {
    std::string source;
    std::string error;
    if (!read_utf8_file(path, source, error)) {
        fmt::print(stderr, "Gagal membaca berkas: {}\n", error);
        return 0;
    }
    Lexer lexer(source);
    auto tokens = lexer.tokenize();
    if (!tokens.is_ok()) {
        fmt::print(stderr, "Galat Pemindai: {}\n",
                   control_flow_display_fmt(ControlFlow::from_syntax_error(tokens.release_error())));
        return 0;
    }
    Parser parser(tokens.release_value());
    auto parsed = parser.parse_program();
    if (!parsed.is_ok()) {
        fmt::print(stderr, "Galat Parser: {}\n",
                   control_flow_display_fmt(ControlFlow::from_syntax_error(parsed.release_error())));
        return 0;
    }
    const Program& program = parsed.value();

    fmt::print("\n{}\n", paint_for(stdout, "⏱️  Menjalankan Tarvo Micro-Benchmark Suite...",
                                   TextStyle{Colour::BrightCyan, true}));
    fmt::print("📂 Target: {}\n\n", paint_for(stdout, path, TextStyle{Colour::BrightYellow}));

    // The set-up defines what the measured bodies use; top-level calls (the
    // program's own main road) are left out.
    Interpreter setup = create_interpreter();
    for (const Stmt& stmt : program.statements) {
        if (stmt.kind == StmtKind::Expression || is_benchmark(stmt)) continue;
        (void)execute_statement(setup, stmt);
    }

    bool measured = false;
    for (const Stmt& stmt : program.statements) {
        if (!is_benchmark(stmt)) continue;
        measure(stmt.as<FunctionDeclStmt>(), setup);
        measured = true;
    }
    if (!measured) fmt::print("ℹ️  Tidak ada fungsi bertanda #[tolak_ukur] atau #[bench] ditemukan.\n");
    fmt::print("\n{}\n", paint_for(stdout, std::string(57, '='), TextStyle{Colour::BrightCyan}));
    return 0;
}

FileWatcher::FileWatcher(fs::path path) : path_(std::move(path)) {
    std::error_code ec;
    auto time = fs::last_write_time(path_, ec);
    if (!ec) seen_ = time;
}

bool FileWatcher::changed() {
    std::error_code ec;
    auto time = fs::last_write_time(path_, ec);
    if (ec) return false;
    if (seen_ && *seen_ == time) return false;
    seen_ = time;
    return true;
}

void run_watch_command(const std::string& path) {
    fmt::print("👀 [Tarvo Live Watcher] Memantau perubahan pada: {}\n", path);
    fmt::print("Tekan Ctrl+C untuk berhenti.\n");
    FileWatcher watcher{fs::path(path)};
    run_child(path);
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!watcher.changed()) continue;
        fmt::print("\n🔄 [Deteksi Perubahan Berkas] Menjalankan ulang secara instan...\n\n");
        run_child(path);
    }
}

}  // namespace tarvo
