// Containers that refer to one another and that nothing else reaches are
// freed while the program runs (each kind that can close a cycle), what a
// program still reaches survives every collection unchanged, and the memory
// of programs that make such cycles in a loop stays flat (measured with the
// process's own peak resident size).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

#include "lang/parser.hpp"
#include "runtime/cycle_collector.hpp"
#include "runtime/interpreter.hpp"

using namespace tarvo;

namespace {

struct CollectorRun {
    Interpreter interp = create_interpreter();
    Program program;

    // Runs `source` in this interpreter; its display text, or the error.
    std::string run(std::string_view source) {
        ParseResult<Program> parsed = parse_source(source);
        if (!parsed.is_ok()) return "sintaks: " + parsed.error().pesan;
        program = parsed.release_value();
        EvalResult r = run_program(interp, program.statements);
        if (!r.is_ok()) return "galat: " + control_flow_display_fmt(r.error());
        return value_to_display_string(r.value());
    }
};

// A line "Name:   1234 kB" of /proc/self/status, in kB; -1 when absent.
long status_kb(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size(), field) == 0 && line.size() > field.size() && line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// How far the resident size rose above where it stood while `source` ran, in
// kB; -1 when the process cannot reset its peak.
long peak_rise_kb(std::string_view source) {
    {
        std::ofstream reset("/proc/self/clear_refs");
        if (!(reset << "5")) return -1;
    }
    const long before = status_kb("VmRSS");
    {
        CollectorRun r;
        EXPECT_EQ(r.run(source), "selesai");
    }
    const long peak = status_kb("VmHWM");
    if (before < 0 || peak < 0) return -1;
    return peak - before;
}

}  // namespace

TEST(CycleCollector, FreesEachKindOfCycleThatNothingReaches) {
    // Each program declares `f`, whose call makes cycles that nothing
    // reaches once it returns: after a collection the thread tracks as many
    // containers as before the call.
    const char* const programs[] = {
        // A map in a list inside itself, and a list holding itself.
        "fungsi f() { misal m = {}\n m[\"diri\"] = [m]\n misal d = []\n d.tambah(d) }",
        // An instance whose field refers back to it.
        "struktur Simpul { nama, induk }\n"
        "fungsi f() { misal a = Simpul(\"a\", nihil)\n misal b = Simpul(\"b\", a)\n a.induk = b }",
        // A closure kept in a map of the scope it captured.
        "fungsi f() { misal t = {}\n t[\"g\"] = fungsi() { kembalikan t }\n }",
        // An enum value holding a list that holds the enum value.
        "enum Kotak { Isi(x) }\nfungsi f() { misal d = []\n misal k = Kotak::Isi(d)\n d.tambah(k) }",
        // A struct declared in a function, with an instance kept in its scope.
        "fungsi f() { struktur Lokal { x }\n misal simpan = [Lokal(1)]\n misal lagi = simpan }",
    };
    for (const char* source : programs) {
        CollectorRun r;
        (void)r.run(source);
        CycleCollector::collect(true);
        const size_t before = CycleCollector::tracked_count();
        EXPECT_EQ(r.run("f()\nf()\n1"), "1") << source;
        CycleCollector::collect(true);
        EXPECT_EQ(CycleCollector::tracked_count(), before) << source;
    }
}

TEST(CycleCollector, WhatAProgramStillReachesSurvivesCollections) {
    CollectorRun r;
    ASSERT_EQ(r.run(R"(
struktur Simpul { nama, tetangga }
misal a = Simpul("a", [])
misal b = Simpul("b", [a])
a.tetangga.tambah(b)
misal m = {}
m["diri"] = [m]
m["nilai"] = 42
fungsi pencacah() {
    misal keadaan = {"n": 0}
    keadaan["naik"] = fungsi() { keadaan["n"] += 1
        kembalikan keadaan["n"] }
    kembalikan keadaan["naik"]
}
misal naik = pencacah()
naik()
// Garbage cycles enough for several collections of both kinds.
misal i = 0
selama i < 30000 {
    misal x = {}
    x["x"] = [x, i]
    i += 1
}
"siap"
)"),
              "siap");
    CycleCollector::collect(true);
    EXPECT_EQ(r.run("f\"{a.tetangga[0].nama} {b.tetangga[0].tetangga[0].nama} {m[\"diri\"][0][\"nilai\"]} {naik()}\""),
              "b b 42 2");
}

TEST(CycleCollector, SelfContainingMapsInALoopPeakLow) {
    const long rise = peak_rise_kb(R"(
misal i = 0
selama i < 300000 {
    misal m = {}
    m["diri"] = [m]
    i += 1
}
"selesai"
)");
    if (rise < 0) GTEST_SKIP() << "the process cannot reset its peak resident size";
    // Kept, the 300,000 maps and lists would take over 60 MB.
    EXPECT_LT(rise, 8 * 1024);
}

TEST(CycleCollector, ClosuresKeptInTheirOwnScopeStayFlat) {
    const long rise = peak_rise_kb(R"(
fungsi layani(n) {
    misal tabel = {"n": n}
    tabel["jawab"] = fungsi() { kembalikan tabel["n"] }
    kembalikan tabel["jawab"]()
}
misal i = 0
misal total = 0
selama i < 1000000 {
    total += layani(i)
    i += 1
}
jika total != 499999500000 { kembalikan total }
"selesai"
)");
    if (rise < 0) GTEST_SKIP() << "the process cannot reset its peak resident size";
    // Kept, a million scopes, maps and closures would take hundreds of MB.
    EXPECT_LT(rise, 8 * 1024);
}
