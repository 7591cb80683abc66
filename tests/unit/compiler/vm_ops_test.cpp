// The value opcodes of the VM: results and error texts, with the language's
// meaning where it differs from the plain instruction set (numbers beyond
// 2^53 become Float, unordered kinds fail, compound operators refuse texts).
#include <gtest/gtest.h>

#include "compiler/vm_ops.hpp"

namespace tarvo {
namespace {

// Checks the VM's value operations directly, without running bytecode. vm_binary_op covers
// arithmetic, bits and comparisons, and vm_read_op covers container reads and vector maths.
// vm_store_op writes into containers, and vm_append_language_display gives the printed text. Each
// case is an opcode and operands, and the result's debug text, or "!" and the error, is compared
// with an expected string. A failing operation returns an error that tests true and holds its
// message. The one-letter helpers build each kind of value to keep the tables short.
VmValue I(int64_t i) { return VmValue::integer(i); }
VmValue F(double d) { return VmValue::floating(d); }
VmValue S(const char* s) { return VmValue::string(s); }
VmValue B(bool b) { return VmValue::boolean(b); }
VmValue A(std::vector<VmValue> items) { return VmValue::array(std::move(items)); }

// The debug text of the result, or "!" and the error text.
std::string binary(OpCode op, const VmValue& l, const VmValue& r, uint32_t imm = 0) {
    // The destination starts as a text so a failing case shows it was left untouched; every error
    // expectation ends with that text.
    VmValue dst = S("tidak berubah");
    if (VmOpError e = vm_binary_op(op, dst, l, r, imm)) return "!" + *e + " | " + vm_value_debug(dst);
    return vm_value_debug(dst);
}

std::string read(OpCode op, const VmValue& l, const VmValue& r) {
    VmValue dst;
    // Read failures give only the message, not the destination.
    if (VmOpError e = vm_read_op(op, dst, l, r)) return "!" + *e;
    return vm_value_debug(dst);
}

TEST(VmArithmetic, ResultsAndErrors) {
    // Beyond 2^53 doubles no longer hold every integer. Yet 2^53 + 1 comes back as the Float
    // 9007199254740992.0, and overflowing 64 bits also gives a Float.
    const int64_t two53 = int64_t{1} << 53;
    struct Case {
        OpCode op;
        VmValue l, r;
        uint32_t imm;
        std::string expected;
    };
    // kImmCompound marks a compound operator: with it, Int + String and String * Int are refused,
    // while String + Int still appends. Int / Int stays Int only when exact (8/2) and is Float
    // otherwise (7/2). INT64_MIN / -1 becomes Float. Mod takes the sign of the left side: -7 % 3 =
    // -1, 7 % -3 = 1. Decimals are a raw value and a scale: 1.5 as (15, 1) times 2.25 as (225, 2)
    // is 3.375, kept as 337 at scale 2.
    const Case cases[] = {
        {OpCode::Add, I(1), F(0.5), 0, "Float(1.5)"},
        {OpCode::Add, F(0.5), I(1), 0, "Float(1.5)"},
        {OpCode::Add, I(two53), I(1), 0, "Float(9007199254740992.0)"},
        {OpCode::Add, I(INT64_MAX), I(1), 0, "Float(9.223372036854776e18)"},
        {OpCode::Mul, I(int64_t{1} << 62), I(4), 0, "Float(1.8446744073709552e19)"},
        {OpCode::Add, S("n="), I(3), 0, "String(\"n=3\")"},
        {OpCode::Add, I(3), S("x"), 0, "String(\"3x\")"},
        {OpCode::Add, VmValue(), S("!"), 0, "String(\"nihil!\")"},
        {OpCode::Add, S("b:"), B(true), 0, "String(\"b:benar\")"},
        {OpCode::Add, S("l:"), A({I(1), S("a")}), 0, "String(\"l:[1, \\\"a\\\"]\")"},
        {OpCode::Add, A({I(1)}), A({I(2), I(3)}), 0, "Array([Int(1), Int(2), Int(3)])"},
        {OpCode::Add, A({I(1)}), I(1), 0, "!Operasi Add tidak kompatibel: Array([Int(1)]) + Int(1) | String(\"tidak berubah\")"},
        {OpCode::Add, VmValue(), B(true), 0, "!Operasi Add tidak kompatibel: Nil + Bool(true) | String(\"tidak berubah\")"},
        {OpCode::Add, I(1), S("x"), kImmCompound, "!Operasi Add tidak kompatibel: Int(1) + String(\"x\") | String(\"tidak berubah\")"},
        {OpCode::Add, S("x"), I(1), kImmCompound, "String(\"x1\")"},
        {OpCode::Sub, S("a"), I(1), 0, "!Operasi Sub tidak kompatibel: String(\"a\") - Int(1) | String(\"tidak berubah\")"},
        {OpCode::Mul, S("ab"), I(3), 0, "String(\"ababab\")"},
        {OpCode::Mul, I(3), S("ab"), 0, "String(\"ababab\")"},
        {OpCode::Mul, S("ab"), I(-2), 0, "String(\"\")"},
        {OpCode::Mul, S("ab"), S("ab"), 0, "!Operasi Mul tidak kompatibel | String(\"tidak berubah\")"},
        {OpCode::Mul, S("ab"), I(2), kImmCompound, "!Operasi Mul tidak kompatibel | String(\"tidak berubah\")"},
        {OpCode::Mul, A({I(0)}), I(2), 0, "Array([Int(0), Int(0)])"},
        {OpCode::Div, I(7), I(2), 0, "Float(3.5)"},
        {OpCode::Div, I(8), I(2), 0, "Int(4)"},
        {OpCode::Div, I(-7), I(2), 0, "Float(-3.5)"},
        {OpCode::Div, I(1), I(0), 0, "!Pembagian dengan nol | String(\"tidak berubah\")"},
        {OpCode::Div, F(1.0), F(-0.0), 0, "!Pembagian dengan nol | String(\"tidak berubah\")"},
        {OpCode::Div, I(INT64_MIN), I(-1), 0, "Float(9.223372036854776e18)"},
        {OpCode::Mod, I(-7), I(3), 0, "Int(-1)"},
        {OpCode::Mod, I(7), I(-3), 0, "Int(1)"},
        {OpCode::Mod, F(7.5), I(2), 0, "Float(1.5)"},
        {OpCode::Mod, I(INT64_MIN), I(-1), 0, "Int(0)"},
        {OpCode::Mod, I(1), I(0), 0, "!Modulo dengan nol | String(\"tidak berubah\")"},
        {OpCode::Mod, S("a"), I(2), 0, "!Operasi Modulo hanya mendukung bilangan | String(\"tidak berubah\")"},
        {OpCode::AddDec, VmValue::decimal({15, 1}), I(1), 0,
         "!Operasi AddDec memerlukan operand bertipe Desimal | String(\"tidak berubah\")"},
        {OpCode::MulDec, VmValue::decimal({15, 1}), VmValue::decimal({225, 2}), 0,
         "Decimal(Desimal { nilai_mentah: 337, skala: 2 })"},
        {OpCode::DivDec, VmValue::decimal({1, 0}), VmValue::decimal({0, 0}), 0,
         "!Galat: Pembagian dengan nol pada tipe Desimal Tarvo-Lang | String(\"tidak berubah\")"},
    };
    // opcode_name labels a failed expectation, since one loop runs every case.
    for (const Case& c : cases) EXPECT_EQ(binary(c.op, c.l, c.r, c.imm), c.expected) << opcode_name(static_cast<uint8_t>(c.op));
}

TEST(VmBitsAndComparisons, ResultsAndErrors) {
    struct Case {
        OpCode op;
        VmValue l, r;
        std::string expected;
    };
    // BitOr accepts two Bools, BitXor refuses them, and mixing Bool with Int fails. Eq compares
    // Int with Float by value and arrays element by element through nesting. It gives false for
    // NaN against NaN and for Int against Bool. Ordering with a NaN is false. Ordering unlike
    // kinds, or two Nils, is an error. Strings order lexicographically, so a prefix comes first.
    const Case cases[] = {
        {OpCode::BitAnd, B(true), I(1), "!Operasi BitAnd memerlukan tipe Int atau Bool | String(\"tidak berubah\")"},
        {OpCode::BitOr, B(false), B(true), "Bool(true)"},
        {OpCode::BitOr, I(12), I(0), "Int(12)"},
        {OpCode::BitOr, F(1.5), I(0), "!Operasi BitOr memerlukan tipe Int atau Bool | String(\"tidak berubah\")"},
        {OpCode::BitXor, B(true), B(false), "!Operasi BitXor memerlukan tipe Int | String(\"tidak berubah\")"},
        {OpCode::Shl, I(1), I(64), "Int(1)"},
        {OpCode::Shl, I(1), I(-1), "Float(-9.223372036854776e18)"},
        {OpCode::Shr, I(-8), I(1), "Int(-4)"},
        {OpCode::Eq, I(2), F(2.0), "Bool(true)"},
        {OpCode::Eq, I(1), B(true), "Bool(false)"},
        {OpCode::Eq, A({I(1)}), A({F(1.0)}), "Bool(true)"},
        {OpCode::Eq, A({I(1), A({S("a")})}), A({I(1), A({S("a")})}), "Bool(true)"},
        {OpCode::Eq, F(NAN), F(NAN), "Bool(false)"},
        {OpCode::Lt, S("abc"), S("abd"), "Bool(true)"},
        {OpCode::Lt, S("ab"), S("abc"), "Bool(true)"},
        {OpCode::Gte, F(NAN), I(1), "Bool(false)"},
        {OpCode::Lt, VmValue::decimal({15, 1}), VmValue::decimal({99, 2}), "Bool(true)"},
        {OpCode::Lt, I(1), S("a"), "!Operasi Lt tidak dapat membandingkan Int dan String | String(\"tidak berubah\")"},
        {OpCode::Gte, VmValue(), VmValue(), "!Operasi Gte tidak dapat membandingkan Nil dan Nil | String(\"tidak berubah\")"},
    };
    for (const Case& c : cases) EXPECT_EQ(binary(c.op, c.l, c.r), c.expected) << opcode_name(static_cast<uint8_t>(c.op));
}

TEST(VmContainers, ReadsAndErrors) {
    // The map holds only "a"; reading a missing key gives Nil rather than an error, through both
    // ArrayGet and MapGet.
    VmValue m = VmValue::map();
    m.as_map().insert_or_assign("a", I(1));
    const VmValue xs = A({I(10), I(20), I(30)});
    struct Case {
        OpCode op;
        VmValue l, r;
        std::string expected;
    };
    // Negative indexes count from the end: -1 of three items is the last, and -4 is out of range.
    // Strings index and measure by character: "héllo" has length 5 and index 1 is "é". VecDot of
    // (1,2,3) and (4,5,6) is 4 + 10 + 18 = 32 as a Float, and 0.0 for two empty vectors. VecScale
    // turns every element into a Float.
    const Case cases[] = {
        {OpCode::ArrayGet, xs, I(-1), "Int(30)"},
        {OpCode::ArrayGet, xs, I(-4), "!Index out of bounds: -4 (len: 3)"},
        {OpCode::ArrayGet, xs, I(3), "!Index out of bounds: 3 (len: 3)"},
        {OpCode::ArrayGet, S("héllo"), I(1), "String(\"é\")"},
        {OpCode::ArrayGet, S("ab"), I(10), "!String index out of bounds: 10"},
        {OpCode::ArrayGet, S("ab"), F(1.0), "!ArrayGet memerlukan register Array/String/Map dan index yang valid"},
        {OpCode::ArrayGet, m, S("a"), "Int(1)"},
        {OpCode::ArrayGet, m, S("b"), "Nil"},
        {OpCode::MapGet, m, S("b"), "Nil"},
        {OpCode::MapGet, xs, S("b"), "!MapGet memerlukan Map dan String key"},
        {OpCode::ArrayLen, S("héllo"), VmValue(), "Int(5)"},
        {OpCode::ArrayLen, m, VmValue(), "Int(1)"},
        {OpCode::ArrayLen, VmValue::bytes({1}), VmValue(), "!ArrayLen target bukan Array/String/Map"},
        {OpCode::VecDot, A({I(1), I(2), I(3)}), A({I(4), I(5), I(6)}), "Float(32.0)"},
        {OpCode::VecDot, A({I(1)}), A({I(1), I(2)}), "!VecDot: Dimensi vektor tidak sama"},
        {OpCode::VecDot, A({I(1), S("x")}), A({I(1), I(2)}), "!VecDot: Elemen vektor harus numerik"},
        {OpCode::VecDot, A({}), A({}), "Float(0.0)"},
        {OpCode::VecAdd, A({I(1), I(2)}), A({I(3), F(4.5)}), "Array([Int(4), Float(6.5)])"},
        {OpCode::VecAdd, I(1), A({}), "!VecAdd: Operand harus bertipe Array"},
        {OpCode::VecScale, A({I(1), I(2)}), I(2), "Array([Float(2.0), Float(4.0)])"},
        {OpCode::VecScale, I(1), S("x"), "!VecScale: Skalar harus numerik"},
        {OpCode::VecScale, A({S("x")}), I(1), "!VecScale: Elemen vektor harus numerik"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.op, c.l, c.r), c.expected) << opcode_name(static_cast<uint8_t>(c.op));
}

TEST(VmContainers, StoresChangeTheSharedContainer) {
    VmValue xs = A({I(1), I(2), I(3)});
    // alias is a second handle to the array, and the stores through xs below are expected to show
    // through it.
    VmValue alias = xs;
    // A store returns an empty error on success. Index -1 writes the last element, so 3 becomes 9
    // before the push.
    EXPECT_FALSE(vm_store_op(OpCode::ArraySet, xs, I(-1), I(9)));
    EXPECT_FALSE(vm_store_op(OpCode::ArrayPush, xs, VmValue(), S("x")));
    EXPECT_EQ(vm_value_debug(alias), "Array([Int(1), Int(2), Int(9), String(\"x\")])");
    // Index 4 is past the four items now present, and ArraySet does not grow the array.
    EXPECT_EQ(*vm_store_op(OpCode::ArraySet, xs, I(4), I(0)), "Index out of bounds saat ArraySet: 4");
    EXPECT_EQ(*vm_store_op(OpCode::ArraySet, S("ab"), I(0), I(0)), "ArraySet target bukan Array/Map");
    EXPECT_EQ(*vm_store_op(OpCode::ArrayPush, VmValue(), VmValue(), I(1)), "ArrayPush target bukan Array");
    EXPECT_EQ(*vm_store_op(OpCode::MapSet, xs, I(1), I(1)), "MapSet key harus String");
    EXPECT_EQ(*vm_store_op(OpCode::MapSet, xs, S("k"), I(1)), "MapSet target bukan Map");
    VmValue m = VmValue::map();
    EXPECT_FALSE(vm_store_op(OpCode::MapSet, m, S("k"), I(1)));
    // On a map, ArraySet takes a text key and replaces the value just set.
    EXPECT_FALSE(vm_store_op(OpCode::ArraySet, m, S("k"), I(2)));
    EXPECT_EQ(vm_value_debug(m), "Map({\"k\": Int(2)})");
    // A map holding this key is a C union to the interpreter.
    EXPECT_TRUE(vm_store_op(OpCode::MapSet, m, S("_tipe_c_union"), I(1)));
}

TEST(VmLanguageDisplay, MatchesTheInterpreter) {
    VmValue m = VmValue::map();
    m.as_map().insert_or_assign("b", S("x"));
    m.as_map().insert_or_assign("a", A({VmValue(), F(-0.0), F(2.5)}));
    std::string out;
    // Keys print in key order, nil prints as nihil and -0.0 as 0.
    EXPECT_FALSE(vm_append_language_display(out, m));
    EXPECT_EQ(out, "{\"a\": [nihil, 0, 2.5], \"b\": \"x\"}");
    VmValue self = A({});
    // Pushing the array into itself makes a cycle, which the display reports as an error.
    self.as_array().push_back(self);
    out.clear();
    EXPECT_EQ(*vm_append_language_display(out, self), "Tidak dapat menampilkan nilai yang memuat dirinya sendiri");
    // Emptying the array drops its reference to itself.
    self.as_array().clear();
}

}  // namespace
}  // namespace tarvo
