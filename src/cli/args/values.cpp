// Reading command-line words as typed values, and the decimal texts of numeric
// defaults.  Integers are read digit by digit so that "+7" and "007" give 7 and a
// value past the type's range is refused rather than wrapped.
#include "cli/args/values.hpp"

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace tarvo::args {

// Each accessor yields the value only when the variant holds that alternative, and nothing
// otherwise; a U16 value holds uint64_t, so as_signed gives nothing for it.
std::optional<std::string> ParsedValue::as_string() const {
    if (auto* s = std::get_if<std::string>(&value)) return *s;
    return std::nullopt;
}
std::optional<bool> ParsedValue::as_bool() const {
    if (auto* b = std::get_if<bool>(&value)) return *b;
    return std::nullopt;
}
std::optional<uint64_t> ParsedValue::as_unsigned() const {
    if (auto* u = std::get_if<uint64_t>(&value)) return *u;
    return std::nullopt;
}
std::optional<int64_t> ParsedValue::as_signed() const {
    if (auto* i = std::get_if<int64_t>(&value)) return *i;
    return std::nullopt;
}
std::optional<double> ParsedValue::as_float() const {
    if (auto* d = std::get_if<double>(&value)) return *d;
    return std::nullopt;
}

namespace {

// Plus is only recorded; just Minus changes the result.
enum class Sign { None, Plus, Minus };

struct Digits {
    Sign sign = Sign::None;
    std::string_view digits;
};

// Splits an optional sign from a run of ASCII digits; the error is the reason.
Result<Digits, std::string> split_integer(std::string_view word, bool allow_minus) {
    // The empty word is refused here, before word[0] is read.
    if (word.empty()) return Err(std::string("cannot parse integer from empty string"));
    Digits d;
    // A '+' is always taken off, but a '-' only when allowed; otherwise it stays and fails the
    // digit check, so "-5" read as U64 gives "invalid digit found in string".
    if (word[0] == '+') {
        d.sign = Sign::Plus;
        word.remove_prefix(1);
    } else if (word[0] == '-' && allow_minus) {
        d.sign = Sign::Minus;
        word.remove_prefix(1);
    }
    // A lone sign, such as "+" or "-", leaves no digits.
    if (word.empty()) return Err(std::string("invalid digit found in string"));
    for (char c : word)
        if (c < '0' || c > '9') return Err(std::string("invalid digit found in string"));
    d.digits = word;
    return d;
}

// The magnitude of a digit run, or nothing when it exceeds `limit`.
std::optional<uint64_t> magnitude(std::string_view digits, uint64_t limit) {
    // Leading zeros add nothing, so "007" gives 7.
    uint64_t v = 0;
    for (char c : digits) {
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // This refuses the digit before v * 10 + digit can pass `limit` or wrap. With limit 2^63
        // and the digits of "9223372036854775808", the last step has v = 922337203685477580 and
        // (limit - 8) / 10 equal to v, so it is accepted and gives exactly 2^63.
        if (v > (limit - digit) / 10) return std::nullopt;
        v = v * 10 + digit;
    }
    return v;
}

Result<ParsedValue, std::string> parse_unsigned64(std::string_view word) {
    // U64 takes no minus sign.
    Digits d = TRY(split_integer(word, false));
    auto v = magnitude(d.digits, std::numeric_limits<uint64_t>::max());
    if (!v) return Err(std::string("number too large to fit in target type"));
    return ParsedValue{ValueType::U64, *v};
}

Result<int64_t, std::string> parse_signed64(std::string_view word) {
    Digits d = TRY(split_integer(word, true));
    constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // A negative magnitude may reach 2^63, one more than the largest positive.
    if (d.sign == Sign::Minus) {
        auto v = magnitude(d.digits, kMaxPositive + 1);
        if (!v) return Err(std::string("number too small to fit in target type"));
        // 2^63 cannot be negated as int64_t, so the minimum is returned directly; "-0" gives 0.
        return *v == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(*v);
    }
    auto v = magnitude(d.digits, kMaxPositive);
    if (!v) return Err(std::string("number too large to fit in target type"));
    return static_cast<int64_t>(*v);
}

// Integers of a narrower type are read whole and then checked against the range,
// so that the reason names the range ("65536 is not in 0..=65535").
Result<ParsedValue, std::string> parse_ranged(ValueType type, std::string_view word, int64_t lo, int64_t hi) {
    // The word is read as a full int64 first, so "-1" for U16 gives "-1 is not in 0..=65535",
    // while a word beyond int64 gets the int64 reason instead.
    int64_t v = TRY(parse_signed64(word));
    if (v < lo || v > hi) return Err(fmt::format("{} is not in {}..={}", v, lo, hi));
    // Unsigned ranges are stored as uint64_t so that as_unsigned reads a U16; I32 and I8 values
    // stay int64_t.
    if (lo >= 0) return ParsedValue{type, static_cast<uint64_t>(v)};
    return ParsedValue{type, v};
}

template <typename F>
Result<ParsedValue, std::string> parse_float(ValueType type, std::string_view word) {
    std::string_view body = word;
    // std::from_chars takes no leading '+', so it is removed here.
    if (!body.empty() && body[0] == '+') body.remove_prefix(1);
    F v{};
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // The whole body must be consumed, so "1.5x" is refused, as is a lone "+".
    if (body.empty() || ec != std::errc() || end != body.data() + body.size())
        return Err(std::string("invalid float literal"));
    // For F32 the value is rounded to float before it is widened.
    return ParsedValue{type, static_cast<double>(v)};
}

template <typename F>
std::string float_text(F v) {
    char buf[400];
    // With no precision given, to_chars writes the shortest fixed text that reads back to the same
    // value of type F.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return fmt::format("{}", v);
    return std::string(buf, end);
}

}  // namespace

// Path accepts any non-empty bytes without a UTF-8 check, while Text needs valid UTF-8 but may be
// empty.
Result<ParsedValue, std::string> parse_value(ValueType type, std::string_view word) {
    switch (type) {
        case ValueType::Path:
            if (word.empty()) return Err(std::string("a non-empty value is required"));
            return ParsedValue{type, std::string(word)};
        case ValueType::Text:
            if (!utf8_is_valid(word)) return Err(std::string("invalid UTF-8"));
            return ParsedValue{type, std::string(word)};
        case ValueType::Flag:
            return Err(std::string("a flag takes no value"));
        case ValueType::U16:
            return parse_ranged(type, word, 0, std::numeric_limits<uint16_t>::max());
        case ValueType::U64:
            return parse_unsigned64(word);
        case ValueType::I64: {
            int64_t v = TRY(parse_signed64(word));
            return ParsedValue{type, v};
        }
        case ValueType::I32:
            return parse_ranged(type, word, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        case ValueType::I8:
            return parse_ranged(type, word, std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max());
        case ValueType::F32:
            return parse_float<float>(type, word);
        case ValueType::F64:
            return parse_float<double>(type, word);
    }
    // This is reached only for a ValueType outside the listed cases.
    return Err(std::string("unknown value type"));
}

std::string option_default_text(ValueType type, const DefaultValue& value) {
    switch (value.kind) {
        case DefaultValue::Kind::None:
            return {};
        case DefaultValue::Kind::Text:
            // A text default is returned unchanged, whatever the type.
            return std::string(value.text);
        case DefaultValue::Kind::Unsigned:
            return fmt::format("{}", value.unsigned_value);
        case DefaultValue::Kind::Signed:
            return fmt::format("{}", value.signed_value);
        case DefaultValue::Kind::Float:
            // The default is rounded to float first, so the text for 0.1f is "0.1" rather than the
            // long decimal of its widened double.
            if (type == ValueType::F32) return float_text(static_cast<float>(value.float_value));
            return float_text(value.float_value);
    }
    return {};
}

}  // namespace tarvo::args
