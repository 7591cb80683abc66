/*
 * Tests the C header reader. parse_c_define_value turns a #define's replacement text into a value
 * or into nothing, and classify_ffi_type maps a C type text to an FfiType. import_c_declarations
 * reads defines, enums, structs, unions and prototypes from header text. It registers layouts and
 * functions into the process runtime's registries and returns a CHeaderSummary of what it found,
 * which c_header_summary_value renders as a map. Because the registries are shared, each test uses
 * names with its own prefix.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffi/c_decl_reader.hpp"
#include "ffi/ffi_registry.hpp"
#include "process_layouts.hpp"
#include "runtime/runtime.hpp"
#include "sys/c_layout.hpp"

using namespace tarvo;
using tarvo::testing_support::layouts;

// Both registries are those of the process runtime, shared with other tests:
// declarations here use names of their own.

namespace {

// Holds the FFI registry lock for the whole import and reads into the shared test layouts, so
// imported structs can be looked up later through layouts().
CHeaderSummary import(std::string_view text) {
    FfiRegistryLock registry = lock_ffi_registry(process_runtime());
    return import_c_declarations(*registry, layouts(), text);
}

// An absent value is shown as <tidak ada>; text is quoted so that "" and a missing value differ.
std::string shown_or_none(const std::optional<Value>& v) {
    if (!v) return "<tidak ada>";
    return v->is_text() ? "'" + std::string(v->as_text()) + "'" : value_to_display_string(*v);
}

}  // namespace

// Hex takes either prefix case, shifts are evaluated, and the suffixes f and UL are dropped. "1 <<
// 65" gives 2, as a shift by 1. 0xFFFFFFFFFFFFFFFF shows as the nearest double. Overflowing
// exponents give inf or 0. Character literals, identifiers, empty text, a bare suffix, a bare 0x,
// a second decimal point and a dangling exponent give nothing.
TEST(CDefineValue, NumbersTextsAndNothing) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"10", "10"},           {"0xFF", "255"},         {"0X1f", "31"},         {"(1 << 4)", "16"},
        {"2.5f", "2.5"},        {"\"abc\"", "'abc'"},    {"\"\"", "''"},         {"10UL", "10"},
        {"0b101", "5"},         {"-3", "-3"},            {"+4", "4"},            {"1e3", "1000"},
        {"1 << 65", "2"},       {"0xFFFFFFFFFFFFFFFF", "18446744073709552000"},  {"nan", "NaN"},
        {"INFINITY", "inf"},    {"-Infinity", "-inf"},   {"1e999", "inf"},       {"1e-999", "0"},
        {"'a'", "<tidak ada>"}, {"abc", "<tidak ada>"},  {"", "<tidak ada>"},    {"ULL", "<tidak ada>"},
        {"0x", "<tidak ada>"},  {"0xZZ", "<tidak ada>"}, {"1 << x", "<tidak ada>"}, {"(x)", "<tidak ada>"},
        {"1.2.3", "<tidak ada>"}, {".5", "0.5"},         {"5.", "5"},            {"1e", "<tidak ada>"},
    };
    // Streaming c.text names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(shown_or_none(parse_c_define_value(c.text)), c.shown) << c.text;
}

// Only exact spellings are classified. "const double" and "unsigned long" fall through to Int, as
// does the empty text. A char pointer is String, whether or not it is const, and any other pointer
// is Pointer.
TEST(CFfiType, ClassesOfTypeTexts) {
    struct Case {
        const char* text;
        FfiType type;
    };
    const Case cases[] = {
        {"const char *", FfiType::String}, {"char*", FfiType::String},   {"", FfiType::Int},
        {"void *", FfiType::Pointer},      {"int*", FfiType::Pointer},   {"void", FfiType::Void},
        {"bool", FfiType::Bool},           {"_Bool", FfiType::Bool},     {"size_t", FfiType::Long},
        {"long long", FfiType::Long},      {"uint64_t", FfiType::Long},  {"float", FfiType::Float},
        {"double", FfiType::Double},       {"const double", FfiType::Int}, {"unsigned long", FfiType::Int},
        {"char", FfiType::Int},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_ffi_type(c.text), c.type) << c.text;
}

// The input mixes CRLF endings, a trailing // comment, a function-like macro, a define with no
// value, a char literal, a redefinition and an #include.
TEST(CDeclReader, DefinesAndEnums) {
    CHeaderSummary s = import(
        "#define UJI_N 10\r\n"
        "#define UJI_MASK 0xFF // topeng\n"
        "#define UJI_BIT (1 << 4)\n"
        "#define UJI_VER 2.5f\n"
        "#define UJI_NAMA \"abc\"\n"
        "#define UJI_MAX(a,b) ((a)>(b))\n"
        "#define UJI_KOSONG\n"
        "#define UJI_HURUF 'a'\n"
        "#define UJI_N 11\n"
        "#include <stdio.h>\n"
        "enum UjiWarna { UJI_A, UJI_B = 5, UJI_C, UJI_D = UJI_X, };\n");
    // Defines without a parseable value are left out. The second UJI_N replaces the first. The
    // keys appear in name order, not in the order they were declared.
    EXPECT_EQ(value_to_display_string(Value::map(s.defines)),
              R"({"UJI_BIT": 16, "UJI_MASK": 255, "UJI_N": 11, "UJI_NAMA": "abc", "UJI_VER": 2.5})");
    // The enums are copied into a vector so that their order and values are compared together.
    // UJI_C continues from 5 to 6. UJI_D's initializer names an unknown constant, so it continues
    // counting to 7, and the trailing comma is accepted.
    std::vector<std::pair<std::string, int64_t>> enums(s.enums.begin(), s.enums.end());
    EXPECT_EQ(enums, (std::vector<std::pair<std::string, int64_t>>{
                         {"UJI_A", 0}, {"UJI_B", 5}, {"UJI_C", 6}, {"UJI_D", 7}}));
    // Neither the enum nor the #include adds a struct, union or function.
    EXPECT_TRUE(s.structs.empty() && s.unions.empty() && s.functions.empty());
}

TEST(CDeclReader, StructsAndUnionsReachTheLayoutRegistry) {
    CHeaderSummary s = import(
        "typedef struct { int x; int y; } UjiPoint;\n"
        "struct UjiNode { int v; struct UjiNode *next; };\n"
        "struct UjiP { char a; int b; } __attribute__((packed));\n"
        "typedef struct { char a; } __attribute__((packed)) UjiT;\n"
        "struct UjiS { int a[4]; unsigned flags : 3; char *names[2]; };\n"
        "union UjiU { int i; float f; char *p; };\n"
        "typedef union { short s; } UjiV;\n"
        "union { char c; };\n"
        "struct UjiMaju;\n");
    // A typedef of an anonymous struct takes the typedef name. When an attribute sits between the
    // closing brace and the name (UjiT), the struct is listed as AnonStruct. The forward
    // declaration UjiMaju adds nothing.
    EXPECT_EQ(s.structs, (std::vector<std::string>{"UjiPoint", "UjiNode", "UjiP", "AnonStruct", "UjiS"}));
    // The unnamed union with no typedef is listed as AnonUnion.
    EXPECT_EQ(s.unions, (std::vector<std::string>{"UjiU", "UjiV", "AnonUnion"}));
    EXPECT_EQ(layouts().find_struct("UjiPoint")->size, 8u);
    auto node = layouts().find_struct("UjiNode");
    // v sits at 0, and next is aligned to 8, which puts it at offset 8 and gives 16 bytes with
    // alignment 8.
    EXPECT_EQ(node->size, 16u);
    EXPECT_EQ(node->align, 8u);
    EXPECT_EQ(node->find_field("next")->ctype.kind(), CTypeKind::Pointer);
    auto packed = layouts().find_struct("UjiP");
    EXPECT_TRUE(packed->packed);
    // Packed: char at 0, int at 1, giving 5 bytes with no padding.
    EXPECT_EQ(packed->size, 5u);
    auto s_layout = layouts().find_struct("UjiS");
    // int a[4] fills 0..16. The 3-bit flags field sits in an unsigned unit at 16..20. names is
    // aligned to 24 and holds two 8-byte pointers, giving a size of 40.
    EXPECT_EQ(s_layout->find_field("a")->size, 16u);
    EXPECT_EQ(int{*s_layout->find_field("flags")->bit_width}, 3);
    EXPECT_EQ(s_layout->find_field("names")->offset, 24u);
    EXPECT_EQ(s_layout->size, 40u);
    auto u = layouts().find_union("UjiU");
    // The largest member is the 8-byte pointer, which sets both the size and the alignment.
    EXPECT_EQ(u->size, 8u);
    EXPECT_EQ(u->align, 8u);
    EXPECT_EQ(layouts().find_union("UjiV")->size, 2u);
}

TEST(CDeclReader, Prototypes) {
    CHeaderSummary s = import(
        "double uji_sqrt(double x);\n"
        "int uji_printf(const char *fmt, ...);\n"
        "char *uji_strdup(const char *s);\n"
        "extern void *uji_malloc(size_t n);\n"
        "extern int uji_f(void);\n"
        "int uji_g(int, long);\n"
        "typedef int (*uji_cb)(int);\n"
        "int uji_x;\n"
        "int uji_main(void) { return 0; }\n"
        "int uji_ditelan(int a);\n"
        "int uji_tanpa_titik_koma(int a)");
    // Seven functions are registered. The typedef of a function pointer, the variable uji_x, the
    // prototype after a function body and the prototype with no closing semicolon are not.
    ASSERT_EQ(s.functions.size(), 7u);
    struct Expected {
        const char* name;
        std::vector<FfiType> params;
        bool variadic;
        FfiType ret;
    };
    const Expected expected[] = {
        {"uji_sqrt", {FfiType::Double}, false, FfiType::Double},
        {"uji_printf", {FfiType::String}, true, FfiType::Int},
        {"uji_strdup", {FfiType::String}, false, FfiType::String},
        {"uji_malloc", {FfiType::Long}, false, FfiType::Pointer},
        {"uji_f", {}, false, FfiType::Int},
        {"uji_g", {FfiType::Int, FfiType::Long}, false, FfiType::Int},
        // The body keeps the statement open up to the next ";": one odd parameter.
        {"uji_main", {FfiType::Int}, false, FfiType::Int},
    };
    // The index follows registration order, which is the order the prototypes appear in the
    // header. The variadic "..." is a flag, not a parameter, "(void)" gives no parameters, unnamed
    // parameters are accepted, and extern is skipped.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(s.functions[i].name, expected[i].name);
        EXPECT_EQ(s.functions[i].params, expected[i].params) << expected[i].name;
        EXPECT_EQ(s.functions[i].variadic, expected[i].variadic) << expected[i].name;
        EXPECT_EQ(s.functions[i].return_type, expected[i].ret) << expected[i].name;
    }
    FfiRegistryLock registry = lock_ffi_registry(process_runtime());
    EXPECT_NE(registry->find("uji_g"), nullptr);
    EXPECT_EQ(registry->find("uji_ditelan"), nullptr);  // swallowed by the function body before it
    // A prototype not ended by ";" is not registered.
    EXPECT_EQ(registry->find("uji_tanpa_titik_koma"), nullptr);
    // A variable declaration is not taken as a function.
    EXPECT_EQ(registry->find("uji_x"), nullptr);
}

TEST(CDeclReader, SummaryMap) {
    CHeaderSummary s = import("#define UJI_RINGKAS 1\nenum { UJI_R };\nstruct UjiR { int a; };\nint uji_r(int a);\n");
    // The summary map has the keys defines, enums, functions, structs and unions. Functions,
    // structs and unions are lists of names, and an empty list still appears.
    EXPECT_EQ(value_to_display_string(c_header_summary_value(s)),
              R"({"defines": {"UJI_RINGKAS": 1}, "enums": {"UJI_R": 0}, "functions": ["uji_r"], )"
              R"("structs": ["UjiR"], "unions": []})");
}
