// The style linter over parsed programs: which rule fires where, in which order,
// and the name conversions behind TARVO-L02.
#include "tools/style_linter.hpp"

#include <gtest/gtest.h>

#include "lang/parser.hpp"

using namespace tarvo;

namespace {

// "CODE@line:column" per warning, in the linter's order.
std::vector<std::string> lint(const std::string& source) {
    auto program = parse_source(source);
    EXPECT_TRUE(program.is_ok()) << source;
    if (!program.is_ok()) return {};
    StyleLinter linter;
    std::vector<std::string> out;
    for (const LintWarning& w : lint_program(linter, program.value()))
        out.push_back(w.code + "@" + std::to_string(w.line) + ":" + std::to_string(w.column));
    return out;
}

using Codes = std::vector<std::string>;

}  // namespace

TEST(StyleLinter, RulesAndOrder) {
    const struct {
        const char* source;
        Codes expected;
    } cases[] = {
        {"", {}},
        {"misal x = 1", {"TARVO-L01@1:1"}},
        {"misal _x = 1", {}},
        {"misal x", {"TARVO-L04@1:1", "TARVO-L01@1:1"}},
        {"misal namaPengguna = 1\ncetak(namaPengguna)", {"TARVO-L02@1:1"}},
        {"fungsi f() {\n kembalikan 1\n cetak(1)\n cetak(2)\n cetak(3)\n}\nf()",
         {"TARVO-L03@3:7", "TARVO-L03@4:7", "TARVO-L03@5:7"}},
        {"fungsi f() {\n lempar \"x\"\n cetak(1)\n}\nf()", {}},
        {"misal x = 1\nx = 5", {"TARVO-L01@1:1"}},
        {"misal x = 1\nmisal r = 0..x\ncetak(r)", {"TARVO-L01@1:1"}},
        {"misal x = 1\nulang { cetak(x) }", {"TARVO-L01@1:1"}},
        {"{}", {"TARVO-L05@1:1"}},
        {"jika benar {}", {}},
        {"fungsi hitungTotal() {}\nhitungTotal()", {"TARVO-L02@1:1", "TARVO-L05@1:1"}},
        {"struktur titik { x }", {"TARVO-L02@1:1"}},
        {"struktur Titik { x }", {}},
        {"pilihan warna { Merah }", {"TARVO-L02@1:1"}},
        {"misal b = 1\n\nmisal a = b\ncetak(a)\nmisal c", {"TARVO-L04@5:1", "TARVO-L01@5:1"}},
        {"untuk i di [1] { cetak(1) }", {"TARVO-L01@1:1"}},
        {"fungsi f(a, _b) { kembalikan a }\nf(1, 2)", {}},
        {"misal g = fungsi() { kembalikan 1\n cetak(2) }\ncetak(g)", {"TARVO-L03@2:7"}},
    };
    for (const auto& c : cases) EXPECT_EQ(lint(c.source), c.expected) << c.source;
}

TEST(StyleLinter, MessagesAndSuggestions) {
    auto program = parse_source("misal namaPengguna = 1\ncetak(namaPengguna)\nstruktur Data_Baru { x }");
    ASSERT_TRUE(program.is_ok());
    StyleLinter linter;
    const auto warnings = lint_program(linter, program.value());
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].message, "Nama variabel 'namaPengguna' sebaiknya menggunakan format snake_case");
    EXPECT_EQ(warnings[0].suggestion, "Ganti dengan 'nama_pengguna'");
    EXPECT_EQ(warnings[0].level, LintLevel::Info);
    EXPECT_EQ(warnings[1].suggestion, "Ganti dengan 'DataBaru'");
    // The same linter serves a second program from a clean state.
    auto second = parse_source("misal y = 2");
    ASSERT_TRUE(second.is_ok());
    const auto again = lint_program(linter, second.value());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].message, "Variabel 'y' dideklarasikan namun tidak pernah digunakan");
}

TEST(StyleLinter, NameTestsAndConversions) {
    EXPECT_EQ(to_snake_case("kodeHTTP"), "kode_h_t_t_p");
    EXPECT_EQ(to_snake_case("namaPengguna"), "nama_pengguna");
    EXPECT_EQ(to_snake_case("Awal"), "awal");
    EXPECT_EQ(to_snake_case("dataÄb"), "data_Äb");
    EXPECT_EQ(to_pascal_case("data_pengguna"), "DataPengguna");
    EXPECT_EQ(to_pascal_case("titik"), "Titik");
    EXPECT_EQ(to_pascal_case("_x"), "X");
    EXPECT_EQ(to_pascal_case("Data_Baru"), "DataBaru");
    const struct {
        const char* name;
        bool camel;
        bool pascal;
    } cases[] = {
        {"namaPengguna", true, false}, {"nama", false, false},      {"nama_Pengguna", false, false},
        {"_namaX", false, false},      {"Titik", false, true},      {"Data_Baru", false, false},
        {"", false, false},            {"éÉ", true, false},         {"Éé", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_camel_case(c.name), c.camel) << c.name;
        EXPECT_EQ(is_pascal_case(c.name), c.pascal) << c.name;
    }
}
