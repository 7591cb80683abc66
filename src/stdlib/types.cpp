// The types module: kind names, conversions between kinds, result and option
// objects with their tests and unwrapping, assertions, and JSON text.
//
// Result and option objects are ordinary maps.  Readers recognise them by a
// boolean flag alone ("apakah_ok" for results, "ada" for options), never by
// "_tipe_enum", so any map carrying the flag behaves as one.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>
#include <unicode/uchar.h>

#include "base/utf8.hpp"
#include "runtime/builtin.hpp"
#include "stdlib/json_convert.hpp"
#include "stdlib/json_pure.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

using Args = std::span<const Value>;

// --- conversions ----------------------------------------------------------------------

// `s` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view s) {
    // The usual text starts and ends with a character that is no white space
    // and is one byte: nothing to trim, whatever lies between.
    const auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != ' ' && (c < '\t' || c > '\r'); };
    // The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
    // Any byte from 0x80 up belongs to a multi-byte sequence and sends the text to the full scan
    // below. An empty text also takes the scan, which then yields an empty view.
    if (!s.empty() && plain(s.front()) && plain(s.back())) return s;
    // `first` starts at s.size() as a "nothing kept yet" mark. `last` is one past the end of the
    // latest character that is not white space. For "  ab " this gives first 2 and last 4, so the
    // result is substr(2, 2) = "ab".
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size();) {
        // `i` advances by the decoded length, so each step begins where utf8_decode says the
        // previous character ended.
        const Utf8Char c = utf8_decode(s, i);
        // ICU's White_Space property is tested here, so characters such as U+00A0 and U+3000 are
        // trimmed as well as ASCII spaces.
        if (!u_isUWhiteSpace(static_cast<UChar32>(c.code_point))) {
            if (first == s.size()) first = i;
            last = i + c.length;
        }
        i += c.length;
    }
    // A text made only of white space, or an empty one, leaves `first` at its mark and gives an
    // empty view.
    return first == s.size() ? std::string_view() : s.substr(first, last - first);
}

// Only `a` has its ASCII capitals lowered; `b` is compared as given, so `b` must already be lower
// case. The callers pass lower-case literals, so "INF" against "inf" is true.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// A decimal number: [sign] digits [. digits] [e [sign] digits] with at least
// one digit before the exponent, or [sign] inf / infinity / nan in any case.
std::optional<double> parse_number_text(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    // The sign is consumed here, and both the infinity test and the digit scans start after it.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::string_view rest = s.substr(i);
    // Matching happens on the whole remainder, so "-Infinity" gives negative infinity while "infx"
    // falls through and fails as a number.
    if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // The sign is ignored for NaN: "-nan" gives the same quiet NaN as "nan".
    if (equals_ignoring_case(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();
    // The lambda moves the shared index `i` and returns how many digits it passed. Each call
    // therefore continues where the previous scan stopped.
    auto digits = [&] {
        size_t n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++n;
        return n;
    };
    size_t mantissa_digits = digits();
    // Up to 15 digits and nothing else: a whole number below 2^53, which the
    // sum of its digits gives exactly, as the full conversion would.
    if (i == s.size() && mantissa_digits != 0 && mantissa_digits <= 15) {
        double whole = 0;
        // Taking the last `mantissa_digits` characters skips any sign. For "-123" the loop reads
        // "123", builds 123, and the function returns -123.
        for (char c : s.substr(s.size() - mantissa_digits)) whole = whole * 10 + (c - '0');
        return negative ? -whole : whole;
    }
    // Digits on either side of the point count together, so "5." and ".5" are accepted while "."
    // alone leaves the count at zero.
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa_digits += digits();
    }
    // Text with no mantissa digits is rejected here, for example "", "+", "e5" or "-.".
    if (mantissa_digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        // An exponent marker must be followed by digits, so "1e" and "1e+" are rejected.
        if (digits() == 0) return std::nullopt;
    }
    // Anything left over fails, as in "12abc" or "1.2.3".
    if (i != s.size()) return std::nullopt;
    // A leading '+' is dropped before the full conversion and a leading '-' is kept.
    return decimal_text_to_double(s[0] == '+' ? s.substr(1) : s);
}

EvalResult tipe(CallContext& cx, Args args) { return Value::text(value_type_name(args[0])); }

// Booleans become 1 or 0, numbers pass through, text is trimmed and parsed, and every other kind
// is an error naming its kind.
EvalResult ke_angka(CallContext& cx, Args args) {
    const Value& v = args[0];
    switch (v.kind()) {
        case ValueKind::Boolean: return Value::number(v.as_bool() ? 1.0 : 0.0);
        case ValueKind::Angka: return v;
        case ValueKind::Teks: {
            if (std::optional<double> x = parse_number_text(trim_white_space(v.as_text()))) return Value::number(*x);
            // The message quotes the text as given, before trimming.
            return runtime_err(fmt::format("Tidak dapat mengubah teks '{}' menjadi angka", v.as_text()), cx.span);
        }
        default:
            return runtime_err(fmt::format("Tidak dapat mengubah tipe '{}' menjadi angka", value_type_name(v)), cx.span);
    }
}

EvalResult ke_teks(CallContext& cx, Args args) {
    // Text is returned as the same value without going through display conversion. Any other kind
    // takes its display text, and a failure there is passed on by TRY.
    if (args[0].is_text()) return args[0];
    return Value::text(TRY(value_to_display_checked(args[0], cx.span)));
}

EvalResult ke_boolean(CallContext& cx, Args args) { return Value::boolean(value_is_truthy(args[0])); }

// --- result and option objects ----------------------------------------------------------

Value tagged(std::string_view tag, std::string_view flag, bool flag_value, std::string_view payload_key,
             Value payload) {
    // The map has three entries: the "_tipe_enum" tag, the boolean flag that readers test, and the
    // payload under its key.
    ValueMap m;
    m.reserve(3);
    m.insert_or_assign("_tipe_enum", Value::text(tag));
    m.insert_or_assign(std::string(flag), Value::boolean(flag_value));
    m.insert_or_assign(std::string(payload_key), std::move(payload));
    return Value::map(std::move(m));
}

EvalResult ok(CallContext& cx, Args args) { return tagged("Result::Ok", "apakah_ok", true, "nilai", args[0]); }
// Err keeps the same "apakah_ok" flag as Ok, but puts its payload under "galat" instead of
// "nilai".
EvalResult err(CallContext& cx, Args args) { return tagged("Result::Err", "apakah_ok", false, "galat", args[0]); }
EvalResult ada(CallContext& cx, Args args) { return tagged("Option::Ada", "ada", true, "nilai", args[0]); }
// Kosong still carries a "nilai" entry, holding a default Value.
EvalResult kosong(CallContext& cx, Args) { return tagged("Option::Kosong", "ada", false, "nilai", Value()); }

// The entry `key` of a map, or null.
const Value* entry(const Value& map, std::string_view key) {
    // The caller must pass a map. The returned pointer points into that map and stays usable only
    // while the map is unchanged.
    const ValueMap& m = map.as_map();
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it.value();
}

// The boolean flag `key` of a map, when it holds one.
std::optional<bool> flag(const Value& map, std::string_view key) {
    const Value* v = entry(map, key);
    // A flag that holds something other than a boolean counts as absent, so a map with "apakah_ok"
    // set to 1 is not read as a result.
    if (!v || !v->is_bool()) return std::nullopt;
    return v->as_bool();
}

Value entry_or(const Value& map, std::string_view key, const Value& fallback) {
    const Value* v = entry(map, key);
    return v ? *v : fallback;
}

// Checks run in order: null panics, a value that is not a map or is an empty map comes back
// unchanged, then the result flag is tested before the option flag. A map carrying both flags is
// therefore treated as a result.
EvalResult buka(CallContext& cx, Args args) {
    const Value& v = args[0];
    if (v.is_nihil()) return runtime_err("Panic saat membuka (unwrap) nilai kosong/nihil", cx.span);
    if (!v.is_map() || v.as_map().empty()) return v;
    if (std::optional<bool> is_ok = flag(v, "apakah_ok")) {
        // An Ok map without a "nilai" entry unwraps to a default Value.
        if (*is_ok) return entry_or(v, "nilai", Value());
        const Value* galat = entry(v, "galat");
        // An Err map without "galat" gets a fixed description. A failure to display "galat" is
        // returned instead of the panic.
        std::string shown = galat ? TRY(value_to_display_checked(*galat, cx.span)) : "Galat tidak diketahui";
        return runtime_err("Panic saat membuka (unwrap) Result::Err: " + shown, cx.span);
    }
    if (std::optional<bool> present = flag(v, "ada")) {
        if (*present) return entry_or(v, "nilai", Value());
        return runtime_err("Panic saat membuka (unwrap) Option::Kosong / None", cx.span);
    }
    // A non-empty map with neither flag is returned whole, like any plain value.
    return v;
}

// Unlike buka, null, an empty map, and a map with neither flag all give the fallback instead of a
// panic or the value itself. For example, buka_atau(Err(1), 0) is 0.
EvalResult buka_atau(CallContext& cx, Args args) {
    const Value& v = args[0];
    const Value& fallback = args[1];
    if (v.is_nihil()) return fallback;
    if (!v.is_map()) return v;
    if (v.as_map().empty()) return fallback;
    // Comparing the optional to true is false both when the flag is missing and when it is false.
    // A present Ok or Ada without "nilai" yields the fallback.
    if (flag(v, "apakah_ok") == true || flag(v, "ada") == true) return entry_or(v, "nilai", fallback);
    return fallback;
}

// Whether a value counts as a success (or a present option).
bool is_success(const Value& v) {
    // Any value that is not a map counts as success, for example 5 or a text. Among maps, the
    // result flag wins over the option flag, and a map with neither, including an empty one, is
    // also a success.
    if (v.is_nihil()) return false;
    if (!v.is_map()) return true;
    if (std::optional<bool> is_ok = flag(v, "apakah_ok")) return *is_ok;
    if (std::optional<bool> present = flag(v, "ada")) return *present;
    return true;
}

EvalResult apakah_ok(CallContext& cx, Args args) { return Value::boolean(is_success(args[0])); }
// This is the exact negation, so null and Kosong both count as errors.
EvalResult apakah_err(CallContext& cx, Args args) { return Value::boolean(!is_success(args[0])); }

// --- assertions ----------------------------------------------------------------------------

// "Assertion Panic: " with the display text of the message argument at
// `message_index` when given, else with `fallback`.
ErrValue<ControlFlow> assertion_failed(Args args, size_t message_index, std::string fallback, Span span) {
    // A message argument replaces the fallback entirely. If displaying that argument fails, the
    // display failure is returned instead of the assertion panic.
    std::string message = std::move(fallback);
    if (args.size() > message_index) {
        Result<std::string, ControlFlow> shown = value_to_display_checked(args[message_index], span);
        if (shown.is_err()) return Err(shown.release_error());
        message = shown.release_value();
    }
    return runtime_err("Assertion Panic: " + message, span);
}

// This builtin is registered with any arity, so it checks for the condition itself. It returns
// true when the assertion holds.
EvalResult pastikan(CallContext& cx, Args args) {
    if (args.empty()) return runtime_err("Fungsi 'pastikan' memerlukan kondisi ekspresi", cx.span);
    if (value_is_truthy(args[0])) return Value::boolean(true);
    return assertion_failed(args, 1, "Penegasan (assertion) gagal!", cx.span);
}

EvalResult pastikan_benar(CallContext& cx, Args args) {
    if (args.empty()) return runtime_err("Fungsi 'pastikan_benar' memerlukan nilai boolean", cx.span);
    if (value_is_truthy(args[0])) return Value::boolean(true);
    return assertion_failed(args, 1, "Diharapkan 'benar', ditemukan 'salah'", cx.span);
}

EvalResult pastikan_salah(CallContext& cx, Args args) {
    if (args.empty()) return runtime_err("Fungsi 'pastikan_salah' memerlukan nilai boolean", cx.span);
    if (!value_is_truthy(args[0])) return Value::boolean(true);
    return assertion_failed(args, 1, "Diharapkan 'salah', ditemukan 'benar'", cx.span);
}

EvalResult pastikan_nihil(CallContext& cx, Args args) {
    if (args.empty()) return runtime_err("Fungsi 'pastikan_nihil' memerlukan 1 argumen", cx.span);
    if (args[0].is_nihil()) return Value::boolean(true);
    // With a message given, the empty fallback is never shown, so the value's display text is only
    // computed when it will appear.
    if (args.size() > 1) return assertion_failed(args, 1, std::string(), cx.span);
    std::string shown = TRY(value_to_display_checked(args[0], cx.span));
    return assertion_failed(args, 1, fmt::format("Diharapkan 'nihil', ditemukan '{}'", shown), cx.span);
}

EvalResult pastikan_sama(CallContext& cx, Args args) {
    if (args.size() < 2)
        return runtime_err("Fungsi 'pastikan_sama' memerlukan minimal 2 argumen: (ekspektasi, aktual)", cx.span);
    // Equality can itself fail, and TRY passes that failure on before any message is built.
    if (TRY(values_equal_checked(args[0], args[1], cx.span))) return Value::boolean(true);
    if (args.size() > 2) return assertion_failed(args, 2, std::string(), cx.span);
    std::string expected = TRY(value_to_display_checked(args[0], cx.span));
    std::string actual = TRY(value_to_display_checked(args[1], cx.span));
    // The expected value comes first in the message and the actual value second, matching the
    // argument order.
    return assertion_failed(args, 2, fmt::format("Penegasan gagal! Diharapkan: {}, Ditemukan: {}", expected, actual),
                            cx.span);
}

EvalResult pastikan_beda(CallContext& cx, Args args) {
    if (args.size() < 2)
        return runtime_err("Fungsi 'pastikan_beda' memerlukan minimal 2 argumen: (nilai1, nilai2)", cx.span);
    // The condition is inverted from pastikan_sama; the message for equal values shows only the
    // first value.
    if (!TRY(values_equal_checked(args[0], args[1], cx.span))) return Value::boolean(true);
    if (args.size() > 2) return assertion_failed(args, 2, std::string(), cx.span);
    std::string shown = TRY(value_to_display_checked(args[0], cx.span));
    return assertion_failed(args, 2, "Penegasan gagal! Kedua nilai sama: " + shown, cx.span);
}

// --- JSON text -------------------------------------------------------------------------------

EvalResult ke_json(CallContext& cx, Args args) {
    if (args.empty()) return runtime_err("Fungsi 'ke_json' memerlukan minimal 1 argumen", cx.span);
    // The second argument turns on pretty output when it is truthy; any further arguments are
    // ignored.
    const bool pretty = args.size() >= 2 && value_is_truthy(args[1]);
    return Value::text(TRY(write_json_text(args[0], pretty, cx.span)));
}

EvalResult dari_json(CallContext& cx, Args args) {
    if (!args[0].is_text())
        return runtime_err(fmt::format("'dari_json' memerlukan teks JSON, bukan '{}'", value_type_name(args[0])),
                           cx.span);
    // Parsing, and the errors it reports, are left to read_json_text.
    return read_json_text(args[0].as_text(), cx.span);
}

// Each row gives a name, an arity and a function. Several names share one function, such as
// "string", "teks" and "ke_teks". Rows with kAnyArity check their own argument counts.
constexpr BuiltinRow kTypesBuiltins[] = {
    {"tipe", 1, tipe},
    {"ke_angka", 1, ke_angka},
    {"ke_teks", 1, ke_teks},
    {"ke_boolean", 1, ke_boolean},
    {"string", 1, ke_teks},
    {"teks", 1, ke_teks},
    {"angka", 1, ke_angka},
    {"boolean", 1, ke_boolean},
    {"Ok", 1, ok},
    {"Sukses", 1, ok},
    {"Err", 1, err},
    {"Gagal", 1, err},
    {"Ada", 1, ada},
    {"Some", 1, ada},
    {"Kosong", 0, kosong},
    {"None", 0, kosong},
    {"buka", 1, buka},
    {"unwrap", 1, buka},
    {"buka_atau", 2, buka_atau},
    {"unwrap_or", 2, buka_atau},
    {"apakah_ok", 1, apakah_ok},
    {"apakah_err", 1, apakah_err},
    {"pastikan", kAnyArity, pastikan},
    {"pastikan_sama", kAnyArity, pastikan_sama},
    {"pastikan_beda", kAnyArity, pastikan_beda},
    {"pastikan_benar", kAnyArity, pastikan_benar},
    {"pastikan_salah", kAnyArity, pastikan_salah},
    {"pastikan_nihil", kAnyArity, pastikan_nihil},
    {"ke_json", kAnyArity, ke_json},
    {"dari_json", 1, dari_json},
};

constexpr std::string_view kJsonNames[] = {"json"};
constexpr std::string_view kJsonMembers[] = {"dari_json", "format_json", "ke_json", "urai_json"};
// Each alias row maps a foreign name onto a member of the "json" import.
constexpr AliasRow kJsonImportAliases[] = {
    {"dumps", "ke_json", {}},
    {"stringify", "ke_json", {}},
    {"loads", "dari_json", "urai_json"},
    {"parse", "dari_json", "urai_json"},
    {"urai_json", "dari_json", "urai_json"},
};
constexpr ImportModule kTypesImports[] = {{kJsonNames, kJsonMembers, {}, kJsonImportAliases}};

constexpr std::string_view kJsonKeys[] = {"json"};
constexpr std::string_view kJsonNamespace[] = {"ke_json", "dari_json", "urai_json", "format_json"};
constexpr AliasRow kJsonAliases[] = {
    {"dumps", "ke_json", {}},   {"stringify", "ke_json", {}},    {"loads", "dari_json", {}},
    {"parse", "dari_json", {}}, {"urai_json", "dari_json", {}},
};
constexpr StdNamespace kTypesNamespaces[] = {{4, kJsonKeys, kJsonNamespace, kJsonAliases}};

}  // namespace

// Gathers the builtin rows, the json import rows and the json namespace rows under the module name
// "types".
constexpr ModuleDef kTypesModule{
    .name = "types",
    .builtins = kTypesBuiltins,
    .imports = kTypesImports,
    .std_namespaces = kTypesNamespaces,
};

}  // namespace tarvo
