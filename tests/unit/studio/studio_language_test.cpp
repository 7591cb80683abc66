/*
 * Tests the language endpoints: run, check, format and the playground inspector. Run and the
 * playground take the program from a text "source" member, or otherwise from the whole body. Check
 * and format fall back to an empty source instead. Run and the REPL-style replies use the
 * interpreter's error texts, check turns the first lexer or parser error into a single editor
 * diagnostic, and format reindents with a bracket counter and no parsing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "studio/language.hpp"
#include "studio/run.hpp"

namespace tarvo {
namespace {

using nlohmann::json;

TEST(StudioRun, RepliesWithResultAndOutputOrTheErrorAlone) {
    struct Case {
        const char* body;
        const char* reply;
    };
    // "hasil" is the value of the last expression, or "nihil" when there is none, and "output"
    // lists the printed lines in order.
    const Case cases[] = {
        {"cetak(1)", R"({"sukses":true,"hasil":"nihil","output":["1"]})"},
        {R"({"source":"cetak(\"a\"); cetak(\"b\"); 7"})", R"({"sukses":true,"hasil":"7","output":["a","b"]})"},
        {R"({"source":""})", R"({"sukses":true,"hasil":"nihil","output":[]})"},
        {R"({"source":"a"})",
         R"({"sukses":false,"galat":"Galat Runtime [baris 1, kolom 1]: Variabel 'a' belum didefinisikan"})"},
        // Printed lines before a failure appear nowhere.
        {R"({"source":"cetak(1)\ncetak(2)\nb"})",
         R"({"sukses":false,"galat":"Galat Runtime [baris 3, kolom 1]: Variabel 'b' belum didefinisikan"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(studio_api_run(c.body), c.reply) << c.body;
    // A "source" that is not a text: the whole body is the program.
    const json failed = json::parse(studio_api_run(R"({"source": 5})"));
    EXPECT_EQ(failed["sukses"], false);
    EXPECT_TRUE(failed["galat"].get<std::string>().starts_with("Galat Sintaks [baris 1, kolom ")) << failed;
}

TEST(StudioCheck, GivesTheFirstErrorAsOneDiagnosticOrNone) {
    // No errors gives an empty array. Unlike run, check does not fall back to the body, so a body
    // that is not JSON or a source that is not text yields no diagnostics.
    EXPECT_EQ(studio_api_check(R"({"source":"misal x = 1;\ncetak(x);"})"), "[]");
    EXPECT_EQ(studio_api_check("bukan json"), "[]");
    EXPECT_EQ(studio_api_check(R"({"source": 5})"), "[]");
    EXPECT_EQ(studio_api_check(R"J({"source":"misal a = 1;\nmisal b = 2;\ncetak(\"abc)"})J"),
              R"([{"range":{"start":{"line":3,"character":7},"end":{"line":3,"character":8}},)"
              R"J("message":"Sintaks Lexer: Teks string tidak ditutup (harus diakhiri \")","severity":"Error",)J"
              R"("code":"lexer-error","source":"tarvo"}])");
    // Only the first error is reported, so two bad lines give one diagnostic.
    const json two = json::parse(studio_api_check(R"({"source":"misal = ;\nmisal = ;"})"));
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0]["code"], "parser-error");
    EXPECT_EQ(two[0]["range"]["start"]["line"], 1);
    EXPECT_TRUE(two[0]["message"].get<std::string>().starts_with("Sintaks Parser: "));
}

TEST(StudioFormat, ReindentsLineByLineWithABracketCounter) {
    struct Case {
        const char* source;
        const char* formatted;
    };
    // Each unclosed bracket of any kind adds four spaces to the following lines, and a line that
    // starts with a closer is dedented first, never below zero. Brackets inside strings count too.
    // Leading whitespace is dropped, inner tabs become four spaces and trailing whitespace is
    // trimmed. Blank lines stay empty, "\r\n" becomes "\n", and non-empty output ends with one
    // newline.
    const Case cases[] = {
        {"fungsi f() {\ncetak(1);\n}", "fungsi f() {\n    cetak(1);\n}\n"},
        {"jika (a) {\nx = 1;\n} lainnya {\nx = 2;\n}\n", "jika (a) {\n    x = 1;\n} lainnya {\n    x = 2;\n}\n"},
        {"}\n]\n)\nx", "}\n]\n)\nx\n"},
        {"cetak(\"(\");\nx", "cetak(\"(\");\n    x\n"},
        {"a\n", "a\n"},
        {"a\n\n", "a\n\n"},
        {"a\r\n  \t \r\nb", "a\n\nb\n"},
        {"\t\tx\ty  ", "x    y\n"},
        {"[\n(\n)\n]", "[\n    (\n    )\n]\n"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(studio_format_source(c.source), c.formatted) << c.source;
    // Lengths are in bytes: "é\t" and "é\n" are both 3. The tab flag reports that tabs were
    // replaced.
    EXPECT_EQ(studio_api_format(R"({"source":"é\t"})"),
              R"({"sukses":true,"sebelum_panjang":3,"sesudah_panjang":3,"tabs_dihapus":true,"indentasi_spasi":4,)"
              R"("source":"é\n"})");
    // A body that is not JSON formats an empty source.
    EXPECT_EQ(json::parse(studio_api_format("bukan json"))["source"], "");
}

TEST(StudioPlayground, ReportsEachOutcomeAsThePrettyReport) {
    // The report is pretty-printed JSON with two-space indentation; even the empty program counts
    // one token.
    const std::string empty = playground_inspect_program("");
    EXPECT_NE(empty.find("\n  \"success\": true,\n"), std::string::npos) << empty;
    const json e = json::parse(empty);
    EXPECT_EQ(e["tokens_count"], 1);
    EXPECT_EQ(e["inferred_types"], json::array({"Inferensi: Verified Tipe Aman (Hindley-Milner Valid)"}));
    EXPECT_EQ(e["ast_json"], "Program {\n    statements: [],\n}");
    EXPECT_EQ(e["errors"], json::array());

    const json vars = json::parse(playground_inspect_program("misal y = \"halo\";\nmisal x = 5;\nx"));
    // Variables are listed with their values, sorted by name, and stdout shows the last value.
    EXPECT_EQ(vars["inferred_types"], json::array({"x: 5", "y: halo"}));
    EXPECT_EQ(vars["stdout"], "Hasil Evaluasi: 5");
    EXPECT_TRUE(vars["bytecode_disassembly"].get<std::string>().find("Utama (Main)") != std::string::npos);

    // A parse error leaves the AST and bytecode null and marks memory as not safe.
    const json syntax = json::parse(playground_inspect_program("misal = ;"));
    EXPECT_EQ(syntax["ast_json"], nullptr);
    EXPECT_EQ(syntax["bytecode_disassembly"], nullptr);
    EXPECT_EQ(syntax["memory_safe"], false);
    EXPECT_TRUE(syntax["errors"][0].get<std::string>().starts_with("Parser Error: Sintaks { pesan: ")) << syntax;

    // A lexer error gives zero tokens, yet security findings are still reported.
    const json lexical = json::parse(playground_inspect_program("evaluasi(x)\n\"abc"));
    EXPECT_EQ(lexical["tokens_count"], 0);
    EXPECT_TRUE(lexical["errors"][0].get<std::string>().starts_with("Lexer Error: Sintaks {"));
    EXPECT_FALSE(lexical["security_findings"].empty()) << lexical;

    // The checks pass, so memory is safe; the runtime error drops the printed "1", and its text
    // gives the line and column.
    const json runtime = json::parse(playground_inspect_program("cetak(1)\nb"));
    EXPECT_EQ(runtime["success"], false);
    EXPECT_EQ(runtime["memory_safe"], true);
    EXPECT_EQ(runtime["stdout"], "");
    EXPECT_EQ(runtime["errors"][0],
              "Runtime Error: Runtime { pesan: \"Variabel 'b' belum didefinisikan\", baris: 2, kolom: 1 }");

    // Rejected by the ownership check: not run, whatever the checker said.
    const json moved = json::parse(playground_inspect_program("misal a = [1]\nmisal b = pindah a\ncetak(a)\n"));
    EXPECT_EQ(moved["memory_safe"], false);
    EXPECT_EQ(moved["success"], false);
    EXPECT_NE(moved["ast_json"], nullptr);
    EXPECT_EQ(moved["errors"], json::array({"Borrow Checker Error: Pelanggaran kepemilikan/pinjaman memori"}));
}

TEST(StudioPlayground, TakesTheSourceMemberOrTheWholeBody) {
    // Unlike check, the playground runs the whole body when "source" is missing, and a non-text
    // "source" makes that body the program, which fails.
    EXPECT_EQ(json::parse(studio_api_playground_eval("1 + 1"))["stdout"], "Hasil Evaluasi: 2");
    EXPECT_EQ(json::parse(studio_api_playground_eval(R"({"source":"3"})"))["stdout"], "Hasil Evaluasi: 3");
    EXPECT_EQ(json::parse(studio_api_playground_eval(R"({"source": 5})"))["success"], false);
}

}  // namespace
}  // namespace tarvo
