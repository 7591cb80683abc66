// Declarations: attributes, functions and parameters, types, structs, enums,
// traits, impl blocks, receiver methods, C unions, variable declarations,
// imports, external blocks and macros, with the shapes of their lowerings and
// the exact position of every syntax error.
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "lang/ast.hpp"
#include "lang/lexer.hpp"
#include "lang/parser.hpp"
#include "span_at.hpp"

namespace tarvo {
namespace {

// Parses with the full parser and hands back the program; on a parse error it records a non-fatal
// failure carrying the error's pesan, baris and kolom, then returns an empty Program so the
// calling test keeps running.
Program parse_program_ok(std::string_view source) {
    auto result = parse_source(source);
    if (result.is_err()) {
        ADD_FAILURE() << "'" << source << "' failed: " << result.error().pesan << " at "
                      << result.error().baris << ":" << result.error().kolom;
        return Program{};
    }
    return result.release_value();
}

// Parses a source that must hold exactly one statement.
Stmt parse_one(std::string_view source) {
    Program program = parse_program_ok(source);
    // A failed parse also lands here with zero statements, so one bad source gives two failure
    // messages: the error itself and the count.
    if (program.statements.size() != 1) {
        ADD_FAILURE() << "'" << source << "' gave " << program.statements.size() << " statements";
        return Stmt();
    }
    // The program is local, so its only statement is moved out instead of copied.
    return std::move(program.statements[0]);
}

// The dump with every position left out, for trees that must agree apart from
// where their tokens stand.
std::string without_spans(const std::string& dump) {
    // Keeps every line of the dump except blocks that open on a line ending in "Span {". The
    // opening line, its inner lines and its closing line are all dropped.
    std::string out;
    bool skipping = false;
    size_t pos = 0;
    while (pos < dump.size()) {
        size_t end = dump.find('\n', pos);
        // The last line may lack a trailing newline; it then runs to the end of the dump.
        if (end == std::string::npos) end = dump.size();
        std::string_view line(dump.data() + pos, end - pos);
        // After the final line pos passes dump.size(), which ends the loop. A dump ending in '\n'
        // adds no extra empty line.
        pos = end + 1;
        // Leading spaces are trimmed for matching only. find_first_not_of gives npos on an
        // all-space line, and min clamps that to the line's size, so trimmed is empty instead of
        // out of range.
        std::string_view trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        // Skipping ends at the first line whose trimmed text is exactly "}," or "}". That closing
        // line is dropped too, so a span block is assumed to hold no such line of its own.
        if (skipping) {
            if (trimmed == "}," || trimmed == "}") skipping = false;
            continue;
        }
        // Example: the lines "x: Span {", "  a: 1," and "}," are all left out, while the lines
        // before and after them are kept unchanged.
        if (trimmed.size() >= 6 && trimmed.substr(trimmed.size() - 6) == "Span {") {
            skipping = true;
            continue;
        }
        // Each kept line is written back untrimmed and always followed by '\n', even when it was
        // the unterminated last line.
        out.append(line);
        out += '\n';
    }
    return out;
}

// Dumps a whole program without positions, so two sources compare equal when their trees differ
// only in where tokens stand. A failed parse dumps an empty statement list.
std::string shape(std::string_view source) { return without_spans(dump_stmt_list(parse_program_ok(source).statements)); }

// One source that must fail, with the exact message and the one-based line and column the parser
// must report.
struct ErrorCase {
    const char* source;
    const char* message;
    uint64_t line;
    uint64_t column;
};

// Each case runs on its own. A source that parses counts as one failure and the loop moves on.
// Otherwise the message, baris and kolom are each checked, tagged with the source.
void expect_errors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        auto result = parse_source(c.source);
        if (result.is_ok()) {
            ADD_FAILURE() << "'" << c.source << "' parsed";
            continue;
        }
        EXPECT_EQ(result.error().pesan, c.message) << c.source;
        EXPECT_EQ(result.error().baris, c.line) << c.source;
        EXPECT_EQ(result.error().kolom, c.column) << c.source;
    }
}

// Collects attribute names in their stored order, so a test can compare both the order and any
// attributes the parser adds.
std::vector<std::string> attribute_names(const std::vector<Attribute>& attributes) {
    std::vector<std::string> names;
    for (const Attribute& a : attributes) names.push_back(a.name);
    return names;
}

using Names = std::vector<std::string>;

// ---------------------------------------------------------------- attributes and dispatch

TEST(ParserDecl, AttributesAndDecoratorsInSourceOrder) {
    Stmt s = parse_one("@log\n#[profil(dev, \"uji\")] #trace\nfungsi f() {}");
    const auto& f = s.as<FunctionDeclStmt>();
    ASSERT_EQ(f.attributes.size(), 3u);
    // A decorator's name keeps its "@", while a "#[...]" attribute's name does not.
    EXPECT_TRUE(attribute_eq(f.attributes[0], Attribute{"@log", {}, at(1, 1)}));
    // Identifier and string arguments are both stored as plain text, and the string loses its
    // quotes.
    EXPECT_TRUE(attribute_eq(f.attributes[1], Attribute{"profil", {"dev", "uji"}, at(2, 1)}));
    // A "#" without "[" is a decorator.
    EXPECT_TRUE(attribute_eq(f.attributes[2], Attribute{"@trace", {}, at(2, 23)}));
    EXPECT_EQ(s.span, at(3, 1));

    // Decorator arguments take the same identifier-or-string forms as bracketed attributes.
    Stmt d = parse_one("@rute(\"/a\", GET) fungsi h() {}");
    EXPECT_TRUE(attribute_eq(d.as<FunctionDeclStmt>().attributes[0], Attribute{"@rute", {"/a", "GET"}, at(1, 1)}));
}

TEST(ParserDecl, AttributesKeptOnlyByFunctionsStructsAndEnums) {
    Stmt st = parse_one("#[packed] @d struktur S { a: u8 }");
    // The typed field "a: u8" adds a "__c_field__" attribute after the two written ones. A
    // struct's list therefore mixes source attributes and generated field records.
    EXPECT_EQ(attribute_names(st.as<StructDeclStmt>().attributes), (Names{"packed", "@d", "__c_field__"}));
    Stmt en = parse_one("#[repr(C)] enum E { A }");
    // Only the name "repr" is compared here; its "C" argument lives in the arguments, not the
    // name.
    EXPECT_EQ(attribute_names(en.as<EnumDeclStmt>().attributes), (Names{"repr"}));

    // Before anything else the list is read and dropped.
    for (const char* source : {"#[x] misal a", "@d tetap a = 1", "@d sifat T {}", "#[x] terapkan T {}",
                               "@d fungsi (r T) m() {}", "@d union U {}", "@d impor io", "#[x] berhenti"}) {
        // parse_one only checks that each source gives exactly one statement. The attributes are
        // not visible on any of these statement kinds.
        parse_one(source);
    }
}

TEST(ParserDecl, AsyncAndKeywordNamedFunctions) {
    Stmt a = parse_one("asinkron fungsi f() {}");
    EXPECT_EQ(a.as<FunctionDeclStmt>().name, "f");
    EXPECT_EQ(a.span, at(1, 10));  // the "fungsi", not the "asinkron"
    // Apart from positions, the async marker leaves the tree identical to a plain function.
    EXPECT_EQ(shape("asinkron fungsi f() {}"), shape("fungsi f() {}"));

    // Words that other rules treat specially are still accepted as function names after "fungsi".
    EXPECT_EQ(parse_one("fungsi new() {}").as<FunctionDeclStmt>().name, "new");
    EXPECT_EQ(parse_one("fungsi cocokkan() {}").as<FunctionDeclStmt>().name, "cocokkan");
}

TEST(ParserDecl, AnonymousFunctionStatementTakesOneSemicolon) {
    // An anonymous function used as a statement is followed by ";" and then "f". The result is
    // exactly two expression statements, so the semicolon ends the first one and adds no empty
    // statement.
    Program p = parse_program_ok("fungsi (a) { a }; f");
    ASSERT_EQ(p.statements.size(), 2u);
    EXPECT_EQ(p.statements[0].kind, StmtKind::Expression);
    EXPECT_EQ(p.statements[0].as<ExpressionStmt>().expr->kind, ExprKind::FunctionExpr);
    // The function expression's position is the "fungsi" at column 1.
    EXPECT_EQ(p.statements[0].as<ExpressionStmt>().expr->span, at(1, 1));
    EXPECT_EQ(p.statements[1].kind, StmtKind::Expression);
}

TEST(ParserDecl, ContextualWordsStayNamesElsewhere) {
    // "dari" becomes an import only when a module and "impor" follow; elsewhere it is an ordinary
    // name, like "from" used as a callee and "makro" as a variable.
    EXPECT_EQ(parse_one("dari = 3").kind, StmtKind::Assignment);
    EXPECT_EQ(parse_one("from(1)").kind, StmtKind::Expression);
    EXPECT_EQ(parse_one("dari std::io impor *").kind, StmtKind::Import);
    EXPECT_EQ(parse_one("misal makro = 1").as<VarDeclStmt>().name, "makro");
}

TEST(ParserDecl, AttributeAndDispatchErrors) {
    // Worked columns: in "#[ 5 ]" the 5 is at column 4; in "#[a(b,)]" the ")" at column 7 is where
    // a second argument was due; in "asinkron misal x" the error points at "misal" (column 10),
    // not at "asinkron".
    expect_errors({
        {"#[ 5 ] fungsi f() {}", "Harapkan nama atribut", 1, 4},
        {"#[a(5)] fungsi f() {}", "Harapkan argumen atribut (identifier atau string)", 1, 5},
        {"#[a(b,)] fungsi f() {}", "Harapkan argumen atribut (identifier atau string)", 1, 7},
        {"#[a(b c)] fungsi f() {}", "Harapkan ')' setelah argumen atribut", 1, 7},
        {"#[a b] fungsi f() {}", "Harapkan ']' untuk menutup atribut", 1, 5},
        {"@ 5", "Harapkan nama dekorator setelah '@'", 1, 3},
        {"@d(5) fungsi f() {}", "Harapkan argumen dekorator", 1, 4},
        {"@d(a b) fungsi f() {}", "Harapkan ')' setelah argumen dekorator", 1, 6},
        {"asinkron misal x", "Harapkan 'fungsi' setelah kata kunci 'asinkron'", 1, 10},
        // A statement led by "union" is always the union rule.
        {"union = 1", "Harapkan nama union", 1, 7},
    });
}

// ---------------------------------------------------------------- functions and parameters

TEST(ParserDecl, DefaultParameterBecomesGuardAtHeadOfBody) {
    // A default value does not stay in the parameter list. Only the name is kept, and the default
    // moves into the body as a guard.
    Stmt s = parse_one("fungsi f(a, b = 2) { a }");
    const auto& f = s.as<FunctionDeclStmt>();
    EXPECT_EQ(f.params, (Names{"a", "b"}));
    ASSERT_EQ(f.body->size(), 2u);

    // Every part of the guard takes the position of the parameter name b (column 13), except the
    // literal 2, which keeps its own column 17.
    Span b = at(1, 13);
    // The expected guard is "if b == nil, assign 2 to b", with empty remaining branches and no
    // else.
    Stmt guard = Stmt::make_if(
        Expr::make_binary(Expr::make_identifier("b", b), BinaryOp::Equal, Expr::make_nil(b), b),
        Stmt::make_assignment(AssignTarget::make_variable("b"), AssignOp::Assign, Expr::make_number(2, at(1, 17)), b),
        {}, std::nullopt, b);
    // Body size 2 is one guard plus the written expression "a". The guard comes first, so it runs
    // before any user code.
    EXPECT_TRUE(stmt_eq((*f.body)[0], guard)) << dump_stmt((*f.body)[0]);
    EXPECT_EQ((*f.body)[1].kind, StmtKind::Expression);
}

TEST(ParserDecl, GuardsFollowParameterOrderAndUseBareVariadicName) {
    // Guards appear in parameter order, so the default of b can read a after a's own guard.
    // "..rest" is stored as "*rest" in params, but its guard assigns to the bare name "rest".
    Stmt s = parse_one("fungsi f(a = 1, b = a, ..rest = []) {}");
    const auto& f = s.as<FunctionDeclStmt>();
    EXPECT_EQ(f.params, (Names{"a", "b", "*rest"}));
    ASSERT_EQ(f.body->size(), 3u);
    const char* guarded[] = {"a", "b", "rest"};
    for (size_t i = 0; i < 3; ++i) {
        // Each leading body statement must be an If whose then branch is an assignment. as<> would
        // not match any other shape.
        const auto& target = (*f.body)[i].as<IfStmt>().then_branch->as<AssignmentStmt>().target;
        EXPECT_EQ(target.as<VariableTarget>().name, guarded[i]);
    }
    // The "*" form of a variadic parameter gives the same stored name as the ".." form.
    EXPECT_EQ(parse_one("fungsi g(*args) {}").as<FunctionDeclStmt>().params, (Names{"*args"}));
}

TEST(ParserDecl, ParameterMarkersAreDropped) {
    // Every receiver spelling ("ini", "&ini", "&mutabel self", "pinjam this") is stored as "ini",
    // and "mut" and a lifetime before a name are dropped.
    EXPECT_EQ(parse_one("fungsi f(ini, &ini, &mutabel self, pinjam this, mut x, &'a y) {}").as<FunctionDeclStmt>().params,
              (Names{"ini", "ini", "ini", "ini", "x", "y"}));
    // "ubah" is a marker only before a name or "ini"; otherwise it is the name.
    EXPECT_EQ(parse_one("fungsi f(ubah x, ubah ini, ubah: angka, ubah) {}").as<FunctionDeclStmt>().params,
              (Names{"x", "ini", "ubah", "ubah"}));
}

// A long parameter list is read in one pass, every name kept in order.
TEST(ParserDecl, LongParameterList) {
    // This builds "fungsi f(p0, p1, ..., p49999) { p0 }". The separator is prepended for every
    // index except 0.
    constexpr size_t kCount = 50'000;
    std::string source = "fungsi f(";
    Names expected;
    for (size_t i = 0; i < kCount; ++i) {
        expected.push_back("p" + std::to_string(i));
        // expected.back() is a std::string, so adding it to the const char* separator yields a
        // std::string.
        source += (i ? ", " : "") + expected.back();
    }
    source += ") { p0 }";
    Stmt s = parse_one(source);
    const auto& f = s.as<FunctionDeclStmt>();
    EXPECT_EQ(f.params, expected);
    EXPECT_EQ(f.body->size(), 1u);
}

TEST(ParserDecl, TypeSyntaxLeavesNoTrace) {
    // Generic parameters, lifetimes, bounds, parameter types, the return type and the where clause
    // are all dropped. After spans are removed, only the default-value guard and the body are left
    // to compare.
    EXPECT_EQ(shape("fungsi f<'a, T: A + B, U>(a: T, b: &'a mutabel [u8; 4] = 1) -> Peta<T, U> dimana T: A, U: B {"
                    " kembalikan a }"),
              shape("fungsi f(a, b = 1) { kembalikan a }"));
    // Two closing brackets written apart close two lists.
    parse_one("fungsi f(x: Vec<Vec<angka> >) {}");
    // A unit return type "()" is accepted after "->".
    parse_one("fungsi f() -> () {}");
}

TEST(ParserDecl, FunctionErrors) {
    // Worked columns: in "Vec<Vec<angka>>" the adjacent ">>" starts at column 26, and the inner
    // list finds no '>' there. In "Fn(a)", "Fn" is read as a type name, so the '(' at column 15 is
    // where the parameter list's ')' was expected.
    expect_errors({
        {"fungsi f {}", "Harapkan '(' setelah nama fungsi", 1, 10},
        {"fungsi f(a {}", "Harapkan ')' setelah daftar parameter", 1, 12},
        {"fungsi f(a,) {}", "Harapkan nama parameter fungsi", 1, 12},
        {"fungsi f(5) {}", "Harapkan nama parameter fungsi", 1, 10},
        // A "-" without ">" is given back, so the block fails at it.
        {"fungsi f() - {}", "Harapkan '{' untuk memulai blok", 1, 12},
        {"fungsi f(x: Vec<Vec<angka>>) {}", "Harapkan '>' untuk menutup argumen tipe generik", 1, 26},
        {"fungsi f<5>() {}", "Harapkan nama parameter tipe generik", 1, 10},
        {"fungsi f<T: 5>() {}", "Harapkan nama sifat pada batas tipe generik", 1, 13},
        {"fungsi f<T() {}", "Harapkan '>' untuk menutup parameter tipe generik", 1, 11},
        {"fungsi f() dimana 5 {}", "Harapkan nama parameter tipe dalam klausa 'dimana'", 1, 19},
        {"fungsi f() dimana T A {}", "Harapkan ':' setelah parameter tipe", 1, 21},
        {"fungsi f() dimana T: {}", "Harapkan nama sifat dalam batas klausa 'dimana'", 1, 22},
        // One bound per where item: the clause ends before "+".
        {"fungsi f() dimana T: A + B {}", "Harapkan '{' untuk memulai blok", 1, 24},
        {"fungsi f(x: (a b)) {}", "Harapkan ')' setelah tipe tuple", 1, 16},
        {"fungsi f(x: [u8 4]) {}", "Harapkan ']' setelah tipe array", 1, 17},
        {"fungsi f(x: 5) {}", "Harapkan nama tipe", 1, 13},
        {"fungsi f(x: Fn(a)) {}", "Harapkan ')' setelah daftar parameter", 1, 15},
    });
}

// ---------------------------------------------------------------- types (kept by typed struct fields)

std::string field_type(std::string_view type_source) {
    // Wraps a type in a one-field struct and reads back the text the parser kept. A typed field's
    // __c_field__ attribute holds name, type and width in that order, so index 1 is the type.
    std::string source = "struktur S { a: " + std::string(type_source) + " }";
    Stmt s = parse_one(source);
    const auto& attributes = s.as<StructDeclStmt>().attributes;
    // Any other attribute shape returns a marker string, so a mismatch shows up as a failed
    // comparison instead of an out-of-range index.
    if (attributes.size() != 1 || attributes[0].arguments.size() != 3) return "<no field>";
    return attributes[0].arguments[1];
}

TEST(ParserDecl, TypeTexts) {
    // The cases show these rules: pointer and reference mutability, lifetimes and "ubah" are
    // dropped; an empty array size reads as unsized; the size 3.7 becomes 3; "> >" prints as ">>";
    // "T<>" keeps empty brackets; and "fungsi", "nihil" and "baru" are accepted as type names.
    struct Case {
        const char* source;
        const char* text;
    } cases[] = {
        {"angka", "angka"},
        {"(angka, teks)", "(angka, teks)"},
        {"()", "()"},
        {"*mutabel u8", "*u8"},
        {"*tetap u8", "*u8"},
        {"&'a mutabel ubah T", "&T"},
        {"&[*u8; 2]", "&[*u8; 2]"},
        {"[u8]", "[u8]"},
        {"[u8;]", "[u8]"},
        {"[u8; 3.7]", "[u8; 3]"},
        {"Peta<teks, Vec<angka> >", "Peta<teks, Vec<angka>>"},
        {"T<>", "T<>"},
        {"fungsi", "fungsi"},
        {"nihil", "nihil"},
        {"baru", "baru"},
    };
    for (const Case& c : cases) EXPECT_EQ(field_type(c.source), c.text) << c.source;
}

// Number tokens the lexer cannot produce (it reads "-1" as two tokens) still
// convert soundly: the conversions saturate.
std::string with_number(std::string_view source, double value, size_t argument) {
    // Lexes normally, overwrites the value of every Number token, then parses those tokens
    // directly. This way a value the lexer would never produce, such as a negative number or NaN,
    // reaches the converter.
    auto tokens = Lexer(source).tokenize().release_value();
    for (Token& t : tokens) {
        // All number tokens are rewritten, so each source passed here holds exactly one number.
        if (t.kind == TokenKind::Number) t.number = value;
    }
    auto result = Parser(std::move(tokens)).parse_program();
    // A parse error comes back as a string that contains the message, so the comparison that
    // follows shows it.
    if (result.is_err()) return "<error " + result.error().pesan + ">";
    // The last attribute is the field record; argument 1 is its type text and argument 2 its bit
    // width.
    return result.value().statements[0].as<StructDeclStmt>().attributes.back().arguments[argument];
}

TEST(ParserDecl, ArraySizesAndBitWidthsSaturate) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Sizes truncate toward zero, and negatives and NaN give 0. Sizes saturate at
    // 18446744073709551615, while widths clamp to 255. The literal 9007199254740993.0 has no exact
    // double and becomes 2^53 = 9007199254740992, so that is the size printed.
    struct Case {
        double value;
        const char* size;
        const char* width;
    } cases[] = {
        {3.9, "[u8; 3]", "3"},
        {-1, "[u8; 0]", "0"},
        {nan, "[u8; 0]", "0"},
        {300, "[u8; 300]", "255"},
        {255.5, "[u8; 255]", "255"},
        {18446744073709551615.0, "[u8; 18446744073709551615]", "255"},  // rounds to 2^64
        {1e30, "[u8; 18446744073709551615]", "255"},
        {inf, "[u8; 18446744073709551615]", "255"},
        {9007199254740993.0, "[u8; 9007199254740992]", "255"},
    };
    for (const Case& c : cases) {
        // The single number is the array size, read back from the type text.
        EXPECT_EQ(with_number("struktur S { a: [u8; 1] }", c.value, 1), c.size) << c.value;
        // Here the single number is the bit width after the second ':', read back from argument 2.
        EXPECT_EQ(with_number("struktur S { a: u8: 1 }", c.value, 2), c.width) << c.value;
    }
}

// ---------------------------------------------------------------- structs

TEST(ParserDecl, StructFieldsMethodsAndCLayout) {
    // Fields are separated by ';', ',' or a newline, and methods may sit between them. Only typed
    // fields leave an attribute, so "x: angka" gets one and "y" does not.
    Stmt s = parse_one("struktur Titik<T> { x: angka; fungsi geser(ini, d = 1) { d }, y\n fungsi nol() {} }");
    const auto& st = s.as<StructDeclStmt>();
    EXPECT_EQ(st.name, "Titik");
    EXPECT_EQ(st.fields, (Names{"x", "y"}));
    ASSERT_EQ(st.methods.size(), 2u);
    EXPECT_EQ(st.methods[0].name, "geser");
    EXPECT_EQ(st.methods[0].params, (Names{"ini", "d"}));
    // A struct method's span is its "fungsi" keyword: column 31, after "struktur Titik<T> { x:
    // angka;" and a space.
    EXPECT_EQ(st.methods[0].span, at(1, 31));
    // Guard first; the final expression statement stays one (no implicit return).
    ASSERT_EQ(st.methods[0].body->size(), 2u);
    EXPECT_EQ((*st.methods[0].body)[0].kind, StmtKind::If);
    EXPECT_EQ((*st.methods[0].body)[1].kind, StmtKind::Expression);
    ASSERT_EQ(st.attributes.size(), 1u);
    // With no width written, the third argument is the empty string. The attribute takes the field
    // name's position, column 21.
    EXPECT_TRUE(attribute_eq(st.attributes[0], Attribute{"__c_field__", {"x", "angka", ""}, at(1, 21)}));

    Stmt plain_stmt = parse_one("struktur P { x, y }");
    const auto& plain = plain_stmt.as<StructDeclStmt>();
    EXPECT_EQ(plain.fields, (Names{"x", "y"}));
    // A struct with no typed fields gets no generated attributes at all.
    EXPECT_TRUE(plain.attributes.empty());
    EXPECT_TRUE(parse_one("struktur K {}").as<StructDeclStmt>().fields.empty());
}

TEST(ParserDecl, StructBitWidths) {
    // Each typed field gets its own attribute, in field order. Widths traced: 300 clamps to "255",
    // 3.9 truncates to "3", a ':' with no number gives "", and no ':' also gives "".
    Stmt s = parse_one("struktur R { a: u32: 3, b: u32: 300, c: u32: 3.9, d: u8: , e: u8 }");
    const auto& attributes = s.as<StructDeclStmt>().attributes;
    ASSERT_EQ(attributes.size(), 5u);
    const char* widths[] = {"3", "255", "3", "", ""};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(attributes[i].arguments[2], widths[i]);
}

TEST(ParserDecl, StructErrors) {
    // Worked columns: in "struktur S { f() }" the '(' at column 15 is rejected, so a call is not a
    // member. "a = 1" and "a: u8 = 1" fail at their '=' (columns 16 and 20), so fields take no
    // initial value. At end of input the column is one past the last character, for example 15
    // after "struktur S { a".
    expect_errors({
        {"struktur {", "Harapkan nama struktur", 1, 10},
        {"struktur S (", "Harapkan '{' pada definisi struktur", 1, 12},
        {"struktur S { f() }", "Harapkan nama field atau metode 'fungsi' di dalam struktur", 1, 15},
        {"struktur S { a = 1 }", "Harapkan nama field atau metode 'fungsi' di dalam struktur", 1, 16},
        {"struktur S { a: u8 = 1 }", "Harapkan nama field atau metode 'fungsi' di dalam struktur", 1, 20},
        {"struktur S { asinkron fungsi f() {} }", "Harapkan nama field atau metode 'fungsi' di dalam struktur", 1, 14},
        {"struktur S { a", "Harapkan '}' untuk menutup struktur", 1, 15},
        {"struktur S { fungsi () {} }", "Harapkan nama metode", 1, 21},
        {"struktur S { fungsi f {} }", "Harapkan '(' setelah nama metode", 1, 23},
        {"struktur S { fungsi f(a {} }", "Harapkan ')'", 1, 25},
        {"struktur S { fungsi f() }", "Harapkan '{' untuk memulai blok", 1, 25},
    });
}

// ---------------------------------------------------------------- enums

TEST(ParserDecl, EnumVariantsCountTheirEntries) {
    Stmt s = parse_one("enum Bentuk<T> { Titik, Kosong(); Lingkaran(f64, r: f64)\n Kotak(&teks, [u8; 2], x: Vec<T>) }");
    const auto& e = s.as<EnumDeclStmt>();
    EXPECT_EQ(e.name, "Bentuk");
    ASSERT_EQ(e.variants.size(), 4u);
    EXPECT_TRUE(enum_variant_decl_eq(e.variants[0], EnumVariantDecl{"Titik", 0, at(1, 18)}));
    EXPECT_TRUE(enum_variant_decl_eq(e.variants[1], EnumVariantDecl{"Kosong", 0, at(1, 25)}));
    EXPECT_TRUE(enum_variant_decl_eq(e.variants[2], EnumVariantDecl{"Lingkaran", 2, at(1, 35)}));
    EXPECT_TRUE(enum_variant_decl_eq(e.variants[3], EnumVariantDecl{"Kotak", 3, at(2, 2)}));
    // An enum without attributes is positioned at its "enum" keyword.
    EXPECT_EQ(s.span, at(1, 1));
}

TEST(ParserDecl, EnumErrors) {
    // Worked columns: "A = 1" fails at the '=' (column 12), so variants take no explicit value.
    // "A(x y)" fails at y (column 14), where ',' or ')' was due.
    expect_errors({
        {"enum {", "Harapkan nama enum setelah kata kunci 'enum'", 1, 6},
        {"enum E (", "Harapkan '{' pada definisi enum", 1, 8},
        {"enum E { A = 1 }", "Harapkan nama varian enum", 1, 12},
        // A bare generic type is read as a name, so its "<" is unexpected.
        {"enum E { A(Vec<angka>) }", "Harapkan ')' setelah parameter varian enum", 1, 15},
        {"enum E { A(x y) }", "Harapkan ')' setelah parameter varian enum", 1, 14},
        {"enum E { A", "Harapkan '}' untuk menutup enum", 1, 11},
    });
}

// ---------------------------------------------------------------- traits and impl blocks

TEST(ParserDecl, TraitWithSignaturesOnly) {
    // A trait method may omit "fungsi" and may end in ';' or ','. The return type is dropped, and
    // the default "skala = 2" keeps only its name because a bodiless signature has no body to
    // guard.
    Stmt s = parse_one("sifat Bentuk<T> { fungsi luas(ini) -> f64; keliling(ini, skala = 2), }");
    const auto& t = s.as<TraitDeclStmt>();
    EXPECT_EQ(t.name, "Bentuk");
    ASSERT_EQ(t.methods.size(), 2u);
    // The signature's span is the method name: "luas" is at column 26, after "fungsi" at 19.
    EXPECT_TRUE(trait_method_signature_eq(t.methods[0], TraitMethodSignature{"luas", {"ini"}, at(1, 26)}));
    EXPECT_TRUE(trait_method_signature_eq(t.methods[1], TraitMethodSignature{"keliling", {"ini", "skala"}, at(1, 44)}));
}

TEST(ParserDecl, TraitWithDefaultBodyBecomesImpl) {
    // One method has a body, so the trait no longer comes out as a TraitDeclStmt; the test expects
    // an impl instead.
    Stmt s = parse_one("sifat Sapa { fungsi nama(ini); fungsi sapa(ini, salam = \"halo\") { salam } }");
    ASSERT_EQ(s.kind, StmtKind::ImplDecl);
    const auto& impl = s.as<ImplDeclStmt>();
    // The trait name carries every method name in declaration order, bodied or not, joined by
    // commas after "__trait_def__:". The target is the trait's own name.
    EXPECT_EQ(impl.trait_name, "__trait_def__:nama,sapa");
    EXPECT_EQ(impl.target_name, "Sapa");
    EXPECT_EQ(s.span, at(1, 1));
    // Only the bodied method "sapa" becomes an impl method; "nama" survives only in the encoded
    // trait name.
    ASSERT_EQ(impl.methods.size(), 1u);
    const StructMethod& m = impl.methods[0];
    EXPECT_EQ(m.name, "sapa");
    EXPECT_EQ(m.span, at(1, 39));  // the method name, not "fungsi"
    ASSERT_EQ(m.body->size(), 2u);
    EXPECT_EQ((*m.body)[0].kind, StmtKind::If);
    // The default body's last expression is returned.
    const Stmt& last = (*m.body)[1];
    ASSERT_EQ(last.kind, StmtKind::Return);
    // Unlike struct and impl methods, a default body's final expression becomes a Return,
    // positioned at the expression "salam" (column 67).
    EXPECT_EQ(last.span, at(1, 67));
}

TEST(ParserDecl, ImplBlocks) {
    // Generics on "terapkan", on the trait and on the target are all dropped, and only the bare
    // names are kept.
    Stmt t = parse_one("terapkan<T> Tampil<T> untuk Titik<T> { fungsi tampil(ini) -> teks { 1 } }");
    const auto& ti = t.as<ImplDeclStmt>();
    EXPECT_EQ(ti.trait_name, "Tampil");
    EXPECT_EQ(ti.target_name, "Titik");
    ASSERT_EQ(ti.methods.size(), 1u);
    // An impl method's span is its "fungsi" (column 40), unlike the name position used for trait
    // default methods.
    EXPECT_EQ(ti.methods[0].span, at(1, 40));
    EXPECT_EQ((*ti.methods[0].body)[0].kind, StmtKind::Expression);  // no implicit return

    // Stray ';' and ',' between methods are skipped. Without "untuk", the single name is the
    // target and no trait is recorded.
    Stmt p = parse_one("terapkan Titik { ; fungsi a() {}, fungsi b() {} }");
    EXPECT_FALSE(p.as<ImplDeclStmt>().trait_name.has_value());
    EXPECT_EQ(p.as<ImplDeclStmt>().target_name, "Titik");
    EXPECT_EQ(p.as<ImplDeclStmt>().methods.size(), 2u);
}

TEST(ParserDecl, TraitAndImplErrors) {
    // Worked columns: "sifat T { f()" ends at column 13, so the missing '}' is reported at column
    // 14. "terapkan A { x }" fails at x (column 14), because only "fungsi" may start an impl
    // member, and "asinkron" fails the same way.
    expect_errors({
        {"sifat {", "Harapkan nama sifat (trait)", 1, 7},
        {"sifat T (", "Harapkan '{' pada definisi sifat", 1, 9},
        {"sifat T { 5 }", "Harapkan nama metode pada sifat", 1, 11},
        {"sifat T { f(a", "Harapkan ')'", 1, 14},
        {"sifat T { f()", "Harapkan '}' untuk menutup sifat", 1, 14},
        {"terapkan {", "Harapkan nama sifat atau struktur setelah 'terapkan'", 1, 10},
        {"terapkan A untuk {", "Harapkan nama struktur target setelah 'untuk'", 1, 18},
        {"terapkan A (", "Harapkan '{' pada blok 'terapkan'", 1, 12},
        {"terapkan A { x }", "Harapkan kata kunci 'fungsi' dalam blok terapkan", 1, 14},
        {"terapkan A { asinkron fungsi f() {} }", "Harapkan kata kunci 'fungsi' dalam blok terapkan", 1, 14},
        {"terapkan A { fungsi f() {}", "Harapkan '}' untuk menutup blok terapkan", 1, 27},
    });
}

// ---------------------------------------------------------------- receiver methods

TEST(ParserDecl, ReceiverMethodBindsNamedReceiverThenGuards) {
    // A receiver method becomes an impl with no trait. The target is the receiver's type, and the
    // receiver name is not among the parameters.
    Stmt s = parse_one("fungsi (p Titik) Geser(dx, dy = 0) { }");
    const auto& impl = s.as<ImplDeclStmt>();
    EXPECT_FALSE(impl.trait_name.has_value());
    EXPECT_EQ(impl.target_name, "Titik");
    ASSERT_EQ(impl.methods.size(), 1u);
    const StructMethod& m = impl.methods[0];
    EXPECT_EQ(m.name, "Geser");
    EXPECT_EQ(m.params, (Names{"dx", "dy"}));
    EXPECT_EQ(m.span, at(1, 1));
    ASSERT_EQ(m.body->size(), 2u);
    // The first body statement binds p to the receiver value as a non-constant variable. Its
    // declaration and value both take the position of "fungsi" (column 1).
    EXPECT_TRUE(stmt_eq((*m.body)[0], Stmt::make_var_decl("p", false, Expr::make_this(at(1, 1)), at(1, 1))));
    // The default guard for dy comes after the receiver binding, so a default could refer to p.
    EXPECT_EQ((*m.body)[1].kind, StmtKind::If);

    // Every way of naming the receiver gives the same tree.
    std::string named = shape("fungsi (p Titik) Geser(dx, dy = 0) { }");
    // Colon, pointer and reference spellings of the receiver, and an added return type, all lower
    // to the same tree as "p Titik".
    EXPECT_EQ(shape("fungsi (p: *Titik) Geser(dx, dy = 0) { }"), named);
    EXPECT_EQ(shape("fungsi (p: &Titik) Geser(dx, dy = 0) -> teks { }"), named);
    EXPECT_EQ(shape("fungsi (p *Titik) Geser(dx, dy = 0) { }"), named);
}

TEST(ParserDecl, ReceiverGivenByTypeIsImplicitIni) {
    // When only a type is given, nothing is bound, so a method with an empty body keeps an empty
    // body. The leading decorator is read and dropped.
    for (const char* source : {"fungsi (*Titik) nol() {}", "fungsi (Titik) nol() {}", "@d fungsi (&Titik) nol() {}"}) {
        Stmt s = parse_one(source);
        EXPECT_EQ(s.as<ImplDeclStmt>().target_name, "Titik") << source;
        EXPECT_TRUE(s.as<ImplDeclStmt>().methods[0].body->empty()) << source;
    }
}

TEST(ParserDecl, ReceiverErrors) {
    // Worked columns: "(5)" fails at the 5 (column 9); "(p T U)" fails at U (column 13), since a
    // receiver takes at most a name and a type. In the async case the error sits on T at column
    // 20, after "(r" was taken as a parameter list.
    expect_errors({
        {"fungsi (5) m() {}", "Harapkan nama receiver atau tipe struct", 1, 9},
        {"fungsi (p: 5) m() {}", "Harapkan nama tipe struct pada receiver", 1, 12},
        {"fungsi (p T U) m() {}", "Harapkan ')' setelah receiver metode", 1, 13},
        {"fungsi (T) m(a {}", "Harapkan ')' setelah parameter metode", 1, 16},
        // A receiver method cannot be asynchronous: the tokens are a function expression.
        {"asinkron fungsi (r T) m() {}", "Harapkan ')' setelah daftar parameter", 1, 20},
    });
}

// ---------------------------------------------------------------- C unions

TEST(ParserDecl, UnionLowersToBuiltinCall) {
    // A union becomes a variable named after it, initialized by a builtin call with two arguments:
    // the name as a string, and a map from each field name to its type text.
    Stmt s = parse_one("gabungan Angka { a: i32, b: [u8; 4]; c }");
    Span u = at(1, 1);
    std::vector<std::pair<Expr, Expr>> entries;
    // Each map key and value takes the field name's position, not the type's.
    entries.emplace_back(Expr::make_string("a", at(1, 18)), Expr::make_string("i32", at(1, 18)));
    entries.emplace_back(Expr::make_string("b", at(1, 26)), Expr::make_string("[u8; 4]", at(1, 26)));
    // The untyped field c is given the type text "u64".
    entries.emplace_back(Expr::make_string("c", at(1, 38)), Expr::make_string("u64", at(1, 38)));
    std::vector<Expr> arguments;
    // The name string, the map and the call all take the position of the "gabungan" keyword.
    arguments.push_back(Expr::make_string("Angka", u));
    arguments.push_back(Expr::make_map(std::move(entries), u));
    Stmt expected =
        Stmt::make_var_decl("Angka", false, Expr::make_builtin_call("_definisi_union_c", std::move(arguments), u), u);
    EXPECT_TRUE(stmt_eq(s, expected)) << dump_stmt(s);
    // The call targets the builtin even where the program defines the name.
    EXPECT_TRUE(s.as<VarDeclStmt>().initializer->as<CallExpr>().builtin);

    Stmt empty = parse_one("union U {}");
    const auto& call = empty.as<VarDeclStmt>().initializer->as<CallExpr>();
    // An empty union still passes a map, with no entries, as the second argument.
    EXPECT_TRUE(call.arguments[1].as<MapExpr>().entries.empty());
}

TEST(ParserDecl, UnionErrors) {
    // Worked column: in "union U { a: 5 }" the 5 at column 14 fails through the general type rule,
    // so its message is the shared "Harapkan nama tipe".
    expect_errors({
        {"union U (", "Harapkan '{' pada definisi union", 1, 9},
        {"union U { 5 }", "Harapkan nama field union", 1, 11},
        {"union U { a: 5 }", "Harapkan nama tipe", 1, 14},
        {"union U { a", "Harapkan '}' untuk menutup union", 1, 12},
        {"gabungan {", "Harapkan nama union", 1, 10},
    });
}

// ---------------------------------------------------------------- variable declarations

TEST(ParserDecl, SingleNameDeclarations) {
    Stmt bare = parse_one("misal x");
    // A bare "misal" declares a non-constant variable with no initializer.
    EXPECT_TRUE(stmt_eq(bare, Stmt::make_var_decl("x", false, std::nullopt, at(1, 1))));

    Stmt c = parse_one("\n  tetap mutabel x = 1;");
    EXPECT_TRUE(stmt_eq(c, Stmt::make_var_decl("x", true, Expr::make_number(1, at(2, 21)), at(2, 3))));

    std::string plain = shape("misal x = 1");
    // A type annotation, ":=", and the "ubah" or "mut" markers each leave the tree identical to
    // plain "misal x = 1".
    for (const char* source : {"misal x: angka = 1", "misal x := 1", "misal ubah x = 1", "misal mut x: &[u8] = 1"}) {
        EXPECT_EQ(shape(source), plain) << source;
    }
    // "ubah" and "baru" directly before '=' are read as names, not markers.
    EXPECT_EQ(parse_one("misal ubah = 1").as<VarDeclStmt>().name, "ubah");
    EXPECT_EQ(parse_one("misal baru = 1").as<VarDeclStmt>().name, "baru");
    // Two declarations on one line need no separator between them.
    EXPECT_EQ(parse_program_ok("misal x = 1 misal y").statements.size(), 2u);
}

TEST(ParserDecl, ListDeclarations) {
    // Several names with several values give one destructuring declaration whose values are
    // gathered into an array.
    Stmt s = parse_one("tetap a, b = 1, 2");
    const auto& d = s.as<DestructureDeclStmt>();
    EXPECT_EQ(d.names, (Names{"a", "b"}));
    EXPECT_TRUE(d.is_const);
    EXPECT_EQ(s.span, at(1, 1));
    ASSERT_EQ(d.initializer->kind, ExprKind::Array);
    // The gathered array takes the position of "tetap" (column 1), not that of the first value.
    EXPECT_EQ(d.initializer->span, at(1, 1));
    EXPECT_EQ(d.initializer->as<ArrayExpr>().elements.size(), 2u);

    // A single value after a name list is kept as it is, here a call, and is not wrapped in an
    // array.
    EXPECT_EQ(parse_one("misal a, b := f()").as<DestructureDeclStmt>().initializer->kind, ExprKind::Call);

    std::string bracketed = shape("misal [a, b] = xs");
    // Brackets or parentheses around the names, markers inside them, and a type after them all
    // give the same tree as "misal [a, b] = xs".
    for (const char* source : {"misal [a, mutabel b] = xs", "misal (a, b) = xs", "misal ubah [a, b]: Pasangan = xs"}) {
        EXPECT_EQ(shape(source), bracketed) << source;
    }
    EXPECT_TRUE(parse_one("misal [] = xs").as<DestructureDeclStmt>().names.empty());
}

TEST(ParserDecl, VariableDeclarationErrors) {
    expect_errors({
        {"tetap x", "Konstanta 'tetap x' harus memiliki nilai awal", 1, 1},
        {"misal x\n  tetap y;", "Konstanta 'tetap y' harus memiliki nilai awal", 2, 3},
        {"misal jika = 1", "Harapkan nama variabel setelah 'misal'/'tetap'", 1, 7},
        {"misal a, 5 = 1", "Harapkan nama variabel setelah ','", 1, 10},
        {"misal a, b: angka = f()", "Harapkan '=' setelah daftar variabel", 1, 13},
        {"misal a, b", "Harapkan '=' setelah daftar variabel", 1, 11},
        {"misal [a, 5] = x", "Harapkan nama variabel dalam dekonstruksi", 1, 11},
        {"misal [a, b) = xs", "Harapkan penutup ']' atau ')' setelah daftar variabel", 1, 12},
        {"misal [a, b]", "Harapkan '=' setelah dekonstruksi variabel", 1, 13},
        {"misal x: 5 = 1", "Harapkan nama tipe", 1, 10},
    });
}

// ---------------------------------------------------------------- imports

TEST(ParserDecl, ImportPathsAndAliases) {
    // `written`: the alias came from `sebagai` rather than from the path.
    struct Case {
        const char* source;
        const char* path;
        // The alias is nullopt when neither the path nor "sebagai" gives one.
        std::optional<std::string> alias;
        bool written;
    } cases[] = {
        {"impor matematika", "std::matematika", "matematika", false},
        {"impor std::matematika", "std::matematika", "matematika", false},
        {"impor std.matematika;", "std::matematika", "matematika", false},
        {"muat io", "std::io", "io", false},
        {"import a.b.c sebagai x", "a::b::c", "x", true},
        {"impor a::fungsi", "a::fungsi", "fungsi", false},
        {"impor \"lib/alat.trv\"", "lib/alat.trv", std::nullopt, false},
        {"impor \"lib/alat.trv\" sebagai alat", "lib/alat.trv", "alat", true},
        {"impor \"std::json\"", "std::json", "json", false},
        {"impor \"std.teks/\"", "std.teks/", "teks", false},
        {"impor \"std\"", "std", std::nullopt, false},
        {"dari std::io impor *", "std::io", std::nullopt, true},
    };
    // The cases show these rules: a bare module gains "std::"; '.' becomes "::"; "muat" and
    // "import" act like "impor"; string paths are kept verbatim, with an alias taken from their
    // last segment only when the text names a std module ("std::json", "std.teks/"); and "dari ...
    // impor *" binds nothing.
    for (const Case& c : cases) {
        Stmt s = parse_one(c.source);
        EXPECT_TRUE(stmt_eq(s, Stmt::make_import(c.path, c.alias, at(1, 1), c.written))) << c.source << "\n"
                                                                                          << dump_stmt(s);
    }
}

TEST(ParserDecl, FromImportLowersToCalledFunction) {
    Stmt s = parse_one("\nfrom alat impor a, b sebagai c;");
    Span d = at(2, 1);
    const std::string hidden = "_mod_dari_2";
    std::vector<std::pair<Expr, Expr>> entries;
    // Each imported symbol maps to an index into the hidden module by its original name. "b
    // sebagai c" is keyed by c and looks up b.
    entries.emplace_back(Expr::make_string("a", d),
                         Expr::make_index(Expr::make_identifier(hidden, d), Expr::make_string("a", d), d));
    entries.emplace_back(Expr::make_string("c", d),
                         Expr::make_index(Expr::make_identifier(hidden, d), Expr::make_string("b", d), d));
    std::vector<Stmt> body;
    // The module "alat" gains the "std::" prefix and is imported under the hidden name inside the
    // function body, not at the outer level.
    body.push_back(Stmt::make_import("std::alat", hidden, d));
    body.push_back(Stmt::make_return(Expr::make_map(std::move(entries), d), d));
    // The whole statement becomes a destructuring of the names a and c from an immediately called,
    // parameterless function that returns the map.
    Stmt expected = Stmt::make_destructure_decl(
        {"a", "c"}, Expr::make_call(Expr::make_function({}, std::move(body), d), {}, d), false, d);
    EXPECT_TRUE(stmt_eq(s, expected)) << dump_stmt(s);
}

TEST(ParserDecl, ImportErrors) {
    // Worked columns: in "std:matematika" the lone ':' at column 10 is followed by the column 11
    // error. "impor a." reports column 9, one past the end. In the "dari" case the ':' at column
    // 10 stands where "impor" was due.
    expect_errors({
        {"impor std:matematika", "Harapkan '::' pada path modul", 1, 11},
        {"impor 5", "Harapkan path berkas string atau namespace modul (misal std::matematika) setelah 'impor'/'muat'", 1, 7},
        {"impor jika", "Harapkan path berkas string atau namespace modul (misal std::matematika) setelah 'impor'/'muat'", 1, 7},
        {"impor a.", "Harapkan nama sub-modul setelah '.'", 1, 9},
        {"impor a::)", "Harapkan nama sub-modul setelah '::'", 1, 10},
        {"impor a sebagai 5", "Harapkan nama alias setelah 'sebagai'", 1, 17},
        {"dari alat impor a,", "Harapkan nama simbol yang diimpor", 1, 19},
        {"dari alat impor a sebagai 5", "Harapkan alias setelah 'sebagai'", 1, 27},
        {"dari \"x\" : impor *", "Harapkan 'impor' setelah nama modul pada pernyataan 'dari'", 1, 10},
    });
}

// ---------------------------------------------------------------- external blocks and macros

TEST(ParserDecl, ExternalBlocks) {
    // Without an ABI string the block's ABI is "C". Parameter types are dropped, a written return
    // type is kept as text, and an absent one is nullopt.
    Stmt c = parse_one("eksternal { fungsi puts(s: teks) -> angka; fungsi abs(x) }");
    const auto& block = c.as<ExternalBlockStmt>();
    EXPECT_EQ(block.abi, "C");
    ASSERT_EQ(block.functions.size(), 2u);
    // External declarations take the function name's position: "puts" is at column 20.
    EXPECT_TRUE(external_function_decl_eq(block.functions[0], ExternalFunctionDecl{"puts", {"s"}, "angka", at(1, 20)}));
    EXPECT_TRUE(external_function_decl_eq(block.functions[1], ExternalFunctionDecl{"abs", {"x"}, std::nullopt, at(1, 51)}));

    EXPECT_EQ(parse_one("eksternal \"stdcall\" { fungsi Sleep(ms) }").as<ExternalBlockStmt>().abi, "stdcall");
    // Stray semicolons between declarations are skipped, so a block may hold none.
    EXPECT_TRUE(parse_one("eksternal { ; ; }").as<ExternalBlockStmt>().functions.empty());
}

TEST(ParserDecl, ExternalBlockErrors) {
    // Worked columns: in "f(p: *bait)" the '*' at column 25 is rejected as a parameter type. In
    // "f() -" the '-' at column 24 is not followed by '>', so it is left to start the next member
    // and fails as a non-"fungsi" declaration.
    expect_errors({
        {"eksternal (", "Harapkan '{' setelah blok 'eksternal'", 1, 11},
        {"eksternal { misal x = 1 }", "Harapkan deklarasi 'fungsi' dalam blok eksternal", 1, 13},
        {"eksternal { fungsi 5", "Harapkan nama fungsi eksternal", 1, 20},
        {"eksternal { fungsi f }", "Harapkan '(' setelah nama fungsi eksternal", 1, 22},
        {"eksternal { fungsi f(5) }", "Harapkan nama parameter fungsi eksternal", 1, 22},
        {"eksternal { fungsi f(a,) }", "Harapkan nama parameter fungsi eksternal", 1, 24},
        {"eksternal { fungsi f(p: *bait) }", "Harapkan tipe parameter", 1, 25},
        {"eksternal { fungsi f(a b) }", "Harapkan ')' setelah daftar parameter", 1, 24},
        {"eksternal { fungsi f() -> 5 }", "Harapkan tipe kembalian fungsi eksternal", 1, 27},
        {"eksternal { fungsi f() - }", "Harapkan deklarasi 'fungsi' dalam blok eksternal", 1, 24},
        {"eksternal { fungsi f()", "Harapkan '}' untuk menutup blok eksternal", 1, 23},
    });
}

TEST(ParserDecl, FunctionLikeMacro) {
    // A function-like macro becomes an ordinary function declaration with no attributes. Defaults
    // become guards as for functions.
    Stmt s = parse_one("makro kuadrat(x, n = 2) { x * n }");
    const auto& f = s.as<FunctionDeclStmt>();
    EXPECT_EQ(f.name, "kuadrat");
    EXPECT_EQ(f.params, (Names{"x", "n"}));
    EXPECT_TRUE(f.attributes.empty());
    ASSERT_EQ(f.body->size(), 2u);
    EXPECT_EQ((*f.body)[0].kind, StmtKind::If);
    EXPECT_EQ((*f.body)[1].kind, StmtKind::Return);
    // For "x * n" that position is column 29, the '*' operator.
    EXPECT_EQ((*f.body)[1].span, at(1, 29));  // the expression's own position
}

TEST(ParserDecl, RuleMacroKeepsFirstRuleOnly) {
    // Only the first rule is kept. Its metavariables lose the '$' and become the parameters, and
    // the rest of the definition is skipped, so the next line still parses as its own statement.
    Program p = parse_program_ok("makro_aturan! dua { ($a:expr, $b:expr) => $a + $b; ($a:expr) => { $a } }\nmisal z = 1");
    ASSERT_EQ(p.statements.size(), 2u);
    const auto& f = p.statements[0].as<FunctionDeclStmt>();
    EXPECT_EQ(f.name, "dua");
    EXPECT_EQ(f.params, (Names{"a", "b"}));
    ASSERT_EQ(f.body->size(), 1u);
    // An expression on the right of "=>" becomes one Return of that expression.
    EXPECT_EQ((*f.body)[0].kind, StmtKind::Return);
    EXPECT_EQ((*f.body)[0].span, at(1, 1));  // an expression rule returns at the macro word
    EXPECT_EQ(p.statements[1].kind, StmtKind::VarDecl);

    Stmt empty_stmt = parse_one("macro_rules! hampa { () => { } }");
    const auto& empty = empty_stmt.as<FunctionDeclStmt>();
    EXPECT_TRUE(empty.params.empty());
    // An empty pattern with an empty block body gives no parameters and no statements.
    EXPECT_TRUE(empty.body->empty());
    // Without the '!' and with no pattern before "=>", the definition still parses and has no
    // parameters.
    EXPECT_TRUE(parse_one("makro_aturan m { => 1 }").as<FunctionDeclStmt>().params.empty());
    // An unclosed definition is skipped to the end of the input.
    EXPECT_EQ(parse_one("makro_aturan! m { () => 1; ( { }").as<FunctionDeclStmt>().name, "m");
}

TEST(ParserDecl, MacroErrors) {
    // Worked columns: "makro_aturan! m [" fails at the '[' (column 17); "(5)" fails at the 5
    // (column 20); "($a $b)" fails at $b (column 23); "($a) 1" fails at the 1 (column 24), where
    // "=>" was due.
    expect_errors({
        {"makro 5", "Harapkan nama makro", 1, 7},
        {"makro m(a {", "Harapkan ')' setelah parameter makro", 1, 11},
        {"makro_aturan! m [", "Harapkan '{' pada definisi makro_aturan!", 1, 17},
        // A "(" after the name makes the function-like form.
        {"makro_aturan! m (", "Harapkan nama parameter fungsi", 1, 18},
        {"makro_aturan! m { (5) => 1 }", "Harapkan nama metavariabel makro", 1, 20},
        {"makro_aturan! m { ($a: 5) => 1 }", "Harapkan spesifier fragmen makro (misal expr)", 1, 24},
        {"makro_aturan! m { ($a $b) => 1 }", "Harapkan ')' setelah pola makro", 1, 23},
        {"makro_aturan! m { ($a) 1 }", "Harapkan '=>' dalam aturan makro", 1, 24},
    });
}

// ---------------------------------------------------------------- nesting

TEST(ParserDecl, DeeplyNestedTypeIsAnErrorNotACrash) {
    // Each opener repeated 100,000 times must produce the parser's nesting error message instead
    // of a crash.
    for (const char* opener : {"*", "& ", "[", "("}) {  // "&&" would be one token
        std::string source = "misal x: ";
        for (int i = 0; i < 100000; ++i) source += opener;
        auto result = parse_source(source + "T");
        // ASSERT stops the test at the first opener whose source parses, so the error message is
        // never read from a successful result.
        ASSERT_TRUE(result.is_err()) << opener;
        EXPECT_EQ(result.error().pesan, kNestingTooDeepMessage) << opener;
    }
}

}  // namespace
}  // namespace tarvo
