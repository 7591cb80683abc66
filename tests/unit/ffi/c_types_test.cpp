/*
 * Tests C type texts and memory layouts in the process runtime's shared layout registry.
 * parse_c_type reads a type text into a CType, and c_type_size and c_type_align measure it.
 * build_c_struct_layout and build_c_union_definition place fields, bitfields and packing.
 * store_c_scalar, read_c_value, normalize_c_scalar, c_struct_field_number and the union instance
 * functions move values between numbers and byte buffers. describe renders a CType as text so that
 * types can be compared as strings. A CType that names a struct is measured against whatever
 * layout is registered under that name when it is measured.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "lang/ast.hpp"
#include "process_layouts.hpp"
#include "runtime/runtime.hpp"
#include "sys/c_layout.hpp"
#include "sys/c_types.hpp"
#include "sys/c_values.hpp"

using namespace tarvo;
using tarvo::testing_support::layouts;

// The layouts are those of the process runtime, shared by every test: each
// registers names of its own.

namespace {

// Recurses once per pointer or array level, which is why the deep pointer test measures its types
// without describing them. Kinds not handled by the switch index the name table by their numeric
// value, so the table must follow CTypeKind's order starting at Void.
std::string describe(const CType& t) {
    switch (t.kind()) {
        case CTypeKind::Pointer: return "*" + describe(t.inner());
        case CTypeKind::Array: return "[" + describe(t.inner()) + "; " + std::to_string(t.count()) + "]";
        case CTypeKind::Struct: return "struct " + t.name();
        case CTypeKind::Union: return "union " + t.name();
        default: break;
    }
    static const char* names[] = {"void", "bool", "u8",  "i8",    "u16",   "i16", "u32", "i32",
                                  "u64",  "i64",  "usize", "isize", "f32", "f64"};
    return names[static_cast<int>(t.kind())];
}

std::string shown(const std::optional<Value>& v) { return v ? value_to_display_string(*v) : "<tidak ada>"; }

}  // namespace

// Cases are read in order. Any char pointer and "void*" become pointer to u8, while "ptr" and
// "pointer" become pointer to void. "int**" keeps one pointer level. A trailing const, unknown
// words, "int[]" and "int[2][3]" fall back to i32. A bad or missing count in [T; N] becomes 1.
// "Angka" and "desimal" are f64, "kosong" is void with size 0 and alignment 1, and surrounding
// spaces are trimmed.
TEST(CTypeText, RulesApplyInOrder) {
    struct Case {
        const char* text;
        const char* type;
        uint64_t size;
        uint64_t align;
    };
    const Case cases[] = {
        {"void*", "*u8", 8, 8},           {"char *", "*u8", 8, 8},
        {"const char*", "*u8", 8, 8},     {"*", "*u8", 8, 8},
        {"ptr", "*void", 8, 8},           {"pointer", "*void", 8, 8},
        {"int**", "*i32", 8, 8},          {"int * const", "i32", 4, 4},
        {"[u8; 16]", "[u8; 16]", 16, 1},  {"[u8; x]", "[u8; 1]", 1, 1},
        {"[u8;]", "[u8; 1]", 1, 1},       {"[ i16 ; +3 ]", "[i16; 3]", 6, 2},
        {"int[4]", "[i32; 4]", 16, 4},    {"int[]", "i32", 4, 4},
        {"int[2][3]", "i32", 4, 4},       {"[u16[2]; 3]", "[[u16; 2]; 3]", 12, 2},
        {"[[u16; 2]; 3]", "[i32; 1]", 4, 4},  // the element ends at the first ";"
        {"long", "i64", 8, 8},            {"Angka", "f64", 8, 8},
        {"desimal", "f64", 8, 8},         {"unsigned", "i32", 4, 4},
        {"short int", "i32", 4, 4},       {"Int", "i32", 4, 4},
        {"  size_t  ", "usize", 8, 8},    {"char", "i8", 1, 1},
        {"unsigned long long", "u64", 8, 8}, {"kosong", "void", 0, 1},
        {"_Bool", "bool", 1, 1},          {"float", "f32", 4, 4},
    };
    // Size and alignment are measured against the same registry that was used for parsing.
    for (const Case& c : cases) {
        CType t = parse_c_type(c.text, layouts());
        EXPECT_EQ(describe(t), c.type) << c.text;
        EXPECT_EQ(c_type_size(t, layouts()), c.size) << c.text;
        EXPECT_EQ(c_type_align(t, layouts()), c.align) << c.text;
    }
}

TEST(CTypeText, HugeArraysSaturate) {
    // 2^64-1 arrays of 2^64-1 bytes would overflow, so the size saturates at UINT64_MAX instead of
    // wrapping. A count of 2^64 is rejected like any invalid count: it becomes 1 in the bracket
    // form and falls back to i32 in the suffix form.
    EXPECT_EQ(c_type_size(parse_c_type("[u8[18446744073709551615]; 18446744073709551615]", layouts()), layouts()),
              UINT64_MAX);
    EXPECT_EQ(describe(parse_c_type("[u8; 18446744073709551616]", layouts())), "[u8; 1]");
    EXPECT_EQ(describe(parse_c_type("u8[18446744073709551616]", layouts())), "i32");
}

TEST(CTypeText, PointerLevelsWrittenApartStayWithinTheStack) {
    // Pointer levels written with spaces are all kept, unlike "int**" in the previous test.
    EXPECT_EQ(describe(parse_c_type("* * int", layouts())), "**i32");
    EXPECT_EQ(describe(parse_c_type("[* * u16; 2]", layouts())), "[**u16; 2]");
    std::string deep;
    // 200000 pointer levels; parsing, copying and measuring them must not exhaust the stack.
    for (int i = 0; i < 200000; ++i) deep += "* ";
    for (const std::string& text : {deep + "int", "[" + deep + "u8; 3]", deep + "u8[4]"}) {
        CType t = parse_c_type(text, layouts());
        // Copying the deeply nested type is exercised too.
        CType copy = t;
        // Only the bracket form is an array, holding 3 pointers of 8 bytes = 24. The suffix form
        // starts with "*" and is expected to be 8 bytes.
        EXPECT_EQ(c_type_size(copy, layouts()), text.front() == '[' ? 24u : 8u);
        EXPECT_EQ(c_type_align(copy, layouts()), 8u);
    }
}

TEST(CTypeText, RegisteredNamesFollowTheRegistry) {
    // Before registration, an unknown name parses as i32.
    EXPECT_EQ(describe(parse_c_type("UjiTipeA", layouts())), "i32");
    layouts().register_struct(build_c_struct_layout("UjiTipeA", {{CTypeKind::I32, "a", {}}}, false, layouts()));
    CType t = parse_c_type("UjiTipeA", layouts());
    EXPECT_EQ(describe(t), "struct UjiTipeA");
    EXPECT_EQ(c_type_size(t, layouts()), 4u);
    layouts().register_struct(
        build_c_struct_layout("UjiTipeA", {{CTypeKind::I32, "a", {}}, {CTypeKind::F64, "b", {}}}, false, layouts()));
    // t was parsed before the re-registration, yet it sees the new layout: i32 at 0 and f64 at 8
    // give size 16 and alignment 8.
    EXPECT_EQ(c_type_size(t, layouts()), 16u);
    EXPECT_EQ(c_type_align(t, layouts()), 8u);
    layouts().register_union(build_c_union_definition("UjiTipeU", {{"x", CTypeKind::U16}}, layouts()));
    EXPECT_EQ(describe(parse_c_type("UjiTipeU", layouts())), "union UjiTipeU");
    // Struct and union names with no registered layout measure 8.
    EXPECT_EQ(c_type_size(CType::struct_named("UjiTidakAda"), layouts()), 8u);
    EXPECT_EQ(c_type_align(CType::union_named("UjiTidakAda"), layouts()), 8u);
}

TEST(CStructLayout, NaturalPackedAndBitfields) {
    struct Field {
        const char* name;
        uint64_t offset;
        uint64_t size;
        int bit_width;  // -1: none
        int bit_offset;
    };
    struct Case {
        const char* label;
        std::vector<CFieldDecl> fields;
        bool packed;
        std::vector<Field> expected;
        uint64_t size;
        uint64_t align;
    };
    // Fields are aligned to their type, and bitfields share a unit while the bits fit. For a:30
    // then b:5 (35 bits > 32), b moves to byte 4. A char bitfield followed by an int bitfield puts
    // b in a new int unit at 4. Here a zero-width field does not close the unit, so c continues at
    // bit 3. A 200-bit char field keeps its width but takes one byte. No fields give size 0, but a
    // lone void field gives size 1.
    const std::vector<Case> cases = {
        {"char a; int b", {{CTypeKind::I8, "a", {}}, {CTypeKind::I32, "b", {}}}, false,
         {{"a", 0, 1, -1, -1}, {"b", 4, 4, -1, -1}}, 8, 4},
        {"packed", {{CTypeKind::I8, "a", {}}, {CTypeKind::I32, "b", {}}}, true,
         {{"a", 0, 1, -1, -1}, {"b", 1, 4, -1, -1}}, 5, 1},
        {"int a:3; int b:5; char c",
         {{CTypeKind::I32, "a", 3}, {CTypeKind::I32, "b", 5}, {CTypeKind::I8, "c", {}}}, false,
         {{"a", 0, 4, 3, 0}, {"b", 0, 4, 5, 3}, {"c", 4, 1, -1, -1}}, 8, 4},
        {"int a:30; int b:5", {{CTypeKind::I32, "a", 30}, {CTypeKind::I32, "b", 5}}, false,
         {{"a", 0, 4, 30, 0}, {"b", 4, 4, 5, 0}}, 8, 4},
        {"char a:3; int b:5", {{CTypeKind::I8, "a", 3}, {CTypeKind::I32, "b", 5}}, false,
         {{"a", 0, 1, 3, 0}, {"b", 4, 4, 5, 0}}, 8, 4},
        {"unsigned a:3; int b:0; int c:4",
         {{CTypeKind::U32, "a", 3}, {CTypeKind::I32, "b", 0}, {CTypeKind::I32, "c", 4}}, false,
         {{"a", 0, 4, 3, 0}, {"b", 0, 4, 0, 3}, {"c", 0, 4, 4, 3}}, 4, 4},
        {"char a:200; char b:1", {{CTypeKind::I8, "a", 200}, {CTypeKind::I8, "b", 1}}, false,
         {{"a", 0, 1, 200, 0}, {"b", 1, 1, 1, 0}}, 2, 1},
        {"no fields", {}, false, {}, 0, 1},
        {"void only", {{CTypeKind::Void, "v", {}}}, false, {{"v", 0, 0, -1, -1}}, 1, 1},
    };
    for (const Case& c : cases) {
        CStructLayout layout = build_c_struct_layout("UjiLayout", c.fields, c.packed, layouts());
        ASSERT_EQ(layout.fields.size(), c.expected.size()) << c.label;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const CFieldLayout& f = layout.fields[i];
            const Field& e = c.expected[i];
            EXPECT_EQ(f.name, e.name) << c.label;
            EXPECT_EQ(f.offset, e.offset) << c.label << " " << e.name;
            EXPECT_EQ(f.size, e.size) << c.label << " " << e.name;
            // Absent bitfield data becomes -1 so that it compares with the plain ints of the
            // table.
            EXPECT_EQ(f.bit_width ? int{*f.bit_width} : -1, e.bit_width) << c.label << " " << e.name;
            EXPECT_EQ(f.bit_offset ? int{*f.bit_offset} : -1, e.bit_offset) << c.label << " " << e.name;
        }
        EXPECT_EQ(layout.size, c.size) << c.label;
        EXPECT_EQ(layout.align, c.align) << c.label;
        EXPECT_EQ(layout.packed, c.packed) << c.label;
    }
}

TEST(CStructLayout, RepeatedFieldNamesKeepBothButFindTheLater) {
    // x (i8) sits at 0 and the second x (i64) is aligned to 8. Both fields are kept, and
    // find_field returns the later one.
    CStructLayout layout =
        build_c_struct_layout("UjiUlang", {{CTypeKind::I8, "x", {}}, {CTypeKind::I64, "x", {}}}, false, layouts());
    ASSERT_EQ(layout.fields.size(), 2u);
    EXPECT_EQ(layout.find_field("x")->offset, 8u);
    EXPECT_EQ(layout.find_field("y"), nullptr);
}

TEST(CStructLayout, DeclarationAttributesChooseTypesAndPacking) {
    auto attribute = [](std::string name, std::vector<std::string> args) {
        return Attribute{std::move(name), std::move(args), Span{1, 1}};
    };
    // Each __c_field__ carries a field name, a C type and a bit width (empty means none). "zz"
    // names no declared field, so c gets no annotation. a is u8 at 0, b is a u16 bitfield aligned
    // to 2, and c is f64 at 8, which makes the size 16.
    register_struct_declaration_layout(process_runtime(), "UjiDeklA", {"a", "b", "c"},
                                       {attribute("__c_field__", {"a", "u8", ""}),
                                        attribute("__c_field__", {"b", "u16", "8"}),
                                        attribute("__c_field__", {"zz", "u64", ""})});
    auto a = layouts().find_struct("UjiDeklA");
    ASSERT_TRUE(a);
    EXPECT_EQ(describe(a->fields[0].ctype), "u8");
    EXPECT_EQ(a->fields[1].offset, 2u);
    EXPECT_EQ(int{*a->fields[1].bit_width}, 8);
    EXPECT_EQ(describe(a->fields[2].ctype), "f64");  // unannotated
    EXPECT_EQ(a->size, 16u);

    struct Case {
        const char* label;
        std::vector<Attribute> attributes;
        bool packed;
        int width;  // of field "b", -1 for none
    };
    // Any of @packed, repr with a PACKED argument in any case, or @Repr(packed) packs the struct,
    // but derive(packed) does not. Widths of 256, -1 and x leave b without a width, while "+7" is
    // accepted. A later annotation of the same field replaces the earlier one and its width.
    const std::vector<Case> cases = {
        {"@packed", {attribute("@packed", {})}, true, -1},
        {"repr(PACKED)", {attribute("repr", {"C", "PACKED"})}, true, -1},
        {"@Repr(packed)", {attribute("@Repr", {"packed"})}, true, -1},
        {"derive only", {attribute("derive", {"packed"})}, false, -1},
        {"width 256", {attribute("__c_field__", {"b", "u32", "256"})}, false, -1},
        {"width -1", {attribute("__c_field__", {"b", "u32", "-1"})}, false, -1},
        {"width x", {attribute("__c_field__", {"b", "u32", "x"})}, false, -1},
        {"width +7", {attribute("__c_field__", {"b", "u32", "+7"})}, false, 7},
        {"later annotation wins",
         {attribute("__c_field__", {"b", "u32", "3"}), attribute("__c_field__", {"b", "u8", ""})}, false, -1},
    };
    for (const Case& c : cases) {
        // The same name is registered again for each case, replacing the previous layout.
        register_struct_declaration_layout(process_runtime(), "UjiDeklB", {"a", "b"}, c.attributes);
        auto layout = layouts().find_struct("UjiDeklB");
        EXPECT_EQ(layout->packed, c.packed) << c.label;
        const CFieldLayout* b = layout->find_field("b");
        EXPECT_EQ(b->bit_width ? int{*b->bit_width} : -1, c.width) << c.label;
    }
}

TEST(CUnionLayout, SizeIsTheLargestRoundedToTheLargestAlignment) {
    // An empty union still has size 1 and alignment 1.
    EXPECT_EQ(build_c_union_definition("UjiU0", {}, layouts()).size, 1u);
    EXPECT_EQ(build_c_union_definition("UjiU0", {}, layouts()).align, 1u);
    CUnionDefinition u = build_c_union_definition(
        "UjiU1", {{"a", parse_c_type("[i8; 3]", layouts())}, {"b", CTypeKind::I16}}, layouts());
    // [i8; 3] takes 3 bytes with alignment 1, and i16 takes 2 bytes with alignment 2. The largest,
    // 3, is rounded up to 2, giving 4.
    EXPECT_EQ(u.size, 4u);
    EXPECT_EQ(u.align, 2u);
    CUnionDefinition later =
        build_c_union_definition("UjiU2", {{"a", CTypeKind::U8}, {"a", CTypeKind::F64}}, layouts());
    // When a member name repeats, the later type wins.
    EXPECT_EQ(describe(later.fields.at("a")), "f64");
}

TEST(CScalarBuffer, StoresWrapSaturateAndNeverWritePartially) {
    struct Case {
        const char* type;
        Value value;
        size_t buffer;
        std::vector<uint8_t> bytes;
    };
    // u8 300 wraps to 44 and u16 -1 to 65535. NaN stores 0 and true stores 1. For 1e30 into i32
    // the expected bytes are all 255, the low four bytes of 2^63-1, and 1e19 into u64 is stored as
    // 2^63-1. A 4-byte u32 does not fit in 3 bytes, so nothing is written. Bool NaN is 1. Text
    // stores 0. Extra list items beyond the array length are dropped, and a number given for an
    // array stores nothing.
    const std::vector<Case> cases = {
        {"u8", Value::number(300), 4, {44, 0, 0, 0}},
        {"u16", Value::number(-1), 4, {255, 255, 0, 0}},
        {"i32", Value::number(NAN), 4, {0, 0, 0, 0}},
        {"u32", Value::boolean(true), 4, {1, 0, 0, 0}},
        {"i32", Value::number(1e30), 4, {255, 255, 255, 255}},
        {"u32", Value::number(7), 3, {0, 0, 0}},
        {"u64", Value::number(1e19), 8, {255, 255, 255, 255, 255, 255, 255, 127}},
        {"bool", Value::number(NAN), 1, {1}},
        {"f32", Value::number(1.5), 4, {0, 0, 192, 63}},
        {"i32", Value::text("5"), 4, {0, 0, 0, 0}},
        {"[u8; 3]", Value::list({Value::number(1), Value::number(2), Value::number(3), Value::number(4)}), 4,
         {1, 2, 3, 0}},
        {"[u16; 2]", Value::number(9), 4, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer(c.buffer, 0);
        store_c_scalar(buffer, 0, parse_c_type(c.type, layouts()), c.value, layouts());
        EXPECT_EQ(buffer, c.bytes) << c.type;
    }
    std::vector<uint8_t> buffer(2, 9);
    // An offset equal to the buffer size leaves the buffer untouched.
    store_c_scalar(buffer, 2, CTypeKind::U8, Value::number(1), layouts());
    EXPECT_EQ(buffer, (std::vector<uint8_t>{9, 9}));
}

TEST(CScalarBuffer, ReadsDecodeWhatStoresWrote) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint64_t offset;
        const char* type;
        const char* shown;
    };
    // Signed kinds read the sign from the top bit: 200 as i8 is -56. A bool reads any nonzero byte
    // as benar. An array partly past the end pads with 0, while one starting past the end reads 0
    // rather than a list. The u64 maximum is shown as a double.
    const std::vector<Case> cases = {
        {{255, 255, 255, 255}, 0, "i32", "-1"},
        {{255, 255, 255, 255}, 0, "u32", "4294967295"},
        {{200}, 0, "i8", "-56"},
        {{200}, 0, "u8", "200"},
        {{2, 0}, 0, "bool", "benar"},
        {{0, 0, 192, 63}, 0, "f32", "1.5"},
        {{7, 8, 9}, 0, "u32", "7"},  // too few bytes: the first one
        {{7, 8, 9}, 3, "u8", "0"},   // past the end
        {{7, 8, 9}, 5, "[u8; 2]", "0"},
        {{1, 2, 3}, 1, "[u8; 3]", "[2, 3, 0]"},
        {{1, 0, 2, 0}, 0, "[u8[2]; 2]", "[[1, 0], [2, 0]]"},
        {{255, 255, 255, 255, 255, 255, 255, 255}, 0, "u64", "18446744073709552000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(read_c_value(c.bytes, c.offset, parse_c_type(c.type, layouts()), layouts())), c.shown)
            << c.type << " @" << c.offset;
    std::vector<uint8_t> small{1};
    // An array far larger than the buffer reads as no value at all, unlike the small array past
    // the end, which reads 0.
    EXPECT_EQ(shown(read_c_value(small, 0, parse_c_type("[u8; 2000000]", layouts()), layouts())), "<tidak ada>");
}

TEST(CScalarBuffer, NormalizedNumbersMatchTheStoredOnes) {
    struct Case {
        CTypeKind kind;
        double in;
        double out;
    };
    // Integers truncate toward zero. NaN gives 0, but gives 1 for bool. u8 and i8 wrap: 300
    // becomes 44, and 200 becomes -56. u64 -1 is 2^64-1, which as a double is 2^64. i64 saturates
    // at 2^63-1. Void gives 0. f32 rounds through float.
    for (Case c : {Case{CTypeKind::I32, 3.9, 3}, Case{CTypeKind::I32, -3.9, -3}, Case{CTypeKind::U8, NAN, 0},
                   Case{CTypeKind::U8, 300, 44}, Case{CTypeKind::I8, 200, -56}, Case{CTypeKind::Bool, NAN, 1},
                   Case{CTypeKind::Bool, 0, 0}, Case{CTypeKind::U64, -1, 18446744073709551616.0},
                   Case{CTypeKind::I64, 1e30, 9223372036854775807.0}, Case{CTypeKind::Void, 5, 0},
                   Case{CTypeKind::F32, 0.1, double(0.1f)}, Case{CTypeKind::F64, 0.1, 0.1}})
        EXPECT_EQ(normalize_c_scalar(c.kind, c.in), c.out) << static_cast<int>(c.kind) << " " << c.in;
}

TEST(CStructField, AssignedNumbersTakeTheFieldsType) {
    layouts().register_struct(build_c_struct_layout("UjiField",
                                                    {{CTypeKind::U8, "kecil", {}},
                                                     {CTypeKind::I32, "bit", 3},
                                                     {CTypeKind::U32, "ubit", 3},
                                                     {CTypeKind::I64, "lebar", 63},
                                                     {CTypeKind::I64, "penuh", 64},
                                                     {CTypeKind::I16, "nol", 0},
                                                     {CTypeKind::F64, "nilai", {}}},
                                                    false, layouts()));
    // A plain u8 field wraps 300 to 44.
    EXPECT_EQ(c_struct_field_number(process_runtime(), "UjiField", "kecil", 300), 44);
    // A bitfield keeps its low bits; a signed one reads the top one as the sign.
    struct Case {
        const char* field;
        double in;
        double out;
    };
    // In bit, 13 is 0b1101 and its low 3 bits are 101, which is 5. The top bit is set, so the
    // value reads as 5-8 = -3, and 4 reads as -4. The unsigned ubit gives 5 and 7. In the 63-bit
    // lebar, 2^63-1 keeps all ones and reads -1, and 2^62 is its sign bit. A full 64-bit width
    // keeps -5, and width 0 gives 0.
    for (Case c : {Case{"bit", 13, -3}, Case{"bit", -1, -1}, Case{"bit", 3, 3}, Case{"bit", 4, -4},
                   Case{"ubit", 13, 5}, Case{"ubit", -1, 7}, Case{"lebar", -1, -1},
                   Case{"lebar", 9223372036854775807.0, -1}, Case{"lebar", 4611686018427387904.0, -4611686018427387904.0},
                   Case{"penuh", -5, -5}, Case{"nol", 7, 0}})
        EXPECT_EQ(c_struct_field_number(process_runtime(), "UjiField", c.field, c.in), c.out)
            << c.field << " " << c.in;
    EXPECT_EQ(c_struct_field_number(process_runtime(), "UjiField", "nilai", 2.5), 2.5);
    // An unknown field or struct gives no number.
    EXPECT_FALSE(c_struct_field_number(process_runtime(), "UjiField", "lain", 1));
    EXPECT_FALSE(c_struct_field_number(process_runtime(), "UjiFieldTidakAda", "kecil", 1));
}

TEST(CUnionInstance, ReadsAndWritesGoThroughTheBytes) {
    layouts().register_union(
        build_c_union_definition("UjiInst", {{"x", CTypeKind::I32}, {"b", CTypeKind::U8}}, layouts()));
    // The instance is a map of four entries, with every byte zeroed and sized from the union
    // definition.
    Value v = new_c_union_instance("UjiInst", layouts()).value();
    EXPECT_EQ(value_to_display_string(v),
              R"({"_bytes": [0, 0, 0, 0], "_perataan_c": 4, "_tipe_c_union": "UjiInst", "_ukuran_c": 4})");
    ValueMap& m = v.as_map();
    // 258 is stored little-endian as 2, 1, 0, 0, so the u8 member b then reads the first byte, 2.
    EXPECT_TRUE(c_union_member_write(process_runtime(), m, "x", Value::number(258)));
    EXPECT_EQ(value_to_display_string(m.at("_bytes")), "[2, 1, 0, 0]");
    EXPECT_EQ(value_to_display_string(c_union_member_read(process_runtime(), m, "x", Span{1, 1})->value()), "258");
    EXPECT_EQ(value_to_display_string(c_union_member_read(process_runtime(), m, "b", Span{1, 1})->value()), "2");
    EXPECT_EQ(m.size(), 4u);  // the field never becomes an entry
    // Unknown members give no result, both when read and when written.
    EXPECT_FALSE(c_union_member_read(process_runtime(), m, "tidak_ada", Span{1, 1}));
    EXPECT_FALSE(c_union_member_write(process_runtime(), m, "tidak_ada", Value::number(1)));

    // Bytes that are no byte numbers read as their low 8 bits, or 0.
    m.insert_or_assign("_bytes", Value::list({Value::number(257), Value::number(NAN), Value::text("x")}));
    // 257 keeps its low byte, 1, while NaN and text read as 0, so x reads the bytes 1, 0, 0 as 1.
    EXPECT_EQ(value_to_display_string(c_union_member_read(process_runtime(), m, "x", Span{1, 1})->value()), "1");

    EvalResult missing = new_c_union_instance("UjiInstTidakAda", layouts());
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(control_flow_display_fmt(missing.error()),
              "Galat Runtime [baris 1, kolom 1]: Union C 'UjiInstTidakAda' belum didefinisikan");
    layouts().register_union(
        build_c_union_definition("UjiInstBesar", {{"a", parse_c_type("[u8; 99999999]", layouts())}}, layouts()));
    // 99999999 bytes exceeds the 1048576-byte limit, so creating the instance is an error.
    EvalResult big = new_c_union_instance("UjiInstBesar", layouts());
    ASSERT_TRUE(big.is_err());
    EXPECT_EQ(big.error().pesan(), "Union C 'UjiInstBesar' terlalu besar untuk dibuat (99999999 byte, paling banyak 1048576)");
}
