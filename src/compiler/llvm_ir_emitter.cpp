// The LLVM IR module text.  Names from the source reach the IR only through
// llvm_name, which writes them bare when LLVM allows that and quoted otherwise.
#include "compiler/llvm_ir_emitter.hpp"

#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "lang/ast.hpp"

namespace tarvo {

namespace {

// Every module starts with this fixed prologue, written by llvm_ir_emit_module. The printf call
// for cetak and tulis names @.str_fmt_num with the same [6 x i8] type, so the two must change
// together.
constexpr std::string_view kLlvmHeader =
    "; ModuleID = 'tarvo_module'\n"
    "source_filename = \"tarvo_source.trv\"\n"
    "target datalayout = \"e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128\"\n"
    "target triple = \"x86_64-unknown-linux-gnu\"\n"
    "\n"
    "@.str_fmt_num = private unnamed_addr constant [6 x i8] c\"%.2f\\0A\\00\", align 1\n"
    "@.str_fmt_str = private unnamed_addr constant [4 x i8] c\"%s\\0A\\00\", align 1\n"
    "\n"
    "declare i32 @printf(i8*, ...)\n"
    "declare double @sqrt(double)\n"
    "declare double @pow(double, double)\n"
    "declare double @sin(double)\n"
    "declare double @cos(double)\n"
    "declare double @fabs(double)\n"
    "declare i32 @puts(i8*)\n"
    "declare i8* @malloc(i64)\n"
    "declare void @free(i8*)\n"
    "\n";

// The globals the header declares, and `main`: a second definition of any of
// them would make the module invalid.
constexpr std::string_view kLlvmHeaderGlobals[] = {"printf", "sqrt", "pow",  "sin",  "cos",
                                                   "fabs",   "puts", "malloc", "free", "main"};

// These are the characters LLVM accepts in an unquoted name. A digit may not come first, so "x1"
// is written bare but "1x" is quoted.
bool llvm_bare_char(unsigned char c, bool first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '$' || c == '.' || c == '_') return true;
    return !first && c >= '0' && c <= '9';
}

// `sigil` + name, bare when it matches [-a-zA-Z$._][-a-zA-Z$._0-9]*, else in
// quotes with every byte outside printable ASCII, the quote and the backslash
// written as \XX.
std::string llvm_name(char sigil, std::string_view name) {
    // An empty name starts out as not bare, so it is written as a quoted "" after the sigil rather
    // than as the sigil alone.
    bool bare = !name.empty();
    for (size_t i = 0; i < name.size() && bare; ++i) bare = llvm_bare_char(static_cast<unsigned char>(name[i]), i == 0);
    std::string out(1, sigil);
    if (bare) return out.append(name);
    out.push_back('"');
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // Each escape is two uppercase hex digits, so the name a"b becomes @"a\22b". Each byte of
        // a multi-byte UTF-8 name is escaped on its own.
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
            fmt::format_to(std::back_inserter(out), "\\{:02X}", c);
        else
            out.push_back(ch);
    }
    out.push_back('"');
    return out;
}

// The prefixes keep source names apart from the header's globals and from the temporaries.
// Variable x becomes %var_x and function f becomes @tarvo_fn_f, so a variable named t1 is %var_t1
// and cannot meet %t1.
std::string llvm_slot(std::string_view name) { return llvm_name('%', fmt::format("var_{}", name)); }
std::string llvm_function(std::string_view name) { return llvm_name('@', fmt::format("tarvo_fn_{}", name)); }

// A comment line may carry any text but a line end.
std::string llvm_comment_text(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Unlike llvm_name, this lets bytes of 0x80 and above pass through. It escapes only
        // control bytes and DEL, so a line end in the text cannot close the comment early.
        if (c < 0x20 || c == 0x7F)
            fmt::format_to(std::back_inserter(out), "\\{:02X}", c);
        else
            out.push_back(ch);
    }
    return out;
}

// Six digits after the point; values without a decimal form take LLVM's
// hexadecimal double form.
std::string llvm_number(double value) {
    // For example, 2.5 gives 2.500000.
    if (std::isfinite(value)) return fmt::format("{:.6f}", value);
    // Infinities and NaN have no decimal form, so the double's bit pattern is copied out and
    // printed as 16 hex digits.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return fmt::format("0x{:016X}", bits);
}

// Post-increments the module-wide counter, so successive calls give %t1, %t2 and so on, and no
// temporary is ever assigned twice.
std::string llvm_fresh(LlvmIrEmitter& emitter) { return fmt::format("%t{}", emitter.next_temp++); }

ControlFlow llvm_error(std::string message, Span span) { return runtime_error_new(std::move(message), span); }

// Subtract, multiply and divide have their own instructions; every other operator, add included,
// takes fadd.
std::string_view llvm_instruction(BinaryOp op) {
    switch (op) {
        case BinaryOp::Subtract: return "fsub";
        case BinaryOp::Multiply: return "fmul";
        case BinaryOp::Divide: return "fdiv";
        default: return "fadd";
    }
}

// Declares the slot of `name` unless it has one, then stores `operand` there.
void llvm_store_slot(LlvmIrEmitter& emitter, std::string& out, const std::string& name,
                     const std::string* operand) {
    const std::string slot = llvm_slot(name);
    // insert reports whether the name is new, so the alloca is written only at the first store to
    // a name within the current slot set. A null operand declares the slot and stores nothing.
    if (emitter.slots.insert(name).second) fmt::format_to(std::back_inserter(out), "  {} = alloca double, align 8\n", slot);
    if (operand) fmt::format_to(std::back_inserter(out), "  store double {}, double* {}, align 8\n", *operand, slot);
}

Result<Unit, ControlFlow> llvm_function_body(LlvmIrEmitter& emitter, const FunctionDeclStmt& decl, std::string& out) {
    std::vector<std::string> params;
    for (size_t i = 0; i < decl.params.size(); ++i)
        params.push_back(fmt::format("double {}", llvm_name('%', fmt::format("p_{}_{}", decl.params[i], i))));
    fmt::format_to(std::back_inserter(out), "define double {}({}) {{\nentry:\n", llvm_function(decl.name),
                   fmt::join(params, ", "));
    for (size_t i = 0; i < decl.params.size(); ++i) {
        const std::string operand = llvm_name('%', fmt::format("p_{}_{}", decl.params[i], i));
        // Each parameter is copied into its %var_ slot on entry, so the body reads parameters
        // through load, like any variable.
        llvm_store_slot(emitter, out, decl.params[i], &operand);
    }
    // Only the body's own `Return` statements are translated; nothing nested.
    for (const Stmt& stmt : *decl.body) {
        // Returns nested inside other statements, and all other statement kinds, produce no code
        // here.
        if (stmt.kind != StmtKind::Return) continue;
        const auto& ret = stmt.as<ReturnStmt>();
        if (!ret.value) {
            out += "  ret double 0.0\n";
            continue;
        }
        LlvmIrValue value = TRY(llvm_ir_emit_expression(emitter, *ret.value));
        out += value.code;
        fmt::format_to(std::back_inserter(out), "  ret double {}\n", value.value);
    }
    // This closing ret gives a body with no return of its own a terminator and the value 0.0.
    out += "  ret double 0.0\n}\n\n";
    return Unit{};
}

// A function sees only its own slots; main's are set aside meanwhile.
Result<Unit, ControlFlow> llvm_function_text(LlvmIrEmitter& emitter, const FunctionDeclStmt& decl, std::string& out) {
    std::unordered_set<std::string> main_slots = std::exchange(emitter.slots, {});
    Result<Unit, ControlFlow> done = llvm_function_body(emitter, decl, out);
    // main's slots are restored before the result is handed back, so a failing body still leaves
    // them in place.
    emitter.slots = std::move(main_slots);
    return done;
}

void llvm_external_block(const ExternalBlockStmt& block, std::string& out) {
    fmt::format_to(std::back_inserter(out), "; --- External ABI \"{}\" ---\n", llvm_comment_text(block.abi));
    for (const ExternalFunctionDecl& fn : block.functions) {
        // Teks maps to i8*, Angka to double, and any other return type to void.
        std::string_view type = "void";
        if (fn.return_type == "Teks") type = "i8*";
        if (fn.return_type == "Angka") type = "double";
        fmt::format_to(std::back_inserter(out), "declare {} {}(...)\n", type, llvm_name('@', fn.name));
    }
    out += "\n";
}

Result<Unit, ControlFlow> llvm_main_statement(LlvmIrEmitter& emitter, const Stmt& stmt, std::string& out) {
    switch (stmt.kind) {
        case StmtKind::Expression: {
            const Expr& expr = *stmt.as<ExpressionStmt>().expr;
            // For a non-call expression the instruction lines are kept and the operand is dropped.
            if (expr.kind != ExprKind::Call) {
                out += TRY(llvm_ir_emit_expression(emitter, expr)).code;
                return Unit{};
            }
            const auto& call = expr.as<CallExpr>();
            // A call through any callee that is not an identifier is dropped without code.
            if (call.callee->kind != ExprKind::Identifier) return Unit{};
            const std::string& name = call.callee->as<IdentifierExpr>().name;
            if (name != "cetak" && name != "tulis") {
                out += TRY(llvm_ir_emit_call(emitter, expr)).code;
                return Unit{};
            }
            for (const Expr& argument : call.arguments) {
                LlvmIrValue value = TRY(llvm_ir_emit_expression(emitter, argument));
                out += value.code;
                fmt::format_to(std::back_inserter(out),
                               "  {} = call i32 (i8*, ...) @printf(i8* getelementptr inbounds ([6 x i8], [6 x i8]* "
                               "@.str_fmt_num, i32 0, i32 0), double {})\n",
                               llvm_fresh(emitter), value.value);
            }
            return Unit{};
        }
        case StmtKind::VarDecl: {
            const auto& decl = stmt.as<VarDeclStmt>();
            // The slot exists before the initializer is translated, so a
            // repeated declaration may read its own earlier value.
            llvm_store_slot(emitter, out, decl.name, nullptr);
            // Without an initializer the slot is declared but never stored to.
            if (!decl.initializer) return Unit{};
            LlvmIrValue value = TRY(llvm_ir_emit_expression(emitter, *decl.initializer));
            out += value.code;
            llvm_store_slot(emitter, out, decl.name, &value.value);
            return Unit{};
        }
        case StmtKind::VolatileWrite: {
            const auto& write = stmt.as<VolatileWriteStmt>();
            // Both operands are translated before either's code is appended. The address's
            // temporaries therefore get smaller numbers, and its code comes first.
            LlvmIrValue address = TRY(llvm_ir_emit_expression(emitter, *write.address));
            LlvmIrValue value = TRY(llvm_ir_emit_expression(emitter, *write.value));
            out += address.code;
            out += value.code;
            const std::string pointer = llvm_fresh(emitter);
            fmt::format_to(std::back_inserter(out), "  {} = inttoptr i64 (fptosi double {} to i64) to double*\n",
                           pointer, address.value);
            fmt::format_to(std::back_inserter(out), "  store volatile double {}, double* {}, align 8\n", value.value,
                           pointer);
            return Unit{};
        }
        default: return Unit{};
    }
}

// Each global name of the module is defined once: the header's, the program's
// functions and the external declarations share one namespace.
Result<Unit, ControlFlow> llvm_collect_globals(LlvmIrEmitter& emitter, const Program& program) {
    std::unordered_set<std::string> globals;
    // The set is seeded with the header's names and main, so an external declaration named printf
    // or main fails here.
    for (std::string_view name : kLlvmHeaderGlobals) globals.emplace(name);
    // The second member of insert's result is false when the name is already taken. The message
    // quotes the source name, not the prefixed global.
    auto claim = [&](std::string global, std::string_view name, Span span) -> Result<Unit, ControlFlow> {
        if (!globals.insert(std::move(global)).second)
            return Err(llvm_error(fmt::format("Nama '{}' sudah didefinisikan dalam modul LLVM", name), span));
        return Unit{};
    };
    for (const Stmt& stmt : program.statements) {
        if (stmt.kind == StmtKind::FunctionDecl) {
            const auto& decl = stmt.as<FunctionDeclStmt>();
            // A function claims its prefixed global and an external its bare name, so an external
            // tarvo_fn_f clashes with a function f.
            TRY(claim(fmt::format("tarvo_fn_{}", decl.name), decl.name, stmt.span));
            // This is filled before any body is translated, so a call may name a function declared
            // later in the program.
            emitter.functions.emplace(decl.name, decl.params.size());
        } else if (stmt.kind == StmtKind::ExternalBlock) {
            for (const ExternalFunctionDecl& fn : stmt.as<ExternalBlockStmt>().functions)
                TRY(claim(fn.name, fn.name, fn.span));
        }
    }
    return Unit{};
}

}  // namespace

// This is the argument when sin, cos or sqrt is called with no arguments.
std::string_view llvm_ir_double_zero() { return "double 0.0"; }

Result<LlvmIrValue, ControlFlow> llvm_ir_emit_expression(LlvmIrEmitter& emitter, const Expr& expr) {
    switch (expr.kind) {
        case ExprKind::Number: return LlvmIrValue{{}, llvm_number(expr.as<NumberExpr>().value)};
        case ExprKind::Identifier: {
            const std::string& name = expr.as<IdentifierExpr>().name;
            // A slot exists only after a declaration or parameter went through llvm_store_slot.
            // Inside a function only its own slots are visible, so reading a main variable there
            // fails, as does reading a name before its declaration.
            if (!emitter.slots.contains(name))
                return Err(llvm_error(fmt::format("Variabel '{}' tidak memiliki slot di titik ini", name), expr.span));
            LlvmIrValue out{{}, llvm_fresh(emitter)};
            fmt::format_to(std::back_inserter(out.code), "  {} = load double, double* {}, align 8\n", out.value,
                           llvm_slot(name));
            return out;
        }
        case ExprKind::Binary: {
            const auto& binary = expr.as<BinaryExpr>();
            LlvmIrValue left = TRY(llvm_ir_emit_expression(emitter, *binary.left));
            LlvmIrValue right = TRY(llvm_ir_emit_expression(emitter, *binary.right));
            // The left operand's code comes before the right's, and the result temporary is
            // numbered after both operands' temporaries.
            LlvmIrValue out{left.code + right.code, llvm_fresh(emitter)};
            fmt::format_to(std::back_inserter(out.code), "  {} = {} double {}, {}\n", out.value,
                           llvm_instruction(binary.op), left.value, right.value);
            return out;
        }
        case ExprKind::Call:
            // Any other callee evaluates nothing, not even its arguments, and yields the constant
            // 0.0.
            if (expr.as<CallExpr>().callee->kind == ExprKind::Identifier) return llvm_ir_emit_call(emitter, expr);
            return LlvmIrValue{{}, "0.0"};
        case ExprKind::VolatileRead: {
            LlvmIrValue address = TRY(llvm_ir_emit_expression(emitter, *expr.as<VolatileReadExpr>().address));
            // The pointer temporary is taken before the result's, so it gets the smaller number.
            const std::string pointer = llvm_fresh(emitter);
            LlvmIrValue out{std::move(address.code), llvm_fresh(emitter)};
            fmt::format_to(std::back_inserter(out.code), "  {} = inttoptr i64 (fptosi double {} to i64) to double*\n",
                           pointer, address.value);
            fmt::format_to(std::back_inserter(out.code), "  {} = load volatile double, double* {}, align 8\n",
                           out.value, pointer);
            return out;
        }
        default: return LlvmIrValue{{}, "0.0"};
    }
}

Result<LlvmIrValue, ControlFlow> llvm_ir_emit_call(LlvmIrEmitter& emitter, const Expr& call_expr) {
    const auto& call = call_expr.as<CallExpr>();
    const std::string& name = call.callee->as<IdentifierExpr>().name;
    LlvmIrValue out;
    std::vector<std::string> arguments;
    for (const Expr& argument : call.arguments) {
        LlvmIrValue value = TRY(llvm_ir_emit_expression(emitter, argument));
        out.code += value.code;
        arguments.push_back(fmt::format("double {}", value.value));
    }
    out.value = llvm_fresh(emitter);
    std::string_view math;
    // Math names are matched before the module's functions, so a program function named sin, cos,
    // akar or sqrt is never called here.
    if (name == "sin") math = "@sin";
    if (name == "cos") math = "@cos";
    if (name == "akar" || name == "sqrt") math = "@sqrt";
    if (!math.empty()) {
        // Further arguments are translated but not passed.
        const std::string first = arguments.empty() ? std::string(llvm_ir_double_zero()) : arguments.front();
        fmt::format_to(std::back_inserter(out.code), "  {} = call double {}({})\n", out.value, math, first);
        return out;
    }
    auto function = emitter.functions.find(name);
    if (function == emitter.functions.end())
        return Err(llvm_error(fmt::format("Fungsi '{}' tidak didefinisikan dalam modul LLVM", name), call.callee->span));
    // The argument count must equal the parameter count exactly. A function declared with one
    // parameter and called as f(a, b) fails, and the message gives both counts.
    if (function->second != arguments.size())
        return Err(llvm_error(fmt::format("Fungsi '{}' menerima {} argumen, tetapi dipanggil dengan {}", name,
                                          function->second, arguments.size()),
                              call.callee->span));
    fmt::format_to(std::back_inserter(out.code), "  {} = call double {}({})\n", out.value, llvm_function(name),
                   fmt::join(arguments, ", "));
    return out;
}

Result<std::string, ControlFlow> llvm_ir_emit_module(LlvmIrEmitter& emitter, const Program& program) {
    // Every table is reset, so one emitter can translate program after program, with temporaries
    // restarting at %t1.
    emitter.output.clear();
    emitter.next_temp = 1;
    emitter.slots.clear();
    emitter.functions.clear();
    // A duplicate global fails before any code is produced. Registering the arities first is what
    // allows forward calls.
    TRY(llvm_collect_globals(emitter, program));

    // One pass in program order: temporaries are numbered in that order across
    // the functions and main.
    std::string functions;
    std::string main_body;
    for (const Stmt& stmt : program.statements) {
        if (stmt.kind == StmtKind::FunctionDecl)
            TRY(llvm_function_text(emitter, stmt.as<FunctionDeclStmt>(), functions));
        else if (stmt.kind == StmtKind::ExternalBlock)
            llvm_external_block(stmt.as<ExternalBlockStmt>(), functions);
        else
            TRY(llvm_main_statement(emitter, stmt, main_body));
    }

    std::string& out = emitter.output;
    // The header is written last but comes first in the text: header, then function and external
    // text, then main.
    out.assign(kLlvmHeader);
    out += functions;
    out += "define i32 @main() {\nentry:\n";
    out += main_body;
    out += "  ret i32 0\n}\n";
    return out;
}

}  // namespace tarvo
