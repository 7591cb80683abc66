// The test runner.  Each file gets a setup interpreter holding its top-level
// definitions; each test function runs its body directly in that interpreter's
// global scope through an interpreter of its own, so what one test assigns at
// its top level the next test of the same file sees.
#include "tools/test_runner.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "tools/console.hpp"
#include "base/file_io.hpp"
#include "lang/lexer.hpp"
#include "lang/parser.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/output_capture.hpp"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Compared against a folder's bare name, so a matching folder is skipped at any depth.
constexpr std::string_view kSkippedFolders[] = {".git", "target", "scratch", "node_modules", "dist_desktop"};

uint64_t elapsed_ns(Clock::time_point start) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

// Folders already entered, by device and inode.
using Visited = std::set<std::pair<dev_t, ino_t>>;

// stat follows links, so a linked folder maps to its target's device and inode. A folder already
// in `visited`, or one that cannot be stat'ed, is left at once, which ends loops through links.
void collect(const fs::path& directory, std::vector<fs::path>& list, Visited& visited) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !visited.emplace(info.st_dev, info.st_ino).second) return;
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // A failed step ends this folder's listing quietly, keeping what was collected so far.
        if (ec) break;
        const fs::path name = it->path().filename();
        std::error_code kind_ec;
        // If the kind check fails, the entry is treated as a file and kept only by its extension.
        if (fs::is_directory(it->path(), kind_ec)) {
            const std::string text = name.string();
            if (std::find(std::begin(kSkippedFolders), std::end(kSkippedFolders), text) != std::end(kSkippedFolders))
                continue;
            collect(directory / name, list, visited);
            continue;
        }
        const std::string extension = name.extension().string();
        // The extension test is exact and case-sensitive. Files are gathered in directory order;
        // discover sorts them afterwards.
        if (extension == ".trv" || extension == ".tarvo") list.push_back(directory / name);
    }
}

bool is_current_folder(const std::string& path) {
    // True for "", ".", "./" and "./.". Empty parts, such as the one a trailing slash yields, are
    // skipped, so any other component makes the path a real target.
    if (path.empty()) return true;
    for (const fs::path& part : fs::path(path))
        if (!part.empty() && part != ".") return false;
    return true;
}

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::vector<fs::path> discover(const std::string& path) {
    std::vector<fs::path> list;
    Visited visited;
    bool defaults = true;
    // An existing path replaces the default roots. A regular file is taken without an extension
    // check. A path that is neither a file nor a folder yields an empty list, and a missing path
    // falls back to the defaults.
    if (!is_current_folder(path)) {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (!ec && fs::exists(status)) {
            defaults = false;
            if (fs::is_regular_file(status)) list.push_back(path);
            else if (fs::is_directory(status)) collect(path, list, visited);
        }
    }
    // The default roots are each packages/<entry>/tests, then tests. The contoh folder is used
    // only when those found no file at all.
    if (defaults) {
        if (is_folder("packages")) {
            std::error_code ec;
            for (fs::directory_iterator it("packages", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
                const fs::path tests = it->path() / "tests";
                if (is_folder(tests)) collect(tests, list, visited);
            }
        }
        if (is_folder("tests")) collect("tests", list, visited);
        if (list.empty() && is_folder("contoh")) collect("contoh", list, visited);
    }
    // Path order makes the run order independent of directory listing order.
    std::stable_sort(list.begin(), list.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
    return list;
}

bool is_test_function(const Stmt& stmt) {
    if (stmt.kind != StmtKind::FunctionDecl) return false;
    for (const Attribute& attribute : stmt.as<FunctionDeclStmt>().attributes)
        if (attribute.name == "uji" || attribute.name == "test") return true;
    return false;
}

void print_file_line(const fs::path& file) {
    fmt::print("📄 Berkas: {}\n", paint_stdout(file.string(), TextStyle{Colour::BrightCyan}));
}

const TextStyle kPass{Colour::BrightGreen, true};
const TextStyle kFail{Colour::BrightRed, true};
const TextStyle kRed{Colour::BrightRed};

// The body's last expression is parsed as an implicit `kembalikan` (its span is
// the expression's own); in a test body it is only evaluated, so that a test
// ending in an assertion call does not fail as a stray return.
EvalResult run_test_statement(Interpreter& interp, const Stmt& stmt, bool last) {
    // Only the last statement is special, and only an implicit return, whose span equals its
    // value's span. An explicit `kembalikan` statement goes through execute_statement like any
    // other.
    if (last && stmt.kind == StmtKind::Return) {
        const auto& ret = stmt.as<ReturnStmt>();
        if (ret.value && ret.value->span == stmt.span) return evaluate_expression(interp, *ret.value);
    }
    return execute_statement(interp, stmt);
}

void run_test_function(const Stmt& stmt, Interpreter& setup, TestSuiteCounts& counts) {
    const auto& decl = stmt.as<FunctionDeclStmt>();
    fmt::print("  uji {} ... ", paint_stdout(decl.name, TextStyle{Colour::BrightWhite, true}));
    // The name is printed first, so the status lands on the same line. Both scopes point at the
    // setup globals, so each body statement runs at global scope and changes persist into later
    // tests of the file.
    Interpreter test = create_interpreter(*setup.runtime);
    test.globals = setup.globals;
    test.environment = setup.globals;
    const Clock::time_point start = Clock::now();
    const std::vector<Stmt>& body = *decl.body;
    for (size_t i = 0; i < body.size(); ++i) {
        EvalResult r = run_test_statement(test, body[i], i + 1 == body.size());
        // The first result that is not ok ends the test. Its remaining statements are skipped and
        // the error is printed under the status line.
        if (r.is_ok()) continue;
        const uint64_t ns = elapsed_ns(start);
        fmt::print("{} ({})\n", paint_stdout("GAGAL / FAIL", kFail), format_test_duration(ns));
        fmt::print("    └─ {}\n", paint_stdout(control_flow_display_fmt(r.error()), kRed));
        ++counts.failed;
        // The shared scope belongs to the setup interpreter: this one must not
        // clear it when it ends.
        test.globals.reset();
        test.environment.reset();
        return;
    }
    fmt::print("{} ({})\n", paint_stdout("LOLOS / OK", kPass), format_test_duration(elapsed_ns(start)));
    ++counts.passed;
    // This reset is repeated on the passing path, so neither path leaves the test interpreter
    // holding the setup's scope.
    test.globals.reset();
    test.environment.reset();
}

void run_function_mode(const fs::path& file, const Program& program, TestSuiteCounts& counts) {
    Interpreter setup = create_interpreter();
    for (const Stmt& stmt : program.statements) {
        // Setup runs every top-level declaration and statement except expression statements and
        // test functions. Results are discarded, so a failing definition does not stop the file.
        if (stmt.kind == StmtKind::Expression || is_test_function(stmt)) continue;
        (void)execute_statement(setup, stmt);
    }
    bool first = true;
    for (const Stmt& stmt : program.statements) {
        if (!is_test_function(stmt)) continue;
        // The file line is printed once, before the first test, and tests run in source order.
        if (first) print_file_line(file);
        first = false;
        ++counts.total;
        run_test_function(stmt, setup, counts);
    }
}

void run_standalone(const fs::path& file, const Program& program, TestSuiteCounts& counts) {
    const std::string text = file.string();
    // A script without test functions runs only if its file name contains "test" or its path
    // contains "tests". For example, "contoh/halo.trv" is skipped and not counted, while
    // "contoh/latest.trv" runs. A whole script counts as one test.
    if (file.filename().string().find("test") == std::string::npos && text.find("tests") == std::string::npos) return;
    print_file_line(file);
    Interpreter interp = create_interpreter();
    const Clock::time_point start = Clock::now();
    EvalResult r = run_program(interp, program.statements);
    const std::string took = format_test_duration(elapsed_ns(start));
    ++counts.total;
    if (r.is_ok()) {
        fmt::print("  └─ Status: {} ({})\n\n", paint_stdout("LOLOS / OK", kPass), took);
        ++counts.passed;
        return;
    }
    fmt::print("  └─ Status: {} ({})\n", paint_stdout("GAGAL / FAIL", kFail), took);
    fmt::print("     Galat: {}\n\n", paint_stdout(control_flow_display_fmt(r.error()), kRed));
    ++counts.failed;
}

// A file that cannot be lexed or parsed counts as one failed test.
void count_front_end_failure(const fs::path& file, std::string_view label, const SyntaxError& error,
                             TestSuiteCounts& counts) {
    print_file_line(file);
    fmt::print("  ❌ {}: {}\n", label, paint_stdout(control_flow_display_fmt(ControlFlow::from_syntax_error(error)), kRed));
    ++counts.total;
    ++counts.failed;
}

void run_file(const fs::path& file, TestSuiteCounts& counts) {
    std::string source, error;
    if (!read_utf8_file(file.string(), source, error)) {
        // stdout is flushed before writing to stderr, so earlier report lines come out first. An
        // unreadable file is not counted in the totals.
        flush_stdout();
        fmt::print(stderr, "{} Gagal membaca berkas '{}': {}\n", paint_for(stderr, "❌", kRed), file.string(), error);
        return;
    }
    auto tokens = Lexer(source).tokenize();
    if (tokens.is_err()) return count_front_end_failure(file, "Galat Pemindai Token", tokens.error(), counts);
    auto program = Parser(tokens.release_value()).parse_program();
    if (program.is_err()) return count_front_end_failure(file, "Galat Parser", program.error(), counts);
    const Program& parsed = program.value();
    // One `#[uji]` or `#[test]` function is enough to switch the whole file to per-function mode.
    if (std::any_of(parsed.statements.begin(), parsed.statements.end(), is_test_function))
        run_function_mode(file, parsed, counts);
    else
        run_standalone(file, parsed, counts);
}

}  // namespace

void test_collect_files(const fs::path& directory, std::vector<fs::path>& list) {
    // Each call starts with an empty visited set, so folders visited by earlier calls are not
    // remembered.
    Visited visited;
    collect(directory, list, visited);
}

std::string format_test_duration(uint64_t ns) {
    struct Unit {
        uint64_t size;
        std::string_view name;
    };
    static constexpr Unit kUnits[] = {{1000000000, "s"}, {1000000, "ms"}, {1000, "µs"}, {1, "ns"}};
    for (const Unit& unit : kUnits) {
        // The first unit that ns reaches is used, and the "ns" entry is always taken, so 0 gives
        // "0.00ns". Rounding can exceed the unit: 999999999 ns gives "1000.00ms".
        if (ns < unit.size && unit.size != 1) continue;
        // Hundredths of the unit, halves up.
        const unsigned __int128 hundredths = (static_cast<unsigned __int128>(ns) * 100 + unit.size / 2) / unit.size;
        return fmt::format("{}.{:02}{}", static_cast<uint64_t>(hundredths / 100), static_cast<unsigned>(hundredths % 100),
                           unit.name);
    }
    // Never reached, since the "ns" entry always returns.
    return {};
}

TestSuiteCounts run_test_suite(const std::string& path) {
    TestSuiteCounts counts;
    const std::vector<fs::path> files = discover(path);
    // With no files found, only the error is printed, with no header or summary, and the counts
    // are all zero.
    if (files.empty()) {
        flush_stdout();
        fmt::print(stderr, "{} Path '{}' tidak ditemukan dan tidak ada berkas pengujian (.trv / .tarvo) ditemukan\n",
                   paint_for(stderr, "❌", kRed), path);
        return counts;
    }
    fmt::print("\n{}\n", paint_stdout("🧪 Menjalankan Unit Test Suite (Tarvo Test Runner)...", TextStyle{Colour::BrightCyan, true}));
    fmt::print("📂 Target: {} ({} berkas uji terdeteksi)\n\n", paint_stdout(path, TextStyle{Colour::BrightYellow}),
               files.size());
    const Clock::time_point suite_start = Clock::now();
    for (const fs::path& file : files) run_file(file, counts);

    // The time covers the whole suite, including reading and parsing each file.
    const std::string took = format_test_duration(elapsed_ns(suite_start));
    const std::string rule = paint_stdout(std::string(57, '='), TextStyle{Colour::BrightCyan});
    fmt::print("\n{}\n", rule);
    // A total of zero can mean every file found was skipped as a non-test script or could not be
    // read.
    if (counts.total == 0) {
        fmt::print("ℹ️  Tidak ada fungsi bertanda #[uji] atau skrip pengujian mandiri ditemukan.\n");
    } else if (counts.failed > 0) {
        fmt::print("⚠️  {} {} lolos, {} gagal dari {} pengujian ({}).\n", paint_stdout("HASIL: ADA GALAT", kFail),
                   counts.passed, counts.failed, counts.total, took);
    } else {
        fmt::print("🎉 {} Seluruh {} pengujian berhasil lolos dalam {}!\n", paint_stdout("HASIL: SEMPURNA", kPass),
                   counts.passed, took);
    }
    fmt::print("{}\n\n", rule);
    return counts;
}

}  // namespace tarvo
