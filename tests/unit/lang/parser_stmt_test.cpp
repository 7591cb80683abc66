// Statement, pattern and match grammar: the syntax errors with their exact
// positions, the hidden `builtin` mark on the calls the lowerings make (absent
// from the tree dump, so the golden dumps cannot see it), and nesting limits.
// The shapes of the trees themselves are covered by the golden dumps under
// tests/scripts/parser/.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang/ast.hpp"
#include "lang/parser.hpp"
#include "../small_stack.hpp"

namespace tarvo {
namespace {

Program parse_ok(const std::string& source) {
    auto result = parse_source(source);
    EXPECT_TRUE(result.is_ok()) << source << "\n  -> " << (result.is_ok() ? "" : result.error().pesan);
    return result.is_ok() ? result.release_value() : Program{};
}

const CallExpr& call_of(const Stmt& stmt) {
    return stmt.as<ExpressionStmt>().expr->as<CallExpr>();
}

std::string callee_name(const CallExpr& call) {
    return call.callee->as<IdentifierExpr>().name;
}

TEST(ParserStmt, SyntaxErrorsCarryTheRuleMessageAndPosition) {
    struct Case {
        const char* source;
        const char* message;
        uint64_t line, column;
    } cases[] = {
        {"untuk k, v dalam peta { }",
         "Harapkan 'dalam' setelah nama variabel pada perulangan 'untuk'", 1, 8},
        {"untuk 5 dalam xs { }", "Harapkan nama variabel pada perulangan 'untuk'", 1, 7},
        {"jika misal Ada(v) f() { }", "Harapkan '=' setelah pola pada 'jika misal'", 1, 19},
        {"selama tetap v f() { }", "Harapkan '=' setelah pola pada 'selama buat'", 1, 16},
        {"jika siap misal y = 1", "Ekspresi tidak terduga 'misal'", 1, 11},
        {"jika tetap x = f() { }", "Ekspresi tidak terduga 'tetap'", 1, 6},
        {"jika a { } lainnya jika misal p = v { }", "Ekspresi tidak terduga 'misal'", 1, 25},
        {"jika x", "Ekspresi tidak terduga ''", 1, 7},
        {"a, 5 = x", "Harapkan nama variabel setelah ','", 1, 4},
        {"a, b\nc = 1", "Harapkan ':=' atau '=' setelah daftar variabel", 2, 1},
        {"1 = 2",
         "Target penugasan tidak valid (hanya variabel, elemen indeks, atau dereferensi pointer "
         "*ptr)",
         1, 1},
        {"  f() = 1",
         "Target penugasan tidak valid (hanya variabel, elemen indeks, atau dereferensi pointer "
         "*ptr)",
         1, 4},
        {"coba a()", "Harapkan 'tangkap' setelah blok 'coba'", 1, 9},
        {"coba { } tangkap (e { }", "Harapkan ')' setelah variabel galat", 1, 21},
        {"dengan k sebagai 5 { }", "Harapkan nama variabel setelah 'sebagai' pada 'dengan'", 1, 18},
        {"dengan = 1", "Ekspresi tidak terduga '='", 1, 8},
        {"lempar }", "Ekspresi tidak terduga '}'", 1, 8},
        {"select { setelah_waktu(1 => { } }", "Harapkan ')' setelah durasi timeout", 1, 26},
        {"select { <-ch => { }", "Harapkan '}' untuk menutup 'pilih_saluran'", 1, 21},
        {"select { timeout => { } }", "Ekspresi tidak terduga '=>'", 1, 18},
        {"select { case v : x }", "Ekspresi tidak terduga ':'", 1, 17},
        {"{ a", "Harapkan '}' untuk menutup blok", 1, 4},
        // patterns and match
        {"cocokkan x { -1 => a }", "Pola tidak valid pada 'cocokkan': '-'", 1, 14},
        {"cocokkan x { lainnya => a }", "Pola tidak valid pada 'cocokkan': 'lainnya'", 1, 14},
        {"cocokkan x { baru => a }", "Pola tidak valid pada 'cocokkan': 'baru'", 1, 14},
        {"cocokkan x { (a, ) => a }", "Harapkan variabel dalam pola tuple", 1, 18},
        {"cocokkan x { (a b) => a }", "Harapkan ')' setelah pola tuple", 1, 17},
        {"cocokkan x { E::5 => a }", "Harapkan nama varian enum setelah '::'", 1, 17},
        {"cocokkan x { Ada(1) => a }", "Harapkan nama variabel pengikat varian", 1, 18},
        {"cocokkan x { E::Ada(a b) => a }", "Harapkan ')' setelah pengikat varian", 1, 23},
        {"cocokkan x { T { 1 } => a }", "Harapkan nama field dalam pola struktur", 1, 18},
        {"cocokkan x { T { a: 1 } => a }", "Harapkan variabel pengikat setelah ':'", 1, 21},
        {"cocokkan x { T { .. a } => a }", "Harapkan '}' setelah pola struktur", 1, 21},
        {"cocokkan x { warna: x => a }", "Harapkan '=>' setelah pola cocokkan", 1, 19},
        {"cocokkan (x y) { 1 => a }", "Harapkan ')' setelah target ekspresi 'cocok'", 1, 13},
        {"cocokkan x y { 1 => a }", "Harapkan '{' setelah target ekspresi 'cocok'", 1, 12},
        {"cocokkan x { 1 => a", "Harapkan '}' untuk menutup blok 'cocok'", 1, 20},
    };
    for (const auto& c : cases) {
        auto result = parse_source(c.source);
        ASSERT_FALSE(result.is_ok()) << c.source;
        const SyntaxError& e = result.error();
        EXPECT_EQ(e.pesan, c.message) << c.source;
        EXPECT_EQ(e.baris, c.line) << c.source;
        EXPECT_EQ(e.kolom, c.column) << c.source;
    }
}

// Every lowering targets the builtin even where the program has its own
// function or variable of that name.
TEST(ParserStmt, LoweredCallsAreMarkedBuiltin) {
    Program p = parse_ok(
        "fungsi _jalan_goroutine(f) { }\n"
        "jalan kerja()\n"
        "tunda tutup(f)\n"
        "select { bawaan => { } }\n"
        "*p = 7\n"
        "v, ok := <-ch\n");
    ASSERT_EQ(p.statements.size(), 6u);
    const char* names[] = {"_jalan_goroutine", "_daftar_tunda", "_eksekusi_pilih_saluran",
                           "_deref_tulis"};
    for (size_t i = 0; i < 4; ++i) {
        const CallExpr& call = call_of(p.statements[i + 1]);
        EXPECT_EQ(callee_name(call), names[i]);
        EXPECT_TRUE(call.builtin) << names[i];
    }
    const auto& decl = p.statements[5].as<DestructureDeclStmt>();
    const CallExpr& receive = decl.initializer->as<CallExpr>();
    EXPECT_EQ(callee_name(receive), "saluran_terima_ok");
    EXPECT_TRUE(receive.builtin);
}

TEST(ParserStmt, WithStatementCallsTheContextBuiltins) {
    Program p = parse_ok("dengan buka(p) sebagai f { tulis(f) }");
    const auto& block = p.statements.at(0).as<BlockStmt>().statements;
    ASSERT_EQ(block.size(), 3u);
    const CallExpr& enter = block[0].as<VarDeclStmt>().initializer->as<CallExpr>();
    EXPECT_EQ(callee_name(enter), "_konteks_masuk");
    EXPECT_TRUE(enter.builtin);
    const auto& catch_block = block[1].as<TryCatchStmt>().catch_block->as<BlockStmt>().statements;
    EXPECT_TRUE(call_of(catch_block.at(0)).builtin);
    EXPECT_EQ(callee_name(call_of(catch_block.at(0))), "_konteks_keluar");
    EXPECT_TRUE(call_of(block[2]).builtin);
    EXPECT_EQ(callee_name(call_of(block[2])), "_konteks_keluar");
    // The two exit calls are separate nodes: the body's own call is not marked.
    const auto& body = block[1].as<TryCatchStmt>().try_block->as<BlockStmt>().statements;
    EXPECT_FALSE(call_of(body.at(0)).builtin);
}

// A rewrite of a call the program spelled out by name stays a call by name,
// so a program's own `saluran_terima` or `_deref_baca` is not turned into a
// builtin behind its back.
TEST(ParserStmt, RewritesOfCallsWrittenByNameStayCallsByName) {
    Program p = parse_ok("a, b := saluran_terima(ch)\n_deref_baca(q) = 1\n");
    const CallExpr& receive = p.statements.at(0).as<DestructureDeclStmt>().initializer->as<CallExpr>();
    EXPECT_EQ(callee_name(receive), "saluran_terima_ok");
    EXPECT_FALSE(receive.builtin);
    const CallExpr& write = call_of(p.statements.at(1));
    EXPECT_EQ(callee_name(write), "_deref_tulis");
    EXPECT_FALSE(write.builtin);
}

// The write builtin has no operator, so a compound assignment through a
// pointer reads the old value first.
TEST(ParserStmt, CompoundAssignmentThroughPointerCombinesFirst) {
    struct Case {
        const char* source;
        BinaryOp op;
    } cases[] = {
        {"*p += 2", BinaryOp::Add},
        {"*p -= 2", BinaryOp::Subtract},
        {"*p *= 2", BinaryOp::Multiply},
        {"*p /= 2", BinaryOp::Divide},
    };
    for (const auto& c : cases) {
        Program p = parse_ok(c.source);
        const CallExpr& write = call_of(p.statements.at(0));
        EXPECT_EQ(callee_name(write), "_deref_tulis");
        ASSERT_EQ(write.arguments.size(), 2u);
        EXPECT_EQ(write.arguments[0].as<IdentifierExpr>().name, "p");
        EXPECT_EQ(write.arguments[1].span, (Span{1, 4})) << c.source;
        const auto& combined = write.arguments[1].as<BinaryExpr>();
        EXPECT_EQ(combined.op, c.op) << c.source;
        const CallExpr& read = combined.left->as<CallExpr>();
        EXPECT_EQ(callee_name(read), "_deref_baca");
        EXPECT_EQ(combined.right->as<NumberExpr>().value, 2);
    }
}

// Each select case form, by the kind it gives ("jenis") and the parameters of
// its action function.
TEST(ParserStmt, SelectCaseSpellings) {
    struct Case {
        const char* source;
        const char* kind;
        std::vector<std::string> params;
    } cases[] = {
        {"select { v : = <-ch => { } }", "terima", {"v"}},
        {"select { tetap v = ch => { } }", "terima", {"v"}},
        {"select { kasus <-ch { } }", "terima", {"_"}},
        {"select { misal ch <- 1 => { } }", "kirim", {}},
        {"select { _ => { } }", "bawaan", {}},
        {"select { case default: { } }", "bawaan", {}},
        {"select { after(5) => { } }", "timeout", {}},
        {"select { timeout(5) f() }", "timeout", {}},
    };
    for (const auto& c : cases) {
        Program p = parse_ok(c.source);
        const CallExpr& call = call_of(p.statements.at(0));
        ASSERT_EQ(call.arguments.size(), 1u) << c.source;
        const auto& entries = call.arguments[0].as<MapExpr>().entries;
        EXPECT_EQ(entries.front().second.as<StringExpr>().value, c.kind) << c.source;
        EXPECT_EQ(entries.back().first.as<StringExpr>().value, "aksi") << c.source;
        EXPECT_EQ(entries.back().second.as<FunctionExpr>().params, c.params) << c.source;
    }
}

TEST(ParserPattern, GuardCallIsMarkedBuiltinAndCoversEveryAlternative) {
    Program p = parse_ok(
        "fungsi _cek_guard_cocok(a, b) { }\n"
        "cocokkan x { 1 | 2 jika ok => a, n => _cek_guard_cocok(n, m) }\n");
    const auto& match = p.statements.at(1).as<ExpressionStmt>().expr->as<MatchExpr>();
    ASSERT_EQ(match.arms.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        const CallExpr& guard = match.arms[i].body.as<CallExpr>();
        EXPECT_EQ(callee_name(guard), "_cek_guard_cocok");
        EXPECT_TRUE(guard.builtin);
        ASSERT_EQ(guard.arguments.size(), 2u);
        EXPECT_EQ(guard.arguments[0].as<IdentifierExpr>().name, "ok");
        EXPECT_EQ(match.arms[i].span, (Span{2, 14}));
    }
    EXPECT_TRUE(expr_eq(match.arms[0].body, match.arms[1].body));
    // A call of that name written in an arm is the program's own.
    EXPECT_FALSE(match.arms[2].body.as<CallExpr>().builtin);
}

TEST(ParserStmt, DeepNestingEndsInSyntaxErrorNotCrash) {
    const std::string nested[] = {
        std::string(100000, '{'),
        [] {
            std::string s;
            for (int i = 0; i < 100000; ++i) s += "jika a ";
            return s + "b";
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 100000; ++i) s += "cocokkan x { _ => ";
            return s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 100000; ++i) s += "jalan ";
            return s + "f()";
        }(),
    };
    for (const auto& source : nested) {
        auto result = parse_source(source);
        ASSERT_FALSE(result.is_ok()) << source.substr(0, 20);
        EXPECT_EQ(result.error().pesan, kNestingTooDeepMessage) << source.substr(0, 20);
    }
}

// The depth bound assumes the 32 MiB stack of the program's threads; a parse on
// a smaller stack stops at the stack guard with the same error.
TEST(ParserStmt, NestingStopsBeforeASmallThreadStackRunsOut) {
    const std::string nested[] = {
        std::string(kMaxNestingDepth - 10, '(') + "1" + std::string(kMaxNestingDepth - 10, ')'),
        std::string(kMaxNestingDepth - 10, '{'),
    };
    for (const auto& source : nested) {
        std::string message;
        run_on_small_stack(512 * 1024, [&] {
            auto result = parse_source(source);
            message = result.is_ok() ? "ok" : result.error().pesan;
        });
        EXPECT_EQ(message, kNestingTooDeepMessage) << source.substr(0, 20);
    }
}

// The unsafe marker is skipped in a loop, so any number of them is no nesting.
TEST(ParserStmt, ManyUnsafeMarkersAreSkipped) {
    std::string source;
    for (int i = 0; i < 100000; ++i) source += "tidak_aman ";
    Program p = parse_ok(source + "x = 1");
    ASSERT_EQ(p.statements.size(), 1u);
    EXPECT_EQ(p.statements[0].kind, StmtKind::Assignment);
}

// "cocokkan" and "dari" start lookahead scans that may run to the end of the
// file; a long run of statements that each start one must still parse in
// linear time (the scans once took minutes on these), and the remembered scans
// must give the same answers as fresh ones.
TEST(ParserStmt, LookaheadScansStayLinearOverManyStatements) {
    constexpr size_t kCount = 200000;
    struct Case {
        const char* line;
        ExprKind kind;
    } cases[] = {{"cocokkan a\n", ExprKind::Identifier}, {"dari a\n", ExprKind::Identifier}};
    for (const Case& c : cases) {
        std::string source;
        for (size_t i = 0; i < kCount; ++i) source += c.line;
        Program p = parse_ok(source + ";cocokkan b { _ => 1 };dari \"m\" impor *");
        ASSERT_EQ(p.statements.size(), 2 * kCount + 2) << c.line;
        EXPECT_EQ(p.statements[0].as<ExpressionStmt>().expr->kind, c.kind) << c.line;
        EXPECT_EQ(p.statements[2 * kCount].as<ExpressionStmt>().expr->kind, ExprKind::Match) << c.line;
        EXPECT_EQ(p.statements[2 * kCount + 1].kind, StmtKind::Import) << c.line;
    }
    // A later scan that starts inside brackets the earlier one counted finds
    // the body the earlier one could not see.
    Program nested = parse_ok("cocokkan a [cocokkan b { _ => 1 }]");
    ASSERT_EQ(nested.statements.size(), 2u);
    const Expr& index = *nested.statements[1].as<ExpressionStmt>().expr;
    ASSERT_EQ(index.kind, ExprKind::Index);
    EXPECT_EQ(index.as<IndexExpr>().index->kind, ExprKind::Match);
}

}  // namespace
}  // namespace tarvo
