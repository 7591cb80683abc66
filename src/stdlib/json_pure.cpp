// The plain JSON reader and writer.  The reader works on the document's code
// points (so positions in messages count characters) and calls itself once
// per nested array or object, up to kMaxPureJsonDepth levels.
#include "stdlib/json_pure.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <fmt/core.h>

#include "base/utf8.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// --- the value ------------------------------------------------------------------------

PureJsonValue PureJsonValue::boolean(bool b) {
    // Each factory starts from a default-constructed value (the one the reader returns for
    // `null`), then sets the kind and the one field that carries its payload.
    PureJsonValue v;
    v.kind_ = Kind::Bool;
    v.bool_ = b;
    return v;
}

PureJsonValue PureJsonValue::number(double x) {
    PureJsonValue v;
    v.kind_ = Kind::Number;
    v.number_ = x;
    return v;
}

PureJsonValue PureJsonValue::text(std::string s) {
    PureJsonValue v;
    v.kind_ = Kind::Text;
    v.text_ = std::move(s);
    return v;
}

PureJsonValue PureJsonValue::array(Array items) {
    PureJsonValue v;
    v.kind_ = Kind::Array;
    v.array_ = std::move(items);
    return v;
}

PureJsonValue PureJsonValue::object(Object members) {
    PureJsonValue v;
    v.kind_ = Kind::Object;
    // The object is held behind a unique_ptr, so the copy constructor and copy assignment below
    // clone it rather than share it.
    v.object_ = std::make_unique<Object>(std::move(members));
    return v;
}

// Copies every field and deep-copies the object members; a value whose object pointer is null
// stays null, so non-object values copy cheaply.
PureJsonValue::PureJsonValue(const PureJsonValue& o)
    : kind_(o.kind_), bool_(o.bool_), number_(o.number_), text_(o.text_), array_(o.array_),
      object_(o.object_ ? std::make_unique<Object>(*o.object_) : nullptr) {}

PureJsonValue& PureJsonValue::operator=(const PureJsonValue& o) {
    // Self-assignment is skipped. Otherwise a complete copy is built first and then assigned from
    // that temporary, so the object members are replaced by a fresh clone.
    if (this != &o) *this = PureJsonValue(o);
    return *this;
}

PureJsonValue::~PureJsonValue() = default;

// --- shared pieces -----------------------------------------------------------------------

bool is_pure_white_space(char32_t c) noexcept {
    // Accepts far more than JSON's four whitespace characters: tab through carriage return, space,
    // next line, no-break space, the Unicode space separators, and the line and paragraph
    // separators. A U+3000 between tokens is skipped like a space.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Works on decoded code points, so multi-byte spaces are trimmed too. `first` stays at s.size()
// until a non-space is found, and `last` ends just past the latest one. For "  ab " that gives
// first 2 and last 4, so "ab"; an empty or all-space input gives an empty view.
std::string_view trim_pure_white_space(std::string_view s) {
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size();) {
        const Utf8Char c = utf8_decode(s, i);
        if (!is_pure_white_space(c.code_point)) {
            if (first == s.size()) first = i;
            last = i + c.length;
        }
        i += c.length;
    }
    return first == s.size() ? std::string_view() : s.substr(first, last - first);
}

std::optional<double> decimal_text_to_double(std::string_view s) {
    double x = 0.0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, x);
    // The whole text must be consumed and must not be empty: "1e" parses as 1 but stops before the
    // 'e', so it is refused.
    if (ptr != last || s.empty()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value unset on overflow and underflow; strtod
        // gives the rounded result (an infinity or zero) for the same text.
        const std::string copy(s);
        // The copy adds the terminating NUL that strtod needs and a string_view lacks; "1e999"
        // becomes infinity here instead of failing.
        return std::strtod(copy.c_str(), nullptr);
    }
    if (ec != std::errc()) return std::nullopt;
    return x;
}

// --- reading --------------------------------------------------------------------------------

namespace {

using Chars = std::vector<char32_t>;

// Renders one code point as UTF-8 for error messages.
std::string char_text(char32_t c) {
    std::string s;
    utf8_append(s, c);
    return s;
}

void skip_white_space(const Chars& chars, size_t end, size_t& pos) {
    while (pos < end && is_pure_white_space(chars[pos])) ++pos;
}

// The length check comes first, so a word cut off by the end of input never reads past `end`.
bool word_at(const Chars& chars, size_t end, size_t pos, std::string_view word) {
    if (end - pos < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (chars[pos + k] != static_cast<char32_t>(word[k])) return false;
    return true;
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Four characters after \u as an unsigned hexadecimal number; a leading '+'
// is accepted, as the number reader of the original grammar did.
std::optional<char32_t> hex_escape(const Chars& chars, size_t at) {
    size_t k = chars[at] == '+' ? 1 : 0;
    if (k == 4) return std::nullopt;
    char32_t value = 0;
    for (; k < 4; ++k) {
        const char32_t c = chars[at + k];
        int d;
        if (c >= '0' && c <= '9') d = static_cast<int>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<int>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<int>(c - 'A' + 10);
        else return std::nullopt;
        // At most four hex digits, so the result never exceeds 0xFFFF.
        value = value * 16 + static_cast<char32_t>(d);
    }
    return value;
}

// Shares the decoded code points by reference. Every method advances the caller's position in
// place, and `depth` counts the containers already open around the current value.
class Reader {
public:
    Reader(const Chars& chars, size_t end) : chars_(chars), end_(end) {}

    // Chooses the token from its first character after whitespace. Whitespace after the value is
    // left for the caller to skip.
    Result<PureJsonValue, std::string> value(size_t& pos, size_t depth) {
        skip_white_space(chars_, end_, pos);
        if (pos >= end_) return Err(std::string("Input JSON berakhir sebelum waktunya"));
        const char32_t c = chars_[pos];
        if (c == '"') return PureJsonValue::text(TRY(parse_pure_json_string(chars_, end_, pos)));
        if (c == 't' || c == 'f') {
            if (word_at(chars_, end_, pos, "true")) {
                pos += 4;
                return PureJsonValue::boolean(true);
            }
            if (word_at(chars_, end_, pos, "false")) {
                pos += 5;
                return PureJsonValue::boolean(false);
            }
            return Err(fmt::format("Token boolean tidak valid di posisi {}", pos));
        }
        if (c == 'n') {
            if (!word_at(chars_, end_, pos, "null")) return Err(fmt::format("Token tidak dikenal di posisi {}", pos));
            pos += 4;
            return PureJsonValue();
        }
        if (c == '[' || c == '{') {
            // The top-level value is read at depth 0. A container opened when the depth already
            // equals kMaxPureJsonDepth is refused, so at most that many levels nest.
            if (depth >= kMaxPureJsonDepth)
                return Err(fmt::format("JSON bersarang lebih dari {} tingkat di posisi {}", kMaxPureJsonDepth, pos));
            return c == '[' ? array(pos, depth + 1) : object(pos, depth + 1);
        }
        if (c == '-' || is_digit(c)) return number(pos);
        return Err(fmt::format("Karakter tidak valid '{}' pada indeks {}", char_text(c), pos));
    }

private:
    // Scans the widest run shaped like a number (sign, digits, fraction, exponent) without
    // checking it. decimal_text_to_double then decides, so a lone "-" fails there and "01" reads
    // as 1.
    Result<PureJsonValue, std::string> number(size_t& pos) {
        const size_t start = pos;
        auto digits = [&] {
            while (pos < end_ && is_digit(chars_[pos])) ++pos;
        };
        if (chars_[pos] == '-') ++pos;
        digits();
        if (pos < end_ && chars_[pos] == '.') {
            ++pos;
            digits();
        }
        if (pos < end_ && (chars_[pos] == 'e' || chars_[pos] == 'E')) {
            ++pos;
            if (pos < end_ && (chars_[pos] == '+' || chars_[pos] == '-')) ++pos;
            digits();
        }
        std::string text;
        // Only '-', '+', '.', 'e', 'E' and digits were scanned, so narrowing each code point to a
        // char keeps it exact.
        for (size_t k = start; k < pos; ++k) text += static_cast<char>(chars_[k]);  // all ASCII
        std::optional<double> x = decimal_text_to_double(text);
        if (!x) return Err(fmt::format("Format angka tidak valid: {}", text));
        return PureJsonValue::number(*x);
    }

    // A trailing comma is accepted: in "[1,]" the check after the comma finds ']' and closes the
    // array. "[,]" fails, because value() meets the ','.
    Result<PureJsonValue, std::string> array(size_t& pos, size_t depth) {
        ++pos;  // '['
        PureJsonValue::Array items;
        skip_white_space(chars_, end_, pos);
        if (pos < end_ && chars_[pos] == ']') {
            ++pos;
            return PureJsonValue::array(std::move(items));
        }
        for (;;) {
            items.push_back(TRY(value(pos, depth)));
            skip_white_space(chars_, end_, pos);
            if (pos >= end_) return Err(std::string("Array tidak ditutup ']'"));
            const char32_t c = chars_[pos];
            if (c == ']') {
                ++pos;
                break;
            }
            if (c != ',') return Err(fmt::format("Karakter tidak terduga dalam array: '{}'", char_text(c)));
            ++pos;
            skip_white_space(chars_, end_, pos);
            if (pos < end_ && chars_[pos] == ']') {
                ++pos;
                break;
            }
        }
        return PureJsonValue::array(std::move(items));
    }

    // Duplicate keys are allowed, and insert_or_assign lets the last one win: {"a":1,"a":2} gives
    // a = 2. A trailing comma before '}' is accepted, as in arrays.
    Result<PureJsonValue, std::string> object(size_t& pos, size_t depth) {
        ++pos;  // '{'
        PureJsonValue::Object members;
        skip_white_space(chars_, end_, pos);
        if (pos < end_ && chars_[pos] == '}') {
            ++pos;
            return PureJsonValue::object(std::move(members));
        }
        for (;;) {
            skip_white_space(chars_, end_, pos);
            if (pos >= end_ || chars_[pos] != '"') return Err(std::string("Kunci objek JSON harus berupa string"));
            std::string key = TRY(parse_pure_json_string(chars_, end_, pos));
            skip_white_space(chars_, end_, pos);
            if (pos >= end_ || chars_[pos] != ':') return Err(std::string("Kunci objek harus diikuti titik dua ':'"));
            ++pos;
            members.insert_or_assign(std::move(key), TRY(value(pos, depth)));
            skip_white_space(chars_, end_, pos);
            if (pos >= end_) return Err(std::string("Objek tidak ditutup '}'"));
            const char32_t c = chars_[pos];
            if (c == '}') {
                ++pos;
                break;
            }
            if (c != ',') return Err(fmt::format("Karakter tidak terduga dalam objek: '{}'", char_text(c)));
            ++pos;
            skip_white_space(chars_, end_, pos);
            if (pos < end_ && chars_[pos] == '}') {
                ++pos;
                break;
            }
        }
        return PureJsonValue::object(std::move(members));
    }

    const Chars& chars_;
    size_t end_;
};

}  // namespace

// Expects `pos` on the opening quote and leaves it just past the closing one. Every character
// except a backslash is copied as UTF-8, raw control characters included.
Result<std::string, std::string> parse_pure_json_string(const std::vector<char32_t>& chars, size_t end,
                                                        size_t& pos) {
    if (pos >= end || chars[pos] != '"') return Err(std::string("String harus diawali tanda kutip ganda"));
    ++pos;
    std::string out;
    for (;;) {
        if (pos >= end) return Err(std::string("String tidak ditutup tanda kutip ganda"));
        const char32_t c = chars[pos++];
        if (c == '"') return out;
        if (c != '\\') {
            utf8_append(out, c);
            continue;
        }
        if (pos >= end) return Err(std::string("Escape sequence tidak lengkap"));
        const char32_t e = chars[pos++];
        switch (e) {
            case '"': out += '"'; break;
            case '/': out += '/'; break;
            case '\\': out += '\\'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                // hex_escape reads four characters unchecked, so they must exist before it is
                // called.
                if (end - pos < 4) return Err(std::string("Unicode escape \\uXXXX tidak lengkap"));
                std::optional<char32_t> cp = hex_escape(chars, pos);
                if (!cp) {
                    std::string four;
                    // Quotes the four characters as written in the error message.
                    for (size_t k = 0; k < 4; ++k) utf8_append(four, chars[pos + k]);
                    return Err(fmt::format("Hex unicode tidak valid: {}", four));
                }
                // Surrogates have no character of their own; pairs are not combined.
                utf8_append(out, *cp >= 0xD800 && *cp <= 0xDFFF ? kReplacementCharacter : *cp);
                pos += 4;
                break;
            }
            default: return Err(fmt::format("Escape sequence tidak valid: \\{}", char_text(e)));
        }
    }
}

// Starts at depth 0. Leading whitespace is skipped by value(), but trailing text is not checked
// here.
Result<PureJsonValue, std::string> parse_pure_json_value(const std::vector<char32_t>& chars, size_t end,
                                                         size_t& pos) {
    return Reader(chars, end).value(pos, 0);
}

// The text is decoded to code points up front, so the positions in every message count characters,
// not bytes. Each code point takes at least one byte, so text.size() bounds the count.
Result<PureJsonValue, std::string> parse_pure_json(std::string_view text) {
    Chars chars;
    chars.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = utf8_decode(text, i);
        chars.push_back(c.code_point);
        i += c.length;
    }
    size_t pos = 0;
    const size_t end = chars.size();
    skip_white_space(chars, end, pos);
    PureJsonValue value = TRY(parse_pure_json_value(chars, end, pos));
    skip_white_space(chars, end, pos);
    // Anything after the value except whitespace is an error: "1 2" fails at position 2.
    if (pos < end) return Err(fmt::format("Karakter tidak terduga setelah JSON di posisi {}", pos));
    return value;
}

// --- writing --------------------------------------------------------------------------------

namespace {

void print_number(double x, std::string& out) {
    // Whole finite numbers up to 2^63 in magnitude are written as plain integers; fractions,
    // larger magnitudes and non-finite numbers go to append_number_display.
    if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) <= 9223372036854775808.0) {
        // Whole numbers up to 2^63 in magnitude as int64, saturating: 2^63
        // itself is written as the largest int64, and -0 as 0.
        const int64_t n = x >= 9223372036854775808.0 ? INT64_MAX : static_cast<int64_t>(x);
        // Twenty characters cover INT64_MIN with its sign; 24 leaves room.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, n);
        out.append(buf, r.ptr);
        return;
    }
    append_number_display(out, x);  // shortest round-trip digits, no exponent
}

void print_text(std::string_view s, std::string& out) {
    out += '"';
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default:
                if (c < 0x20) out += fmt::format("\\u{:04x}", c);
                else out += ch;
        }
    }
    out += '"';
}

}  // namespace

// Recurses once per nesting level. In pretty mode each element sits on its own line, indented by
// indent × (depth + 1) spaces, with the closing bracket at indent × depth. With indent 2 and depth
// 0, [1,2] prints as "[\n  1,\n  2\n]". Empty containers stay "[]" and "{}".
void print_pure_json(const PureJsonValue& value, std::string& out, bool pretty, size_t indent, size_t depth) {
    using Kind = PureJsonValue::Kind;
    switch (value.kind()) {
        case Kind::Null: out += "null"; return;
        case Kind::Bool: out += value.as_bool() ? "true" : "false"; return;
        case Kind::Number: print_number(value.as_number(), out); return;
        case Kind::Text: print_text(value.as_text(), out); return;
        case Kind::Array: {
            const PureJsonValue::Array& items = value.as_array();
            if (items.empty()) {
                out += "[]";
                return;
            }
            out += pretty ? "[\n" : "[";
            for (size_t i = 0; i < items.size(); ++i) {
                if (pretty) out.append(indent * (depth + 1), ' ');
                print_pure_json(items[i], out, pretty, indent, depth + 1);
                // The comma goes after every element except the last, and before the newline.
                if (i + 1 < items.size()) out += ',';
                if (pretty) out += '\n';
            }
            if (pretty) out.append(indent * depth, ' ');
            out += ']';
            return;
        }
        case Kind::Object: {
            const PureJsonValue::Object& members = value.as_object();
            if (members.empty()) {
                out += "{}";
                return;
            }
            // Keys are sorted in byte order through pointers, so the output is the same whatever
            // order the member container iterates in, and no member is copied.
            std::vector<const std::pair<const std::string, PureJsonValue>*> sorted;
            sorted.reserve(members.size());
            for (const auto& member : members) sorted.push_back(&member);
            std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
            out += pretty ? "{\n" : "{";
            for (size_t i = 0; i < sorted.size(); ++i) {
                if (pretty) out.append(indent * (depth + 1), ' ');
                print_text(sorted[i]->first, out);
                out += pretty ? ": " : ":";
                print_pure_json(sorted[i]->second, out, pretty, indent, depth + 1);
                if (i + 1 < sorted.size()) out += ',';
                if (pretty) out += '\n';
            }
            if (pretty) out.append(indent * depth, ' ');
            out += '}';
            return;
        }
    }
}

}  // namespace tarvo
