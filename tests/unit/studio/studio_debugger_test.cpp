/*
 * Tests the debugger endpoints, each of which reads a JSON request and answers with JSON. Stepping
 * walks the source line by line and records one snapshot per line, applying a purely textual rule
 * to each line that holds '='. The snapshot call returns the lines around a target next to fixed
 * panels, and the breakpoint call always answers four entries. Nothing is executed, so every
 * expected value follows from the source text alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "studio/debugger.hpp"

namespace tarvo {
namespace {

using nlohmann::json;

// Sends the request as text and parses the reply, so the tests compare JSON values instead of
// formatting.
json step(const json& request) { return json::parse(studio_api_debug_step(request.dump())); }

TEST(StudioDebugStep, WalksTheFirstLinesWithTheTextualAssignmentRule) {
    const std::string source = "misal x = 5;\nx = x + 1;\ncetak(x);\njika x == 6 {";
    // Ten steps are asked for, but the source has only four lines, so the walk stops at four.
    const json walked = step({{"source", source}, {"langkah", 10}});
    EXPECT_EQ(walked["jenis_step"], "step_into");
    ASSERT_EQ(walked["jumlah_langkah"], 4);
    EXPECT_EQ(walked["snapshots"][0],
              json::parse(R"({"langkah":1,"baris":1,"sumber":"misal x = 5;","variabel":{"x":"5"}})"));
    EXPECT_EQ(walked["snapshots"][1]["variabel"], json::parse(R"({"x":"x|||1"})"));
    EXPECT_EQ(walked["snapshots"][2]["variabel"], json::parse(R"({"x":"x|||1"})"));
    // A comparison counts too: the name before the first '=', the value from the second.
    EXPECT_EQ(walked["snapshots"][3]["variabel"], json::parse(R"({"x":"x|||1","jika x":"=|6|{"})"));

    struct Count {
        json langkah;
        int walked;
    };
    // Only a JSON integer is used as the step count. Null, a fraction, a negative number or a
    // string fall back to one step, and zero walks nothing.
    const Count counts[] = {{0, 0}, {nullptr, 1}, {2.5, 1}, {-3, 1}, {"2", 1}, {2, 2}};
    for (const Count& c : counts) {
        json request = {{"source", source}};
        if (!c.langkah.is_null()) request["langkah"] = c.langkah;
        EXPECT_EQ(step(request)["jumlah_langkah"], c.walked) << c.langkah;
    }
    // Without a source there are no lines, so the snapshot list is empty.
    EXPECT_EQ(step({{"langkah", 0}})["snapshots"], json::array());
}

TEST(StudioDebugStep, NamesLoseTheDeclarationWordsAndEmptyNamesRecordNothing) {
    const json walked = step({{"source", "tetapmisalan = 1\nmisal = 2\n= 3\nmisal y = 4;  \nsummisalx = 5"},
                              {"langkah", 5}});
    EXPECT_EQ(walked["snapshots"][4]["variabel"], json::parse(R"({"an":"1","y":"4;","sumx":"5"})"));
    // A snapshot's source is the raw line, even when that line records no variable.
    EXPECT_EQ(walked["snapshots"][2]["sumber"], "= 3");
}

TEST(StudioDebugSnapshot, ShowsTheLinesAroundTheTargetAndTheFixedPanels) {
    // Reduces a snapshot reply to pairs of line number and target flag.
    auto context = [](const json& request) {
        std::vector<std::pair<int, bool>> out;
        const json reply = json::parse(studio_api_debug_snapshot(request.dump()));
        for (const json& line : reply["baris_konteks_4"])
            out.emplace_back(line["baris"].get<int>(), line["adalah_target"].get<bool>());
        return out;
    };
    const std::string source = "a\nb\nc\nd\ne";
    using Lines = std::vector<std::pair<int, bool>>;
    EXPECT_EQ(context({{"source", source}, {"baris", 1}}), (Lines{{1, true}, {2, false}, {3, false}}));
    EXPECT_EQ(context({{"source", source}, {"baris", 3}}), (Lines{{2, false}, {3, true}, {4, false}, {5, false}}));
    EXPECT_EQ(context({{"source", source}, {"baris", 0}}), (Lines{{1, false}, {2, false}}));
    EXPECT_EQ(context({{"source", source}, {"baris", 6}}), (Lines{{5, false}}));
    EXPECT_EQ(context({{"source", source}, {"baris", 7}}), Lines{});
    // Every other panel is fixed text that only echoes the target line number.
    EXPECT_EQ(studio_api_debug_snapshot(R"({"source":"x","baris":7})"),
              R"({"sukses":true,"baris_target":7,"baris_konteks_4":[],)"
              R"J("environment_variabel":{"x":"42","nama":"\"Tarvo\"","arr":"[1,2,3]","status":"Ok(\"berhasil\")"},)J"
              R"("stdout_buffer":["Selamat datang di Tarvo Debugger!","Baris 7 dijalankan"],)"
              R"("call_stack":[{"fungsi":"utama","baris":7,"file":"utama.trv"},)"
              R"({"fungsi":"eval_top_level","baris":1,"file":"<repl>"}]})");
}

TEST(StudioBreakpoints, AnswersExactlyFourEntries) {
    // Flattens each entry to "line:source:before:after" and checks that every reply approves four
    // entries with a maximum of four.
    auto lines_of = [](const json& request) {
        const json reply = json::parse(studio_api_debug_breakpoints(request.dump()));
        EXPECT_EQ(reply["total_breakpoint_disetujui"], 4);
        EXPECT_EQ(reply["maks_breakpoint"], 4);
        std::vector<std::string> out;
        for (const json& e : reply["breakpoints"])
            out.push_back(std::to_string(e["baris"].get<int>()) + ":" + e["sumber_baris"].get<std::string>() + ":" +
                          e["konteks_sebelum"].get<std::string>() + ":" + e["konteks_sesudah"].get<std::string>());
        return out;
    };
    using Lines = std::vector<std::string>;
    // Requested lines that lie inside the source come first, with their neighbours as context. The
    // remaining slots are filled by position: entry k shows source line k with no context, or a
    // placeholder once past the end.
    EXPECT_EQ(lines_of({{"source", "a\nb\nc"}, {"breakpoints", {2}}}),
              (Lines{"2:b:a:c", "2:b::", "3:c::", "4:// placeholder baris 4::"}));
    EXPECT_EQ(lines_of({{"source", "a\nb"}, {"breakpoints", {0, 9, 2, 1, 1}}}),
              (Lines{"2:b:a:", "1:a::b", "3:// placeholder baris 3::", "4:// placeholder baris 4::"}));
    // Only JSON integers count, so a string, the float 3.0, a negative number and null are all
    // ignored; "\r\n" endings leave no '\r' in the lines.
    EXPECT_EQ(lines_of({{"source", "x\r\ny\n"}, {"breakpoints", json::parse(R"(["3", 3.0, -1, null])")}}),
              (Lines{"1:x::", "2:y::", "3:// placeholder baris 3::", "4:// placeholder baris 4::"}));
    EXPECT_EQ(lines_of(json::object()), (Lines{"1:// placeholder baris 1::", "2:// placeholder baris 2::",
                                                "3:// placeholder baris 3::", "4:// placeholder baris 4::"}));
    // A body that is not JSON still gets the full four-entry reply.
    EXPECT_TRUE(studio_api_debug_breakpoints("bukan json")
                    .starts_with(R"({"sukses":true,"total_breakpoint_disetujui":4,"maks_breakpoint":4,"breakpoints":[)"));
}

}  // namespace
}  // namespace tarvo
