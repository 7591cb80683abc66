// The LLVM IR module: its layout, the translation rules, and the failures
// that keep an invalid module from being reported as a success.
#include <cmath>

#include <gtest/gtest.h>

#include "compiler/llvm_ir_emitter.hpp"
#include "lang/ast.hpp"
#include "lang/parser.hpp"

namespace tarvo {
namespace llvm_ir_test {

// This is the middle of every print line; printf_line adds the temporary's name in front and the
// operand plus ")" after it.
constexpr std::string_view kPrintf =
    " = call i32 (i8*, ...) @printf(i8* getelementptr inbounds ([6 x i8], [6 x i8]* @.str_fmt_num, i32 0, i32 0), "
    "double ";

// A new emitter per call keeps temporary numbering from carrying over between modules.
Result<std::string, ControlFlow> emit_result(const Program& program) {
    LlvmIrEmitter emitter;
    return llvm_ir_emit_module(emitter, program);
}

std::string emit(std::string_view source) {
    ParseResult<Program> program = parse_source(source);
    EXPECT_TRUE(program.is_ok()) << source;
    auto text = emit_result(program.value());
    EXPECT_TRUE(text.is_ok()) << source << ": " << (text.is_ok() ? "" : control_flow_display_fmt(text.error()));
    return text.is_ok() ? text.value() : std::string();
}

// Everything after the 610-byte header.
std::string body(std::string_view source) {
    const std::string text = emit(source);
    // Text shorter than the header is returned whole, so an expectation mismatch shows the full
    // output.
    return text.size() >= 610 ? text.substr(610) : text;
}

std::string printf_line(std::string_view temp, std::string_view operand) {
    return fmt::format("  {}{}{})\n", temp, kPrintf, operand);
}

TEST(LlvmIrEmitter, EmptyProgramIsHeaderAndMain) {
    const std::string text = emit("");
    // An empty program is the 610-byte header plus a 42-byte main that returns 0.
    ASSERT_EQ(text.size(), 610u + 42u);
    EXPECT_TRUE(text.starts_with("; ModuleID = 'tarvo_module'\nsource_filename = \"tarvo_source.trv\"\n"));
    EXPECT_NE(text.find("@.str_fmt_num = private unnamed_addr constant [6 x i8] c\"%.2f\\0A\\00\", align 1\n"),
              std::string::npos);
    EXPECT_TRUE(text.substr(0, 610).ends_with("declare void @free(i8*)\n\n"));
    EXPECT_EQ(text.substr(610), "define i32 @main() {\nentry:\n  ret i32 0\n}\n");
}

TEST(LlvmIrEmitter, TranslationRules) {
    struct Case {
        const char* source;
        std::string expected;  // everything after the header
    } cases[] = {
        {"cetak(1, 2)", "define i32 @main() {\nentry:\n" + printf_line("%t1", "1.000000") +
                            printf_line("%t2", "2.000000") + "  ret i32 0\n}\n"},
        {"misal x = 1 + 2\ncetak(x)",
         "define i32 @main() {\nentry:\n  %var_x = alloca double, align 8\n  %t1 = fadd double 1.000000, 2.000000\n"
         "  store double %t1, double* %var_x, align 8\n  %t2 = load double, double* %var_x, align 8\n" +
             printf_line("%t3", "%t2") + "  ret i32 0\n}\n"},
        {"misal y\ncetak(-y, (0.1))",
         "define i32 @main() {\nentry:\n  %var_y = alloca double, align 8\n" + printf_line("%t1", "0.0") +
             printf_line("%t2", "0.0") + "  ret i32 0\n}\n"},
        {"fungsi f(a, b) {\n  jika a { kembalikan b }\n  kembalikan\n}\n",
         "define double @tarvo_fn_f(double %p_a_0, double %p_b_1) {\nentry:\n"
         "  %var_a = alloca double, align 8\n  store double %p_a_0, double* %var_a, align 8\n"
         "  %var_b = alloca double, align 8\n  store double %p_b_1, double* %var_b, align 8\n"
         "  ret double 0.0\n  ret double 0.0\n}\n\ndefine i32 @main() {\nentry:\n  ret i32 0\n}\n"},
        {"fungsi s(a, b) { kembalikan sin(a, b) }\n[1].panjang()\nmisal v = akar()\n",
         "define double @tarvo_fn_s(double %p_a_0, double %p_b_1) {\nentry:\n"
         "  %var_a = alloca double, align 8\n  store double %p_a_0, double* %var_a, align 8\n"
         "  %var_b = alloca double, align 8\n  store double %p_b_1, double* %var_b, align 8\n"
         "  %t1 = load double, double* %var_a, align 8\n  %t2 = load double, double* %var_b, align 8\n"
         "  %t3 = call double @sin(double %t1)\n  ret double %t3\n  ret double 0.0\n}\n\n"
         "define i32 @main() {\nentry:\n  %var_v = alloca double, align 8\n  %t4 = call double @sqrt(double 0.0)\n"
         "  store double %t4, double* %var_v, align 8\n  ret i32 0\n}\n"},
        {"eksternal \"C\\nkode\" {\n  fungsi a() -> Teks\n  fungsi b() -> Angka\n  fungsi c(x) -> Daftar\n  fungsi d()\n}",
         "; --- External ABI \"C\\0Akode\" ---\ndeclare i8* @a(...)\ndeclare double @b(...)\n"
         "declare void @c(...)\ndeclare void @d(...)\n\ndefine i32 @main() {\nentry:\n  ret i32 0\n}\n"},
        {"misal café = 1\nmisal café = café",
         "define i32 @main() {\nentry:\n  %\"var_caf\\C3\\A9\" = alloca double, align 8\n"
         "  store double 1.000000, double* %\"var_caf\\C3\\A9\", align 8\n"
         "  %t1 = load double, double* %\"var_caf\\C3\\A9\", align 8\n"
         "  store double %t1, double* %\"var_caf\\C3\\A9\", align 8\n  ret i32 0\n}\n"},
    };
    // Each cetak argument becomes its own printf call, numbers print with six decimals, extern
    // return types Teks and Angka map to i8* and double with void for the rest, and non-ASCII
    // names are quoted with their UTF-8 bytes hex-escaped.
    for (const Case& c : cases) EXPECT_EQ(body(c.source), c.expected) << c.source;
}

TEST(LlvmIrEmitter, OperatorsWithoutInstructionAreAdditions) {
    // %, ^, == and dan have no instruction of their own and emit fadd; each operator and each
    // print takes one temporary, so the operators get the odd numbers t1 to t13.
    const std::string ops = body("cetak(1 % 2, 1 ^ 2, 1 == 2, 1 dan 2, 1 - 2, 1 / 2, 1 * 2)");
    for (std::string_view line : {"%t1 = fadd double 1.000000, 2.000000", "%t3 = fadd", "%t5 = fadd", "%t7 = fadd",
                                  "%t9 = fsub", "%t11 = fdiv", "%t13 = fmul"})
        EXPECT_NE(ops.find(line), std::string::npos) << line;
}

TEST(LlvmIrEmitter, TemporariesContinueAcrossFunctionsAndMain) {
    // Temporaries are numbered across the whole module in source order: main's first print takes
    // t1 before f is emitted, so f's add is t2 even though the functions come before main in the
    // text.
    const std::string text = body("cetak(1)\nfungsi f() { kembalikan 1 + 2 }\nfungsi g() { kembalikan f() }\ncetak(g())");
    EXPECT_NE(text.find("define double @tarvo_fn_f() {\nentry:\n  %t2 = fadd double 1.000000, 2.000000\n"),
              std::string::npos);
    EXPECT_NE(text.find("  %t3 = call double @tarvo_fn_f()\n  ret double %t3\n"), std::string::npos);
    EXPECT_NE(text.find("define i32 @main() {\nentry:\n" + printf_line("%t1", "1.000000") +
                        "  %t4 = call double @tarvo_fn_g()\n" + printf_line("%t5", "%t4")),
              std::string::npos);
}

TEST(LlvmIrEmitter, NumbersWithoutDecimalFormUseHex) {
    // The tree is built by hand because infinity has no source literal.
    Program program;
    std::vector<Expr> arguments;
    arguments.push_back(Expr::make_number(INFINITY, {}));
    arguments.push_back(Expr::make_number(0.5, {}));
    program.statements.push_back(
        Stmt::make_expression(Expr::make_call(Expr::make_identifier("cetak", {}), std::move(arguments), {})));
    const std::string text = emit_result(program).value();
    // A double with no decimal form is written as the hex of its 64-bit pattern, while 0.5 keeps
    // the six-decimal form.
    EXPECT_NE(text.find("double 0x7FF0000000000000)"), std::string::npos);
    EXPECT_NE(text.find("double 0.500000)"), std::string::npos);
}

// Each source parses but must fail to emit, and the error carries the line and column of the
// offending name or call: a global read inside a function, a use before its declaration, an
// unknown function, a wrong argument count, a duplicate function, and an extern that reuses the
// header's printf.
TEST(LlvmIrEmitter, InvalidModulesFailNamingTheCause) {
    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        {"misal skala = 3\nfungsi kali(n) { kembalikan n * skala }",
         "Galat Runtime [baris 2, kolom 33]: Variabel 'skala' tidak memiliki slot di titik ini"},
        {"cetak(x)\nmisal x = 1", "Galat Runtime [baris 1, kolom 7]: Variabel 'x' tidak memiliki slot di titik ini"},
        {"cetak(hitung(2))", "Galat Runtime [baris 1, kolom 7]: Fungsi 'hitung' tidak didefinisikan dalam modul LLVM"},
        {"fungsi f(a) { kembalikan a }\nf(1, 2)",
         "Galat Runtime [baris 2, kolom 1]: Fungsi 'f' menerima 1 argumen, tetapi dipanggil dengan 2"},
        {"fungsi f() {}\nfungsi f() {}", "Galat Runtime [baris 2, kolom 1]: Nama 'f' sudah didefinisikan dalam modul LLVM"},
        {"eksternal \"C\" {\n  fungsi printf(f)\n}",
         "Galat Runtime [baris 2, kolom 10]: Nama 'printf' sudah didefinisikan dalam modul LLVM"},
    };
    for (const Case& c : cases) {
        ParseResult<Program> program = parse_source(c.source);
        ASSERT_TRUE(program.is_ok()) << c.source;
        auto text = emit_result(program.value());
        ASSERT_FALSE(text.is_ok()) << c.source;
        EXPECT_EQ(control_flow_display_fmt(text.error()), c.message) << c.source;
    }
}

}  // namespace llvm_ir_test
}  // namespace tarvo
