// The `jit` pipeline: folding, compiling, the machine's run, the interpreter
// taking over, and the run report.
#include "compiler/jit_pipeline.hpp"

#include <stdio_ext.h>

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "compiler/bytecode_compiler.hpp"
#include "lang/lexer.hpp"
#include "lang/parser.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/output_capture.hpp"

namespace tarvo {

namespace {

bool is_number(const Expr& e) { return e.kind == ExprKind::Number; }

// While it lives, standard output drops its first `count` bytes: the
// interpreter rerunning a program prints again what the machine printed.  It
// stands in for the process's `stdout` stream, so every writer of program
// output goes through it; what passes is written on to the real stream,
// flushed when the stand-in is (a prompt before reading input).  The stand-in
// is never closed: a thread the program left running may still hold it.
class StdoutPrefixDrop {
public:
    // With a count of 0, or when the cookie stream cannot be opened, stdout is left as it is and
    // original_ stays null, so the destructor does nothing.
    explicit StdoutPrefixDrop(uint64_t count) {
        flush_stdout();
        if (count == 0) return;
        auto* state = new DropState{count, stdout};
        cookie_io_functions_t io{};
        io.write = &StdoutPrefixDrop::write;
        FILE* stream = fopencookie(state, "w", io);
        if (!stream) {
            delete state;
            return;
        }
        setvbuf(stream, nullptr, __flbf(stdout) ? _IOLBF : _IOFBF, BUFSIZ);
        original_ = stdout;
        stdout = stream;
    }
    ~StdoutPrefixDrop() {
        if (!original_) return;
        std::fflush(stdout);
        stdout = original_;
    }
    StdoutPrefixDrop(const StdoutPrefixDrop&) = delete;
    StdoutPrefixDrop& operator=(const StdoutPrefixDrop&) = delete;

private:
    struct DropState {
        uint64_t remaining;
        FILE* original;
    };

    static ssize_t write(void* cookie, const char* data, size_t size) {
        auto* state = static_cast<DropState*>(cookie);
        // Skips as many bytes as are still owed and forwards the rest: with 10 owed, a 4-byte
        // write passes nothing and leaves 6, then an 8-byte write passes its last 2. Returning the
        // full size tells stdio every byte was taken.
        const size_t skipped = static_cast<size_t>(std::min<uint64_t>(state->remaining, size));
        state->remaining -= skipped;
        std::fwrite(data + skipped, 1, size - skipped, state->original);
        std::fflush(state->original);
        return static_cast<ssize_t>(size);
    }

    FILE* original_ = nullptr;
};

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

}  // namespace

void fold_constant_binary(Expr& expr) {
    // Folds bottom-up, so (1 + 2) * 3 first turns its left side into 3 and then becomes 9; only
    // these four operators on two number literals fold, and a division by zero is left unfolded.
    if (expr.kind != ExprKind::Binary) return;
    auto& b = expr.as<BinaryExpr>();
    fold_constant_binary(*b.left);
    fold_constant_binary(*b.right);
    if (!is_number(*b.left) || !is_number(*b.right)) return;
    const double l = b.left->as<NumberExpr>().value;
    const double r = b.right->as<NumberExpr>().value;
    double value;
    switch (b.op) {
        case BinaryOp::Add: value = l + r; break;
        case BinaryOp::Subtract: value = l - r; break;
        case BinaryOp::Multiply: value = l * r; break;
        case BinaryOp::Divide:
            if (r == 0) return;
            value = l / r;
            break;
        default: return;
    }
    expr = Expr::make_number(value, expr.span);
}

void fold_constants_in_statement(Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::Expression: fold_constant_binary(*stmt.as<ExpressionStmt>().expr); break;
        case StmtKind::VarDecl:
            if (auto& init = stmt.as<VarDeclStmt>().initializer) fold_constant_binary(*init);
            break;
        case StmtKind::Block:
            for (Stmt& inner : stmt.as<BlockStmt>().statements) fold_constants_in_statement(inner);
            break;
        case StmtKind::FunctionDecl:
            if (auto& body = stmt.as<FunctionDeclStmt>().body)
                for (Stmt& inner : *body) fold_constants_in_statement(inner);
            break;
        // Other statement kinds are not entered, and fold_constant_binary descends only through
        // binary operands, so a binary inside a call or a unary expression stays as parsed.
        default: break;
    }
}

Result<JitRunReport, ControlFlow> jit_compile_and_run(bool fold_constants, std::string_view source,
                                                      const std::string& module_folder) {
    // Timing starts before lexing, so elapsed_ms covers parsing, folding and compiling as well as
    // the run.
    const auto start = std::chrono::steady_clock::now();
    Lexer lexer(source);
    auto tokens = lexer.tokenize();
    if (!tokens.is_ok()) return Err(ControlFlow::from_syntax_error(tokens.release_error()));
    Parser parser(tokens.release_value());
    auto parsed = parser.parse_program();
    if (!parsed.is_ok()) return Err(ControlFlow::from_syntax_error(parsed.release_error()));
    Program program = parsed.release_value();
    if (fold_constants)
        for (Stmt& stmt : program.statements) fold_constants_in_statement(stmt);

    uint64_t printed = 0;
    // The machine runs only a program the compiler accepts; printed is kept even when its run
    // fails, because that output has already been written.
    if (auto compiled = bytecode_compile_program(bytecode_compiler_new(), program.statements); compiled.is_ok()) {
        Vm vm = vm_new();
        vm.chunks = std::move(compiled.value().chunks);
        vm.tier = JitTier::Tier1Baseline;
        auto ran = vm_run(vm, compiled.value().entry);
        printed = vm.printed_bytes;
        if (ran.is_ok()) {
            JitRunReport report;
            report.elapsed_ms = milliseconds_since(start);
            report.instructions = vm.executed_instructions;
            const double seconds = report.elapsed_ms / 1000;
            if (report.instructions != 0 && seconds > 0)
                report.mips = static_cast<double>(report.instructions) / seconds / 1e6;
            report.ic_hits = vm_ic_hits(vm);
            report.deopts = vm.deopt_log.size();
            report.osr_promotions = vm.osr_entries;
            // The tier is read back from the machine after the run, not taken from the value set
            // before it.
            report.tier = vm.tier;
            report.mode = fmt::format("Register-VM Multi-Tier JIT ({}, NaN-Boxing, Tail-Call Opt)", jit_tier_name(vm.tier));
            return report;
        }
    }

    Interpreter interp = create_interpreter();
    interp.module_paths.push_back(module_folder);
    {
        // A refused compile and a failed machine run both land here: the interpreter reruns the
        // whole program while the drop hides the bytes the machine already printed, and leaving
        // this block, the error return included, restores stdout.
        StdoutPrefixDrop drop(printed);
        EvalResult result = run_program(interp, program.statements);
        if (!result.is_ok()) return Err(result.release_error());
    }
    JitRunReport report;
    // The fallback report sets only the mode and the time; every other field keeps the value a
    // default-constructed report has.
    report.mode = kFallbackMode;
    report.elapsed_ms = milliseconds_since(start);
    return report;
}

}  // namespace tarvo
