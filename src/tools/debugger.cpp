// The time-travel debugger: a recording phase that executes the top-level
// statements one by one on a single interpreter, and an interactive walk over
// the steps it recorded.
#include "tools/debugger.hpp"

#include <cerrno>
#include <cstdlib>
#include <unordered_set>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "tools/console.hpp"
#include "base/file_io.hpp"
#include "base/unicode_case.hpp"
#include "lang/lexer.hpp"
#include "lang/parser.hpp"
#include "runtime/environment.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/output_capture.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

// Style for the source lines around the current one and for recorded output.
const TextStyle kDimmed{.dimmed = true};

// The display texts of the bindings of the current scope, the program's own
// names before the builtins that the global scope reads through to.
std::vector<std::pair<std::string, std::string>> scope_variables(Environment& scope) {
    std::vector<std::pair<std::string, std::string>> out;
    // Names already shown: a program binding hides a builtin of the same name, and a name met
    // twice is listed once, first binding first.
    std::unordered_set<std::string> listed;
    for (const auto& [symbol, value] : scope.own_program_bindings()) {
        std::string name(symbol_name(symbol));
        if (!listed.insert(name).second) continue;
        out.emplace_back(std::move(name), value_to_display_string(value));
    }
    for (const auto& [name, value] : snapshot_scope_values(scope))
        if (!listed.count(name)) out.emplace_back(name, value_to_display_string(value));
    return out;
}

// A whole unsigned 64-bit decimal number, one leading "+" allowed.
std::optional<uint64_t> parse_step_number(std::string_view text) {
    // A lone "+" is stripped to nothing and rejected, as is any non-digit character.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Refuses before multiplying when value * 10 + digit would pass UINT64_MAX:
        // 18446744073709551615 is accepted and 18446744073709551616 is not.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// One line of input without its line end; nothing at the end of the input or
// on a read failure.
std::optional<std::string> read_command_line(std::FILE* input) {
    char* buffer = nullptr;
    size_t capacity = 0;
    const ssize_t n = ::getline(&buffer, &capacity, input);
    std::optional<std::string> line;
    if (n >= 0) line.emplace(buffer, static_cast<size_t>(n));
    // getline may allocate even when it fails, so the buffer is freed on every path.
    std::free(buffer);
    return line;
}

void print_message(std::string_view text, Colour colour) { fmt::print("{}\n", paint_stdout(text, TextStyle{colour})); }

}  // namespace

void debugger_record_step(TimeTravelState& state, uint64_t line,
                          std::vector<std::pair<std::string, std::string>> variables, std::vector<std::string> output) {
    // A step's index is its position in `steps`, shown on screen counting from 1.
    state.steps.push_back(DebugStep{state.steps.size(), line, std::move(variables), std::move(output)});
}

void debugger_print_step(const TimeTravelState& state) {
    // `current` must index a recorded step, and the run always records one before it prints.
    const DebugStep& step = state.steps[state.current];
    const std::string rule = paint_stdout(std::string(64, '='), TextStyle{Colour::Cyan});
    ScreenText screen;
    screen.line("");
    screen.line(rule);
    screen.line(fmt::format(" {} | Langkah [{}/{}] | Baris Sumber: {}",
                     paint_stdout("TARVO TIME-TRAVEL DEBUGGER", TextStyle{Colour::BrightMagenta, true}),
                     paint_stdout(std::to_string(step.index + 1), TextStyle{Colour::Yellow}),
                     paint_stdout(std::to_string(state.steps.size()), TextStyle{Colour::Yellow}),
                     paint_stdout(std::to_string(step.line), TextStyle{Colour::Green})));
    screen.line(rule);
    screen.line(paint_stdout("--- [ KODE SUMBER ] ---", TextStyle{Colour::BrightBlue}));
    const uint64_t first = step.line > 3 ? step.line - 3 : 1;
    const uint64_t last = std::min<uint64_t>(step.line + 3, state.source_lines.size());
    for (uint64_t i = first; i <= last; ++i) {
        // Left-aligned in three columns, so numbers up to 999 stay in line.
        const std::string number = fmt::format("{:<3}", i);
        // Line numbers count from 1 and the vector from 0.
        const std::string& text = state.source_lines[i - 1];
        if (i == step.line) {
            screen.line(fmt::format(" {} {} | {}", paint_stdout("->", TextStyle{Colour::BrightRed, true}),
                             paint_stdout(number, TextStyle{Colour::Cyan}),
                             paint_stdout(text, TextStyle{Colour::BrightWhite, true})));
        } else {
            screen.line(fmt::format("    {} | {}", paint_stdout(number, kDimmed), paint_stdout(text, kDimmed)));
        }
    }
    screen.line("");
    screen.line(paint_stdout("--- [ KEADAAN VARIABEL (ENVIRONMENT) ] ---", TextStyle{Colour::BrightGreen}));
    if (step.variables.empty()) screen.line("  (Tidak ada variabel dalam scope)");
    for (const auto& [name, text] : step.variables) {
        screen.line(fmt::format("  * {}: {}", paint_stdout(name, TextStyle{Colour::BrightYellow, true}),
                         paint_stdout(text, TextStyle{Colour::Cyan})));
    }
    // The output section appears only when the step carries lines of output.
    if (!step.output.empty()) {
        screen.line("");
        screen.line(paint_stdout("--- [ OUTPUT TERAKHIR ] ---", TextStyle{Colour::BrightYellow}));
        for (const std::string& o : step.output) screen.line(paint_stdout("  > " + o, kDimmed));
    }
    screen.line(rule);
    screen.line(fmt::format("Navigasi: [{}] Maju 1 Langkah | [{}] Mundur 1 Langkah | [{}] Mulai Awal | [{}] Lompat ke Akhir | "
                     "[{}] Keluar",
                     paint_stdout("s/next", TextStyle{Colour::Green, true}), paint_stdout("b/prev", TextStyle{Colour::Yellow, true}),
                     paint_stdout("r/restart", TextStyle{Colour::Blue, true}),
                     paint_stdout("e/end", TextStyle{Colour::Magenta, true}), paint_stdout("q/quit", TextStyle{Colour::Red, true})));
    // A single write, so the whole screen appears at once.
    screen.write();
}

Result<Unit, std::string> run_time_travel_debugger(const std::string& path, std::FILE* input) {
    std::string source, error;
    // A reading, lexing or parsing error ends the session with a message before any statement
    // runs.
    if (!read_utf8_file(path, source, error)) return Err(fmt::format("Gagal membaca berkas sumber '{}': {}", path, error));
    auto tokens = Lexer(source).tokenize();
    if (tokens.is_err())
        return Err(fmt::format("Galat Lexer: {}", control_flow_debug_fmt(ControlFlow::from_syntax_error(tokens.error()))));
    auto program = Parser(tokens.release_value()).parse_program();
    if (program.is_err())
        return Err(fmt::format("Galat Parser: {}", control_flow_debug_fmt(ControlFlow::from_syntax_error(program.error()))));

    // One interpreter for the whole run, so each statement sees the bindings left by the ones
    // before it.
    Interpreter interp = create_interpreter();
    TimeTravelState state;
    for (std::string_view l : split_source_lines(source)) state.source_lines.emplace_back(l);
    debugger_record_step(state, 1, {}, {});
    const uint64_t line_cap = state.source_lines.empty() ? 1 : state.source_lines.size();
    for (const Stmt& stmt : program.value().statements) {
        // A failing statement ends only itself; the recording goes on.
        (void)execute_statement(interp, stmt);
        // The variables are taken after the statement ran, so each step shows the scope as that
        // statement left it.
        debugger_record_step(state, std::min<uint64_t>(state.steps.size() + 1, line_cap),
                             scope_variables(*interp.environment), {});
    }

    fmt::print("{}\n", paint_stdout("=== MEMULAI SESI TARVO REVERSIBLE TIME-TRAVEL DEBUGGER ===", TextStyle{Colour::Green, true}));
    fmt::print("Total langkah eksekusi tercatat: {}\n",
               paint_stdout(std::to_string(state.steps.size()), TextStyle{Colour::Yellow}));

    // At least one step always exists, so count - 1 at "end" is a valid index.
    const uint64_t count = state.steps.size();
    while (true) {
        debugger_print_step(state);
        fmt::print("\n{} ", paint_stdout("tarvo-debug>", TextStyle{Colour::BrightMagenta, true}));
        // The prompt is flushed so it shows before the read blocks; a failing flush ends the
        // session with the system's error text.
        if (std::fflush(stdout) != 0) return Err(os_error_text(errno));
        std::optional<std::string> read = read_command_line(input);
        // End of input or a read failure ends the session without an error.
        if (!read) return Unit{};
        // Surrounding space and case are ignored, so "  NEXT " steps forward.
        const std::string command = utf8_to_lower(trim_unicode_space(*read));
        if (command == "s" || command == "n" || command == "step" || command == "next") {
            // Moving past either end leaves `current` where it is and only warns.
            if (state.current + 1 < count) ++state.current;
            else print_message("Sudah di langkah eksekusi terakhir!", Colour::Yellow);
        } else if (command == "b" || command == "p" || command == "back" || command == "prev") {
            if (state.current > 0) --state.current;
            else print_message("Sudah di langkah paling awal (mulai)!", Colour::Yellow);
        } else if (command == "r" || command == "restart") {
            state.current = 0;
            print_message("Kembali ke langkah pertama.", Colour::Cyan);
        } else if (command == "e" || command == "end") {
            state.current = count - 1;
            print_message("Lompat ke langkah terakhir.", Colour::Magenta);
        } else if (command == "q" || command == "quit" || command == "keluar") {
            print_message("Keluar dari Time-Travel Debugger.", Colour::Green);
            return Unit{};
        } else if (std::optional<uint64_t> number = parse_step_number(command)) {
            if (*number >= 1 && *number <= count) state.current = *number - 1;
            else print_message("Nomor langkah tidak valid!", Colour::Red);
        } else {
            print_message("Perintah tidak dikenali. Gunakan: s (step), b (back), r (restart), e (end), q (quit), atau "
                          "nomor langkah.",
                          Colour::Red);
        }
    }
}

}  // namespace tarvo
