// Syntax tree: the text dump, structural equality, deep copy and the release of
// very deep trees.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang/ast.hpp"
#include "span_at.hpp"

namespace tarvo {
namespace {

// Builds a number literal with a default span, so tests that only care about values need not spell
// one out.
Expr num(double v, Span s = at(1, 1)) { return Expr::make_number(v, s); }
Expr ident(const char* name, Span s = at(1, 1)) { return Expr::make_identifier(name, s); }

// Moves the single expression into a fresh vector instead of using a braced list, because the
// elements of a std::initializer_list are const and can only be copied out, never moved.
std::vector<Expr> exprs(Expr a) {
    std::vector<Expr> list;
    list.push_back(std::move(a));
    return list;
}

// The statement counterpart of exprs, pushing by move for the same reason.
std::vector<Stmt> stmts(Stmt a) {
    std::vector<Stmt> list;
    list.push_back(std::move(a));
    return list;
}

// The second line of a positional dump holds its first value.
std::string first_value(const std::string& dump) {
    // Worked trace for "Number(\n    3.0,\n    Span {...": the first newline is at 7, so start is
    // 8. The value begins after the four-space indent at 12, and ",\n" is found at 15, giving
    // length 3 and the text "3.0". Dumped strings escape their newlines, so a quoted value cannot
    // hold a real ",\n" that would end it early.
    size_t start = dump.find('\n') + 1;
    size_t end = dump.find(",\n", start);
    return dump.substr(start + 4, end - start - 4);
}

// A positional node prints its values one per line inside "Name(...)". An empty statement list
// prints as "[]" on one line, both inside a program and on its own.
TEST(AstDump, BreakAndEmptyProgramAndEmptyList) {
    EXPECT_EQ(dump_stmt(Stmt::make_break(at(2, 1))),
              "Break(\n"
              "    Span {\n"
              "        line: 2,\n"
              "        column: 1,\n"
              "    },\n"
              ")");
    EXPECT_EQ(dump_program(Program{}),
              "Program {\n"
              "    statements: [],\n"
              "}");
    EXPECT_EQ(dump_stmt_list({}), "[]");
}

TEST(AstDump, Numbers) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {3, "3.0"},
        {1e16, "1e16"},
        {0.0001, "0.0001"},
        {0.00001, "1e-5"},
        {0.5, "0.5"},
        {123.25, "123.25"},
        {0.1, "0.1"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {1.5e-7, "1.5e-7"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e15, "1000000000000000.0"},
        {123456789012345680.0, "1.2345678901234568e17"},
        {-1e300, "-1e300"},
        {5e-324, "5e-324"},
        {0.00012, "0.00012"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::nan(""), "NaN"},
    };
    for (const Case& c : cases) {
        // Streaming the expected text into the failure message names the failing case, since the
        // loop otherwise reports only the comparison.
        EXPECT_EQ(first_value(dump_expr(num(c.value))), c.text) << c.text;
    }
}

TEST(AstDump, TextEscapes) {
    struct Case {
        std::string text;
        const char* dumped;
    } cases[] = {
        {"a\nb\"c", R"("a\nb\"c")"},
        {"\t\r\\", R"("\t\r\\")"},
        {std::string("x\0y", 3), R"("x\0y")"},
        {"it's", R"("it's")"},
        {"\x01\x7f", R"("\u{1}\u{7f}")"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},  // é and an emoji
        {"e\xCC\x81", R"("e\u{301}")"},             // combining acute: a grapheme extender
        {"\xE2\x80\x8B", R"("\u{200b}")"},          // zero-width space (format)
        {"\xC2\xA0", R"("\u{a0}")"},                // no-break space
        {"\xE2\x80\xA8", R"("\u{2028}")"},          // line separator
        {"\xEE\x80\x80", R"("\u{e000}")"},          // private use
        {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},     // a stray byte reads as U+FFFD
    };
    for (const Case& c : cases) {
        // Each literal goes through the same dump as any expression, and first_value cuts out the
        // quoted text with its escapes as printed.
        EXPECT_EQ(first_value(dump_expr(Expr::make_string(c.text, at(1, 1)))), c.dumped)
            << c.dumped;
    }
}

// The expected text shows the dump's layout. Nodes with named fields print as "Name {" with
// "field: value" lines, positional nodes print as "Name(" with bare values, each level indents
// four spaces, and each item ends with a comma. Optional parts print as Some(...) or None, and
// each elif pair prints as a parenthesised tuple of its condition and block.
TEST(AstDump, NestedStatementWithEveryShape) {
    // jika x < 1 { y = [1] } kalau b { } lainnya { misal z }
    std::vector<std::pair<Expr, Stmt>> elifs;
    // Each elif is a pair of condition and branch; the vector is moved into make_if below.
    elifs.emplace_back(Expr::make_boolean(true, at(2, 8)), Stmt::make_block({}, at(2, 10)));
    // An assignment target is made without a span, and its dump shows only the name; the span
    // belongs to the assignment itself.
    Stmt assign = Stmt::make_assignment(AssignTarget::make_variable("y"), AssignOp::Assign,
                                        Expr::make_array(exprs(num(1, at(1, 16))), at(1, 15)),
                                        at(1, 13));
    // make_if takes the condition, the then-branch, the elif list, the optional else and the span
    // of the whole statement, in that order, and the dump prints its fields in the same order.
    Stmt s = Stmt::make_if(
        Expr::make_binary(ident("x", at(1, 6)), BinaryOp::Less, num(1, at(1, 10)), at(1, 8)),
        Stmt::make_block(stmts(std::move(assign)), at(1, 11)), std::move(elifs),
        Stmt::make_block(stmts(Stmt::make_var_decl("z", false, std::nullopt, at(3, 11))),
                         at(3, 9)),
        at(1, 1));
    EXPECT_EQ(dump_stmt(s), R"(If {
    condition: Binary {
        left: Identifier(
            "x",
            Span {
                line: 1,
                column: 6,
            },
        ),
        op: Less,
        right: Number(
            1.0,
            Span {
                line: 1,
                column: 10,
            },
        ),
        span: Span {
            line: 1,
            column: 8,
        },
    },
    then_branch: Block(
        [
            Assignment {
                target: Variable(
                    "y",
                ),
                op: Assign,
                value: Array(
                    [
                        Number(
                            1.0,
                            Span {
                                line: 1,
                                column: 16,
                            },
                        ),
                    ],
                    Span {
                        line: 1,
                        column: 15,
                    },
                ),
                span: Span {
                    line: 1,
                    column: 13,
                },
            },
        ],
        Span {
            line: 1,
            column: 11,
        },
    ),
    elif_branches: [
        (
            Boolean(
                true,
                Span {
                    line: 2,
                    column: 8,
                },
            ),
            Block(
                [],
                Span {
                    line: 2,
                    column: 10,
                },
            ),
        ),
    ],
    else_branch: Some(
        Block(
            [
                VarDecl {
                    name: "z",
                    is_const: false,
                    initializer: None,
                    span: Span {
                        line: 3,
                        column: 11,
                    },
                },
            ],
            Span {
                line: 3,
                column: 9,
            },
        ),
    ),
    span: Span {
        line: 1,
        column: 1,
    },
})");
}

// Besides declarations, this test shows that an absent enum name in a pattern prints as None and
// that a literal pattern wraps the expression it matches.
TEST(AstDump, DeclarationsRecordsAndHiddenFields) {
    // #[uji] fungsi f(a) { kembalikan _bit_dan(a) }, an expression statement,
    // an import with an alias and a match with an enum pattern.
    Stmt ret = Stmt::make_return(
        Expr::make_builtin_call("_bit_dan", exprs(ident("a", at(1, 30))), at(1, 29)), at(1, 17));
    // Parameters are plain names, the body is a statement list, and each attribute is an aggregate
    // of name, arguments and span; the dump prints them in that order, before the declaration's
    // span.
    Stmt fn = Stmt::make_function_decl("f", {"a"}, stmts(std::move(ret)),
                                       {Attribute{"uji", {}, at(1, 1)}}, at(1, 8));
    EXPECT_EQ(dump_stmt(fn), R"(FunctionDecl {
    name: "f",
    params: [
        "a",
    ],
    body: [
        Return {
            value: Some(
                Call {
                    callee: Identifier(
                        "_bit_dan",
                        Span {
                            line: 1,
                            column: 29,
                        },
                    ),
                    arguments: [
                        Identifier(
                            "a",
                            Span {
                                line: 1,
                                column: 30,
                            },
                        ),
                    ],
                    span: Span {
                        line: 1,
                        column: 29,
                    },
                },
            ),
            span: Span {
                line: 1,
                column: 17,
            },
        },
    ],
    attributes: [
        Attribute {
            name: "uji",
            arguments: [],
            span: Span {
                line: 1,
                column: 1,
            },
        },
    ],
    span: Span {
        line: 1,
        column: 8,
    },
})");

    // An expression statement is positional and holds only its expression, so its dump has no span
    // line of its own.
    EXPECT_EQ(dump_stmt(Stmt::make_expression(Expr::make_this(at(4, 2)))), R"(Expression(
    This(
        Span {
            line: 4,
            column: 2,
        },
    ),
))");
    // The alias is optional, hence Some("m"); the path prints as a quoted string.
    EXPECT_EQ(dump_stmt(Stmt::make_import("mat", std::string("m"), at(5, 1))), R"(Import {
    path: "mat",
    alias: Some(
        "m",
    ),
    span: Span {
        line: 5,
        column: 1,
    },
})");

    // A match arm is an aggregate of pattern, body and span; the enum pattern here has no enum
    // name and binds one name.
    std::vector<MatchArm> arms;
    arms.push_back(MatchArm{Pattern::make_enum_variant(std::nullopt, "Ada", {"v"}, at(2, 3)),
                            Expr::make_nil(at(2, 14)), at(2, 3)});
    EXPECT_EQ(dump_expr(Expr::make_match(ident("x", at(1, 10)), std::move(arms), at(1, 1))),
              R"(Match {
    target: Identifier(
        "x",
        Span {
            line: 1,
            column: 10,
        },
    ),
    arms: [
        MatchArm {
            pattern: EnumVariant {
                enum_name: None,
                variant_name: "Ada",
                bindings: [
                    "v",
                ],
                span: Span {
                    line: 2,
                    column: 3,
                },
            },
            body: Nil(
                Span {
                    line: 2,
                    column: 14,
                },
            ),
            span: Span {
                line: 2,
                column: 3,
            },
        },
    ],
    span: Span {
        line: 1,
        column: 1,
    },
})");
    // A literal pattern is positional and prints just its wrapped expression, with no span line of
    // its own.
    EXPECT_EQ(dump_pattern(Pattern::make_literal(num(2, at(7, 3)))), R"(Literal(
    Number(
        2.0,
        Span {
            line: 7,
            column: 3,
        },
    ),
))");
}

// Equality compares spans as well as content, so two breaks with different spans differ. It also
// tells statement kinds apart when the spans are equal.
TEST(AstEquality, SpansNumbersAndOptionalBranches) {
    EXPECT_TRUE(stmt_eq(Stmt::make_break(at(3, 5)), Stmt::make_break(at(3, 5))));
    EXPECT_FALSE(stmt_eq(Stmt::make_break(at(3, 5)), Stmt::make_break(at(4, 5))));
    EXPECT_FALSE(stmt_eq(Stmt::make_break(at(3, 5)), Stmt::make_continue(at(3, 5))));

    // Numbers compare the way doubles compare with ==, so NaN never equals NaN. 0.0 equals -0.0
    // even though their dumps differ ("0.0" and "-0.0").
    EXPECT_FALSE(expr_eq(num(std::nan("")), num(std::nan(""))));
    EXPECT_TRUE(expr_eq(num(0.0), num(-0.0)));
    EXPECT_FALSE(expr_eq(num(1, at(1, 1)), num(1, at(1, 2))));

    // Two closures sharing one body holding NaN are unequal, like the numbers.
    Expr fn = Expr::make_function({}, stmts(Stmt::make_expression(num(std::nan("")))), at(1, 1));
    // twin starts with an empty body and then takes the very same shared body. Equality still
    // walks into that body instead of stopping at the shared pointer, so the NaN inside makes the
    // two closures unequal.
    Expr twin = Expr::make_function({}, {}, at(1, 1));
    twin.as<FunctionExpr>().body = fn.as<FunctionExpr>().body;
    EXPECT_FALSE(expr_eq(fn, twin));

    // Builds if statements that differ only in whether an else branch exists. The four checks
    // cover both absent, both present, and each order of a mismatch.
    auto make_if = [](bool with_else) {
        std::optional<Stmt> else_branch;
        if (with_else) else_branch = Stmt::make_block({}, at(1, 9));
        return Stmt::make_if(Expr::make_boolean(true, at(1, 6)), Stmt::make_block({}, at(1, 7)),
                             {}, std::move(else_branch), at(1, 1));
    };
    EXPECT_TRUE(stmt_eq(make_if(false), make_if(false)));
    EXPECT_TRUE(stmt_eq(make_if(true), make_if(true)));
    EXPECT_FALSE(stmt_eq(make_if(false), make_if(true)));
    EXPECT_FALSE(stmt_eq(make_if(true), make_if(false)));
}

// A user call and a lowered builtin call to the same name are built so that, after the next line,
// only their builtin flag differs.
TEST(AstEquality, HiddenFieldsAndTexts) {
    Expr user = Expr::make_call(ident("tambah", at(1, 1)), {}, at(1, 7));
    Expr lowered = Expr::make_builtin_call("tambah", {}, at(1, 7));
    // The builtin callee takes the call's span, at(1, 7). Setting it to at(1, 1), the user
    // identifier's span, leaves the builtin flag as the one difference.
    lowered.as<CallExpr>().callee->span = at(1, 1);
    EXPECT_EQ(dump_expr(user), dump_expr(lowered));  // the builtin mark is not printed
    EXPECT_FALSE(expr_eq(user, lowered));            // but it is compared
    // A deep copy keeps the builtin flag.
    EXPECT_TRUE(clone_expr(lowered).as<CallExpr>().builtin);
    // Clearing the flag makes the two calls equal, showing that the flag was the only difference.
    lowered.as<CallExpr>().builtin = false;
    EXPECT_TRUE(expr_eq(user, lowered));

    // The symbol is a cache of the text: only the text counts.
    Expr a = ident("nilai");
    Expr b = ident("nilai");
    b.as<IdentifierExpr>().symbol = kNoSymbol;
    EXPECT_TRUE(expr_eq(a, b));
    EXPECT_FALSE(expr_eq(ident("nilai"), ident("nilaj")));

    // Equality checks the pattern kind, not just the spelling: a wildcard is not an identifier
    // pattern named "_". A present enum name also differs from an absent one with the same
    // variant.
    EXPECT_FALSE(pattern_eq(Pattern::make_wildcard(at(1, 1)),
                            Pattern::make_identifier("_", at(1, 1))));
    EXPECT_FALSE(pattern_eq(Pattern::make_enum_variant(std::string("E"), "A", {}, at(1, 1)),
                            Pattern::make_enum_variant(std::nullopt, "A", {}, at(1, 1))));
    // A variable target and an index target on the same name are different kinds and compare
    // unequal.
    EXPECT_FALSE(assign_target_eq(AssignTarget::make_variable("x"),
                                  AssignTarget::make_index(ident("x"), num(0))));
}

// Each record comparer looks at every field, including attribute arguments, a variant's value, an
// optional return type and a trait method's parameter names. It also reaches spans deep inside a
// method body, where at(2, 1) against at(2, 2) is enough to differ. Clones of a method and a match
// arm compare equal to their sources.
TEST(AstEquality, Records) {
    EXPECT_TRUE(attribute_eq(Attribute{"uji", {"a"}, at(1, 1)}, Attribute{"uji", {"a"}, at(1, 1)}));
    EXPECT_FALSE(attribute_eq(Attribute{"uji", {"a"}, at(1, 1)}, Attribute{"uji", {}, at(1, 1)}));
    EXPECT_FALSE(enum_variant_decl_eq(EnumVariantDecl{"A", 1, at(1, 1)},
                                      EnumVariantDecl{"A", 2, at(1, 1)}));
    EXPECT_FALSE(external_function_decl_eq(
        ExternalFunctionDecl{"puts", {"s"}, std::string("int"), at(1, 1)},
        ExternalFunctionDecl{"puts", {"s"}, std::nullopt, at(1, 1)}));
    EXPECT_FALSE(trait_method_signature_eq(TraitMethodSignature{"f", {"a"}, at(1, 1)},
                                           TraitMethodSignature{"f", {"b"}, at(1, 1)}));
    StructMethod m1 = StructMethod::make("f", {}, stmts(Stmt::make_break(at(2, 1))), at(1, 1));
    StructMethod m2 = StructMethod::make("f", {}, stmts(Stmt::make_break(at(2, 2))), at(1, 1));
    EXPECT_TRUE(struct_method_eq(m1, clone_struct_method(m1)));
    EXPECT_FALSE(struct_method_eq(m1, m2));
    MatchArm arm{Pattern::make_wildcard(at(1, 1)), num(1), at(1, 1)};
    EXPECT_TRUE(match_arm_eq(arm, clone_match_arm(arm)));
}

// A clone copies a closure's body rather than sharing it, so the copy can be changed without
// touching the source.
TEST(AstClone, FunctionExprIsEqualAndSharesNothing) {
    Stmt body = Stmt::make_return(
        Expr::make_binary(ident("a", at(1, 20)), BinaryOp::Add, num(1, at(1, 24)), at(1, 22)),
        at(1, 10));
    Expr fn = Expr::make_function({"a"}, stmts(std::move(body)), at(1, 1));
    Expr copy = clone_expr(fn);

    EXPECT_TRUE(expr_eq(fn, copy));
    EXPECT_EQ(dump_expr(fn), dump_expr(copy));
    const FunctionExpr& src = fn.as<FunctionExpr>();
    const FunctionExpr& dst = copy.as<FunctionExpr>();
    // Distinct body pointers and a use count of 1 show that the copy owns a body of its own. The
    // parameter symbols are still carried over equal.
    EXPECT_NE(src.body.get(), dst.body.get());
    EXPECT_EQ(dst.body.use_count(), 1);
    EXPECT_EQ(dst.param_symbols, src.param_symbols);
    const auto& src_ret = (*src.body)[0].as<ReturnStmt>();
    const auto& dst_ret = (*dst.body)[0].as<ReturnStmt>();
    // The nodes inside the body are copies too, down to the binary expression's left operand.
    EXPECT_NE(src_ret.value.get(), dst_ret.value.get());
    EXPECT_NE(src_ret.value->as<BinaryExpr>().left.get(),
              dst_ret.value->as<BinaryExpr>().left.get());

    // Changing the copy leaves the source as it was.
    (*dst.body)[0].span = at(9, 9);
    EXPECT_FALSE(expr_eq(fn, copy));
    EXPECT_EQ((*src.body)[0].span, at(1, 10));
}

// The program holds one statement of each kind, plus expressions using builtin calls, unary, try,
// await, volatile read, map, grouping and index. One clone, one comparison and one dump therefore
// pass through each of these kinds.
TEST(AstClone, EveryStatementKindRoundTrips) {
    std::vector<Stmt> program;
    program.push_back(
        Stmt::make_expression(Expr::make_builtin_call("ke_teks", exprs(num(1)), at(1, 1))));
    program.push_back(Stmt::make_var_decl("x", true, num(2), at(2, 1)));
    program.push_back(Stmt::make_assignment(AssignTarget::make_index(ident("x"), num(0)),
                                            AssignOp::PlusAssign, num(3), at(3, 1)));
    program.push_back(Stmt::make_if_let(Pattern::make_identifier("v", at(4, 9)), ident("x"),
                                        Stmt::make_block({}, at(4, 20)), std::nullopt, at(4, 1)));
    program.push_back(Stmt::make_while(Expr::make_boolean(false, at(5, 7)),
                                       Stmt::make_continue(at(5, 13)), at(5, 1)));
    program.push_back(Stmt::make_for_in(
        "i", Expr::make_range(num(0), num(3), at(6, 12)), Stmt::make_break(at(6, 16)), at(6, 1)));
    program.push_back(Stmt::make_loop(Stmt::make_block({}, at(7, 6)), at(7, 1)));
    program.push_back(Stmt::make_destructure_decl({"a", "b"}, Expr::make_array({}, at(8, 14)),
                                                  false, at(8, 1)));
    program.push_back(Stmt::make_struct_decl(
        "Titik", {"x", "y"}, {}, {Attribute{"@turunan", {"Debug"}, at(9, 1)}}, at(9, 2)));
    program.push_back(Stmt::make_trait_decl("Cetak", {TraitMethodSignature{"cetak", {}, at(10, 9)}},
                                            at(10, 1)));
    std::vector<StructMethod> methods;
    methods.push_back(StructMethod::make("cetak", {"ini"}, {}, at(11, 20)));
    program.push_back(Stmt::make_impl_decl(std::nullopt, "Titik", std::move(methods), at(11, 1)));
    program.push_back(Stmt::make_enum_decl("Opsi", {EnumVariantDecl{"Ada", 1, at(12, 8)}}, {},
                                           at(12, 1)));
    program.push_back(Stmt::make_try_catch(Stmt::make_block({}, at(13, 6)), "galat",
                                           Stmt::make_throw(Expr::make_string("e", at(13, 20)),
                                                            at(13, 14)),
                                           at(13, 1)));
    program.push_back(Stmt::make_external_block(
        "C", {ExternalFunctionDecl{"puts", {"s"}, std::string("int"), at(14, 12)}}, at(14, 1)));
    program.push_back(Stmt::make_volatile_write(num(4096), num(1), at(15, 1)));
    program.push_back(Stmt::make_expression(Expr::make_unary(
        UnaryOp::Not, Expr::make_try(Expr::make_await(Expr::make_volatile_read(num(8), at(16, 1)),
                                                      at(16, 2)),
                                     at(16, 3)),
        at(16, 4))));
    std::vector<std::pair<Expr, Expr>> entries;
    entries.emplace_back(Expr::make_string("k", at(17, 2)), Expr::make_grouping(num(1), at(17, 7)));
    program.push_back(Stmt::make_expression(
        Expr::make_index(Expr::make_map(std::move(entries), at(17, 1)), num(0), at(17, 10))));
    program.push_back(Stmt::make_return(std::nullopt, at(18, 1)));

    Program source{std::move(program)};
    Program copy = clone_program(source);
    EXPECT_TRUE(program_eq(source, copy));
    EXPECT_EQ(dump_program(source), dump_program(copy));
    // The builtin flag, which the dump does not show, survives the copy.
    EXPECT_TRUE(copy.statements[0].as<ExpressionStmt>().expr->as<CallExpr>().builtin);
    // Index 5 is the for-in statement; its loop variable's symbol in the copy equals the symbol
    // interned for "i".
    EXPECT_EQ(copy.statements[5].as<ForInStmt>().var_symbol, intern("i"));

    // Each statement differs from its neighbour, so a copy that shifted or
    // dropped one would not compare equal.
    for (size_t i = 0; i + 1 < source.statements.size(); ++i) {
        EXPECT_FALSE(stmt_eq(source.statements[i], copy.statements[i + 1])) << i;
    }
    // Dropping the last statement makes the programs unequal, so the comparison covers list length
    // and not only a common prefix.
    copy.statements.pop_back();
    EXPECT_FALSE(program_eq(source, copy));
}

// Factories set the node kind and take the given span. A statement made from an expression takes
// the expression's span, here at(3, 4), and an identifier stores the interned symbol of its name.
TEST(AstNodes, FactoriesFillKindsSymbolsAndSpans) {
    Stmt s = Stmt::make_expression(ident("cetak", at(3, 4)));
    EXPECT_EQ(s.kind, StmtKind::Expression);
    EXPECT_EQ(s.span, at(3, 4));
    const Expr& e = *s.as<ExpressionStmt>().expr;
    EXPECT_EQ(e.kind, ExprKind::Identifier);
    EXPECT_EQ(symbol_name(e.as<IdentifierExpr>().symbol), "cetak");

    // A literal pattern takes its span from the wrapped expression.
    Pattern p = Pattern::make_literal(Expr::make_string("a", at(6, 2)));
    EXPECT_EQ(p.kind, PatternKind::Literal);
    EXPECT_EQ(p.span, at(6, 2));

    // The parameter names are interned in order into param_symbols. An empty body is still an
    // allocated, empty list that can be dereferenced.
    Stmt f = Stmt::make_function_decl("f", {"a", "b"}, {}, {}, at(1, 1));
    const auto& decl = f.as<FunctionDeclStmt>();
    EXPECT_EQ(decl.param_symbols, (std::vector<Symbol>{intern("a"), intern("b")}));
    EXPECT_EQ(decl.body->size(), 0u);
    // An absent initializer is stored as a null pointer, so code reading it must test for null
    // before use.
    EXPECT_EQ(Stmt::make_var_decl("x", false, std::nullopt, at(1, 1)).as<VarDeclStmt>().initializer,
              nullptr);
}

// Each assignment moves from a node that e itself owns. The checks show the result holds the
// child's content: after the first step e is the middle grouping with span at(1, 2), and after the
// second it is the number 7.
TEST(AstNodes, MoveAssignFromOwnChild) {
    Expr e = Expr::make_grouping(Expr::make_grouping(num(7, at(1, 3)), at(1, 2)), at(1, 1));
    e = std::move(*e.as<GroupingExpr>().inner);
    ASSERT_EQ(e.kind, ExprKind::Grouping);
    EXPECT_EQ(e.span, at(1, 2));
    e = std::move(*e.as<GroupingExpr>().inner);
    EXPECT_TRUE(expr_eq(e, num(7, at(1, 3))));
}

// kept shares the closure's body. After fn is destroyed at the end of the block, the body stays
// alive through kept with its one statement intact.
TEST(AstNodes, SharedBodyOutlivesItsNode) {
    FunctionBody kept;
    {
        Expr fn = Expr::make_function({}, stmts(Stmt::make_break(at(2, 1))), at(1, 1));
        kept = fn.as<FunctionExpr>().body;
    }
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_TRUE(stmt_eq((*kept)[0], Stmt::make_break(at(2, 1))));
}

// Destruction never recurses, whatever the depth.
TEST(AstDeep, ReleasesVeryDeepTrees) {
    // Nothing is asserted: the test passes when the destructors at the end of the scope return at
    // this depth.
    constexpr int kDepth = 200000;
    Expr e = num(1);
    // Each pass wraps the previous tree in one more grouping, building a chain 200000 deep.
    for (int i = 0; i < kDepth; ++i) e = Expr::make_grouping(std::move(e), at(1, 1));

    Stmt s = Stmt::make_break(at(1, 1));
    for (int i = 0; i < kDepth; ++i) {
        // Even passes wrap in a loop and odd passes in a block, so the chain alternates a
        // single-statement body with a statement list.
        s = (i % 2) ? Stmt::make_block(stmts(std::move(s)), at(1, 1))
                    : Stmt::make_loop(std::move(s), at(1, 1));
    }

    Expr call = num(1);
    // Each level puts the previous call in a closure body and calls that closure, so the nesting
    // runs through shared function bodies as well as plain children.
    for (int i = 0; i < kDepth; ++i) {
        Stmt body = Stmt::make_expression(std::move(call));
        call = Expr::make_call(Expr::make_function({}, stmts(std::move(body)), at(1, 1)), {},
                               at(1, 1));
    }
}

// The dump, equality and copy recurse; the parser caps nesting well below these
// depths.  (The dump of a chain is quadratic in its depth, hence the smaller one.)
TEST(AstDeep, DumpCompareAndCopyAtParserDepth) {
    // Builds a chain of depth groupings around the number 1.
    auto chain = [](int depth) {
        Expr e = num(1);
        for (int i = 0; i < depth; ++i) e = Expr::make_grouping(std::move(e), at(1, 1));
        return e;
    };
    Expr deep = chain(10000);
    // Copying and comparing the 10000-deep chain go through every level.
    Expr copy = clone_expr(deep);
    EXPECT_TRUE(expr_eq(deep, copy));
    // A chain one level shorter differs only at the bottom, where one side has a grouping and the
    // other the number. The inequality shows the comparison reaches that far.
    copy = chain(9999);
    EXPECT_FALSE(expr_eq(deep, copy));

    std::string text = dump_expr(chain(2000));
    // The number prints in 7 lines. Each grouping adds 6 around its inner node: its opening line,
    // four lines for its span and its closing line. So 2000 groupings give 2000*6 + 7 lines, which
    // is one newline fewer.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2000 * 6 + 6);
    // The number sits inside 2000 groupings, each indenting four spaces, so its value line starts
    // with at least 8000 spaces; find matches the pattern inside that run.
    EXPECT_NE(text.find(std::string(2000 * 4, ' ') + "1.0,"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
