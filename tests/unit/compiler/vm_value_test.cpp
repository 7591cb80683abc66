// VmValue: its display and debug texts and structural equality.
#include <cmath>

#include <gtest/gtest.h>

#include "compiler/vm_value.hpp"

namespace tarvo {
namespace {

VmValue list(std::vector<VmValue> items) { return VmValue::array(std::move(items)); }
VmValue text(const char* s) { return VmValue::string(s); }

TEST(VmValueText, DisplayAndDebugByKind) {
    VmValue m = VmValue::map();
    // With a single entry, the expected texts "{k: v}" and "Map({\"k\": String(\"v\")})" are
    // exact.
    m.as_map().insert_or_assign("k", text("v"));
    struct Case {
        VmValue v;
        const char* display;
        const char* debug;
    };
    const Case cases[] = {
        {VmValue(), "nil", "Nil"},
        {VmValue::boolean(true), "benar", "Bool(true)"},
        {VmValue::integer(-5), "-5", "Int(-5)"},
        {VmValue::floating(3.0), "3", "Float(3.0)"},
        {VmValue::floating(0.1), "0.1", "Float(0.1)"},
        {VmValue::floating(1e16), "10000000000000000", "Float(1e16)"},
        {VmValue::floating(1.5e-5), "0.000015", "Float(1.5e-5)"},
        {VmValue::floating(1e20), "100000000000000000000", "Float(1e20)"},
        {VmValue::floating(-0.0), "-0", "Float(-0.0)"},
        {VmValue::floating(NAN), "NaN", "Float(NaN)"},
        {VmValue::floating(-INFINITY), "-inf", "Float(-inf)"},
        {VmValue::decimal(Desimal{150, 2}), "1.50", "Decimal(Desimal { nilai_mentah: 150, skala: 2 })"},
        {text("a\"b\\\n\t\x01"), "a\"b\\\n\t\x01", "String(\"a\\\"b\\\\\\n\\t\\u{1}\")"},
        {VmValue::bytes({}), "<bytes: 0 B>", "Bytes([])"},
        {VmValue::bytes({1, 255}), "<bytes: 2 B>", "Bytes([1, 255])"},
        {list({}), "[]", "Array([])"},
        {list({text("a"), text("b")}), "[a, b]", "Array([String(\"a\"), String(\"b\")])"},
        {list({list({VmValue::integer(1), VmValue::integer(2)}), list({VmValue::integer(3)})}), "[[1, 2], [3]]",
         "Array([Array([Int(1), Int(2)]), Array([Int(3)])])"},
        {VmValue::map(), "{}", "Map({})"},
        {m, "{k: v}", "Map({\"k\": String(\"v\")})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vm_value_display(c.v), c.display);
        EXPECT_EQ(vm_value_debug(c.v), c.debug);
    }
}

// Equality compares kind as well as content: integer 1 and float 1.0 differ, also inside arrays.
// Floats compare by IEEE rules, so NaN is unequal to itself while 0.0 equals -0.0. Decimals
// compare raw value and scale, so 15 at scale 1 differs from 150 at scale 2.
TEST(VmValueEquality, StructuralAndTagged) {
    // a and b receive the same two entries in opposite order, so their case shows that map
    // equality ignores insertion order.
    VmValue a = VmValue::map();
    a.as_map().insert_or_assign("x", VmValue::integer(1));
    a.as_map().insert_or_assign("y", VmValue::integer(2));
    VmValue b = VmValue::map();
    b.as_map().insert_or_assign("y", VmValue::integer(2));
    b.as_map().insert_or_assign("x", VmValue::integer(1));
    struct Case {
        VmValue l, r;
        bool equal;
    };
    const Case cases[] = {
        {VmValue::integer(1), VmValue::floating(1.0), false},
        {VmValue::floating(NAN), VmValue::floating(NAN), false},
        {VmValue::floating(0.0), VmValue::floating(-0.0), true},
        {VmValue::decimal({15, 1}), VmValue::decimal({150, 2}), false},
        {VmValue::decimal({15, 1}), VmValue::decimal({15, 1}), true},
        {a, b, true},
        {list({VmValue::integer(1)}), list({VmValue::floating(1.0)}), false},
        {text("ab"), text("ab"), true},
        {VmValue(), VmValue(), true},
    };
    // The failure message prints both debug texts to identify the pair that mismatched.
    for (const Case& c : cases)
        EXPECT_EQ(vm_value_equals(c.l, c.r), c.equal) << vm_value_debug(c.l) << " " << vm_value_debug(c.r);
}

TEST(VmValueSharing, ArraysAreSharedAndDeepNestingIsReleasedIteratively) {
    VmValue xs = list({});
    // The copy shares the underlying array, so the push through ys shows up when xs is displayed.
    VmValue ys = xs;
    ys.as_array().push_back(VmValue::integer(1));
    EXPECT_EQ(vm_value_display(xs), "[1]");
    VmValue nested = list({});
    // Each pass wraps the previous value as the only element of a new array, building a chain
    // 200000 levels deep that the next assignment drops all at once.
    for (int i = 0; i < 200000; ++i) nested = list({nested});
    nested = VmValue();  // must not exhaust the stack
    // Length and indexing count characters, not bytes: é takes two bytes in UTF-8, yet the length
    // is 5 and index 1 yields the whole é.
    EXPECT_EQ(vm_string_length(text("héllo")), 5u);
    EXPECT_EQ(vm_string_char_at(text("héllo"), 1), "é");
}

}  // namespace
}  // namespace tarvo
