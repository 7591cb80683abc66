// A variable joined to itself («x = x + e», «x += e») is extended in place when
// it alone holds its text or list: the result is the operator's, the value of
// a loop that ends with such a join is still the value of its last completed
// run, the character count a text keeps stays right, and a long loop of joins
// takes linear time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "lang/parser.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/operators.hpp"
#include "runtime/text_length.hpp"

using namespace tarvo;

namespace {

// The display text of the value a program gives (the value of its last
// statement), or its error.
std::string run(std::string_view source) {
    ParseResult<Program> parsed = parse_source(source);
    if (!parsed.is_ok()) return "sintaks: " + parsed.error().pesan;
    Program program = parsed.release_value();
    Interpreter interp = create_interpreter();
    EvalResult r = run_program(interp, program.statements);
    if (!r.is_ok()) return "galat: " + control_flow_display_fmt(r.error());
    return value_to_repr_string(r.value());
}

}  // namespace

TEST(JoinInPlace, ALoopEndingWithAJoinKeepsTheValueOfItsLastCompletedRun) {
    struct Case {
        const char* source;
        const char* value;
    };
    const Case cases[] = {
        {"misal s = \"\"\nuntuk i dalam 1..4 { s = s + \"ab\" }", "\"abababab\""},
        {"misal s = \"\"\nuntuk i dalam 1..4 { s += i }", "\"1234\""},
        // Left through `berhenti` before the join: the previous run's text.
        {"misal s = \"\"\nmisal i = 0\nselama benar { i += 1\n jika i == 4 { berhenti }\n s = s + \"x\" }",
         "\"xxx\""},
        // A join that is not the body's last statement, then `berhenti` or
        // `lanjut`: the loop's value is not changed by it.
        {"misal s = \"\"\nmisal i = 0\n"
         "selama i < 3 { i += 1\n jika i == 3 { s = s + \"!\"\n berhenti }\n s += \"x\" }",
         "\"xx\""},
        {"misal s = \"\"\nmisal i = 0\nulang { i += 1\n jika i > 4 { berhenti }\n"
         " jika i == 4 { s += \"?\"\n lanjut }\n s = s + i }",
         "\"123\""},
        {"misal xs = []\nmisal i = 0\nselama i < 3 { i += 1\n jika i == 3 { xs += [0]\n berhenti }\n xs = xs + [i] }",
         "[1, 2]"},
        // An inner loop of joins inside an outer one that ends with a join.
        {"misal s = \"\"\nuntuk i dalam 1..2 { untuk j dalam 1..2 { s = s + j }\n"
         " jika i == 2 { s += \"!\"\n berhenti }\n s = s + \"|\" }",
         "\"12|\""},
        // A failing join as the body's last statement leaves the text as it was.
        {"misal diri = [1]\ndiri.tambah(diri)\nmisal kanan = [1, 2, diri]\nmisal s = \"a\"\n"
         "coba { untuk i dalam 0..2 { s = s + kanan[i] } } tangkap e { }\ns",
         "\"a12\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.source), c.value) << c.source;
    }
}

TEST(JoinInPlace, KeepsTheCharacterCountOfATextRight) {
    // Whole characters of every width, cut sequences that the next piece
    // completes (or not), stray continuation bytes and ill-formed leads.
    const std::vector<std::string> pieces = {
        "", "a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3", "\xE2\x82", "\xF0\x9F", "\xF0\x9F\x98",
        "\x82\xAC", "\xA9", "\x9F\x98\x80", "\xFF", "\xC0\xAF", "\xED\xA0\x80",
    };
    for (const std::string& a : pieces) {
        for (const std::string& b : pieces) {
            for (bool counted_before : {false, true}) {
                Value text = Value::text(a);
                if (counted_before) {
                    ASSERT_EQ(text_length(text), utf8_length(a));
                }
                ASSERT_TRUE(append_to_unshared_text(text, Value::text(b), Span{}).is_ok());
                const std::string joined = a + b;
                EXPECT_EQ(text.as_text(), joined);
                EXPECT_EQ(text_length(text), utf8_length(joined)) << "counted before: " << counted_before;
            }
        }
    }
    Value text = Value::text("\xE2\x82");
    ASSERT_EQ(text_length(text), 2u);
    ASSERT_TRUE(append_to_unshared_text(text, Value::number(7), Span{}).is_ok());
    EXPECT_EQ(text_length(text), 3u);
}

TEST(JoinInPlace, ATextGrownPastItsBlockKeepsEveryByte) {
    // Every size across the first block sizes, grown by pieces that fit the
    // room left, fill it exactly or need a larger block.
    std::string source;
    for (size_t i = 0; i < 300; ++i) source += static_cast<char>('a' + i % 26);
    for (size_t start = 0; start <= 150; ++start) {
        for (size_t piece : {size_t{0}, size_t{1}, size_t{7}, size_t{16}, size_t{40}, size_t{150}}) {
            Value text = Value::text(std::string_view(source).substr(0, start));
            const Value other = Value::text(std::string_view(source).substr(start, piece));
            ASSERT_TRUE(append_to_unshared_text(text, other, Span{}).is_ok());
            ASSERT_TRUE(append_to_unshared_text(text, other, Span{}).is_ok());
            const std::string want = source.substr(0, start + piece) + source.substr(start, piece);
            ASSERT_EQ(text.as_text(), want) << start << " + 2 * " << piece;
            ASSERT_EQ(text_length(text), want.size());
            ASSERT_EQ(other.as_text(), source.substr(start, piece));
        }
    }
}

TEST(JoinInPlace, ALoopValueHoldingAGrowingTextSeesItsLastRun) {
    // The loop's value holds the text while it is extended in place and moves
    // to larger blocks.
    std::string want = "\"x";
    for (int i = 0; i < 60; ++i) want += "0123456789";
    want += "\"";
    EXPECT_EQ(run("misal s = \"x\"\nuntuk i dalam 1..60 { s = s + \"0123456789\" }"), want);
    EXPECT_EQ(run("misal s = \"x\"\nuntuk i dalam 1..60 { s += \"0123456789\" }"), want);
    EXPECT_EQ(run("misal s = \"x\"\nuntuk i dalam 1..60 { s = s + \"0123456789\" }\ns"), want);
}

TEST(JoinInPlace, ALongLoopOfJoinsTakesLinearTime) {
    // Copying the whole text or list on every join would take minutes here.
    const char* programs[] = {
        "misal s = \"\"\nuntuk i dalam rentang(0, 1000000) { s = s + \"a\" }\npanjang(s)",
        "fungsi f() {\n misal s = \"\"\n misal i = 0\n selama i < 1000000 { s += \"ab\"\n i += 1 }\n"
        " kembalikan panjang(s)\n}\nf() / 2",
        "misal xs = []\nuntuk i dalam rentang(0, 300000) { xs = xs + [i] }\npanjang(xs) + 700000",
    };
    for (const char* source : programs) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run(source), "1000000") << source;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << source;
    }
}
