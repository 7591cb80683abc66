// A map is a C union instance by its keys ("_tipe_c_union" naming a known
// union and "_bytes"), whichever road it took: indexing finds the fields in
// the bytes of shared and copied instances, of maps rebuilt from JSON or sent
// through a channel, and of maps that gained the keys later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/parser.hpp"
#include "runtime/interpreter.hpp"

using namespace tarvo;

namespace {

// The display text of the program's last value, or its error.
std::string run(const std::string& source) {
    ParseResult<Program> parsed = parse_source(source);
    if (!parsed.is_ok()) return "<sintaks " + parsed.error().pesan + ">";
    Program program = parsed.release_value();
    Interpreter interp = create_interpreter();
    EvalResult r = run_program(interp, program.statements);
    return r.is_ok() ? value_to_display_string(r.value()) : "<galat " + control_flow_display_fmt(r.error()) + ">";
}

}  // namespace

TEST(CUnionMaps, KeepTheirFieldsOnEveryRoadOfAMap) {
    struct Case {
        const char* road;
        const char* program;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"shared", "misal v = UjiSalin(x = 258)\nmisal w = v\nw.b = 7;\n[v.x, v[\"_bytes\"]]", "[263, [7, 1, 0, 0]]"},
        {"salin", "misal s = UjiSalin(x = 258).salin()\ns.x = 513;\n[s.x, s.b, s[\"_bytes\"]]", "[513, 1, [1, 2, 0, 0]]"},
        {"json", "misal j = dari_json(ke_json(UjiSalin(x = 258)))\nj.x += 1;\n[j.x, j[\"_bytes\"]]",
         "[259, [3, 1, 0, 0]]"},
        {"channel", "misal ch = saluran(1)\nsaluran_kirim(ch, UjiSalin(x = 9))\nsaluran_terima(ch).x", "9"},
        {"literal", "misal m = {\"_tipe_c_union\": \"UjiSalin\", \"_bytes\": [1, 1, 0, 0]}\nm.x", "257"},
        {"key stored later", "misal m = {\"_bytes\": [5, 0, 0, 0]}\nm[\"_tipe_c_union\"] = \"UjiSalin\"\nm.x", "5"},
        {"perbarui", "misal m = {\"a\": 1}\nm.perbarui(UjiSalin(x = 4));\n[m.x, m.a]", "[4, 1]"},
        {"tag removed", "misal v = UjiSalin(x = 4)\nhapus(v, \"_tipe_c_union\")\nv.x = 6;\n[v.x, v[\"_bytes\"]]",
         "[6, [4, 0, 0, 0]]"},
        {"unknown union", "misal m = {\"_tipe_c_union\": \"UjiSalinTidakAda\", \"_bytes\": [1], \"x\": 3}\nm.x", "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(std::string("union UjiSalin { x: i32, b: u8 }\n") + c.program), c.shown) << c.road;
}
