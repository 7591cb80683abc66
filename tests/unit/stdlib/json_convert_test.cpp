// Conversion between values and JSON documents, and the text reader and
// writer of dari_json and ke_json.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "stdlib/json_convert.hpp"

using namespace tarvo;
using nlohmann::json;

namespace {

// Converts at a fixed span. On failure it records a non-fatal failure carrying the error's message
// and returns a null document, so the calling test still reaches its own checks. The message
// expression touches r.error() only on the failing branch.
json to_json(const Value& v) {
    Result<json, ControlFlow> r = value_to_json(v, Span{1, 1});
    EXPECT_TRUE(r.is_ok()) << (r.is_ok() ? "" : r.error().pesan());
    return r.is_ok() ? r.release_value() : json();
}

}  // namespace

// Whole numbers that fit become integer kinds: non-negative ones unsigned and negative ones
// signed. Fractions, wholes outside both 64-bit ranges, NaN and the infinities do not. For
// example, 18446744073709549568 is the largest double below 2^64 and stays unsigned, while 2^64
// itself becomes a float. Likewise -2^63 is the lowest signed value and stays an integer, while
// -1e19 below it is a float. Minus zero loses its sign and writes "0".
TEST(ValueToJson, NumbersBecomeIntegersWhenWholeAndInRange) {
    struct Case {
        double x;
        json::value_t type;
        std::string text;
    };
    const Case cases[] = {
        {3.0, json::value_t::number_unsigned, "3"},
        {-0.0, json::value_t::number_unsigned, "0"},
        {2.5, json::value_t::number_float, "2.5"},
        {-1, json::value_t::number_integer, "-1"},
        {-9223372036854775808.0, json::value_t::number_integer, "-9223372036854775808"},
        {18446744073709549568.0, json::value_t::number_unsigned, "18446744073709549568"},
        {18446744073709551616.0, json::value_t::number_float, "1.8446744073709552e+19"},
        {1e20, json::value_t::number_float, "1e+20"},
        {-1e19, json::value_t::number_float, "-1e+19"},
        {std::nan(""), json::value_t::null, "null"},
        {-HUGE_VAL, json::value_t::null, "null"},
    };
    // Both the kind and the dumped text are checked, and the text also labels a failing kind.
    for (const Case& c : cases) {
        json j = to_json(Value::number(c.x));
        EXPECT_EQ(j.type(), c.type) << c.text;
        EXPECT_EQ(j.dump(), c.text);
    }
}

// An instance turns into an object of its fields. The definition, the range and the enum variant
// each turn into a string of their display text.
TEST(ValueToJson, InstancesWriteTheirFieldsAndOtherKindsTheirDisplayText) {
    Value def = Value::struct_definition(StructDefinition{"Titik", {"x", "y"}, {}, nullptr});
    ValueMap fields;
    fields.insert_or_assign("x", Value::number(1));
    fields.insert_or_assign("y", Value::list({Value::text("a")}));
    EXPECT_EQ(to_json(Value::struct_instance(def, std::move(fields))).dump(), R"({"x":1,"y":["a"]})");
    EXPECT_EQ(to_json(Value::list({def, Value::range(1, 3), Value::enum_variant("Warna", "Merah")})).dump(),
              R"(["<struktur Titik>","1..3","Warna::Merah"])");
}

// The list holds a map that holds the list again, so a walk through it would never end. Conversion
// must stop with an error placed at the span's line.
TEST(ValueToJson, RefusesValuesThatContainThemselves) {
    Value list = Value::list({Value::number(1)});
    Value map = Value::map();
    map.as_map().insert_or_assign("daftar", list);
    list.as_list().push_back(map);
    Result<json, ControlFlow> r = value_to_json(list, Span{4, 2});
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().pesan(), "Tidak dapat mengubah nilai yang memuat dirinya sendiri menjadi JSON");
    EXPECT_EQ(r.error().baris(), 4u);
    list.as_list().clear();  // breaks the cycle so that both are freed
}

// A single byte that cannot appear in UTF-8, inside a nested text, is enough for write_json_text
// to refuse the whole value.
TEST(WriteJsonText, TextThatIsNotUtf8CannotBeWritten) {
    Result<std::string, ControlFlow> r = write_json_text(Value::list({Value::text(std::string("a\xff"))}), false,
                                                         Span{2, 3});
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().pesan(), "Gagal membuat JSON: teks memuat byte yang bukan UTF-8 sah");
}

// Malformed byte sequences are refused wherever they sit: in a top-level text, in a list item
// after a valid one, or in a map key. Well-formed multibyte text passes through unescaped, while
// the newline is escaped.
TEST(WriteJsonText, EveryTextAndKeyIsCheckedForUtf8) {
    auto keyed = [](const char* key) {
        ValueMap m;
        m.insert_or_assign(key, Value::number(1));
        return Value::map(std::move(m));
    };
    struct Case {
        Value value;
        const char* written;  // nullptr: refused
    };
    const Case cases[] = {
        {Value::text("\xc3"), nullptr},
        {Value::text("ab\xed\xa0\x80"), nullptr},
        {Value::text("\xf4\x90\x80\x80"), nullptr},
        {Value::list({Value::text("ok"), Value::text("\x80z")}), nullptr},
        {keyed("k\xfe"), nullptr},
        {Value::text("\xef\xbf\xbd\xf0\x9f\x98\x80\n"), "\"\xef\xbf\xbd\xf0\x9f\x98\x80\\n\""},
        {keyed("\xc3\xa9"), "{\"\xc3\xa9\":1}"},
    };
    for (const Case& c : cases) {
        Result<std::string, ControlFlow> r = write_json_text(c.value, false, Span{1, 1});
        // ASSERT ends the test at the first case whose outcome differs, printing the value's
        // display text for cases that should have been refused.
        if (c.written == nullptr) {
            ASSERT_TRUE(r.is_err()) << value_to_display_string(c.value);
            EXPECT_EQ(r.error().pesan(), "Gagal membuat JSON: teks memuat byte yang bukan UTF-8 sah");
        } else {
            ASSERT_TRUE(r.is_ok()) << r.error().pesan();
            EXPECT_EQ(r.value(), c.written);
        }
    }
}

// The writer is held to the library's own dump byte for byte, both compact and with two-space
// indent. Key order, escapes, number forms and spacing must all match it.
TEST(WriteJsonText, WritesWhatTheDocumentDumps) {
    // Keys out of order (also as bytes past ASCII), every escape, numbers of
    // each form, empty and nested containers, an instance and a display text.
    Value def = Value::struct_definition(StructDefinition{"Titik", {"y", "x"}, {}, nullptr});
    ValueMap fields;
    fields.insert_or_assign("y", Value::number(-0.0));
    fields.insert_or_assign("x", Value::list());
    ValueMap inner;
    inner.insert_or_assign("\xc3\xa9", Value::number(1e-7));
    inner.insert_or_assign("Z", Value::map());
    inner.insert_or_assign("a", Value::list({Value::number(0.1), Value::number(-1e300), Value::number(std::nan(""))}));
    ValueMap outer;
    // The explicit length 17 keeps the embedded NUL and the trailing '.' in the text; built from
    // the literal alone, the string would end at the NUL.
    outer.insert_or_assign("teks", Value::text(std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f \xe2\x82\xac\0.", 17)));
    outer.insert_or_assign("isi", Value::map(std::move(inner)));
    outer.insert_or_assign("titik", Value::struct_instance(def, std::move(fields)));
    // The empty key sorts before every other key. The list mixes false, nihil, a range written as
    // its display text and a negative whole number.
    outer.insert_or_assign("", Value::list({Value::boolean(false), Value(), Value::range(1, 3), Value::number(-7)}));
    const Value v = Value::map(std::move(outer));
    for (bool pretty : {false, true}) {
        Result<std::string, ControlFlow> written = write_json_text(v, pretty, Span{1, 1});
        ASSERT_TRUE(written.is_ok()) << written.error().pesan();
        // dump(-1) is the library's compact form and dump(2) its indented form.
        EXPECT_EQ(written.value(), to_json(v).dump(pretty ? 2 : -1)) << pretty;
    }
}

// The unsigned 18446744073709551615 becomes the nearest double, 2^64, shown as
// 18446744073709552000. Likewise 2^53 + 1 in the next check has no double and rounds to 2^53.
TEST(JsonToValue, MapsEveryKindAndSurvivesAnyDepth) {
    json doc = json::parse(R"({"a": [null, true, -2, 18446744073709551615, 0.5, "é"], "b": {}})");
    EXPECT_EQ(value_to_display_string(json_to_value(doc)),
              R"({"a": [nihil, benar, -2, 18446744073709552000, 0.5, "é"], "b": {}})");
    EXPECT_EQ(value_to_display_string(json_to_value(json(9007199254740993ULL))), "9007199254740992");

    // A document far deeper than any stack would allow a recursive walk.
    json deep = json::array();
    // tip walks into the newest innermost array. The pointer stays valid because no array is
    // touched again after the step into its first item.
    json* tip = &deep;
    for (int i = 0; i < 200000; ++i) {
        tip->push_back(json::array());
        tip = &(*tip)[0];
    }
    tip->push_back(7);
    // Two hundred thousand levels would overflow the stack if json_to_value recursed once per
    // level, so the conversion must walk without per-level recursion.
    Value v = json_to_value(deep);
    // Each step copies the only item out before assigning, peeling off one level, so after the
    // loop v is the innermost list holding 7.
    for (int i = 0; i < 200000; ++i) v = Value(v.as_list()[0]);
    EXPECT_EQ(value_to_display_string(v), "[7]");
}

// Read depth is capped: 127 nested arrays read, and 128 are refused with the span's line. Syntax
// errors give a 1-based line and column counted in characters. In "\"é\" 1" the stray 1 is the
// fifth character, at column 5, though it is the sixth byte. In "[1, 2,]" column 7 is the closing
// bracket after the trailing comma, and "[1" ends at column 3, one past its last character.
TEST(ReadJsonText, NestingIsBoundedAndErrorsAreJsonTidakValid) {
    auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
    EXPECT_TRUE(read_json_text(nested(127), Span{1, 1}).is_ok());
    Result<Value, ControlFlow> r = read_json_text(nested(128), Span{5, 6});
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().pesan(), "JSON tidak valid: bersarang 128 tingkat atau lebih dalam");
    EXPECT_EQ(r.error().baris(), 5u);

    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"[1, 2,]", "JSON tidak valid: kesalahan sintaks pada baris 1, kolom 7"},
        {"{\"a\":\n  x}", "JSON tidak valid: kesalahan sintaks pada baris 2, kolom 3"},
        {"\"é\" 1", "JSON tidak valid: kesalahan sintaks pada baris 1, kolom 5"},
        {"[1", "JSON tidak valid: teks berakhir sebelum dokumen selesai (baris 1, kolom 3)"},
        {"\"a\xff\"", "JSON tidak valid: kesalahan sintaks pada baris 1, kolom 3"},
    };
    for (const Case& c : cases) {
        Result<Value, ControlFlow> e = read_json_text(c.text, Span{1, 1});
        ASSERT_TRUE(e.is_err()) << c.text;
        EXPECT_EQ(e.error().pesan(), c.message) << c.text;
    }
}
