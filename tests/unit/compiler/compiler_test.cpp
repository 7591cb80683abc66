// The bytecode compiler and the disassembler on parsed programs, the folding
// of constants, and the programs the compiler leaves to the interpreter.
#include <gtest/gtest.h>

#include "compiler/bytecode_compiler.hpp"
#include "compiler/disassembler.hpp"
#include "compiler/jit_pipeline.hpp"
#include "lang/parser.hpp"

namespace tarvo {
namespace {

// A parse failure fails the test but still returns an empty Program, so the caller can go on
// without crashing.
Program parse(std::string_view source) {
    ParseResult<Program> p = parse_source(source);
    EXPECT_TRUE(p.is_ok()) << source;
    return p.is_ok() ? p.release_value() : Program{};
}

// A fresh compiler per call keeps the cases from sharing state.
Result<BytecodeProgram, std::string> compile(std::string_view source) {
    Program program = parse(source);
    return bytecode_compile_program(bytecode_compiler_new(), program.statements);
}

TEST(Disassembler, ListsTheEntryChunkOfAPrint) {
    Program program = parse("cetak(1 + 2);\n");
    auto entry = bytecode_compile_entry_chunk(bytecode_compiler_new(), program);
    ASSERT_TRUE(entry.is_ok());
    // Six instructions: two constant loads, the add, the print, a Nil load and the Halt; the
    // constant pool keeps first-use order, and "|" in the line column means the same line as the
    // row above.
    const std::string expected =
        "== Disassembly Bytecode Tarvo VM: Utama (Main) (6 Instruksi) ==\n"
        "OFFSET  BARIS  OPCODE                     OPERAN / DETAIL\n" +
        std::string(70, '-') +
        "\n"
        "0000       1  LoadConst                  R0 <= Konstanta[0] (1)\n"
        "0001       |  LoadConst                  R1 <= Konstanta[1] (2)\n"
        "0002       |  Add                        R2 = R0 + R1\n"
        "0003       |  Print                      R2 (newline: true)\n"
        "0004       |  LoadConst                  R3 <= Konstanta[2] (nil)\n"
        "0005       0  Halt                       Hentikan Eksekusi VM\n"
        "\n"
        "-- Tabel Konstanta Pool --\n"
        "  [00] Int(1)\n"
        "  [01] Int(2)\n"
        "  [02] Nil\n";
    EXPECT_EQ(bytecode_disassemble(entry.value(), "Utama (Main)"), expected);
}

TEST(Disassembler, RowsOfEveryShape) {
    // An empty chunk lists only the header and the 70-dash rule, with no constant-table section.
    Chunk empty;
    EXPECT_EQ(bytecode_disassemble(empty, "x"),
              "== Disassembly Bytecode Tarvo VM: x (0 Instruksi) ==\nOFFSET  BARIS  OPCODE                     OPERAN / DETAIL\n" +
                  std::string(70, '-') + "\n");
    Chunk c;
    // imm goes through a uint32_t cast, so -4 is stored as 0xFFFFFFFC, and the listing shows it
    // signed again as "Relatif: -4".
    auto add = [&c](OpCode op, uint8_t a, uint8_t b, uint8_t cc, int32_t imm, uint64_t wide, uint64_t line) {
        chunk_emit(c, Instruction{static_cast<uint8_t>(op), a, b, cc, static_cast<uint32_t>(imm), wide}, line);
    };
    add(OpCode::Jump, 0, 0, 0, -4, 0, 7);
    add(OpCode::Jump, 0, 0, 0, 0, 0, 7);
    // A line number wider than the column (12345) pushes the row right instead of being cut.
    add(OpCode::Call, 1, 3, 0, 65539, 0, 12345);
    // The argument range wraps at 8 bits: it starts at R255 and the next register is shown as R0.
    add(OpCode::TailCall, 255, 2, 0, 2, 0, 7);
    add(OpCode::OsrEntry, 0, 0, 0, 0, 5, 7);
    // Constant index 9 lies beyond the pool, and the listing shows "(?)" instead of failing.
    add(OpCode::LoadConst, 0, 9, 0, 0, 0, 7);
    c.code.push_back(Instruction{static_cast<uint8_t>(OpCode::Print), 4, 2});
    c.constants.push_back(VmValue::string("halo"));
    const std::string listing = bytecode_disassemble(c, "f");
    EXPECT_NE(listing.find("0000       7  Jump                       Relatif: -4\n"), std::string::npos);
    EXPECT_NE(listing.find("0001       |  Jump                       Relatif: +0\n"), std::string::npos);
    EXPECT_NE(listing.find("0002    12345  Call                       R1 <= Fn[3] (Args: R3..R3)\n"), std::string::npos);
    EXPECT_NE(listing.find("0003       7  TailCall                   Fn[2] (Args: R255..R0) [TCO]\n"), std::string::npos);
    EXPECT_NE(listing.find("0004       |  OsrEntry                   On-Stack Replacement Target: 0005\n"), std::string::npos);
    EXPECT_NE(listing.find("0005       |  LoadConst                  R0 <= Konstanta[9] (?)\n"), std::string::npos);
    EXPECT_NE(listing.find("0006       1  Print                      R4 (newline: true)\n"), std::string::npos);
    EXPECT_NE(listing.find("  [00] String(\"halo\")\n"), std::string::npos);
}

TEST(BytecodeCompiler, ChunksCallsAndReturns) {
    auto program = compile("fungsi diam() {}\nfungsi f(n) { kembalikan g(n) }\nfungsi g(n) { jika n { kembalikan 1 } }\n"
                           "cetak(f(1))\n");
    ASSERT_TRUE(program.is_ok()) << program.error();
    const BytecodeProgram& p = program.value();
    // There is one chunk for the entry and one per function in declaration order, so g, the third
    // function, is chunk 3.
    ASSERT_EQ(p.chunks.size(), 4u);
    EXPECT_EQ(p.functions.at("g"), 3u);
    // An empty body returns Nil; a returned call of a function is a tail call;
    // an if whose branch returns needs no return of its own.
    EXPECT_EQ(p.chunks[1].code.size(), 2u);
    EXPECT_EQ(p.chunks[2].code.back().opcode, static_cast<uint8_t>(OpCode::TailCall));
    EXPECT_EQ(p.chunks[3].code.back().opcode, static_cast<uint8_t>(OpCode::Return));
    EXPECT_EQ(p.chunks[0].code.back().opcode, static_cast<uint8_t>(OpCode::Halt));
    EXPECT_EQ(p.chunks[0].lines.back(), 0u);

    auto natives = compile("cetak(bulat(2.5), bulat(1), acak())\n");
    ASSERT_TRUE(natives.is_ok());
    // Natives are recorded once each, in first-use order: bulat appears twice but is listed once,
    // and cetak is not among them.
    EXPECT_EQ(natives.value().natives, (std::vector<std::string>{"bulat", "acak"}));
    // An empty program compiles to the Halt alone.
    EXPECT_EQ(compile("").value().chunks[0].code.size(), 1u);
    // A top-level return ends the entry chunk with Return in place of Halt.
    EXPECT_EQ(compile("kembalikan 1\n").value().chunks[0].code.back().opcode, static_cast<uint8_t>(OpCode::Return));
}

// A false is_ok is the compiler's refusal; the true cases are near variants showing where each
// refusal stops, such as h declared before g is first called, or a name shadowed inside a block.
TEST(BytecodeCompiler, LeavesToTheInterpreterWhatTheMachineCannotMean) {
    struct Case {
        const char* source;
        bool compiles;
    };
    const Case cases[] = {
        {"misal x = 1\nfungsi f() { kembalikan x }\n", false},        // a global read in a function
        {"misal f = panjang\n", false},                                // a builtin as a value
        {"y = 1\n", false},                                            // an undeclared name
        {"tetap k = 1\nk = 2\n", false},                               // a constant
        {"misal xs = [1]\nxs.tambah(2)\n", false},                     // a method call
        {"fungsi f(a) {}\nf(1, 2)\n", false},                          // the wrong argument count
        {"f()\nfungsi f() {}\n", false},                               // a call before the declaration
        {"fungsi g() { kembalikan h() }\ng()\nfungsi h() {}\n", false}, // reachable before the declaration
        {"fungsi g() { kembalikan h() }\nfungsi h() {}\ng()\n", true},
        {"fungsi f() {}\nfungsi f() {}\n", false},
        {"fungsi cetak(x) {}\n", false},
        {"#[uji]\nfungsi f() {}\n", false},
        {"fungsi f() { fungsi g() {} }\n", false},
        {"misal f = fungsi(x) { kembalikan x }\n", false},
        {"cetak(2 ^ 3)\n", false},
        {"lempar \"x\"\n", false},
        {"berhenti\n", false},
        {"struktur T { a }\n", false},
        {"misal r = 1..3\n", false},
        {"fungsi f(xs) { kembalikan panjang(xs) }\nmisal panjang = 3\n", false},  // a builtin behind a variable
        {"misal panjang = 3\npanjang([1])\n", false},
        {"fungsi f(*xs) {}\n", false},
        {"misal x = 1\n{ misal y = 2 }\ncetak(y)\n", false},          // block scopes
        {"misal x = 1\n{ misal x = 2\n x = 3 }\ncetak(x)\n", true},
        {"untuk i dalam 1..3 { jika i == 2 { lanjut } }\n", true},
        {"misal xs = []\ntambah(xs, 1)\ncetak(xs, len(xs))\n", true},
    };
    // compile parses each source anew, and a parse failure would show up here as an extra test
    // failure.
    for (const Case& c : cases) EXPECT_EQ(compile(c.source).is_ok(), c.compiles) << c.source;
}

// Folding replaces a var initializer only when it is a chain of literal operators; a parenthesized
// group, division by zero, any name or call, and expressions outside a declaration stay as they
// were. For example, 7 / 2 - 1 gives 3.5 - 1 = 2.5.
TEST(ConstantFolding, LiteralArithmeticOnly) {
    struct Case {
        const char* source;
        std::optional<double> folded;  // the initializer's value, or unchanged
    };
    const Case cases[] = {
        {"misal x = 2 * 3 + 4\n", 10.0}, {"misal x = 7 / 2 - 1\n", 2.5},   {"misal x = (2 * 3) + 4\n", std::nullopt},
        {"misal x = 6 / 0\n", std::nullopt}, {"misal x = y * 0\n", std::nullopt}, {"misal x = y + 0\n", std::nullopt},
        {"cetak(1 + 2)\n", std::nullopt},  {"misal x = 1 * f()\n", std::nullopt},
    };
    for (const Case& c : cases) {
        Program program = parse(c.source);
        // Unfolded cases are compared by their dump text taken before and after folding.
        const std::string before = dump_stmt(program.statements[0]);
        for (Stmt& stmt : program.statements) fold_constants_in_statement(stmt);
        if (!c.folded) {
            EXPECT_EQ(dump_stmt(program.statements[0]), before) << c.source;
            continue;
        }
        // A folded initializer must have become a single Number node holding the expected value.
        const Expr& init = *program.statements[0].as<VarDeclStmt>().initializer;
        ASSERT_EQ(init.kind, ExprKind::Number) << c.source;
        EXPECT_EQ(init.as<NumberExpr>().value, *c.folded) << c.source;
    }
}

}  // namespace
}  // namespace tarvo
