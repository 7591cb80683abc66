/*
 * Tests the REPL and workspace-root endpoints, which share process-wide state. The REPL keeps an
 * environment and a history between calls until it is reset, and the workspace root is read by the
 * file endpoints. studio_repl_code turns an input line into code before it is evaluated, and a
 * failed evaluation leaves the environment as it was. Tests reset both so that later tests start
 * fresh.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "../tools/tool_folder.hpp"
#include "studio/repl.hpp"
#include "studio/state.hpp"

namespace tarvo {
namespace {

using nlohmann::json;

json eval(const std::string& input) { return json::parse(studio_api_repl_eval(json{{"input", input}}.dump())); }

json reset() {
    // Reset returns the HttpResponse variant, whose Json alternative carries the body.
    const http::HttpResponse r = studio_api_repl_reset();
    return json::parse(std::get<http::Json>(r).body);
}

TEST(StudioRepl, AppendsASemicolonOnlyToAssignmentLikeLines) {
    struct Case {
        const char* line;
        const char* code;
    };
    // A semicolon is appended when the line has '=' outside "==", so "!=" and "<=" count, even if
    // a semicolon is already there. Lines that begin with words such as "cetak", "jika" or
    // "fungsi" are left alone, even when those words are only the start of a longer name.
    const Case cases[] = {
        {"x = 1", "x = 1;"},         {"x = 1;", "x = 1;;"},   {"x == 1", "x == 1"},
        {"cetak(x)", "cetak(x)"},    {"a != b", "a != b;"},   {"a <= b", "a <= b;"},
        {"cetakan = 2", "cetakan = 2"}, {"jikalau = 1", "jikalau = 1"}, {"fungsi f() { x = 1 }", "fungsi f() { x = 1 }"},
    };
    for (const Case& c : cases) EXPECT_EQ(studio_repl_code(c.line), c.code) << c.line;
}

TEST(StudioRepl, KeepsDefinitionsBetweenLinesUntilAReset) {
    EXPECT_EQ(reset(), json::parse(R"({"sukses":true,"pesan":"REPL state direset"})"));
    EXPECT_EQ(studio_api_repl_vars(), R"({"sukses":true,"variabel":{}})");

    const json defined = eval("  fungsi ganda(x) { kembalikan x * 2 }  ");
    EXPECT_EQ(defined["sukses"], true);
    // The input is echoed untrimmed, and a definition has type "nihil".
    EXPECT_EQ(defined["input"], "  fungsi ganda(x) { kembalikan x * 2 }  ");
    EXPECT_EQ(defined["tipe"], "nihil");
    EXPECT_GT(defined["variabel_aktif"].get<int>(), 100);  // the builtins of the global scope count too

    const json called = eval("cetak(ganda(21)); ganda(2)");
    // "hasil" is the last expression's value, and the history counts the two lines evaluated since
    // the reset.
    EXPECT_EQ(called["hasil"], "4");
    EXPECT_EQ(called["output"], json::array({"42"}));
    EXPECT_EQ(called["tipe"], "angka");
    EXPECT_EQ(called["history_panjang"], 2);

    EXPECT_EQ(eval("misal teks = \"abc\"")["sukses"], true);
    const json vars = json::parse(studio_api_repl_vars());
    EXPECT_EQ(vars["variabel"]["teks"], "abc");

    // A failed run drops its output and leaves the listed variables alone.
    const json failed = eval("teks = \"baru\"; cetak(1); tidak_ada");
    EXPECT_EQ(failed["sukses"], false);
    EXPECT_FALSE(failed.contains("output"));
    EXPECT_TRUE(failed.contains("durasi_ms"));
    // The failed run was discarded, so "teks" keeps its earlier value.
    EXPECT_EQ(json::parse(studio_api_repl_vars())["variabel"]["teks"], "abc");

    const json syntax = json::parse(studio_api_repl_eval(R"({"input":"misal = ;"})"));
    // A syntax error reply holds exactly three members.
    EXPECT_EQ(syntax.size(), 3u);
    EXPECT_TRUE(syntax["galat"].get<std::string>().starts_with("Galat Sintaks [baris 1"));

    // A body that is not JSON evaluates empty input.
    EXPECT_EQ(json::parse(studio_api_repl_eval("bukan json"))["tipe"], "nihil");

    reset();
    EXPECT_EQ(studio_api_repl_vars(), R"({"sukses":true,"variabel":{}})");
    EXPECT_EQ(eval("ganda(1)")["galat"], "Galat Runtime [baris 1, kolom 1]: Variabel 'ganda' belum didefinisikan");
}

TEST(StudioRepl, KeepsTheNewestHundredLinesAndRunsLinesOneAtATime) {
    reset();
    for (int i = 0; i < 100; ++i) eval("misal n = " + std::to_string(i));
    // 101 lines have been evaluated, but the history keeps only the newest 100.
    EXPECT_EQ(eval("n")["history_panjang"], 100);
    eval("misal hitung = 0");
    std::vector<std::thread> threads;
    // Four threads doing 25 increments each reach exactly 100 only if evaluations never
    // interleave.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i) eval("hitung = hitung + 1");
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(eval("hitung")["hasil"], "100");
    reset();
}

class StudioWorkspace : public testing_support::ToolFolder {};

TEST_F(StudioWorkspace, SetReplacesTheRootAndCreatesItsFolder) {
    EXPECT_EQ(studio_api_workspace_set(R"({"dir":"proj/dalam"})"), R"({"sukses":true,"workspace":"proj/dalam"})");
    EXPECT_TRUE(std::filesystem::is_directory("proj/dalam"));
    EXPECT_EQ(studio_workspace_root(), "proj/dalam");
    // Any body without a text "dir" falls back to "workspace", while an empty text is accepted as
    // it is.
    for (const char* body : {"", "[1]", R"({"dir": 5})", "{"})
        EXPECT_EQ(studio_api_workspace_set(body), R"({"sukses":true,"workspace":"workspace"})") << body;
    EXPECT_EQ(studio_api_workspace_set(R"({"dir":""})"), R"({"sukses":true,"workspace":""})");
    // Restores the default root for the tests that follow.
    studio_set_workspace_root("workspace");
}

}  // namespace
}  // namespace tarvo
