/*
 * Unit tests for the runtime's dynamic value: its size, its reference-counted sharing, the
 * display, repr, debug and fmt forms, truthiness, structural equality, and struct field slots with
 * lookup hints. They also cover the guards that turn cyclic, very deep or hugely shared values
 * into errors instead of crashes. Small helpers in the anonymous namespace build numbers, texts,
 * lists, struct definitions, instances and functions. Most tests loop over a Case table and check
 * each kind through both the plain form, which never fails and prints markers such as [...], and
 * the checked form, whose error carries the given Span.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lang/ast.hpp"
#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/value.hpp"
#include "runtime/value_fmt.hpp"

using namespace tarvo;

namespace {

// Short builders that keep the case tables readable; list takes its items by value and moves them
// into the new list.
Value num(double d) { return Value::number(d); }
Value txt(const char* s) { return Value::text(s); }
Value list(std::vector<Value> items) { return Value::list(std::move(items)); }

// A named definition with no declared field names, so its instances hold only undeclared fields.
Value struct_def(const char* name) {
    StructDefinition d;
    d.name = name;
    return Value::struct_definition(std::move(d));
}

// A repeated name keeps its last value because of insert_or_assign. The order of the pairs does
// not fix the display order, which the cases show sorted by name.
Value instance(const Value& def, std::vector<std::pair<const char*, Value>> fields) {
    ValueMap m;
    for (auto& [k, v] : fields) m.insert_or_assign(k, v);
    return Value::struct_instance(def, std::move(m));
}

// A null name leaves UserFunction::name unset, which displays as an anonymous function.
Value named_function(const char* name) {
    UserFunction f;
    if (name) f.name = name;
    return Value::function(std::move(f));
}

// A handler that ignores its arguments and returns nihil, for tests that only need some builtin
// value to exist.
EvalResult nothing(CallContext& cx, std::span<const Value>) { return Value::nihil(); }

}  // namespace

// Value must stay 16 bytes, and copies share one heap payload with a count, so a push through b
// shows through a.
TEST(Value, IsSixteenBytesAndCopiesShareHeapPayloads) {
    static_assert(sizeof(Value) == 16);
    Value a = list({num(1)});
    Value b = a;
    b.as_list().push_back(num(2));
    EXPECT_EQ(value_to_display_string(a), "[1, 2]");
    EXPECT_EQ(a.payload()->refs, 2u);
    Value c = clone_value(a);
    EXPECT_TRUE(c.same_payload(a));
    // Reassigning c drops its share, and moving the nihil c into b drops b's share, leaving a as
    // the only owner with a count of 1.
    c = Value::nihil();
    b = std::move(c);
    EXPECT_EQ(a.payload()->refs, 1u);
    const Value& same = a;
    a = same;  // self-assignment keeps the value and its count
    EXPECT_EQ(a.payload()->refs, 1u);
    EXPECT_EQ(value_to_display_string(a), "[1, 2]");
}

// Integral values print with no decimal point, -0 prints as 0, fractions print their shortest
// round-tripping digits, and no exponent notation is used. Magnitudes inside the int64 range print
// exactly: 2^60, the double just under 2^63, and -2^63 itself. 2^63 and 2^64 print their shortest
// digits padded with zeros.
TEST(Value, NumberDisplay) {
    // 2^63, the first positive magnitude past the int64 range.
    const double two63 = 9223372036854775808.0;
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {3.0, "3"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {-0.75, "-0.75"},
        {1e-7, "0.0000001"},
        {1e20, "100000000000000000000"},
        {1e21, "1000000000000000000000"},
        {std::ldexp(1.0, 60), "1152921504606846976"},
        {std::nextafter(two63, 0.0), "9223372036854774784"},
        {-two63, "-9223372036854775808"},
        {two63, "9223372036854776000"},
        {std::ldexp(1.0, 64), "18446744073709552000"},
        {-1234.5, "-1234.5"},
        {123.456, "123.456"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(number_to_display_string(c.x), c.text) << c.x;
    // The smallest subnormal prints as 323 zeros after the point and then 5, in full positional
    // form.
    EXPECT_EQ(number_to_display_string(5e-324), "0." + std::string(323, '0') + "5");
    // DBL_MAX prints its 17 significant digits followed by 292 zeros, 309 digits in all.
    EXPECT_EQ(number_to_display_string(1.7976931348623157e308), "17976931348623157" + std::string(292, '0'));
}

// Inside lists, maps and variant payloads, texts appear quoted and escaped even in display form,
// and only a bare text differs between display and repr. Struct fields print sorted by name
// whatever order they were stored in.
TEST(Value, DisplayAndReprOfEveryKind) {
    Value titik = struct_def("Titik");
    ValueMap m;
    m.insert_or_assign("b", num(1));
    m.insert_or_assign("a", num(2));
    ValueMap bytes;  // entries sort by byte: UTF-8 lead bytes after ASCII
    bytes.insert_or_assign("\xc3\xa9", num(1));
    bytes.insert_or_assign("z", num(2));
    bytes.insert_or_assign("Z", num(3));
    // The expected text puts "a!" before "a", so the key order is not a shorter-prefix-first
    // comparison of the raw keys.
    ValueMap prefix;
    prefix.insert_or_assign("a", num(1));
    prefix.insert_or_assign("a!", num(2));
    struct Case {
        Value v;
        const char* display;
        const char* repr;
    } cases[] = {
        {Value::nihil(), "nihil", "nihil"},
        {Value::boolean(true), "benar", "benar"},
        {Value::boolean(false), "salah", "salah"},
        {txt("hi"), "hi", "\"hi\""},
        {txt("a\"b\\c\n"), "a\"b\\c\n", "\"a\\\"b\\c\n\""},
        {list({num(1), num(2.5), Value::boolean(true), Value::nihil(), list({})}), "[1, 2.5, benar, nihil, []]",
         nullptr},
        {list({txt("hi"), list({txt("x\"")})}), "[\"hi\", [\"x\\\"\"]]", nullptr},
        {Value::map(m), "{\"a\": 2, \"b\": 1}", nullptr},
        {Value::map(prefix), "{\"a!\": 2, \"a\": 1}", nullptr},
        {Value::map(bytes), "{\"Z\": 3, \"z\": 2, \"\xc3\xa9\": 1}", nullptr},
        {Value::map(), "{}", nullptr},
        {instance(titik, {{"y", num(2)}, {"x", num(1)}}), "Titik {x: 1, y: 2}", nullptr},
        {instance(titik, {}), "Titik {}", nullptr},
        {Value::enum_variant("Warna", "Merah"), "Warna::Merah", nullptr},
        {Value::enum_variant("Bentuk", "Lingkaran", {num(3), txt("r")}), "Bentuk::Lingkaran(3, \"r\")", nullptr},
        {named_function("f"), "<fungsi f>", nullptr},
        {named_function(nullptr), "<fungsi anonim>", nullptr},
        {make_builtin_value("uji_tampil", std::nullopt, nothing), "<fungsi bawaan uji_tampil>", nullptr},
        {titik, "<struktur Titik>", nullptr},
        {Value::range(1, 10), "1..10", nullptr},
        {Value::range(-3, 0), "-3..0", nullptr},
    };
    // Four views must agree for each case: display; repr, which is the display form when repr is
    // null; the Ok value of the checked display; and fmt through the Value formatter, wrapped in
    // angle brackets.
    for (const Case& c : cases) {
        EXPECT_EQ(value_to_display_string(c.v), c.display);
        EXPECT_EQ(value_to_repr_string(c.v), c.repr ? c.repr : c.display);
        EXPECT_EQ(value_to_display_checked(c.v, Span{1, 1}).value(), c.display);
        EXPECT_EQ(fmt::format("<{}>", c.v), std::string("<") + c.display + ">");
    }
    // value_type_name gives a struct definition and a range names of their own, and
    // value_kind_name maps a ValueKind enumerator to its language name.
    EXPECT_EQ(value_type_name(titik), "definisi_struktur");
    EXPECT_EQ(value_type_name(Value::range(0, 1)), "rentang");
    EXPECT_EQ(value_kind_name(ValueKind::FungsiBawaan), "fungsi_bawaan");
}

// Falsy values are nihil, false, empty text, zero of either sign, the empty list and the empty
// map. NaN, the text "0", any struct instance (even one with no fields), functions, struct
// definitions and even the range 0..0 are truthy.
TEST(Value, Truthiness) {
    Value s = struct_def("S");
    struct Case {
        Value v;
        bool truthy;
    } cases[] = {
        {Value::nihil(), false},        {Value::boolean(false), false}, {Value::boolean(true), true},
        {txt(""), false},               {txt("0"), true},               {num(0), false},
        {num(-0.0), false},             {num(std::nan("")), true},      {list({}), false},
        {list({num(0)}), true},         {Value::map(), false},          {instance(s, {}), true},
        {named_function("f"), true},    {Value::range(0, 0), true},     {s, true},
    };
    for (const Case& c : cases) EXPECT_EQ(value_is_truthy(c.v), c.truthy) << value_debug_string(c.v);
}

// Lists and maps compare by contents, and maps do so regardless of insertion order. Numbers follow
// IEEE rules, so NaN differs from itself and 0 equals -0. Values of different kinds never compare
// equal. Functions, builtins and struct definitions are unequal even to themselves. Instances of
// two separately made definitions named Titik compare equal, but Titik and Lain do not.
TEST(Value, Equality) {
    Value f = named_function("f");
    Value b = make_builtin_value("uji_sama", 1, nothing);
    Value d = struct_def("Titik");
    ValueMap m1, m2;
    m1.insert_or_assign("a", num(1));
    m1.insert_or_assign("b", list({txt("x")}));
    m2.insert_or_assign("b", list({txt("x")}));
    m2.insert_or_assign("a", num(1));
    struct Case {
        Value a, b;
        bool equal;
    } cases[] = {
        {list({num(1), num(2)}), list({num(1), num(2)}), true},
        {list({num(1), num(2)}), list({num(1)}), false},
        {num(std::nan("")), num(std::nan("")), false},
        {num(0.0), num(-0.0), true},
        {num(1), Value::boolean(true), false},
        {txt("1"), num(1), false},
        {Value::nihil(), Value::nihil(), true},
        {Value::nihil(), Value::boolean(false), false},
        {f, f, false},
        {b, b, false},
        {d, d, false},
        {Value::map(m1), Value::map(m2), true},
        {instance(struct_def("Titik"), {{"x", num(1)}}), instance(struct_def("Titik"), {{"x", num(1)}}), true},
        {instance(struct_def("Titik"), {{"x", num(1)}}), instance(struct_def("Lain"), {{"x", num(1)}}), false},
        {Value::enum_variant("E", "A", {num(1)}), Value::enum_variant("E", "A", {num(1)}), true},
        {Value::enum_variant("E", "A", {num(1)}), Value::enum_variant("E", "B", {num(1)}), false},
        {Value::range(1, 3), Value::range(1, 3), true},
        {Value::range(1, 3), Value::range(1, 4), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(values_equal(c.a, c.b), c.equal) << value_debug_string(c.a) << " vs " << value_debug_string(c.b);
        // The checked form must give the same answer as the plain one for every acyclic case.
        EXPECT_EQ(values_equal_checked(c.a, c.b, Span{1, 1}).value(), c.equal);
    }
    Value nan_list = list({num(std::nan(""))});
    EXPECT_FALSE(values_equal(nan_list, nan_list));  // compared element by element, even with itself
}

// At the point where a value reappears inside itself, the plain display prints [...] for a list or
// {...} for a map. The checked display, the checked repr and the checked equality return errors
// carrying the Span. Plain values_equal reports false for a cyclic value, even against itself.
TEST(Value, SelfContainingValuesEndInAnErrorNotACrash) {
    Value a = list({num(1)});
    a.as_list().push_back(a);
    a.as_list().push_back(a);  // twice: a walk without cycle detection would also blow up exponentially
    EXPECT_EQ(value_to_display_string(a), "[1, [...], [...]]");
    // Span{4, 2} is row 4, column 2, and it comes back in the formatted message.
    auto shown = value_to_display_checked(a, Span{4, 2});
    ASSERT_TRUE(shown.is_err());
    EXPECT_EQ(control_flow_display_fmt(shown.error()),
              "Galat Runtime [baris 4, kolom 2]: Tidak dapat menampilkan nilai yang memuat dirinya sendiri");
    // A cycle one level down, inside a fresh list, still makes the checked repr fail.
    EXPECT_TRUE(value_to_repr_checked(list({a}), Span{1, 1}).is_err());

    auto compared = values_equal_checked(a, a, Span{5, 6});
    ASSERT_TRUE(compared.is_err());
    EXPECT_EQ(compared.error().pesan(), "Tidak dapat membandingkan nilai yang memuat dirinya sendiri");
    EXPECT_FALSE(values_equal(a, a));

    // A map holding itself through an instance.
    Value m = Value::map();
    // Here the cycle runs m -> inst -> m, through an instance field rather than a list element.
    Value inst = instance(struct_def("Kotak"), {{"isi", m}});
    m.as_map().insert_or_assign("k", inst);
    EXPECT_EQ(value_to_display_string(m), "{\"k\": Kotak {isi: {...}}}");
    EXPECT_TRUE(value_to_display_checked(m, Span{1, 1}).is_err());

    // The walk leaves no marks behind: the same cells display normally afterwards.
    a.as_list().clear();
    EXPECT_EQ(value_to_display_checked(a, Span{1, 1}).value(), "[]");
    m.as_map().clear();
    EXPECT_EQ(value_to_display_checked(inst, Span{1, 1}).value(), "Kotak {isi: {}}");

    // Break the cycles so the test does not leak.
    inst.as_struct_instance().added.reset();
}

// Like struct_def, but with declared field names, which the definition reduces to its slot_names.
Value struct_def_with_fields(const char* name, std::vector<std::string> fields) {
    StructDefinition d;
    d.name = name;
    d.field_names = std::move(fields);
    return Value::struct_definition(std::move(d));
}

// Lists the fields in iteration order as name=display, to check slot order rather than the sorted
// display order.
std::vector<std::string> field_order(const StructInstance& inst) {
    std::vector<std::string> names;
    for (const auto& [name, value] : inst) names.push_back(name + "=" + value_to_display_string(value));
    return names;
}

// Declared names take fixed slots in declaration order, and undeclared names follow in the order
// they were first set. Setting an existing name updates it in place. Iteration and to_map follow
// this order, while the display sorts fields by name.
TEST(StructInstance, DeclaredFieldsTakeSlotsAndOthersFollowInTheOrderFirstStored) {
    // A name declared twice has one slot, where it was first declared.
    Value def = struct_def_with_fields("T", {"x", "y", "x"});
    ASSERT_EQ(def.as_struct_definition().slot_names, (std::vector<std::string>{"x", "y"}));

    // The pairs come in the order z, y, x, but the slots x and y come first and the undeclared z
    // follows them.
    Value v = instance(def, {{"z", num(1)}, {"y", num(2)}, {"x", num(3)}});
    StructInstance& inst = v.as_struct_instance();
    EXPECT_EQ(field_order(inst), (std::vector<std::string>{"x=3", "y=2", "z=1"}));
    // w is new, so it goes after z; y and z are updated in the positions they already hold.
    inst.set("w", num(4));
    inst.set("y", num(5));
    inst.set("z", num(6));
    EXPECT_EQ(field_order(inst), (std::vector<std::string>{"x=3", "y=5", "z=6", "w=4"}));
    EXPECT_EQ(inst.find("q"), nullptr);
    ValueMap as_map = inst.to_map();
    std::vector<std::string> keys;
    for (const auto& [k, value] : as_map) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "y", "z", "w"}));
    EXPECT_EQ(value_to_display_string(v), "T {w: 4, x: 3, y: 5, z: 6}");
    // A declared field left out of the given map is nihil, not missing.
    EXPECT_EQ(value_to_display_string(instance(def, {{"y", num(1)}})), "T {x: nihil, y: 1}");
}

// Each LookupHint stands for one access site and is reused across instances whose definitions lay
// fields out differently. These are AB, BA, a second AB with the same names, and AB with the extra
// field c. Every lookup must still return the field of the instance actually passed, or null where
// that instance has no such field.
TEST(StructInstance, ACallSiteGuessServesOnlyTheShapeThatLeftIt) {
    Value ab = struct_def_with_fields("AB", {"a", "b"});
    Value ba = struct_def_with_fields("BA", {"b", "a"});
    Value ab_again = struct_def_with_fields("AB", {"a", "b"});  // another definition, the same names
    Value first = instance(ab, {{"a", num(1)}, {"b", num(2)}});
    Value second = instance(ba, {{"a", num(3)}, {"b", num(4)}});
    Value third = instance(ab_again, {{"b", num(6)}, {"c", num(5)}});
    Value extra = instance(ab, {{"a", num(7)}, {"b", num(8)}, {"c", num(9)}});
    // Each site names one field, as a written `objek.nama` does.
    LookupHint site_b;
    LookupHint site_c;
    struct Case {
        const Value* inst;
        const LookupHint* site;
        const char* field;
        const char* expected;
    };
    // Order matters because each case runs on the hint the earlier cases left behind. For example,
    // first.b is followed by second, whose b sits in another slot, and then by first again.
    const Case cases[] = {
        {&first, &site_b, "b", "2"},   {&first, &site_b, "b", "2"},  {&second, &site_b, "b", "4"},
        {&first, &site_b, "b", "2"},   {&third, &site_b, "b", "6"},  {&extra, &site_b, "b", "8"},
        {&second, &site_c, "c", nullptr}, {&extra, &site_c, "c", "9"}, {&third, &site_c, "c", "5"},
        {&first, &site_c, "c", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inst->as_struct_instance().def().name) + "." + c.field);
        const Value* found = find_field_hinted(c.inst->as_struct_instance(), c.field, *c.site);
        // A null expected means the instance lacks the field; second and first have no c.
        if (!c.expected) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(value_to_display_string(*found), c.expected);
    }
}

// Only the path being walked counts as a cycle. A cell reached twice side by side, or the same
// cell met on both sides of a comparison, is not one.
TEST(Value, SharedButNotCyclicValuesAreNotMistakenForCycles) {
    Value shared = list({num(1)});
    Value twice = list({shared, shared});
    EXPECT_EQ(value_to_display_checked(twice, Span{1, 1}).value(), "[[1], [1]]");
    EXPECT_TRUE(values_equal_checked(twice, twice, Span{1, 1}).value());
    // The same cell on both sides at different depths: M = [[]], L = [M]; L == M walks M on both sides.
    Value inner = list({});
    Value m = list({inner});
    Value l = list({m});
    // l is [[[]]] and m is [[]], so they differ in depth, and the comparison is Ok(false) rather
    // than a cycle error.
    auto r = values_equal_checked(l, m, Span{1, 1});
    ASSERT_TRUE(r.is_ok());
    EXPECT_FALSE(r.value());
}

// Nesting 20 × kMaxValueNesting deep must make both checked walks fail with a depth error, and
// plain equality must return false. The last block passes only if destroying a million nested
// lists does not recurse once per level.
TEST(Value, DeepNestingIsBoundedAndDropsWithoutRecursion) {
    // Enum variants nest like lists, far past what the stack could walk.
    const std::vector<Value (*)(Value)> wrappers = {
        [](Value inner) { return list({inner}); },
        [](Value inner) { return Value::enum_variant("Pohon", "Cabang", {inner}); },
    };
    for (auto wrap : wrappers) {
        Value deep = list({});
        // Each wrapper nests the previous value one level deeper, once as a list and once as an
        // enum payload.
        for (size_t i = 0; i < 20 * kMaxValueNesting; ++i) deep = wrap(deep);
        auto shown = value_to_display_checked(deep, Span{2, 3});
        ASSERT_TRUE(shown.is_err());
        EXPECT_EQ(shown.error().pesan(), "Nilai bersarang terlalu dalam untuk ditampilkan");
        auto compared = values_equal_checked(deep, deep, Span{2, 3});
        ASSERT_TRUE(compared.is_err());
        EXPECT_EQ(compared.error().pesan(), "Nilai bersarang terlalu dalam untuk dibandingkan");
        EXPECT_FALSE(values_equal(deep, deep));
    }

    // Dropping a million nested lists must not recurse once per level.
    Value huge = list({});
    for (int i = 0; i < 1000000; ++i) huge = list({huge});
    // Dropping the last reference here releases the whole chain at once.
    huge = Value::nihil();
    SUCCEED();
}

// Each of the 40 levels holds the one below twice, so a checked walk of the doubled list must fail
// with kTooLargeMessage. The same holds for a variant, an instance and a map that wrap it.
TEST(Value, SharedPartsThatWouldMakeATextTooLargeStopTheDisplayEarly) {
    // Each level holds the one below twice: 2^40 copies of [1] when shown.
    Value doubled = list({num(1)});
    for (int i = 0; i < 40; ++i) doubled = list({doubled, doubled});
    Value variant = Value::enum_variant("Pohon", "Cabang", {doubled, num(1)});
    Value inst = instance(struct_def("Kotak"), {{"isi", doubled}});
    for (const Value& v : {doubled, variant, inst, Value::map(ValueMap{{"k", doubled}})}) {
        auto shown = value_to_display_checked(v, Span{3, 4});
        ASSERT_TRUE(shown.is_err());
        EXPECT_EQ(shown.error().pesan(), kTooLargeMessage);
        EXPECT_TRUE(value_to_repr_checked(v, Span{3, 4}).is_err());
    }
    // The forms that cannot fail show the outermost marker alone.
    EXPECT_EQ(value_to_display_string(doubled), "[...]");
    EXPECT_EQ(value_to_repr_string(variant), "Pohon::Cabang(...)");
    EXPECT_EQ(value_to_display_string(inst), "Kotak {...}");
    EXPECT_EQ(fmt::format("<{}>", list({doubled})), "<[...]>");

    // Shared parts that fit are shown whole, also past the size at which the
    // text is counted before it is built.
    Value fits = list({txt("a\"b")});
    size_t length = 8;  // ["a\"b"]
    // Each round wraps L as [L, {"k": L}], adding 11 characters: 2 brackets, 2 braces, 2
    // comma-space, 3 for "k" and 2 for colon-space. Starting from 8, eighteen rounds give 19 ×
    // 2^18 − 11 = 4980725 characters.
    for (int i = 0; i < 18; ++i) {
        fits = list({fits, Value::map(ValueMap{{"k", fits}})});
        length = 2 * length + 11;  // [L, {"k": L}]
    }
    std::string text = value_to_display_checked(fits, Span{1, 1}).value();
    EXPECT_EQ(text.size(), length);
    EXPECT_GT(length, size_t{1} << 22);
    // The text opens with 19 brackets, one per round plus the innermost list, followed by the
    // 7-character element: 26 characters.
    EXPECT_EQ(text.substr(0, 26), std::string(19, '[') + "\"a\\\"b\"]");
    std::string closing;
    for (int i = 0; i < 18; ++i) closing += "}]";
    // The text closes with the innermost element and then one }] per round: 7 + 36 = 43
    // characters.
    EXPECT_EQ(text.substr(text.size() - 43), "\"a\\\"b\"]" + closing);
}

// The depth bound alone is not enough here. A value 10 levels under kMaxValueNesting is walked on
// a thread with a 512 KiB stack, and both checked walks must stop with their depth error instead
// of overflowing it. Job carries the value in and the two outcomes out, and they are compared
// after the join.
TEST(Value, WalksStopBeforeASmallThreadStackRunsOut) {
    Value deep = list({});
    for (size_t i = 0; i + 10 < kMaxValueNesting; ++i) deep = list({deep});
    struct Job {
        Value* value;
        std::string shown, compared;
    } job{&deep, {}, {}};
    auto run = [](void* raw) -> void* {
        auto* j = static_cast<Job*>(raw);
        auto shown = value_to_display_checked(*j->value, Span{1, 1});
        j->shown = shown.is_ok() ? "ok" : shown.error().pesan();
        auto compared = values_equal_checked(*j->value, *j->value, Span{1, 1});
        j->compared = compared.is_ok() ? "ok" : compared.error().pesan();
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.shown, "Nilai bersarang terlalu dalam untuk ditampilkan");
    EXPECT_EQ(job.compared, "Nilai bersarang terlalu dalam untuk dibandingkan");
}

// The debug form names the kind and wraps its payload, quoting texts; the table tests print it
// next to a failing case.
TEST(Value, DebugForm) {
    EXPECT_EQ(value_debug_string(Value::nihil()), "Nihil");
    EXPECT_EQ(value_debug_string(Value::boolean(true)), "Boolean(true)");
    EXPECT_EQ(value_debug_string(num(5)), "Angka(5)");
    EXPECT_EQ(value_debug_string(txt("hi")), "Teks(\"hi\")");
    EXPECT_EQ(value_debug_string(list({txt("a")})), "Daftar([\"a\"])");
}
