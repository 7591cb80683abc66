/*
 * Tests how ControlFlow values are shown and queried. Each case pairs a runtime error, a syntax
 * error, or a kembalikan, berhenti or lanjut exit with its display text and its debug text. The
 * display text must match from both control_flow_display_fmt and the fmt formatter. Errors show
 * baris and kolom, and the debug form escapes quotes and newlines. A second test checks that exits
 * are not errors, that a returned value can be taken out, and what the error helpers produce.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/control_flow.hpp"
#include "runtime/value_fmt.hpp"

using namespace tarvo;

TEST(ControlFlow, DisplayTexts) {
    struct Case {
        ControlFlow cf;
        const char* display;
        const char* debug;
    } cases[] = {
        {runtime_error_new("x", Span{3, 7}), "Galat Runtime [baris 3, kolom 7]: x",
         "Runtime { pesan: \"x\", baris: 3, kolom: 7 }"},
        {ControlFlow::from_syntax_error(SyntaxError{"Harapkan ')'", 2, 9}), "Galat Sintaks [baris 2, kolom 9]: Harapkan ')'",
         "Sintaks { pesan: \"Harapkan ')'\", baris: 2, kolom: 9 }"},
        {runtime_error_new("", Span{1, 1}), "Galat Runtime [baris 1, kolom 1]: ",
         "Runtime { pesan: \"\", baris: 1, kolom: 1 }"},
        {runtime_error_new("a \"b\"\n", Span{1, 2}), "Galat Runtime [baris 1, kolom 2]: a \"b\"\n",
         "Runtime { pesan: \"a \\\"b\\\"\\n\", baris: 1, kolom: 2 }"},
        {ControlFlow::kembalikan(Value::number(5)), "Pernyataan 'kembalikan' di luar fungsi", "Kembalikan(Angka(5))"},
        {ControlFlow::kembalikan(Value::text("apa saja")), "Pernyataan 'kembalikan' di luar fungsi",
         "Kembalikan(Teks(\"apa saja\"))"},
        {ControlFlow::berhenti(), "Pernyataan 'berhenti' di luar perulangan", "Berhenti"},
        {ControlFlow::lanjut(), "Pernyataan 'lanjut' di luar perulangan", "Lanjut"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(control_flow_display_fmt(c.cf), c.display);
        EXPECT_EQ(fmt::format("{}", c.cf), c.display);
        EXPECT_EQ(control_flow_debug_fmt(c.cf), c.debug);
        // A copy must display the same as the original.
        ControlFlow copy = c.cf;
        EXPECT_EQ(control_flow_display_fmt(copy), c.display);
    }
}

TEST(ControlFlow, ExitsCarryNoErrorAndMessagesFollowTheKind) {
    // The build fails if ControlFlow grows beyond 32 bytes.
    static_assert(sizeof(ControlFlow) <= 32);
    ControlFlow k = ControlFlow::kembalikan(Value::number(2));
    EXPECT_FALSE(k.is_error());
    EXPECT_TRUE(k.is_kembalikan());
    EXPECT_EQ(k.take_returned_value().as_number(), 2);
    EXPECT_EQ(control_flow_message(ControlFlow::berhenti()), "Pernyataan 'berhenti' di luar perulangan");
    // control_flow_message gives only the pesan, without the prefix and position that display
    // adds.
    EXPECT_EQ(control_flow_message(runtime_error_at("pesan saja", 4, 4)), "pesan saja");

    // runtime_err yields a failing EvalResult whose baris and kolom are the Span's 8 and 1.
    EvalResult r = runtime_err("gagal", Span{8, 1});
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(r.error().is_runtime());
    EXPECT_EQ(r.error().baris(), 8u);
    EXPECT_EQ(r.error().kolom(), 1u);
}
