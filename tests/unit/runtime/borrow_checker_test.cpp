/*
 * Tests the static borrow pass and the BorrowChecker state behind it. Source is parsed and given
 * to borrow_check_program, and its result is compared with the errors the checker collected in
 * `errors`. Other tests call record_move, record_borrow, declare_owned and the release methods
 * directly. They then read variable_states, borrow_pairs and borrow_records to see how moves and
 * borrow counts change. One checker can be reused across programs, so a test also checks that its
 * per-program state is reset at the start of each pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/parser.hpp"
#include "runtime/borrow_checker.hpp"

using namespace tarvo;

namespace {

// Parses source and records a test failure carrying the parser's pesan when parsing fails. It then
// returns an empty Program, so the caller goes on checking nothing instead of stopping.
Program parse(std::string_view source) {
    ParseResult<Program> parsed = parse_source(source);
    // The ternary avoids calling error() on a successful result.
    EXPECT_TRUE(parsed.is_ok()) << (parsed.is_ok() ? "" : parsed.error().pesan);
    return parsed.is_ok() ? parsed.release_value() : Program{};
}

// One collected error flattened to its text and position, so tests compare plain values instead of
// ControlFlow objects.
struct Found {
    std::string pesan;
    uint64_t baris = 0;
    uint64_t kolom = 0;
};

// The static pass over a program: every error it collected, in order.
std::vector<Found> static_errors(BorrowChecker& checker, std::string_view source) {
    Program program = parse(source);
    Result<Unit, ControlFlow> r = checker.borrow_check_program(program.statements);
    std::vector<Found> out;
    for (const ControlFlow& e : checker.errors) out.push_back({e.pesan(), e.baris(), e.kolom()});
    // The pass must fail exactly when it collected something. When it fails, the error it returns
    // must be the first one collected.
    EXPECT_EQ(r.is_ok(), out.empty());
    if (!r.is_ok() && !out.empty()) {
        EXPECT_EQ(r.error().pesan(), out.front().pesan);
    }
    return out;
}

// Same check on a fresh checker from create_borrow_checker, so no state carries over between
// calls.
std::vector<Found> static_errors(std::string_view source) {
    BorrowChecker checker = create_borrow_checker();
    return static_errors(checker, source);
}

// Expected texts for the three program-level error kinds; each names the variable the sources
// below use.
const std::string kUseAfterMove =
    "Galat Keamanan Memori (Borrow Checker): Penggunaan variabel 'a' setelah dipindahkan (use-after-move)";
const std::string kAssignMoved =
    "Galat Keamanan Memori: Tidak dapat menggunakan variabel 'a' yang sudah dipindahkan (moved)";
const std::string kAssignBorrowed =
    "Galat Keamanan Memori: Tidak dapat memutasi 'x' karena sedang dipinjam secara imutabel";

// Interned symbol for a name, so tests can address the checker's state by name.
Symbol sym(const char* name) { return intern(name); }

}  // namespace

// Declarations, reassignment, functions, lists, branches, loops and loops over a list all pass.
// The `&a` given to cetak is bound to no name, and the later `a = 5` is accepted.
TEST(BorrowCheckProgram, OrdinaryProgramsPass) {
    EXPECT_TRUE(static_errors("misal a = 1\n"
                              "a = a + 2\n"
                              "fungsi f(x, y) { misal z = x\n z = y\n kembalikan z }\n"
                              "misal daftar = [a, f(1, 2)]\n"
                              "jika a > 1 { a = 0 } lainnya { a = 1 }\n"
                              "selama a < 3 { a += 1 }\n"
                              "untuk i dalam daftar { cetak(i) }\n"
                              "cetak(&a)\n"
                              "a = 5\n")
                    .empty());
}

TEST(BorrowCheckProgram, UsesAndAssignmentsAfterAMoveAreReportedInOrder) {
    std::vector<Found> errors = static_errors("misal a = [1]\n"
                                              "misal b = pindah a\n"
                                              "cetak(a, b)\n"
                                              "misal c = [a + 1]\n"
                                              "a = 2\n");
    // Both later reads of `a`, including the one inside a list literal, report use-after-move.
    // Assigning to the moved `a` reports the separate kAssignMoved text.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].pesan, kUseAfterMove);
    EXPECT_EQ(errors[0].baris, 3u);
    EXPECT_EQ(errors[0].kolom, 7u);
    EXPECT_EQ(errors[1].pesan, kUseAfterMove);
    EXPECT_EQ(errors[1].baris, 4u);
    EXPECT_EQ(errors[2].pesan, kAssignMoved);
    EXPECT_EQ(errors[2].baris, 5u);
    EXPECT_EQ(errors[2].kolom, 3u);

    // Moving twice uses a moved variable; a new declaration owns again.
    EXPECT_EQ(static_errors("misal a = 1\nmisal b = pindah a\nmisal c = move a\n").size(), 1u);
    // Redeclaring `a` with misal makes it owned again, so both the read and the assignment after
    // it pass.
    EXPECT_TRUE(static_errors("misal a = 1\nmisal b = pindah a\nmisal a = 2\ncetak(a)\na = 3\n").empty());
    // Moves inside conditions and loop bodies count after them.
    EXPECT_EQ(static_errors("misal a = 1\njika benar { misal b = pindah a }\ncetak(a)\n").size(), 1u);
}

TEST(BorrowCheckProgram, BoundBorrowsLastUntilTheEndOfTheirBlock) {
    std::vector<Found> errors = static_errors("misal x = 1\n"
                                              "{\n"
                                              "    misal r = &x\n"
                                              "    x = 2\n"
                                              "}\n"
                                              "x = 3\n");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].pesan, kAssignBorrowed);
    EXPECT_EQ(errors[0].baris, 4u);

    // A top-level borrow lasts; two shared borrows end one at a time.
    EXPECT_EQ(static_errors("misal x = 1\nmisal r = &x\nx = 2\n").size(), 1u);
    // With two shared borrows of x, the inner block's `s` ends at its brace but `r` still holds,
    // so `x = 2` is refused once.
    EXPECT_EQ(static_errors("misal x = 1\nmisal r = &x\n{ misal s = &x }\nx = 2\n").size(), 1u);
    // Exclusive borrows and field borrows are not assignments' concern here.
    EXPECT_TRUE(static_errors("misal x = 1\nmisal r = &ubah x\nx = 2\n").empty());
    // Borrowing the field `x.f` does not block assigning the whole `x`.
    EXPECT_TRUE(static_errors("misal x = {}\nmisal r = &x.f\nx = 2\n").empty());
}

// Each function is checked with its own state.
TEST(BorrowCheckProgram, FunctionBodiesAreCheckedApart) {
    // A move inside a function does not reach the program's own `a`; the
    // function's own errors are still reported.
    EXPECT_TRUE(static_errors("misal a = 1\nfungsi f(a) { misal b = pindah a }\ncetak(a)\n").empty());
    std::vector<Found> errors = static_errors("fungsi f(a) {\n  misal b = pindah a\n  kembalikan a\n  cetak(a)\n}\n");
    ASSERT_EQ(errors.size(), 1u);  // a `kembalikan` is not looked into
    EXPECT_EQ(errors[0].baris, 4u);
}

// The first program leaves a move of `a` and a borrow of `x` behind. The second reads `a` and
// assigns `x` without declaring them and still passes, so neither was carried over.
TEST(BorrowCheckProgram, ACheckerStartsEachProgramAfresh) {
    BorrowChecker checker = create_borrow_checker();
    EXPECT_EQ(static_errors(checker, "misal a = 1\nmisal b = pindah a\ncetak(a)\nmisal x = 1\nmisal r = &x\n").size(), 1u);
    EXPECT_GT(checker.declared_names.size(), 0u);
    EXPECT_TRUE(static_errors(checker, "cetak(a)\nx = 2\n").empty());
    // After the second pass, undeclared names have no state and declared_names is emptied.
    EXPECT_TRUE(checker.variable_states.empty());
    EXPECT_EQ(checker.declared_names.size(), 0u);
    // The value is 2, the second program's statement count, not 7 for both programs, so the
    // counter restarts each pass.
    EXPECT_EQ(checker.statement_counter, 2u);
}

// check_mutation_allowed gives a different message for each blocking state. The error's baris and
// kolom come from the Span it is given, 7 and 9 here.
TEST(BorrowChecker, MutationCheckNamesTheState) {
    BorrowChecker c = create_borrow_checker();
    EXPECT_TRUE(c.check_mutation_allowed(sym("v"), Span{1, 1}).is_ok());
    c.record_move(sym("v"));
    // kNoSymbol in the middle borrows the whole variable, not a field. The last flag picks a
    // shared (false) or exclusive (true) borrow, which select the two borrow messages below.
    c.record_borrow({sym("r"), kNoSymbol, false});
    c.record_borrow({sym("w"), kNoSymbol, true});
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"v", "Galat Borrow Checker: Tidak dapat mengubah variabel 'v' yang sudah dipindahkan (moved)"},
        {"r", "Galat Borrow Checker: Tidak dapat mengubah 'r' karena sedang dipinjam secara imutabel (&)"},
        {"w", "Galat Borrow Checker: Tidak dapat mengubah 'w' secara langsung saat sedang dipinjam secara mutabel (&ubah)"},
    };
    for (const Case& k : cases) {
        Result<Unit, ControlFlow> r = c.check_mutation_allowed(sym(k.name), Span{7, 9});
        ASSERT_FALSE(r.is_ok()) << k.name;
        EXPECT_EQ(r.error().pesan(), k.message);
        EXPECT_EQ(r.error().baris(), 7u);
        EXPECT_EQ(r.error().kolom(), 9u);
    }
    // A name the checker has never seen may be mutated.
    EXPECT_TRUE(c.check_mutation_allowed(sym("lain"), Span{1, 1}).is_ok());
    // declare_owned turns v from moved back to owned, which lifts the block.
    c.declare_owned(sym("v"));
    EXPECT_TRUE(c.check_mutation_allowed(sym("v"), Span{1, 1}).is_ok());
}

TEST(BorrowChecker, ReleasesEndOneBorrowAtATime) {
    BorrowChecker c = create_borrow_checker();
    // Unknown names and pairs change nothing.
    c.release_variable(sym("tidak_dikenal"));
    c.release_borrow(sym("tidak_dikenal"), sym("f"));
    // Releasing what was never recorded leaves the checker idle.
    EXPECT_TRUE(c.idle());

    c.record_borrow({sym("x"), kNoSymbol, false});
    c.record_borrow({sym("x"), kNoSymbol, false});
    // until is set by hand to show that a release clears it even while the count stays above zero.
    c.variable_states[sym("x")].until = 4;
    EXPECT_EQ(c.state_of(sym("x")).count, 2u);
    // Two shared borrows give count 2. Each release_variable drops one: at 1 the kind stays
    // ImmutablyBorrowed, and only at 0 does it become Owned.
    c.release_variable(sym("x"));
    EXPECT_EQ(c.state_of(sym("x")).kind, OwnershipKind::ImmutablyBorrowed);
    EXPECT_EQ(c.state_of(sym("x")).count, 1u);
    EXPECT_FALSE(c.state_of(sym("x")).until.has_value());
    c.release_variable(sym("x"));
    EXPECT_EQ(c.state_of(sym("x")).kind, OwnershipKind::Owned);

    // A moved variable stays moved: neither a borrow nor a release changes it.
    c.record_move(sym("m"));
    // Neither borrowing nor releasing a moved variable takes it out of the moved state.
    c.record_borrow({sym("m"), kNoSymbol, true});
    c.release_variable(sym("m"));
    EXPECT_TRUE(c.is_moved(sym("m")));
    // An exclusive borrow on a fresh name is undone by a single release.
    c.record_borrow({sym("w"), kNoSymbol, true});
    c.release_variable(sym("w"));
    EXPECT_EQ(c.state_of(sym("w")).kind, OwnershipKind::Owned);

    // Field borrows: counted down from two, removed below that.
    c.record_borrow({sym("o"), sym("f"), false});
    c.record_borrow({sym("o"), sym("f"), false});
    c.record_borrow({sym("o"), sym("g"), true});
    // After one release, f's pair remains with count 1. The second release of f and the only
    // release of g remove both pairs.
    c.release_borrow(sym("o"), sym("f"));
    // ASSERT_NE stops the test before the next line dereferences a null result.
    ASSERT_NE(c.borrow_pairs.find(BorrowPairKey{sym("o"), sym("f")}), nullptr);
    EXPECT_EQ(c.borrow_pairs.find(BorrowPairKey{sym("o"), sym("f")})->count, 1u);
    c.release_borrow(sym("o"), sym("f"));
    c.release_borrow(sym("o"), sym("g"));
    EXPECT_TRUE(c.borrow_pairs.empty());
}

// release_borrows_before(p) ends a recorded borrow only when its position is below p. A call with
// 5 keeps the record at 5; a call with 6 ends it, dropping x's count from 2 to 1, and removes the
// record.
TEST(BorrowChecker, RecordedBorrowsEndOnceBeforeTheirPosition) {
    BorrowChecker c = create_borrow_checker();
    c.record_borrow({sym("x"), kNoSymbol, false});
    c.record_borrow({sym("x"), kNoSymbol, false});
    // The record ties x to position 5; it releases one of x's two borrows, not both.
    c.borrow_records.push_back({sym("x"), 5});
    c.release_borrows_before(5);
    EXPECT_EQ(c.state_of(sym("x")).count, 2u);
    c.release_borrows_before(6);
    EXPECT_EQ(c.state_of(sym("x")).count, 1u);
    // Applied once: a later position does not end the remaining borrow.
    c.release_borrows_before(9);
    EXPECT_EQ(c.state_of(sym("x")).count, 1u);
    EXPECT_TRUE(c.borrow_records.empty());
}
