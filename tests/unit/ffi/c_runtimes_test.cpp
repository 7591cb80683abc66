// What the programs of one runtime make in C interop (struct and union
// layouts, declared C functions, raw memory blocks, volatile cells) is unknown
// to the programs of another runtime, and shared by the threads of its own.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "../loaded_program.hpp"
#include "lang/parser.hpp"
#include "runtime/environment.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/runtime.hpp"

using namespace tarvo;
using tarvo::testing_support::TwoRuntimes;

namespace {

// An interpreter of one runtime that runs program after program on the same
// globals.
struct Session {
    explicit Session(Runtime& runtime) : interp(create_interpreter(runtime)) {}

    // The display text of the program's last value, or its error.
    std::string run(std::string_view source) {
        ParseResult<Program> parsed = parse_source(source);
        if (!parsed.is_ok()) return "<sintaks " + parsed.error().pesan + ">";
        programs.push_back(parsed.release_value());
        EvalResult r = run_program(interp, programs.back().statements);
        return r.is_ok() ? value_to_display_string(r.value()) : "<galat " + control_flow_display_fmt(r.error()) + ">";
    }
    Value global(const char* name) {
        const Value* v = interp.globals->lookup(intern(name));
        EXPECT_NE(v, nullptr) << name;
        return v ? *v : Value();
    }
    // Binds a value made in another runtime, as a program of this one could
    // receive it.
    void give(const char* name, const Value& v) { interp.globals->define(intern(name), v, false); }

    Interpreter interp;
    std::vector<Program> programs;  // the code that functions defined here run
};

class CInteropRuntimes : public TwoRuntimes {};

}  // namespace

TEST_F(CInteropRuntimes, LayoutsOfOneRuntimeAreUnknownToAnother) {
    Session in_a(a);
    EXPECT_EQ(in_a.run("struktur UjiPiksel { kecil: u8, nilai: i32 }\n"
                       "union UjiWarna { x: i16, b: u8 }\n"
                       "misal p = UjiPiksel(300, 1)\n"
                       "p.nilai = 4294967297\n"
                       "misal warna = {\"_tipe_c_union\": \"UjiWarna\", \"_bytes\": [1, 1, 0, 0]};\n"
                       "[p.kecil, p.nilai, sizeof(\"UjiPiksel\"), sizeof(p), warna.x, sizeof(\"UjiWarna\")]"),
              "[44, 1, 8, 8, 257, 2]");

    // The struct declared with C types in `a` is a plain struct in `b`, and
    // the union instance a plain map.
    Session in_b(b);
    in_b.give("UjiPiksel", in_a.global("UjiPiksel"));
    in_b.give("warna", in_a.global("warna"));
    EXPECT_EQ(in_b.run("misal p = UjiPiksel(300, 1)\n"
                       "p.nilai = 4294967297;\n"
                       "[p.kecil, p.nilai, sizeof(\"UjiPiksel\"), sizeof(p), warna.x, sizeof(\"UjiWarna\")]"),
              "[300, 4294967297, 4, 16, nihil, 4]");

    // A declaration of the name in `b` leaves the layout of `a` alone.
    EXPECT_EQ(in_b.run("struktur UjiPiksel { kecil, nilai }\nsizeof(\"UjiPiksel\")"), "16");
    EXPECT_EQ(in_a.run("[UjiPiksel(300, 1).kecil, sizeof(\"UjiPiksel\")]"), "[44, 8]");
}

TEST_F(CInteropRuntimes, DeclaredFunctionsOfOneRuntimeAreUnknownToAnother) {
    Session in_a(a);
    EXPECT_EQ(in_a.run("impor_header_c(\"double cbrt(double x);\");\n[panggil_c(\"cbrt\", -8), cbrt(64)]"), "[-2, 4]");

    Session in_b(b);
    const std::string undeclared = "<galat Galat Runtime [baris 1, kolom 1]: Fungsi FFI eksternal 'cbrt' belum "
                                   "dideklarasikan>";
    EXPECT_EQ(in_b.run("panggil_c(\"cbrt\", -8)"), undeclared);
    // The function's builtin calls into the runtime of the program that calls it.
    in_b.give("cbrt", in_a.global("cbrt"));
    EXPECT_EQ(in_b.run("cbrt(64)"), undeclared);
    // The declarations every runtime starts with.
    EXPECT_EQ(in_b.run("panggil_c(\"sqrt\", 16)"), "4");
}

TEST_F(CInteropRuntimes, MemoryOfOneRuntimeIsUnmappedInAnother) {
    Session in_a(a);
    EXPECT_EQ(in_a.run("misal p = malloc(8)\n"
                       "tulis_ptr(p, 258, \"u32\")\n"
                       "tulis_volatil(16, 5);\n"
                       "[baca_ptr(p, \"u32\"), baca_volatil(16), baca_ptr(16, \"u32\")]"),
              "[258, 5, 5]");
    const Value p = in_a.global("p");

    Session in_b(b);
    in_b.give("p", p);
    const auto address = static_cast<uint64_t>(p.as_number());
    EXPECT_EQ(in_b.run("baca_ptr(p)"),
              fmt::format("<galat Galat Runtime [baris 1, kolom 9]: Segmentation fault: Alamat pointer 0x{:X} tidak "
                          "terpetakan>",
                          address));
    // Freeing an address that `b` never handed out changes nothing in `a`.
    EXPECT_EQ(in_b.run("free(p);\n[baca_volatil(16), baca_volatil(p)]"), "[0, 0]");
    EXPECT_EQ(in_a.run("baca_ptr(p, \"u32\")"), "258");
}

TEST_F(CInteropRuntimes, ThreadsOfARuntimeShareItsCInterop) {
    Session in_a(a);
    EXPECT_EQ(in_a.run("struktur UjiUtasS { kecil: u8 }\n"
                       "misal p = malloc(4)\n"
                       "misal dari_utas = gabung_utas(buat_utas(fungsi () {\n"
                       "  struktur UjiUtasT { kecil: u8, besar: u8 }\n"
                       "  impor_header_c(\"double cbrt(double x);\")\n"
                       "  _definisi_union_c(\"UjiUtasU\", \"x: u64\", \"b: u8\")\n"
                       "  tulis_ptr(p, 258, \"u32\")\n"
                       "  tulis_volatil(24, 7)\n"
                       "  kembalikan sizeof(\"UjiUtasS\")\n"
                       "}));\n"
                       "[dari_utas, sizeof(\"UjiUtasT\"), sizeof(\"UjiUtasU\"), panggil_c(\"cbrt\", -8), "
                       "baca_ptr(p, \"u32\"), baca_volatil(24)]"),
              "[1, 2, 8, -2, 258, 7]");
    Session in_b(b);
    EXPECT_EQ(in_b.run("[sizeof(\"UjiUtasS\"), sizeof(\"UjiUtasT\"), sizeof(\"UjiUtasU\"), baca_volatil(24)]"),
              "[4, 4, 4, 0]");
}
