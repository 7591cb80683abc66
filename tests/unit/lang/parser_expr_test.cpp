// The parser core and the expression grammar.  Tree shapes are checked through
// a compact one-line form (below) so that a table of cases reads like the
// grammar; a builtin call the parser lowered shows as "@name(...)", so the
// hidden `builtin` mark is checked with every shape.  Syntax errors are checked
// with their exact messages and positions.  The full tree dump of each area is
// covered by the golden programs under tests/scripts/parser/expr/.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang/ast.hpp"
#include "lang/lexer.hpp"
#include "lang/parser.hpp"

namespace tarvo {
namespace {

// Declared ahead because compact_list and the statement printer call it before its definition, and
// it calls them back for lists and function bodies.
std::string compact(const Expr& e);

// Joins the compact forms with ", " and no brackets, so the caller adds them: two numbers give "1,
// 2" and an empty list gives "", which prints as "[]" or "f()".
std::string compact_list(const std::vector<Expr>& list) {
    std::string out;
    for (const Expr& e : list) {
        if (!out.empty()) out += ", ";
        out += compact(e);
    }
    return out;
}

// Prints the statement kinds that desugared comprehensions, closures and implicit returns produce;
// an expression statement prints bare. Any other kind falls back to the full dump inside angle
// brackets, so an unexpected kind still shows up readably in a mismatch.
std::string compact(const Stmt& s) {
    switch (s.kind) {
        case StmtKind::Expression: return compact(*s.as<ExpressionStmt>().expr);
        case StmtKind::Return: {
            const auto& r = s.as<ReturnStmt>();
            // A return without a value prints as "(return)", with no operand.
            return r.value ? "(return " + compact(*r.value) + ")" : "(return)";
        }
        case StmtKind::VarDecl: {
            const auto& v = s.as<VarDeclStmt>();
            // A declaration without an initializer prints "-" in the value slot, e.g. "(misal x
            // -)".
            return "(misal " + v.name + " " + (v.initializer ? compact(*v.initializer) : "-") + ")";
        }
        case StmtKind::Assignment: {
            const auto& a = s.as<AssignmentStmt>();
            // A variable target prints as its name; an index target prints as target[index], which
            // is how "(set _kamus_komp[k] v)" appears in dict comprehensions.
            std::string target = a.target.kind == AssignTargetKind::Variable
                                     ? a.target.as<VariableTarget>().name
                                     : compact(*a.target.as<IndexTarget>().target) + "[" +
                                           compact(*a.target.as<IndexTarget>().index) + "]";
            return "(set " + target + " " + compact(*a.value) + ")";
        }
        case StmtKind::ForIn: {
            const auto& f = s.as<ForInStmt>();
            return "(untuk " + f.var_name + " " + compact(*f.iterable) + " " + compact(*f.body) + ")";
        }
        case StmtKind::If: {
            const auto& i = s.as<IfStmt>();
            // Only the condition and the then-branch are printed.
            return "(jika " + compact(*i.condition) + " " + compact(*i.then_branch) + ")";
        }
        default: return "<" + dump_stmt(s) + ">";
    }
}

// The table is indexed by the enum's integer value, so its order must match the declaration order
// of BinaryOp; an added or reordered operator needs the same change here, or shapes print the
// wrong symbol.
const char* binary_symbol(BinaryOp op) {
    static const char* const symbols[] = {"+", "-", "*", "/", "%", "^", "==", "!=",
                                          "<", "<=", ">", ">=", "dan", "atau"};
    return symbols[static_cast<int>(op)];
}

// Prefix-notation form of an expression: operators as "(op left right)", member access as
// target["name"] because the parser lowers it to an index, and lowered builtin calls as
// "@name(...)".
std::string compact(const Expr& e) {
    switch (e.kind) {
        // Numbers go through the library's plain formatter, so integral values print without a
        // fraction, as in "(+ 1 2)".
        case ExprKind::Number: return format_number_plain(e.as<NumberExpr>().value);
        // The string value is wrapped in double quotes as it is stored, with no escaping.
        case ExprKind::String: return "\"" + e.as<StringExpr>().value + "\"";
        // Booleans print with the language's own literal words, so "true" and "benar" give the
        // same shape.
        case ExprKind::Boolean: return e.as<BooleanExpr>().value ? "benar" : "salah";
        case ExprKind::Nil: return "nihil";
        case ExprKind::Identifier: return e.as<IdentifierExpr>().name;
        case ExprKind::This: return "ini";
        case ExprKind::Binary: {
            const auto& b = e.as<BinaryExpr>();
            return std::string("(") + binary_symbol(b.op) + " " + compact(*b.left) + " " + compact(*b.right) + ")";
        }
        case ExprKind::Unary: {
            const auto& u = e.as<UnaryExpr>();
            // Every unary operator other than Negate prints as "not", so both "bukan x" and "!x"
            // give "(not x)".
            return std::string(u.op == UnaryOp::Negate ? "(neg " : "(not ") + compact(*u.right) + ")";
        }
        // Grouping stays a node of its own, so "(1)" gives "(group 1)" and parentheses that were
        // written can be told apart from precedence.
        case ExprKind::Grouping: return "(group " + compact(*e.as<GroupingExpr>().inner) + ")";
        case ExprKind::Array: return "[" + compact_list(e.as<ArrayExpr>().elements) + "]";
        case ExprKind::Map: {
            std::string out;
            // Entries print in stored order, so the expected shapes also pin the order the parser
            // keeps map keys in.
            for (const auto& [k, v] : e.as<MapExpr>().entries) {
                if (!out.empty()) out += ", ";
                out += compact(k) + ": " + compact(v);
            }
            return "{" + out + "}";
        }
        case ExprKind::Index: {
            const auto& i = e.as<IndexExpr>();
            return compact(*i.target) + "[" + compact(*i.index) + "]";
        }
        case ExprKind::Call: {
            const auto& c = e.as<CallExpr>();
            // The "@" prefix is how the hidden builtin mark becomes visible: "x | y" lowers to a
            // call printed "@_bit_atau(x, y)", while a user call "f(x)" prints without it.
            return (c.builtin ? "@" : "") + compact(*c.callee) + "(" + compact_list(c.arguments) + ")";
        }
        case ExprKind::FunctionExpr: {
            const auto& f = e.as<FunctionExpr>();
            std::string out = "(fn [";
            // Parameters are separated by single spaces inside brackets, then each body statement
            // follows after a space, e.g. "(fn [x y] (return (+ x y)))".
            for (size_t i = 0; i < f.params.size(); ++i) out += (i ? " " : "") + f.params[i];
            out += "]";
            for (const Stmt& s : *f.body) out += " " + compact(s);
            return out + ")";
        }
        case ExprKind::Range: {
            const auto& r = e.as<RangeExpr>();
            return "(.. " + compact(*r.start) + " " + compact(*r.end) + ")";
        }
        case ExprKind::Try: return "(? " + compact(*e.as<TryExpr>().inner) + ")";
        case ExprKind::Await: return "(await " + compact(*e.as<AwaitExpr>().inner) + ")";
        case ExprKind::VolatileRead: return "(volatil " + compact(*e.as<VolatileReadExpr>().address) + ")";
        // A match prints as a fixed placeholder, so shape tables can tell that a match was parsed
        // but not check its arms.
        case ExprKind::Match: return "<match>";
    }
    // Reached only for a kind value that none of the cases above names.
    return "?";
}

// Lexes the source and builds a parser over its tokens; a lexing failure is a non-fatal
// expectation naming the source, and the parser is then built over an empty token list so the test
// body still runs.
Parser parser_for(const std::string& source) {
    auto tokens = Lexer(source).tokenize();
    EXPECT_TRUE(tokens.is_ok()) << source;
    return Parser(tokens.is_ok() ? tokens.release_value() : std::vector<Token>{});
}

// One expression read from the source; `rest` gets the lexeme of the token
// where the expression ended ("" at the end of input).
ParseResult<Expr> parse_expr(const std::string& source, std::string* rest = nullptr) {
    // Only the expression rule runs, not a whole statement or program, so whatever follows the
    // expression stays in the token stream.
    Parser parser = parser_for(source);
    auto result = parser.parse_expression();
    // The lexeme at the cursor after parsing tells how far the expression reached.
    if (rest) *rest = parser.peek().lexeme;
    return result;
}

// Turns one source text into a single comparable string: "error: " plus the message on failure,
// otherwise the compact form, with " | " and the stop lexeme added when input is left over;
// "1..2..3" gives "(.. 1 2) | .." because a range does not chain.
std::string expression_shape(const std::string& source) {
    std::string rest;
    auto result = parse_expr(source, &rest);
    if (result.is_err()) return "error: " + result.error().pesan;
    std::string out = compact(result.value());
    if (!rest.empty()) out += " | " + rest;
    return out;
}

// One row of a shape table: the source text and the exact string expression_shape must return for
// it.
struct ShapeCase {
    const char* source;
    const char* shape;
};

// Uses EXPECT rather than ASSERT so every row runs, and streams the source so a failing row names
// itself.
void expect_shapes(const std::vector<ShapeCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(expression_shape(c.source), c.shape) << c.source;
}

// ---------------------------------------------------------------- parser core

TEST(ParserCore, CursorAtTheEndOfInput) {
    // The token stream is the identifier "a" followed by Eof.
    Parser p = parser_for("a");
    EXPECT_TRUE(p.check(TokenKind::Identifier));
    EXPECT_TRUE(p.check_identifier("a"));
    EXPECT_FALSE(p.check_identifier("b"));
    EXPECT_EQ(p.advance().lexeme, "a");
    EXPECT_TRUE(p.is_at_end());
    EXPECT_FALSE(p.check(TokenKind::Eof));  // nothing checks at the end, Eof included
    EXPECT_EQ(p.advance().lexeme, "a");     // the cursor stays; the token before Eof comes back
    auto missing = p.consume(TokenKind::RightParen, "pesan aturan");
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(missing.error().pesan, "pesan aturan");
    EXPECT_EQ(missing.error().baris, 1u);
    EXPECT_EQ(missing.error().kolom, 2u);
}

// "cocokkan" and "baru" are accepted as names, so the third call, on "jika", fails with exactly
// the message the caller gave.
TEST(ParserCore, NameAndMemberTokens) {
    Parser names = parser_for("cocokkan baru jika");
    EXPECT_TRUE(names.consume_identifier("x").is_ok());
    EXPECT_EQ(names.consume_identifier("x").value().lexeme, "baru");
    EXPECT_EQ(names.consume_identifier("bukan nama").error().pesan, "bukan nama");

    // A member name may be a keyword, a number, a string or an operator token; only ")" is
    // refused, and its error points at its own column, 14.
    Parser members = parser_for("jika 0 \"s\" + )");
    for (const char* lexeme : {"jika", "0", "\"s\"", "+"})
        EXPECT_EQ(members.consume_member_name("m").value().lexeme, lexeme);
    auto closing = members.consume_member_name("m");
    ASSERT_TRUE(closing.is_err());
    EXPECT_EQ(closing.error().kolom, 14u);
}

// An empty source, only semicolons, or only whitespace all parse to a program with zero
// statements.
TEST(ParserCore, ProgramsAndBlocksSkipSemicolons) {
    for (const char* source : {"", ";;;", " \n "}) {
        auto program = parse_source(source);
        ASSERT_TRUE(program.is_ok()) << source;
        EXPECT_TRUE(program.value().statements.empty());
    }
    // Statements need no separator: two assignments on one line give two statements.
    auto two = parse_source("a = 1 b = 2");
    ASSERT_TRUE(two.is_ok());
    EXPECT_EQ(two.value().statements.size(), 2u);

    // Semicolons inside a block are skipped, so "{ ; ; }" is empty and "{ a ; ; b }" holds exactly
    // two statements.
    Parser empty = parser_for("{ ; ; }");
    EXPECT_TRUE(empty.parse_block().value().empty());
    Parser pair = parser_for("{ a ; ; b }");
    EXPECT_EQ(pair.parse_block().value().size(), 2u);
    Parser open = parser_for("{ a\n");
    auto err = open.parse_block();
    ASSERT_TRUE(err.is_err());
    EXPECT_EQ(err.error().pesan, "Harapkan '}' untuk menutup blok");
    EXPECT_EQ(err.error().baris, 2u);
    EXPECT_EQ(err.error().kolom, 1u);
    Parser no_brace = parser_for("a");
    EXPECT_EQ(no_brace.parse_block().error().pesan, "Harapkan '{' untuk memulai blok");

    // The block statement takes the position of its "{", column 3 after the two leading spaces.
    Parser braced = parser_for("  { a }");
    auto block = braced.parse_block_or_statement();
    ASSERT_TRUE(block.is_ok());
    EXPECT_EQ(block.value().kind, StmtKind::Block);
    EXPECT_EQ(block.value().span, (Span{1, 3}));
}

TEST(ParserCore, ImplicitReturnRewritesOnlyAFinalExpression) {
    // Wraps the text in braces and returns the parsed statements, so a body can be written without
    // them.
    auto body_of = [](const std::string& source) {
        Parser p = parser_for("{" + source + "}");
        return p.parse_block().release_value();
    };
    // Only the trailing expression statement becomes a return; earlier statements are kept as they
    // are.
    auto rewritten = Parser::make_implicit_return(body_of("a = 1; x + 1"));
    ASSERT_EQ(rewritten.size(), 2u);
    EXPECT_EQ(rewritten[0].kind, StmtKind::Assignment);
    EXPECT_EQ(compact(rewritten[1]), "(return (+ x 1))");
    // In "{a = 1; x + 1}" the "+" sits at column 11, and the return keeps that position rather
    // than taking one of its own.
    EXPECT_EQ(rewritten[1].span, (Span{1, 11}));  // the expression's own position, the "+"

    // A body ending in a return, ending in an if, or empty comes back equal to a clone taken
    // before it was moved into make_implicit_return.
    for (const char* source : {"kembalikan 1", "jika a { 1 }", ""}) {
        auto body = body_of(source);
        auto before = clone_stmt_list(body);
        EXPECT_TRUE(stmt_list_eq(Parser::make_implicit_return(std::move(body)), before)) << source;
    }
}

// Decides whether "cocokkan" opens a match: the true rows have a subject followed by a braced
// block with "=>" at its top level; a call form, a comparison subject, a block without "=>", an
// assignment or cut-off input all give false.
TEST(ParserCore, MatchLookahead) {
    struct Case {
        const char* source;
        bool is_match;
    } cases[] = {
        {"cocokkan nilai { 1 => a }", true},
        {"cocokkan (x) { _ => a }", true},
        {"cocokkan f(a, b) { _ => c }", true},
        {"cocokkan x { y { 1 => 2 } }", false},  // "=>" only one brace deep counts
        {"cocokkan(nilai)", false},
        {"cocokkan a == b { 1 => c }", false},
        {"cocokkan x { y }", false},
        {"cocokkan = 3", false},
        {"cocokkan { }", false},
        {"cocokkan", false},
        {"cocokkan (x", false},
    };
    // Each row builds a fresh parser, so the lookahead always starts at "cocokkan".
    for (const auto& c : cases) EXPECT_EQ(parser_for(c.source).is_match_ahead(), c.is_match) << c.source;
}

// Decides whether a parenthesized receiver starts a method: the true rows have a receiver, with or
// without "*" before the type, then a name followed by "("; a parameter list, a number after ")",
// a name without "(" or an unclosed receiver give false.
TEST(ParserCore, ReceiverMethodLookahead) {
    struct Case {
        const char* source;
        bool is_receiver;
    } cases[] = {
        {"(r Titik) geser(dx)", true},
        {"(r *Titik) geser()", true},
        {"(a, b) { }", false},
        {"(r Titik) 5", false},
        {"(r Titik) geser", false},
        {"nama()", false},
        {"(r Titik", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parser_for(c.source).is_receiver_method_ahead(), c.is_receiver) << c.source;
}

// ---------------------------------------------------------------- operators

TEST(ParserExpr, PrecedenceAndGrouping) {
    // Read top to bottom: "atau" is looser than "dan"; the bitwise operators, lowered to builtins,
    // are looser than equality; shifts sit between comparison and "+"; ".." is looser than "+" and
    // "*"; "^" associates to the left; unary minus binds tighter than "^"; and a postfix chain
    // binds tighter than negation.
    expect_shapes({
        {"a atau b dan c", "(atau a (dan b c))"},
        {"a || b && c", "(atau a (dan b c))"},
        {"a or b and c", "(atau a (dan b c))"},
        {"x | y ^^ z & w", "@_bit_atau(x, @_bit_xor(y, @_bit_dan(z, w)))"},
        {"a & b == c", "@_bit_dan(a, (== b c))"},
        {"1 << 2 + 3", "@_bit_kiri(1, (+ 2 3))"},
        {"a < b << c", "(< a @_bit_kiri(b, c))"},
        {"a >> b", "@_bit_kanan(a, b)"},
        {"a < b < c", "(< (< a b) c)"},
        {"a == b != c", "(!= (== a b) c)"},
        {"a <= b >= c > d", "(> (>= (<= a b) c) d)"},
        {"a - b + c", "(+ (- a b) c)"},
        {"a / b % c * d", "(* (% (/ a b) c) d)"},
        {"1 + 2 .. 3 * 4", "(.. (+ 1 2) (* 3 4))"},
        {"2 ^ 3 ^ 2", "(^ (^ 2 3) 2)"},
        {"-2 ^ 2", "(^ (neg 2) 2)"},
        {"- -x", "(neg (neg x))"},
        {"bukan bukan x", "(not (not x))"},
        {"!x", "(not x)"},
        {"-a.b(c)", "(neg a[\"b\"](c))"},
    });
}

// Membership lowers to _apakah_dalam, and "not in" wraps that call in a not. A prefix "bukan"
// binds only to the left operand. A send takes a whole "atau" expression on its right and nests to
// the right, while "a atau b <- c" stops before "<-" and leaves it unconsumed.
TEST(ParserExpr, MembershipRangesAndChannels) {
    expect_shapes({
        {"x dalam daftar", "@_apakah_dalam(x, daftar)"},
        {"x in daftar", "@_apakah_dalam(x, daftar)"},
        {"x not in daftar", "(not @_apakah_dalam(x, daftar))"},
        {"bukan x dalam xs", "@_apakah_dalam((not x), xs)"},
        {"x dalam 1..10", "@_apakah_dalam(x, (.. 1 10))"},
        {"1..10", "(.. 1 10)"},
        {"1..2..3", "(.. 1 2) | .."},
        {"ch <- 5", "@saluran_kirim(ch, 5)"},
        {"<-ch", "@saluran_terima(ch)"},
        {"a <- b <- c", "@saluran_kirim(a, @saluran_kirim(b, c))"},
        {"ch <- x atau y", "@saluran_kirim(ch, (atau x y))"},
        {"a atau b <- c", "(atau a b) | <-"},
    });
}

// A borrow lowers to a call carrying the variable name as a string, a mutability flag and the
// value. "&ubah + 1" takes "ubah" as the borrowed name because no operand follows it, a lifetime
// like 'a is skipped, and field forms via ".", "::" or a string index give _pinjam_field_rust. A
// move of anything but a plain name, or of a closure, yields the operand itself.
TEST(ParserExpr, PrefixOperatorsBorrowAndMove) {
    expect_shapes({
        {"~x", "@_bit_bukan(x)"},
        {"*p", "@_deref_baca(p)"},
        {"*p[i]", "@_deref_baca(p[i])"},
        {"a * b", "(* a b)"},
        {"tunggu_hasil f()", "(await f())"},
        {"await f()", "(await f())"},
        {"volatil *alamat", "(volatil alamat)"},
        {"volatile alamat", "(volatil alamat)"},
        {"&x", "@_pinjam_rust(\"x\", salah, x)"},
        {"pinjam x", "@_pinjam_rust(\"x\", salah, x)"},
        {"&mut x", "@_pinjam_rust(\"x\", benar, x)"},
        {"&mutabel x", "@_pinjam_rust(\"x\", benar, x)"},
        {"&ubah x", "@_pinjam_rust(\"x\", benar, x)"},
        {"&ubah + 1", "(+ @_pinjam_rust(\"ubah\", salah, ubah) 1)"},
        {"&'a x", "@_pinjam_rust(\"x\", salah, x)"},
        {"&obj.nama", "@_pinjam_field_rust(\"obj\", \"nama\", salah, obj[\"nama\"])"},
        {"&obj::nama", "@_pinjam_field_rust(\"obj\", \"nama\", salah, obj[\"nama\"])"},
        {"&mut obj['nama']", "@_pinjam_field_rust(\"obj\", \"nama\", benar, obj[\"nama\"])"},
        {"&daftar[0]", "@_alamat_dari(daftar[0])"},
        {"&f()", "@_alamat_dari(f())"},
        {"pindah x", "@_pindah_rust(\"x\", x)"},
        {"move x", "@_pindah_rust(\"x\", x)"},
        {"pindah(x)", "@_pindah_rust(\"x\", x)"},
        {"pindah(a + b)", "(+ a b)"},
        {"pindah |x| x", "(fn [x] (return x))"},
        {"move || 1", "(fn [] (return 1))"},
    });
}

TEST(ParserExpr, LoweredOperatorsTakeTheOperatorPosition) {
    // The sum takes the position of "+", column 3, not that of its first operand.
    auto sum = parse_expr("a +\n  b");
    ASSERT_TRUE(sum.is_ok());
    EXPECT_EQ(sum.value().span, (Span{1, 3}));

    // In "  &mut x" the "&" is at column 3 and "x" at column 8. The callee, the name string and
    // the flag all take the operator's position; only the borrowed value keeps its own.
    auto borrow = parse_expr("  &mut x");
    ASSERT_TRUE(borrow.is_ok());
    const auto& call = borrow.value().as<CallExpr>();
    EXPECT_EQ(borrow.value().span, (Span{1, 3}));
    EXPECT_EQ(call.callee->span, (Span{1, 3}));
    EXPECT_EQ(call.arguments[0].span, (Span{1, 3}));
    EXPECT_EQ(call.arguments[1].span, (Span{1, 3}));
    EXPECT_EQ(call.arguments[2].span, (Span{1, 8}));

    // Both the not and the membership call inside it take the position of "bukan", column 3.
    auto negated = parse_expr("x bukan dalam xs");
    ASSERT_TRUE(negated.is_ok());
    EXPECT_EQ(negated.value().span, (Span{1, 3}));
    EXPECT_EQ(negated.value().as<UnaryExpr>().right->span, (Span{1, 3}));
}

// ---------------------------------------------------------------- primaries

TEST(ParserExpr, Primaries) {
    // Aliases map onto one literal each; "()" is nil, while a comma makes "(1,)" a list; a bare
    // identifier key becomes a string key and any other key stays an expression. A dict
    // comprehension becomes a closure that is called at once and fills _kamus_komp. "cocokkan(1,
    // 2)" is a plain call because the match lookahead fails, and "<< 2" reads "<<" as the
    // identifier "__shl__" and stops before "2".
    expect_shapes({
        {"benar", "benar"},
        {"true", "benar"},
        {"false", "salah"},
        {"null", "nihil"},
        {"kosong", "nihil"},
        {"self", "ini"},
        {"()", "nihil"},
        {"(1)", "(group 1)"},
        {"(1,)", "[1]"},
        {"(1, 2)", "[1, 2]"},
        {"lambda x, y: x + y", "(fn [x y] (return (+ x y)))"},
        {"lambda: 0", "(fn [] (return 0))"},
        {"{}", "{}"},
        {"{nama: 1, umur: 2,}", "{\"nama\": 1, \"umur\": 2}"},
        {"{\"a\": 1, 1: \"satu\"}", "{\"a\": 1, 1: \"satu\"}"},
        {"{x + 1: 2}", "{(+ x 1): 2}"},
        {"{\"a\": 1, (x + 1): 2}", "{\"a\": 1, (group (+ x 1)): 2}"},
        {"{k: v}", "{\"k\": v}"},
        {"{k: v untuk k dalam pasangan}",
         "(fn [] (misal _kamus_komp {}) (untuk k pasangan (set _kamus_komp[k] v)) (return _kamus_komp))()"},
        {"{k: f(a, b) untuk k dalam xs jika k > 0}",
         "(fn [] (misal _kamus_komp {}) (untuk k xs (jika (> k 0) (set _kamus_komp[k] f(a, b)))) "
         "(return _kamus_komp))()"},
        {"cocokkan(1, 2)", "cocokkan(1, 2)"},
        {"match", "match"},
        {"||", "error: Ekspresi tidak terduga ''"},
        {"<< 2", "__shl__ | 2"},
        {"pindah", "error: Ekspresi tidak terduga ''"},
    });
}

// ---------------------------------------------------------------- format strings

TEST(ParserExpr, FormatStrings) {
    // Interpolations lower to @ke_teks calls joined with "+" to the text pieces; a lone
    // interpolation yields just the call, and an interpolation coming first is joined to "" as in
    // "{a}{b}". Doubled braces give a literal brace, a format spec after ":" is dropped, a ":"
    // inside a string or brackets is not a spec, an empty or spec-only interpolation adds nothing,
    // and only the first expression of "{a b}" is kept.
    expect_shapes({
        {"f'Halo'", "\"Halo\""},
        {"f''", "\"\""},
        {"f'{x}'", "@ke_teks(x)"},
        {"f'Halo {nama}!'", "(+ (+ \"Halo \" @ke_teks(nama)) \"!\")"},
        {"f'{a}{b}'", "(+ (+ \"\" @ke_teks(a)) @ke_teks(b))"},
        {"f'{{x}}'", "\"{x}\""},
        {"f'{harga:.2f}'", "@ke_teks(harga)"},
        {"f'{d[\"a:b\"]}'", "@ke_teks(d[\"a:b\"])"},
        {"f'{ {1: 2}[1] }'", "@ke_teks({1: 2}[1])"},
        {"f'{:x}'", "\"\""},
        {"f'{ }'", "\"\""},
        {"f'{a b}'", "@ke_teks(a)"},
        {"f'a{}b'", "(+ \"a\" \"b\")"},
        {"f'}'", "\"}\""},
        {"f'{a + {b: 1}[b]}'", "@ke_teks((+ a {\"b\": 1}[b]))"},
    });
}

// An unclosed "{" never reaches the parser from source (the lexer refuses it),
// but the reader takes whatever text it is given.
TEST(ParserExpr, FormatStringWithAnUnclosedInterpolation) {
    struct Case {
        const char* text;
        const char* shape;
    } cases[] = {{"{", "\"\""}, {"x{y", "(+ \"x\" @ke_teks(y))"}, {"a{b{c}", "(+ \"a\" @ke_teks(b))"}};
    for (const auto& c : cases) {
        // The reader is called directly, so the source-level parser exists only to own it and
        // needs no tokens.
        Parser parser = parser_for("");
        auto result = parser.parse_format_string(c.text, Span{1, 1});
        ASSERT_TRUE(result.is_ok()) << c.text;
        EXPECT_EQ(compact(result.value()), c.shape) << c.text;
    }
}

TEST(ParserExpr, FormatStringPositions) {
    // The sum, the @ke_teks callee and the leading text piece all take the f-string token's
    // position, column 3. The argument's position is counted inside the trimmed braces: in "x.y"
    // the "." is column 2.
    auto result = parse_expr("  f'ab {  x.y}'");
    ASSERT_TRUE(result.is_ok());
    const Expr& sum = result.value();
    EXPECT_EQ(sum.span, (Span{1, 3}));
    const auto& call = sum.as<BinaryExpr>().right->as<CallExpr>();
    EXPECT_EQ(call.callee->span, (Span{1, 3}));
    EXPECT_EQ(call.arguments[0].span, (Span{1, 2}));  // the "." within the trimmed braces
    EXPECT_EQ(sum.as<BinaryExpr>().left->span, (Span{1, 3}));
}

// ---------------------------------------------------------------- postfix chains

TEST(ParserExpr, PostfixChains) {
    // Member access by ".", "::" or a string index all lower to an index with a string key,
    // numeric and keyword members included. A named argument becomes its own map marked with
    // "_tarvo_kwarg"; "==" in an argument stays a comparison. Field initialization happens only
    // for a capitalized name with at least one "name: value" field and stops otherwise. Missing
    // slice bounds become nihil and a missing step 1. Only vec!, vektor! and daftar! build lists,
    // while "name!(" is a plain call.
    expect_shapes({
        {"a.b.c", "a[\"b\"][\"c\"]"},
        {"a::B", "a[\"B\"]"},
        {"a['b']", "a[\"b\"]"},
        {"t.0", "t[\"0\"]"},
        {"x.jika", "x[\"jika\"]"},
        {"t[0]", "t[0]"},
        {"x: 1", "x | :"},
        {"f()", "f()"},
        {"f(nama = 1)", "f({\"_tarvo_kwarg\": benar, \"nama\": 1})"},
        {"f(baru = 1)", "f({\"_tarvo_kwarg\": benar, \"baru\": 1})"},
        {"f(x == 1)", "f((== x 1))"},
        {"f(a, b = 2, c)", "f(a, {\"_tarvo_kwarg\": benar, \"b\": 2}, c)"},
        {"Titik { x: 1; y: 2; }",
         "Titik({\"_tarvo_kwarg\": benar, \"x\": 1}, {\"_tarvo_kwarg\": benar, \"y\": 2})"},
        {"Titik { x: 1, y: 2 }",
         "Titik({\"_tarvo_kwarg\": benar, \"x\": 1}, {\"_tarvo_kwarg\": benar, \"y\": 2})"},
        {"titik { x: 1 }", "titik | {"},
        {"Titik { x }", "Titik | {"},
        {"Titik {}", "Titik | {"},
        {"a[1:3]", "@_iris_koleksi(a, 1, 3, 1)"},
        {"a[:3]", "@_iris_koleksi(a, nihil, 3, 1)"},
        {"a[1:]", "@_iris_koleksi(a, 1, nihil, 1)"},
        {"a[::2]", "@_iris_koleksi(a, nihil, nihil, 2)"},
        {"a[:]", "@_iris_koleksi(a, nihil, nihil, 1)"},
        {"a[::]", "@_iris_koleksi(a, nihil, nihil, 1)"},
        {"a[1:3:]", "@_iris_koleksi(a, 1, 3, 1)"},
        {"vec![]", "[]"},
        {"vektor![1]", "[1]"},
        {"daftar![1, 2]", "[1, 2]"},
        {"foo![1]", "foo | !"},
        {"cetak!(\"halo\")", "cetak(\"halo\")"},
        {"f()?", "(? f())"},
        {"a?.b", "(? a)[\"b\"]"},
        {"f(x)(y)", "f(x)(y)"},
        {"a[0][1]", "a[0][1]"},
    });
}

TEST(ParserExpr, PostfixPositions) {
    // In "obj.a::B[0](x)?" the "." is column 4, the second ":" column 7, "[" column 9, "(" column
    // 12 and "?" column 15. Each node of the chain takes the position of its own postfix token.
    auto result = parse_expr("obj.a::B[0](x)?");
    ASSERT_TRUE(result.is_ok());
    const Expr& tried = result.value();
    EXPECT_EQ(tried.span, (Span{1, 15}));
    const Expr& call = *tried.as<TryExpr>().inner;
    EXPECT_EQ(call.span, (Span{1, 12}));
    const Expr& index = *call.as<CallExpr>().callee;
    EXPECT_EQ(index.span, (Span{1, 9}));
    const Expr& path = *index.as<IndexExpr>().target;
    EXPECT_EQ(path.span, (Span{1, 7}));  // the second ":"
    EXPECT_EQ(path.as<IndexExpr>().index->span, (Span{1, 7}));
    EXPECT_EQ(path.as<IndexExpr>().target->span, (Span{1, 4}));

    // The keyword map and the marker value inside it both take the position of the argument name
    // "nama", column 7.
    auto kwarg = parse_expr("f(1,  nama = 2)");
    const Expr& map = kwarg.value().as<CallExpr>().arguments[1];
    EXPECT_EQ(map.span, (Span{1, 7}));
    EXPECT_EQ(map.as<MapExpr>().entries[0].second.span, (Span{1, 7}));
}

// ---------------------------------------------------------------- closures

TEST(ParserExpr, ClosuresAndFunctionExpressions) {
    // Parameter modifiers and types, and a return type, are dropped from the params. A closure's
    // expression body, which reaches over "x | y", becomes a return, and a closure block gets an
    // implicit return. A "fungsi" block body is kept as written, so "{ 1 }" stays an expression
    // statement.
    expect_shapes({
        {"|a, b| a + b", "(fn [a b] (return (+ a b)))"},
        {"|| 42", "(fn [] (return 42))"},
        {"| | 42", "(fn [] (return 42))"},
        {"|a,| a", "(fn [a] (return a))"},
        {"|mut x| x", "(fn [x] (return x))"},
        {"|x: angka| x", "(fn [x] (return x))"},
        {"|x| -> angka { x }", "(fn [x] (return x))"},
        {"|x| -x", "(fn [x] (return (neg x)))"},
        {"|x| x | y", "(fn [x] (return @_bit_atau(x, y)))"},
        {"|x| { misal y = x; y }", "(fn [x] (misal y x) (return y))"},
        {"|x| { kembalikan x }", "(fn [x] (return x))"},
        {"fungsi () { 1 }", "(fn [] 1)"},
        {"fungsi (x) -> angka { kembalikan x * 2 }", "(fn [x] (return (* x 2)))"},
    });
    // A default keeps only the name in the params and puts a guard statement at the start of the
    // body, ahead of the written statements.
    auto with_default = parse_expr("fungsi (a, b = 2) { kembalikan a + b }");
    ASSERT_TRUE(with_default.is_ok());
    const auto& fn = with_default.value().as<FunctionExpr>();
    EXPECT_EQ(fn.params, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(fn.body->size(), 2u);
    EXPECT_EQ((*fn.body)[0].kind, StmtKind::If);  // the guard that gives b its default
    EXPECT_EQ(compact((*fn.body)[1]), "(return (+ a b))");

    // The closure takes the position of its first "|", column 3, and the return statement built
    // around its expression body takes the same position.
    auto positioned = parse_expr("  |x| x");
    EXPECT_EQ(positioned.value().span, (Span{1, 3}));
    EXPECT_EQ((*positioned.value().as<FunctionExpr>().body)[0].span, (Span{1, 3}));
}

// ---------------------------------------------------------------- list literals

TEST(ParserExpr, ListLiteralsRepetitionAndComprehensions) {
    // "[v; n]" lowers to _ulang_elemen. A comprehension becomes a closure that is called at once
    // and appends to _hasil_komp. Its "untuk" and "jika" clauses nest from left to right, so a
    // later clause sits inside every earlier one.
    expect_shapes({
        {"[]", "[]"},
        {"[1, 2, 3,]", "[1, 2, 3]"},
        {"[0; 5]", "@_ulang_elemen(0, 5)"},
        {"[x * 2 untuk x dalam xs]",
         "(fn [] (misal _hasil_komp []) (untuk x xs @tambah(_hasil_komp, (* x 2))) (return _hasil_komp))()"},
        {"[x for x in xs if x > 0]",
         "(fn [] (misal _hasil_komp []) (untuk x xs (jika (> x 0) @tambah(_hasil_komp, x))) "
         "(return _hasil_komp))()"},
        {"[a + b untuk a dalam xs jika a > 0 untuk b dalam ys jika a != b]",
         "(fn [] (misal _hasil_komp []) (untuk a xs (jika (> a 0) (untuk b ys (jika (!= a b) "
         "@tambah(_hasil_komp, (+ a b)))))) (return _hasil_komp))()"},
    });
}

// ---------------------------------------------------------------- errors

TEST(ParserExpr, SyntaxErrorsCarryTheRuleMessageAndPosition) {
    // Every case checks the message and the line and column; a column one past the last character,
    // as in "x or" at 5, marks an error at the end of input.
    struct Case {
        const char* source;
        const char* message;
        uint64_t line, column;
    } cases[] = {
        // operators
        {"a + )", "Ekspresi tidak terduga ')'", 1, 5},
        {"1..=5", "Ekspresi tidak terduga '='", 1, 4},
        {"pindah(x", "Harapkan ')' setelah pindah(...)", 1, 9},
        {"f(move)", "Ekspresi tidak terduga ')'", 1, 7},
        {"a atau\n  atau b", "Ekspresi tidak terduga 'atau'", 2, 3},
        {"x or", "Ekspresi tidak terduga ''", 1, 5},
        // primaries
        {"+ 1", "Ekspresi tidak terduga '+'", 1, 1},
        {"", "Ekspresi tidak terduga ''", 1, 1},
        {"(1, 2,)", "Ekspresi tidak terduga ')'", 1, 7},
        {"(1, 2", "Harapkan ')' setelah tuple", 1, 6},
        {"(1 2)", "Harapkan ')' setelah ekspresi", 1, 4},
        {"lambda x,: 0", "Harapkan nama parameter pada lambda", 1, 10},
        {"lambda(1)", "Harapkan nama parameter pada lambda", 1, 7},
        {"lambda x 1", "Harapkan ':' setelah parameter lambda", 1, 10},
        {"{\"a\" 1}", "Harapkan ':' antara kunci dan nilai kamus", 1, 6},
        {"{\"a\": 1, x + 1: 2}", "Harapkan ':' antara kunci dan nilai kamus", 1, 12},
        {"{\"a\": 1 \"b\": 2}", "Harapkan '}' untuk menutup kamus", 1, 9},
        {"{k: v untuk 1 dalam xs}", "Harapkan nama variabel pada dict comprehension", 1, 13},
        {"{k: v untuk k xs}", "Harapkan 'dalam'/'in' pada dict comprehension", 1, 15},
        {"{k: v untuk k dalam xs untuk j dalam ys}", "Harapkan '}' untuk menutup dict comprehension", 1, 24},
        {"baru", "Ekspresi tidak terduga 'baru'", 1, 1},
        // format strings: positions count within the braces
        {"f'{1 +}'", "Ekspresi tidak terduga ''", 1, 4},
        {"f'ab {  (x }'", "Harapkan ')' setelah ekspresi", 1, 3},
        {"f'{a $ b}'", "Karakter tidak dikenal: '$'", 1, 3},
        // postfix chains
        {"f(a,)", "Ekspresi tidak terduga ')'", 1, 5},
        {"f(a b)", "Harapkan ')' setelah argumen fungsi", 1, 5},
        {"Titik { x: 1, ) }", "Harapkan nama field pada inisialisasi struktur", 1, 15},
        {"Titik { x: 1 y: 2 }", "Harapkan '}' setelah inisialisasi struktur", 1, 14},
        {"Titik { x: 1, y 2 }", "Harapkan ':' setelah nama field struktur", 1, 17},
        {"x.)", "Harapkan nama properti setelah '.'", 1, 3},
        {"E::5", "Harapkan nama varian enum setelah '::'", 1, 4},
        {"a[1", "Harapkan ']' setelah indeks", 1, 4},
        {"a[1:2:3", "Harapkan ']' setelah irisan (slice)", 1, 8},
        // closures and function expressions
        {"|1| 1", "Harapkan nama parameter dalam closure '|...|'", 1, 2},
        {"|a b| a", "Harapkan '|' untuk menutup daftar parameter closure", 1, 4},
        {"|a", "Harapkan '|' untuk menutup daftar parameter closure", 1, 3},
        {"fungsi nama() { }", "Harapkan '(' setelah 'fungsi'", 1, 8},
        {"fungsi (x) x", "Harapkan '{' untuk memulai blok", 1, 12},
        {"fungsi (x { }", "Harapkan ')' setelah daftar parameter", 1, 11},
        // list literals
        {"[1 2]", "Harapkan ']' untuk menutup daftar", 1, 4},
        {"[0; 5, 6]", "Harapkan ']' setelah ekspresi pengulangan array", 1, 6},
        {"[x untuk 5 dalam xs]", "Harapkan nama variabel pada list comprehension", 1, 10},
        {"[x untuk x xs]", "Harapkan 'dalam'/'in' pada list comprehension", 1, 12},
        {"[x untuk x dalam xs, 1]", "Harapkan ']' untuk menutup list comprehension", 1, 20},
    };
    // Each source must fail; the message, line and column are checked separately so a mismatch
    // names the part that differs.
    for (const auto& c : cases) {
        auto result = parse_expr(c.source);
        ASSERT_TRUE(result.is_err()) << c.source;
        EXPECT_EQ(result.error().pesan, c.message) << c.source;
        EXPECT_EQ(result.error().baris, c.line) << c.source;
        EXPECT_EQ(result.error().kolom, c.column) << c.source;
    }
}

// ---------------------------------------------------------------- nesting

// Every way an expression can grow deep ends in the nesting error at a
// position, never in a stack overflow, and the deepest accepted tree can be
// dumped, copied and compared.
TEST(ParserExpr, DeepExpressionsEndInTheNestingError) {
    // Each source grows deep a different way: opening parentheses, opening brackets, repeated
    // negation, repeated "?", a long left-associative "+" chain, many interpolations and many
    // comprehension clauses.
    const std::string deep[] = {
        std::string(100000, '('),
        std::string(100000, '['),
        std::string(50000, '-') + "x",
        "x" + std::string(50000, '?'),
        [] {
            std::string s = "1";
            for (int i = 0; i < 50000; ++i) s += " + 1";
            return s;
        }(),
        [] {
            std::string s = "f'";
            for (int i = 0; i < 5000; ++i) s += "{a}";
            return s + "'";
        }(),
        [] {
            std::string s = "[x";
            for (int i = 0; i < 5000; ++i) s += " untuk x dalam xs";
            return s + "]";
        }(),
    };
    for (const std::string& source : deep) {
        auto result = parse_expr(source);
        ASSERT_TRUE(result.is_err()) << source.substr(0, 20);
        EXPECT_EQ(result.error().pesan, kNestingTooDeepMessage) << source.substr(0, 20);
        EXPECT_EQ(result.error().baris, 1u);
        EXPECT_GT(result.error().kolom, 1u);
    }

    // Wraps "x" in one more pair of parentheses until parsing fails, so nested ends at the deepest
    // accepted depth.
    int depth = 0;
    std::string nested = "x";
    while (true) {
        std::string deeper = "(" + nested + ")";
        if (parse_expr(deeper).is_err()) break;
        nested = std::move(deeper);
        ++depth;
    }
    // The accepted depth must exceed 200; the deepest tree must then survive clone_expr, compare
    // equal to its copy under expr_eq and give a non-empty dump_expr.
    EXPECT_GT(depth, 200);
    auto deepest = parse_expr(nested);
    ASSERT_TRUE(deepest.is_ok());
    Expr copy = clone_expr(deepest.value());
    EXPECT_TRUE(expr_eq(copy, deepest.value()));
    EXPECT_FALSE(dump_expr(copy).empty());
}

}  // namespace
}  // namespace tarvo
