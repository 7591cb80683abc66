// The JSON text reader against the library parser it replaced: for every
// input both must give the same value (member order, number bits and text
// bytes included) or the same error message.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "stdlib/json_reader.hpp"

using namespace tarvo;
using nlohmann::json;

namespace {

// The reading that `dari_json` had before: the library's strict parser
// feeding values to a builder, errors placed where the parser stopped.
class LibraryBuilder {
public:
    // Each SAX callback returns true to let the parse go on; a false return stops it. All three
    // number kinds become doubles, and binary values become nihil.
    bool null() { return put(Value()); }
    bool boolean(bool b) { return put(Value::boolean(b)); }
    bool number_integer(json::number_integer_t n) { return put(Value::number(static_cast<double>(n))); }
    bool number_unsigned(json::number_unsigned_t n) { return put(Value::number(static_cast<double>(n))); }
    bool number_float(json::number_float_t x, const json::string_t&) { return put(Value::number(x)); }
    bool string(json::string_t& s) { return put(Value::text(std::move(s))); }
    bool binary(json::binary_t&) { return put(Value()); }
    // The size hint goes unused, since containers grow as items arrive.
    bool start_object(std::size_t) { return open(Value::map()); }
    // The key waits here until the next put moves it into the open map.
    bool key(json::string_t& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value::list()); }
    bool end_array() { return close(); }
    // The parser's position is kept for library_reading to turn into an offset, and returning
    // false ends the parse.
    bool parse_error(std::size_t position, const std::string&, const json::exception&) {
        position_ = position;
        return false;
    }

    // Set when a container would pass the read depth, so that failure can be told apart from a
    // syntax error.
    bool too_deep = false;
    std::size_t position_ = 0;
    Value root;

private:
    // With nothing open, the value becomes the root. Otherwise it goes to the back of the open
    // list, or into the open map under the pending key. The move leaves that key empty for the
    // next member.
    bool put(Value v) {
        if (open_.empty()) root = std::move(v);
        else if (open_.back().is_list()) open_.back().as_list().push_back(std::move(v));
        else map_insert(open_.back(), std::move(key_), std::move(v));
        return true;
    }
    // The check counts the new level: with n containers open, another is refused once n + 1
    // reaches kMaxJsonReadDepth. The container is placed in its parent before it is pushed onto
    // open_, and later items go to the copy on open_. Both must therefore share one container for
    // those items to reach root.
    bool open(Value container) {
        if (open_.size() + 1 >= kMaxJsonReadDepth) {
            too_deep = true;
            return false;
        }
        put(container);
        open_.push_back(std::move(container));
        return true;
    }
    // Popping returns put to the enclosing container.
    bool close() {
        open_.pop_back();
        return true;
    }
    // Containers still being filled, outermost first.
    std::vector<Value> open_;
    std::string key_;
};

// A value written so that any difference shows: maps in iteration order,
// numbers by their bits, texts byte by byte.
void describe(const Value& v, std::string& out) {
    // Numbers are written as their 64 raw bits in hex, so 0 and -0, or two NaNs with different
    // bits, differ. Texts are written as hex bytes, so any byte difference shows. Maps are written
    // in iteration order and marked "{union " when map_object reports may_be_c_union, so the
    // reader must set that flag exactly as map_insert does for the builder.
    switch (v.kind()) {
        case ValueKind::Nihil: out += "null"; break;
        case ValueKind::Boolean: out += v.as_bool() ? "true" : "false"; break;
        case ValueKind::Angka: {
            const double x = v.as_number();
            uint64_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            out += fmt::format("{:016x}", bits);
            break;
        }
        case ValueKind::Teks:
            out += '"';
            for (unsigned char c : v.as_text()) out += fmt::format("{:02x}", c);
            out += '"';
            break;
        case ValueKind::Daftar:
            out += '[';
            for (const Value& item : v.as_list()) {
                describe(item, out);
                out += ',';
            }
            out += ']';
            break;
        case ValueKind::Kamus:
            out += map_object(v).may_be_c_union ? "{union " : "{";
            for (const auto& [key, item] : v.as_map()) {
                out += key;
                out += '=';
                describe(item, out);
                out += ',';
            }
            out += '}';
            break;
        default: out += "?"; break;
    }
}

// The strict parse refuses trailing input, and comments stay disallowed. On failure, a depth
// refusal becomes "too deep". Otherwise the parser's position is stepped back one to the byte
// where it stopped, or clamped to the text's length when it lies beyond the end.
// json_syntax_error_message then builds, from that offset, the message the reader must match.
std::string library_reading(const std::string& text) {
    LibraryBuilder builder;
    if (json::sax_parse(text, &builder, json::input_format_t::json, true, false)) {
        std::string out;
        describe(builder.root, out);
        return out;
    }
    if (builder.too_deep) return "too deep";
    const size_t offset = builder.position_ > text.size() ? text.size() : builder.position_ - 1;
    return json_syntax_error_message(text, offset);
}

// Nesting errors carry "bersarang" and are reduced to "too deep", since the builder only knows
// that the limit was hit. Other messages compare in full.
std::string our_reading(const std::string& text) {
    Result<Value, ControlFlow> r = read_json_text(text, Span{1, 1});
    if (r.is_err()) {
        const std::string message = r.error().pesan();
        return message.find("bersarang") != std::string::npos ? "too deep" : message;
    }
    std::string out;
    describe(r.value(), out);
    return out;
}

// Writes open `levels` times, then close `levels` times; an empty close leaves the document
// unterminated.
std::string nested(const std::string& open, const std::string& close, int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
}

// The static list is built once. Each group probes one part of the grammar with cases on both
// sides of a boundary, such as 127 and 128 levels.
const std::vector<std::string>& tricky_inputs() {
    static const std::vector<std::string> inputs = {
        // Empty input, white space, NUL bytes, the byte order mark.
        "", " ", "\t\n\r [ 1 ]\r\n", "\v1", "\f1", std::string("\0", 1), std::string("[1]\0xyz", 7),
        std::string("[\0", 2), "\xEF\xBB\xBF[1]", "\xEF\xBB\xBF", "\xEF\xBB\xBF \"a\"", "\xEF", "\xEF\xBB",
        "\xEF\xBB\xBE", "\xEF\x00", "[1]\xEF\xBB\xBF",
        // Escapes and surrogates.
        R"("\"\\\/\b\f\n\r\t")", R"("\u0041\u00e9\u20AC\u0000")", R"("\uD83D\uDE00x")", R"("\ud83d\ude00")",
        R"("\uD83D")", R"("\uD83Dx")", R"("\uD83D\u0041")", R"("\uD83D\uD83D")", R"("\uDE00")", R"("\uD83D\)",
        R"("\uD83D\)" "\"", R"("\u12")", R"("\u12G4")", R"("\U0041")", R"("\x")", R"("\)", R"("abc)", "\"",
        R"(["a\nb", "c"])", "\"a\\",
        // Bytes that are not UTF-8, and ones that are.
        "\"\xC0\x80\"", "\"\xC1\xBF\"", "\"\xC2\"", "\"\xC2\x7F\"", "\"\xC2\x80\"", "\"\xDF\xBF\"",
        "\"\xE0\x80\x80\"", "\"\xE0\xA0\x80\"", "\"\xED\x9F\xBF\"", "\"\xED\xA0\x80\"", "\"\xEE\x80\"",
        "\"\xEF\xBF\xBF\"", "\"\xF0\x8F\xBF\xBF\"", "\"\xF0\x90\x80\x80\"", "\"\xF4\x8F\xBF\xBF\"",
        "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xFF\"", "\"\x80\"", "\"a\xF0\x9F\x98", "\xC3\xA9",
        // Control characters inside strings.
        "\"\x01\"", "\"\x1f\"", "\"a\nb\"", "\"\x7f\"", std::string("\"\0\"", 3), "\"\t\"",
        // Numbers.
        "0", "-0", "-0.0", "0.0", "-0e0", "-0E+0", "01", "-01", "1.", ".5", "-", "+1", "1e", "1e+", "1e-", "1E-2",
        "1e400", "-1e400", "1e-400", "-1e-400", "2.2250738585072011e-308", "4.9e-324", "2e-324",
        "9007199254740993", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "9999999999999999999", "-9999999999999999999", "12345678901234567890123",
        "99999999999999999999e-5", "1.7976931348623157e308", "1.7976931348623159e308", std::string(400, '9'),
        "123abc", "-x", "1.e5", "1ee5", "0x10", "1.5e3.2", "[1e400]", "{1e400:1}", "- 1", "-", "2.", "2.e", "NaN",
        "Infinity", "-Infinity",
        // Literals.
        "true", "false", "null", "tru", "truex", "nul", "nulll", "fals", "True", "[true,false,null]", "t", "n\"",
        // Structures.
        "[]", "{}", "[[]]", "[{}]", "[1,2,]", R"({"a":1,})", R"({"a" 1})", R"({"a":})", "{,}", "[,]", "{1:2}",
        R"({"a":1 "b":2})", R"({"a":1,"a":2,"b":3,"a":4})", R"({"z":1,"a":{"y":[1,{"b":2}],"x":null}})",
        R"({"_tipe_c_union":"U","x":1})", R"({"x":{"_tipe_c_union":1}})", R"({"":""})", "[1 2]", "[1,,2]", "[",
        "{", "]", "}", ":", ",", R"({"a")", R"({"a":)", R"({"a":1)", R"({"a":1,)", R"({"a":1,"b")", "[1,",
        R"(["a","a","a",{"k":"a"}])", R"({"k":"pelanggan 1","k2":"pelanggan 1"})",
        // Trailing garbage.
        "1 2", "[1] x", "{} {}", R"("a" "b")", "1 \n\n  x", "[] ]", "null,", "\"é\" 1", "[\"é\",\n  \"ü\" x]",
        "[\"é\",\n  \"ü\",\n\xC3\xA9]",
        // Nesting at and past the limit, and an error after the limit.
        nested("[", "]", 127), nested("[", "]", 128), nested("[", "]", 300), nested("{\"a\":", "}", 127),
        nested("{\"a\":", "}", 128), nested("[", "", 127), nested("[", "", 128), nested("[", "", 127) + "x",
        nested("[{\"k\":", "}]", 63), nested("[{\"k\":", "}]", 64),
    };
    return inputs;
}

// Each input must give the same full value description or the same full message, and a mismatch
// prints the input.
TEST(JsonReader, ReadsEveryTrickyInputAsTheLibraryParserDid) {
    for (const std::string& text : tricky_inputs()) EXPECT_EQ(our_reading(text), library_reading(text)) << text;
}

// Random edits of small documents: inserted, removed and replaced bytes from
// the set that matters to the grammar.
TEST(JsonReader, ReadsEditedDocumentsAsTheLibraryParserDid) {
    // Small documents that together hold every value kind, escapes, a surrogate pair, multibyte
    // text and a number past the 64-bit range, so random edits land near all of them.
    const std::vector<std::string> seeds = {
        R"({"id": 12, "nama": "pelanggan \u00e9\n", "aktif": true, "nilai": [1, -2.5e3, 0], "x": null})",
        R"([{"a": {"b": [[], {}]}}, "\uD83D\uDE00", -0, 1E+2, false])",
        "\xEF\xBB\xBF [\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\", 18446744073709551616, {\"\": \"\"}]",
    };
    // The NUL byte is appended on its own, because a string built from a literal stops at its
    // first NUL.
    const std::string alphabet = std::string("{}[]:,\"\\/ \n\t-+.eE0159aftnulrsbuDdC\x80\xBF\xC3\xE2\xED\xF0\xF4\xFF\xEF\xBB") +
                                 std::string(1, '\0');
    // A fixed seed makes every run edit the same texts, so a failure can be reproduced.
    std::mt19937 random(20261217);
    // Uniform over 0 to n-1, so n must not be zero.
    auto pick = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[pick(seeds.size())];
        const size_t edits = 1 + pick(3);
        // Makes one to three edits, stopping early if erasing has emptied the text, since picking
        // a position needs a non-empty text.
        for (size_t e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = pick(text.size());
            switch (pick(3)) {
                case 0: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
                // erase clamps the count at the end of the text, so up to four bytes go.
                case 1: text.erase(at, 1 + pick(4)); break;
                default: text[at] = alphabet[pick(alphabet.size())]; break;
            }
        }
        // ASSERT stops at the first differing text, so one fault does not report thousands of
        // failures.
        ASSERT_EQ(our_reading(text), library_reading(text)) << text;
    }
}

// The reader must give each object and array its own payload even when they are equal, so changing
// one leaves its twin as it was. The display check confirms that only the first map and the first
// list changed.
TEST(JsonReader, EqualTextsMayBeSharedButContainersNeverAre) {
    Result<Value, ControlFlow> r = read_json_text(R"([{"a":"x"},{"a":"x"},[1],[1]])", Span{1, 1});
    ASSERT_TRUE(r.is_ok());
    const std::vector<Value>& items = r.value().as_list();
    EXPECT_NE(items[0].payload(), items[1].payload());
    EXPECT_NE(items[2].payload(), items[3].payload());
    items[0].as_map().insert_or_assign("a", Value::number(1));
    items[2].as_list().push_back(Value::number(2));
    EXPECT_EQ(value_to_display_string(r.value()), R"([{"a": 1}, {"a": "x"}, [1, 2], [1]])");
}

}  // namespace
