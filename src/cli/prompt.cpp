// The interactive prompt (REPL).  One interpreter lives as long as the session,
// so every definition survives from one input to the next, also after an error.
// Lines are gathered until their brackets balance, then lexed, parsed and run
// together; a handful of dot commands steer the session.
//
// Input comes from a line editor: libedit with an in-memory history when
// standard input is a terminal, plain lines otherwise (no prompt shown).  In the
// terminal, Ctrl+C is read as a key rather than a signal while a line is being
// edited, so that it can cancel the pending input instead of killing the
// process.
#include "cli/prompt.hpp"

#include <fmt/format.h>
#include <histedit.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "base/shared_library.hpp"
#include "base/utf8.hpp"
#include "cli/commands/command_text.hpp"
#include "cli/duration_text.hpp"
#include "cli/error_report.hpp"
#include "cli/run.hpp"
#include "lang/lexer.hpp"
#include "lang/parser.hpp"
#include "runtime/environment.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/output_capture.hpp"

namespace tarvo {

namespace {

constexpr TextStyle kRule{Colour::BrightBlue};
constexpr TextStyle kHeading{Colour::BrightCyan, true};
constexpr TextStyle kAccent{Colour::BrightYellow};
constexpr TextStyle kMuted{Colour::BrightBlack};
constexpr TextStyle kGood{Colour::BrightGreen};
constexpr TextStyle kBad{Colour::BrightRed};

std::string out_paint(std::string_view text, TextStyle style) { return paint_for(stdout, text, style); }

// --- line input --------------------------------------------------------------------

enum class ReadStatus { Line, Interrupted, EndOfInput, Failed };

struct ReadResult {
    ReadStatus status;
    std::string text;  // the line without its line end, or the failure's description
};

std::string os_error_debug(int err) { return fmt::format("Io {{ kode: {}, pesan: \"{}\" }}", err, std::strerror(err)); }

class LineEditor {
public:
    virtual ~LineEditor() = default;
    virtual ReadResult read_line(const std::string& prompt) = 0;
    virtual void add_history(const std::string& line) = 0;
};

// Standard input that is not a terminal: plain lines, no prompt.
class PlainLineReader final : public LineEditor {
public:
    ReadResult read_line(const std::string&) override {
        flush_stdout();
        std::string line;
        int c;
        while ((c = std::getc(stdin)) != EOF && c != '\n') {
            // Input without line ends (a device that never ends) is refused
            // at the size of the largest text instead of filling memory.
            if (line.size() >= kMaxTextFileBytes) return {ReadStatus::Failed, os_error_debug(EFBIG)};
            line += static_cast<char>(c);
        }
        if (c == EOF) {
            if (std::ferror(stdin)) return {ReadStatus::Failed, os_error_debug(errno)};
            if (line.empty()) return {ReadStatus::EndOfInput, {}};
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return {ReadStatus::Line, std::move(line)};
    }
    void add_history(const std::string&) override {}
};

// Marks the escape sequences of a coloured prompt as invisible, so that libedit
// counts only the visible characters when it places the cursor.
constexpr char kPromptIgnore = '\1';

std::string mark_invisible(std::string_view prompt) {
    std::string out;
    for (size_t i = 0; i < prompt.size(); ++i) {
        if (prompt[i] == '\x1b') {
            size_t end = prompt.find('m', i);
            if (end == std::string_view::npos) end = prompt.size() - 1;
            out += kPromptIgnore;
            out.append(prompt.substr(i, end - i + 1));
            out += kPromptIgnore;
            i = end;
        } else {
            out += prompt[i];
        }
    }
    return out;
}

// libedit is opened when a terminal prompt starts instead of being linked:
// it and the libraries it needs would otherwise be loaded by every program.
#define TARVO_EDITLINE_FUNCTIONS(X) \
    X(el_init) X(el_end) X(el_set) X(el_get) X(el_gets) X(history_init) X(history_end) X(history)

struct EditlineLibrary {
#define TARVO_EDITLINE_MEMBER(name) decltype(&::name) name = nullptr;
    TARVO_EDITLINE_FUNCTIONS(TARVO_EDITLINE_MEMBER)
#undef TARVO_EDITLINE_MEMBER
    std::string error;  // why it could not be loaded; empty when it was
};

constexpr const char* kEditlineSoname = "libedit.so.2";

EditlineLibrary load_editline() {
    EditlineLibrary api;
#define TARVO_EDITLINE_SLOT(name) SharedFunction{#name, reinterpret_cast<void**>(&api.name)},
    const SharedFunction functions[] = {TARVO_EDITLINE_FUNCTIONS(TARVO_EDITLINE_SLOT)};
#undef TARVO_EDITLINE_SLOT
    if (auto error = open_shared_library(kEditlineSoname, functions))
        api.error = error->function ? fmt::format("{} tidak memuat fungsi {}", kEditlineSoname, error->function)
                                    : fmt::format("{} tidak dapat dimuat: {}", kEditlineSoname, error->reason);
    return api;
}

const EditlineLibrary& editline() {
    static const EditlineLibrary api = load_editline();
    return api;
}

// A terminal: libedit with emacs bindings and a history kept in memory only.
class TerminalLineEditor final : public LineEditor {
public:
    static std::unique_ptr<TerminalLineEditor> create(std::string& error) {
        const EditlineLibrary& lib = editline();
        if (!lib.error.empty()) {
            error = lib.error;
            return nullptr;
        }
        auto editor = std::unique_ptr<TerminalLineEditor>(new TerminalLineEditor());
        errno = 0;
        editor->history_ = lib.history_init();
        editor->el_ = lib.el_init("tarvo", stdin, stdout, stderr);
        if (!editor->el_ || !editor->history_) {
            error = errno != 0 ? std::strerror(errno) : "editline tidak dapat dibuat";
            return nullptr;
        }
        HistEvent event;
        lib.history(editor->history_, &event, H_SETSIZE, 1000);
        lib.history(editor->history_, &event, H_SETUNIQUE, 1);
        lib.el_set(editor->el_, EL_CLIENTDATA, editor.get());
        lib.el_set(editor->el_, EL_EDITOR, "emacs");
        lib.el_set(editor->el_, EL_SIGNAL, 1);
        lib.el_set(editor->el_, EL_HIST, lib.history, editor->history_);
        lib.el_set(editor->el_, EL_PROMPT_ESC, &TerminalLineEditor::prompt_of, kPromptIgnore);
        // Ctrl+C arrives as a character while editing and ends the read as an
        // interrupt; outside the editor it stays the usual signal.
        lib.el_set(editor->el_, EL_SETTY, "-d", "-isig", static_cast<char*>(nullptr));
        lib.el_set(editor->el_, EL_ADDFN, "tarvo-interrupt", "Batalkan masukan", &TerminalLineEditor::on_interrupt);
        lib.el_set(editor->el_, EL_BIND, "^C", "tarvo-interrupt", static_cast<char*>(nullptr));
        return editor;
    }

    ~TerminalLineEditor() override {
        if (el_) editline().el_end(el_);
        if (history_) editline().history_end(history_);
    }

    ReadResult read_line(const std::string& prompt) override {
        prompt_ = mark_invisible(prompt);
        interrupted_ = false;
        flush_stdout();
        int count = 0;
        errno = 0;
        const char* line = editline().el_gets(el_, &count);
        if (interrupted_ || (!line && count == 0)) {
            // The cursor still stands on the edited line; leave it.
            std::fputc('\n', stdout);
            return {interrupted_ ? ReadStatus::Interrupted : ReadStatus::EndOfInput, {}};
        }
        if (!line) return {ReadStatus::Failed, os_error_debug(errno != 0 ? errno : EIO)};
        std::string text(line, static_cast<size_t>(count));
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return {ReadStatus::Line, std::move(text)};
    }

    void add_history(const std::string& line) override {
        if (line.empty()) return;
        HistEvent event;
        editline().history(history_, &event, H_ENTER, line.c_str());
    }

private:
    TerminalLineEditor() = default;

    static TerminalLineEditor* self(EditLine* el) {
        void* data = nullptr;
        editline().el_get(el, EL_CLIENTDATA, &data);
        return static_cast<TerminalLineEditor*>(data);
    }
    static char* prompt_of(EditLine* el) { return self(el)->prompt_.data(); }
    static unsigned char on_interrupt(EditLine* el, int) {
        self(el)->interrupted_ = true;
        return CC_EOF;
    }

    EditLine* el_ = nullptr;
    History* history_ = nullptr;
    std::string prompt_;
    bool interrupted_ = false;
};

// --- texts -----------------------------------------------------------------------

void print_banner() {
    const std::string rule = out_paint(std::string(57, '='), kRule);
    fmt::print("{}\n", rule);
    fmt::print("{}\n", out_paint("   🇮🇩 Selamat Datang di Tarvo-Lang Interactive REPL v0.1.0", kHeading));
    fmt::print("{}\n",
               out_paint("   Ketik kode Tarvo atau '.bantuan' untuk perintah khusus.", TextStyle{Colour::White}));
    fmt::print("{}\n", out_paint("   Ketik '.keluar' atau tekan Ctrl+C untuk keluar.", TextStyle{Colour::White}));
    fmt::print("{}\n", rule);
}

void print_help() {
    static constexpr std::pair<std::string_view, std::string_view> kRows[] = {
        {".bantuan", " - Menampilkan menu bantuan ini"},
        {".bersih", " - Membersihkan layar terminal"},
        {".contoh", " - Menampilkan contoh sintaks dan fitur"},
        {".lingkungan", " - Menampilkan variabel dalam lingkungan sesi"},
        {".tipe", " - Mengaktifkan/menonaktifkan info tipe ekspresi"},
        {".waktu", " - Mengaktifkan/menonaktifkan timer eksekusi"},
        {".keluar", " - Keluar dari sesi REPL"},
    };
    fmt::print("\n{}\n", out_paint("--- Bantuan Perintah Tarvo-Lang REPL ---", kHeading));
    for (const auto& [name, description] : kRows)
        fmt::print("  {}{}\n", out_paint(fmt::format("{:<16}", name), kAccent), description);
    fmt::print("\n");
}

void print_examples() {
    fmt::print("\n{}\n", out_paint("--- Contoh Kode Tarvo-Lang ---", kHeading));
    fmt::print("{}\n", out_paint("1. Deklarasi Variabel & List:", kAccent));
    fmt::print(
        "   misal skor = [85, 90, 95]\n"
        "   misal rata = skor.rata_rata()\n\n");
    fmt::print("{}\n", out_paint("2. Fungsi & Rekursi:", kAccent));
    fmt::print(
        "   fungsi faktorial(n) {{\n"
        "       jika n <= 1 {{ kembalikan 1 }}\n"
        "       kembalikan n * faktorial(n - 1)\n"
        "   }}\n"
        "   faktorial(5)\n\n");
    fmt::print("{}\n", out_paint("3. Pencocokan Pola (Pola):", kAccent));
    fmt::print(
        "   misal status = 200\n"
        "   pola status {{\n"
        "       200 => \"Berhasil!\",\n"
        "       404 => \"Tidak Ditemukan\",\n"
        "       _ => \"Status Lain\"\n"
        "   }}\n\n");
}

// The bindings of the current scope that the session made, builtin functions
// left out, in the order they were first defined.
std::vector<std::pair<Symbol, Value>> collect_user_variables(Interpreter& interp) {
    std::vector<std::pair<Symbol, Value>> out;
    for (auto& [symbol, value] : interp.environment->own_program_bindings())
        if (!value.is_builtin()) out.emplace_back(symbol, std::move(value));
    return out;
}

void print_variables(Interpreter& interp) {
    fmt::print("\n{}\n", out_paint("--- Variabel & Lingkungan Aktif ---", kHeading));
    auto bindings = collect_user_variables(interp);
    if (bindings.empty()) {
        fmt::print("{}\n", out_paint("  (Belum ada variabel atau fungsi lokal yang didefinisikan)", kMuted));
    }
    for (const auto& [symbol, value] : bindings) {
        fmt::print("  {} {} = {} {}\n", out_paint("•", kRule),
                   out_paint(symbol_name(symbol), TextStyle{Colour::BrightYellow, true}), value_to_repr_string(value),
                   out_paint(fmt::format("({})", value_type_name(value)), kMuted));
    }
    fmt::print("\n");
}

std::string switch_state(bool on) { return on ? out_paint("diaktifkan", kGood) : out_paint("dinonaktifkan", kBad); }

// --- the session --------------------------------------------------------------------

class ReplSession {
public:
    explicit ReplSession(LineEditor& editor) : editor_(editor), interp_(create_interpreter()) {}

    // Runs until the user leaves; false when the line editor failed.
    bool run() {
        while (true) {
            ReadResult read =
                editor_.read_line(pending_.empty() ? out_paint("tarvo> ", TextStyle{Colour::BrightGreen, true})
                                                   : out_paint("...    ", kAccent));
            switch (read.status) {
                case ReadStatus::Interrupted:
                    if (pending_.empty()) {
                        say_goodbye_short();
                        return true;
                    }
                    pending_.clear();
                    depth_ = 0;
                    fmt::print("{}\n", out_paint("(masukan dibatalkan)", TextStyle{Colour::Yellow}));
                    continue;
                case ReadStatus::EndOfInput:
                    say_goodbye_short();
                    return true;
                case ReadStatus::Failed:
                    flush_stdout();
                    fmt::print(stderr, "Galat REPL: {}\n", read.text);
                    return false;
                case ReadStatus::Line:
                    break;
            }
            if (!utf8_is_valid(read.text)) {
                // Texts are UTF-8 throughout, as for source files: a line that is
                // not is a failure of the input, like any other read failure.
                flush_stdout();
                fmt::print(stderr, "Galat REPL: Utf8 {{ pesan: \"baris masukan bukan teks UTF-8 yang valid\" }}\n");
                return false;
            }
            if (pending_.size() + read.text.size() >= kMaxTextFileBytes) {
                // Brackets that never close gather lines without end.
                flush_stdout();
                fmt::print(stderr, "Galat REPL: {}\n", os_error_debug(EFBIG));
                return false;
            }
            if (pending_.empty()) {
                std::string_view command = trim_space(read.text);
                if (command.empty()) continue;
                if (auto handled = run_command(command)) {
                    if (*handled == CommandOutcome::Leave) return true;
                    continue;
                }
            }
            editor_.add_history(read.text);
            gather(read.text);
            if (depth_ > 0) continue;
            std::string input = std::move(pending_);
            pending_.clear();
            evaluate(input);
            depth_ = 0;
        }
    }

private:
    enum class CommandOutcome { Stay, Leave };

    static void say_goodbye_short() { fmt::print("{}\n", out_paint("\nSampai jumpa! 👋", kGood)); }

    std::optional<CommandOutcome> run_command(std::string_view command) {
        if (command == ".bantuan" || command == "help") {
            print_help();
        } else if (command == ".bersih" || command == "clear") {
            fmt::print("\x1b[2J\x1b[1;1H");
            flush_stdout();
        } else if (command == ".contoh") {
            print_examples();
        } else if (command == ".lingkungan" || command == ".vars") {
            print_variables(interp_);
        } else if (command == ".tipe") {
            show_type_ = !show_type_;
            fmt::print("🏷️  Penampil tipe data ekspresi: {}\n", switch_state(show_type_));
        } else if (command == ".waktu") {
            show_timing_ = !show_timing_;
            fmt::print("⏱️  Pengukuran waktu eksekusi: {}\n", switch_state(show_timing_));
        } else if (command == ".keluar" || command == "exit" || command == "quit") {
            fmt::print("{}\n", out_paint("Sampai jumpa! 👋 Terima kasih telah menggunakan Tarvo-Lang.", kGood));
            return CommandOutcome::Leave;
        } else {
            return std::nullopt;
        }
        return CommandOutcome::Stay;
    }

    // Brackets count wherever they stand, inside strings and comments too: the
    // count only decides when to stop gathering, the parser has the last word.
    void gather(const std::string& line) {
        for (char c : line) {
            if (c == '(' || c == '[' || c == '{')
                ++depth_;
            else if ((c == ')' || c == ']' || c == '}') && depth_ > 0)
                --depth_;
        }
        pending_ += line;
        pending_ += '\n';
    }

    void evaluate(const std::string& input) {
        const auto start = std::chrono::steady_clock::now();
        Lexer lexer(input);
        auto tokens = lexer.tokenize();
        if (!tokens.is_ok()) return show_error(ControlFlow::from_syntax_error(tokens.release_error()), input);
        Parser parser(tokens.release_value());
        auto program = parser.parse_program();
        if (!program.is_ok()) return show_error(ControlFlow::from_syntax_error(program.release_error()), input);
        EvalResult result = run_program(interp_, program.value().statements);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (!result.is_ok()) return show_error(result.error(), input);

        const Value& value = result.value();
        if (!value.is_nihil()) {
            std::string line = fmt::format("{} {}", out_paint("=>", TextStyle{Colour::BrightCyan, true}),
                                           out_paint(value_to_repr_string(value), kAccent));
            if (show_type_) line += " " + out_paint(fmt::format("({})", value_type_name(value)), kMuted);
            fmt::print("{}\n", line);
        }
        if (show_timing_) {
            fmt::print("{} {}\n", out_paint("⏱️  Waktu eksekusi:", kMuted),
                       format_duration(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)));
        }
    }

    static void show_error(const ControlFlow& failure, std::string_view input) {
        flush_stdout();
        print_error_report(render_language_error(failure, input));
    }

    LineEditor& editor_;
    Interpreter interp_;
    std::string pending_;
    size_t depth_ = 0;
    bool show_type_ = false;
    bool show_timing_ = false;
};

}  // namespace

int run_prompt() {
    print_banner();
    std::unique_ptr<LineEditor> editor;
    if (isatty(STDIN_FILENO) == 1) {
        std::string error;
        editor = TerminalLineEditor::create(error);
        if (!editor) {
            flush_stdout();
            fmt::print(stderr, "Gagal menginisialisasi editor REPL: {}\n", error);
            return 1;
        }
    } else {
        editor = std::make_unique<PlainLineReader>();
    }
    ReplSession session(*editor);
    const bool ok = session.run();
    flush_stdout();
    return ok ? 0 : 1;
}

}  // namespace tarvo
