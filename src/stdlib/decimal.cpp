// Fixed-point decimals: a whole number of units of 10^-scale in a signed
// 128-bit integer, so that 0.10 + 0.20 is exactly 0.30.  In a program a
// decimal is a `kamus` tagged "Desimal"; the builtins read its "unit" and
// "skala" entries and also take plain numbers and texts.
//
// Nothing here is rounded: products and quotients are truncated toward zero.
// Scales stop at 38, the largest power of ten that fits 128 bits, and a
// result beyond the 128-bit range is a Runtime error rather than a wrapped
// value.
#include "stdlib/decimal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "runtime/numeric.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

constexpr i128 kRawMax = static_cast<i128>((u128{1} << 127) - 1);
constexpr i128 kRawMin = -kRawMax - 1;

// 10^e for e <= kMaxDecimalScale.
constexpr auto kPowersOfTen = [] {
    std::array<i128, kMaxDecimalScale + 1> powers{};
    powers[0] = 1;
    for (size_t e = 1; e < powers.size(); ++e) powers[e] = powers[e - 1] * 10;
    return powers;
}();
i128 power_of_ten(uint32_t e) { return kPowersOfTen[e]; }

// The same powers as doubles, each the correctly rounded conversion.
const auto kPowersOfTenAsDouble = [] {
    std::array<double, kMaxDecimalScale + 1> powers{};
    for (size_t e = 0; e < powers.size(); ++e) powers[e] = static_cast<double>(kPowersOfTen[e]);
    return powers;
}();

// The largest powers of ten below 2^64 and 2^63.
constexpr uint32_t kMaxU64PowerOfTen = 19;
constexpr uint32_t kMaxI64PowerOfTen = 18;

bool fits_int64(i128 x) { return x >= INT64_MIN && x <= INT64_MAX; }

// The nearest double: the 64-bit conversion rounds the same way and costs
// far less than the 128-bit one, so values that fit take it.
double to_double(i128 x) {
    return fits_int64(x) ? static_cast<double>(static_cast<int64_t>(x)) : static_cast<double>(x);
}

ControlFlow scale_too_large(uint64_t scale, Span span) {
    return runtime_error_new(fmt::format("Skala desimal {} terlalu besar (maksimum {})", scale, kMaxDecimalScale),
                             span);
}
ErrValue<ControlFlow> overflow(Span span) { return runtime_err("Nilai desimal melampaui batas 128-bit", span); }

Result<i128, ControlFlow> checked_mul(i128 a, i128 b, Span span) {
    if (fits_int64(a) && fits_int64(b)) {
        int64_t small;
        if (!__builtin_mul_overflow(static_cast<int64_t>(a), static_cast<int64_t>(b), &small)) return i128{small};
    }
    i128 r;
    if (__builtin_mul_overflow(a, b, &r)) return overflow(span);
    return r;
}
// raw × 10^e, for any e: zero stays zero, anything else must fit.
Result<i128, ControlFlow> times_power_of_ten(i128 raw, uint64_t e, Span span) {
    if (raw == 0 || e == 0) return raw;
    if (e > kMaxDecimalScale) return overflow(span);
    return checked_mul(raw, power_of_ten(static_cast<uint32_t>(e)), span);
}

// Truncation toward zero, saturating at the 128-bit limits; NaN gives 0.
i128 double_to_int128_saturating(double x) {
    // 2^63 each way; NaN fails both tests.
    if (x > -9223372036854775808.0 && x < 9223372036854775808.0) return static_cast<int64_t>(x);
    if (std::isnan(x)) return 0;
    if (x >= 170141183460469231731687303715884105728.0) return kRawMax;  // 2^127
    if (x <= -170141183460469231731687303715884105728.0) return kRawMin;
    return static_cast<i128>(x);
}

// A number as a scale or a count of places: toward zero, clamped to 0..2^32-1.
uint32_t to_scale(double x) {
    return static_cast<uint32_t>(std::clamp<int64_t>(double_to_int64_saturating(x), 0, UINT32_MAX));
}

u128 magnitude(i128 raw) { return raw < 0 ? u128{0} - static_cast<u128>(raw) : static_cast<u128>(raw); }

// "00" to "99", so that each division writes two digits.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The digits of m, written backwards so that they end just before `end`;
// gives where they start.
char* write_digits(uint64_t m, char* end) {
    while (m >= 100) {
        const auto pair = static_cast<size_t>(m % 100) * 2;
        m /= 100;
        *--end = kDigitPairs[pair + 1];
        *--end = kDigitPairs[pair];
    }
    if (m >= 10) {
        *--end = kDigitPairs[m * 2 + 1];
        *--end = kDigitPairs[m * 2];
    } else {
        *--end = static_cast<char>('0' + m);
    }
    return end;
}
char* write_digits(u128 m, char* end) {
    while (m > UINT64_MAX) {
        *--end = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    }
    return write_digits(static_cast<uint64_t>(m), end);
}

std::string digits_of(u128 m) {
    char buffer[40];
    char* end = buffer + sizeof buffer;
    return std::string(write_digits(m, end), end);
}

// A sign, 39 integer digits, the point and 38 places at most.
constexpr size_t kDecimalTextRoom = 80;

// The text of a magnitude of `integer` units and `fraction` places,
// written backwards so that it ends just before `end`; gives where it starts.
template <class Unsigned>
char* write_units_and_places(Unsigned integer, Unsigned fraction, uint32_t scale, bool negative, char* end) {
    char* start = write_digits(fraction, end);
    while (end - start < static_cast<ptrdiff_t>(scale)) *--start = '0';
    *--start = '.';
    start = write_digits(integer, start);
    if (negative) *--start = '-';
    return start;
}

// The text of d, written backwards so that it ends just before `end`, which
// has kDecimalTextRoom bytes before it; gives where it starts.
char* write_decimal_text(const DecimalNumber& d, char* const end) {
    const u128 m = magnitude(d.raw);
    // Most amounts fit 64 bits, where dividing is a single instruction.
    if (m <= UINT64_MAX && d.scale <= kMaxU64PowerOfTen) {
        const auto small = static_cast<uint64_t>(m);
        const auto unit = static_cast<uint64_t>(power_of_ten(d.scale));
        return write_units_and_places(small / unit, small % unit, d.scale, d.raw < 0, end);
    }
    const auto unit = static_cast<u128>(power_of_ten(d.scale));
    return write_units_and_places(m / unit, m % unit, d.scale, d.raw < 0, end);
}

// The members of every decimal object, in their order.
enum DecimalMember { kTipe, kUnit, kSkala, kTeks, kAngka, kDecimalMembers };

// A member under a key of known length, which is copied without a library call.
template <size_t N>
void add_member(ValueMap::values_container_type& members, const char (&key)[N], Value value) {
    members.emplace_back(std::piecewise_construct, std::forward_as_tuple(key, N - 1),
                         std::forward_as_tuple(std::move(value)));
}

// Compares with a literal of known length, which needs no library call.
template <size_t N>
bool key_is(const std::string& key, const char (&name)[N]) {
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// A map's "unit" and "skala" members, each read where present as a number;
// the scale is not checked.
DecimalNumber map_to_decimal(const ValueMap& m) noexcept {
    DecimalNumber d{0, 2};
    // A decimal object made here has its members where the shape has them;
    // any other map is looked up by name.
    const bool shaped = m.size() == kDecimalMembers && key_is(m.nth(kUnit)->first, "unit") &&
                        key_is(m.nth(kSkala)->first, "skala");
    auto unit = shaped ? m.nth(kUnit) : m.find("unit");
    if (unit != m.end() && unit->second.is_number()) d.raw = double_to_int128_saturating(unit->second.as_number());
    auto skala = shaped ? m.nth(kSkala) : m.find("skala");
    if (skala != m.end() && skala->second.is_number()) d.scale = to_scale(skala->second.as_number());
    return d;
}

// A run of decimal digits whose value is at most limit.
std::optional<u128> digits_value(std::string_view s, u128 limit) {
    // Up to 19 digits stay below 10^19, inside 64 bits and below any limit
    // that is at least that.
    if (s.size() <= kMaxU64PowerOfTen && limit >= static_cast<u128>(power_of_ten(kMaxU64PowerOfTen))) {
        uint64_t small = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return std::nullopt;
            small = small * 10 + static_cast<unsigned>(c - '0');
        }
        return u128{small};
    }
    u128 v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<unsigned>(c - '0');
        if (v > (limit - digit) / 10) return std::nullopt;
        v = v * 10 + digit;
    }
    return v;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

size_t character_count(std::string_view s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), starts_character));
}

// The first n characters of s (all of it when it is shorter).
std::string_view first_characters(std::string_view s, size_t n) {
    size_t seen = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (starts_character(s[i]) && seen++ == n) return s.substr(0, i);
    return s;
}

Result<std::optional<DecimalNumber>, ControlFlow> not_a_decimal() { return std::optional<DecimalNumber>(); }

Result<DecimalNumber, ControlFlow> decimal_argument(const Value& v, int position, Span span) {
    std::optional<DecimalNumber> d = TRY(value_to_decimal(v, span));
    if (!d) return runtime_err(fmt::format("Argumen {} bukan Desimal valid", position), span);
    return *d;
}

struct Operands {
    DecimalNumber a, b;
};
Result<Operands, ControlFlow> two_decimals(std::span<const Value> args, Span span) {
    // Two decimal objects, the usual operands, are read without the general
    // conversion's error paths.
    if (args[0].is_map() && args[1].is_map()) {
        Operands both{map_to_decimal(args[0].as_map()), map_to_decimal(args[1].as_map())};
        if (both.a.scale <= kMaxDecimalScale && both.b.scale <= kMaxDecimalScale) return both;
    }
    DecimalNumber a = TRY(decimal_argument(args[0], 1, span));
    DecimalNumber b = TRY(decimal_argument(args[1], 2, span));
    return Operands{a, b};
}

EvalResult desimal_buat(CallContext& cx, std::span<const Value> args) {
    if (args.empty()) return runtime_err("Fungsi Desimal memerlukan nilai string atau angka", cx.span);
    std::string shown;
    if (!args[0].is_text()) shown = TRY(value_to_display_checked(args[0], cx.span));
    std::string_view text = args[0].is_text() ? args[0].as_text() : std::string_view(shown);
    std::optional<uint32_t> scale;
    if (args.size() >= 2 && args[1].is_number()) scale = to_scale(args[1].as_number());
    std::optional<DecimalNumber> d = TRY(parse_decimal_text(text, scale, cx.span));
    if (!d) return runtime_err("Format angka desimal tidak valid: " + std::string(text), cx.span);
    return make_decimal_object(*d);
}

// Sums and differences are taken at the larger of the two scales.
template <bool Subtract>
EvalResult add_or_subtract(CallContext& cx, std::span<const Value> args) {
    auto [a, b] = TRY(two_decimals(args, cx.span));
    uint32_t s = std::max(a.scale, b.scale);
    i128 ra = TRY(times_power_of_ten(a.raw, s - a.scale, cx.span));
    i128 rb = TRY(times_power_of_ten(b.raw, s - b.scale, cx.span));
    i128 raw;
    if (Subtract ? __builtin_sub_overflow(ra, rb, &raw) : __builtin_add_overflow(ra, rb, &raw)) return overflow(cx.span);
    return make_decimal_object({raw, s});
}

EvalResult desimal_kali(CallContext& cx, std::span<const Value> args) {
    auto [a, b] = TRY(two_decimals(args, cx.span));
    i128 product = TRY(checked_mul(a.raw, b.raw, cx.span));
    const uint32_t cut = std::min(a.scale, b.scale);
    // Both quotients truncate toward zero; the 64-bit one is far cheaper.
    const i128 raw = fits_int64(product) && cut <= kMaxI64PowerOfTen
                         ? i128{static_cast<int64_t>(product) / static_cast<int64_t>(power_of_ten(cut))}
                         : product / power_of_ten(cut);
    return make_decimal_object({raw, std::max(a.scale, b.scale)});
}

// (ra × 10^(sb + l)) ÷ 10^sa, then ÷ rb, both truncated toward zero.  The
// first quotient is exact when sb + l >= sa, so only the net power of ten is
// applied and a result that fits never fails on its intermediate.
EvalResult desimal_bagi(CallContext& cx, std::span<const Value> args) {
    if (args.size() < 2) return runtime_err("Fungsi 'desimal_bagi' memerlukan minimal 2 argumen (a, b)", cx.span);
    auto [a, b] = TRY(two_decimals(args, cx.span));
    uint32_t l = std::max(a.scale, b.scale);
    if (args.size() >= 3 && args[2].is_number()) l = to_scale(args[2].as_number());
    if (l > kMaxDecimalScale) return Err(scale_too_large(l, cx.span));
    if (b.raw == 0) return runtime_err("Pembagian desimal dengan angka nol", cx.span);
    uint64_t up = uint64_t{b.scale} + l;
    i128 q = up >= a.scale ? TRY(times_power_of_ten(a.raw, up - a.scale, cx.span))
                           : a.raw / power_of_ten(static_cast<uint32_t>(a.scale - up));
    if (q == kRawMin && b.raw == -1) return overflow(cx.span);
    return make_decimal_object({q / b.raw, l});
}

EvalResult desimal_ke_string(CallContext& cx, std::span<const Value> args) {
    std::optional<DecimalNumber> d = TRY(value_to_decimal(args[0], cx.span));
    if (!d) return runtime_err("Fungsi desimal_ke_string memerlukan objek Desimal", cx.span);
    return Value::text(decimal_to_text(*d));
}

EvalResult desimal_format_rupiah(CallContext& cx, std::span<const Value> args) {
    std::optional<DecimalNumber> d = TRY(value_to_decimal(args[0], cx.span));
    if (!d) return runtime_err("Fungsi desimal_format_rupiah memerlukan objek Desimal", cx.span);
    return Value::text(decimal_to_rupiah(*d));
}

constexpr BuiltinRow kDecimalBuiltins[] = {
    {"desimal_buat", kAnyArity, desimal_buat},
    {"desimal_tambah", 2, add_or_subtract<false>},
    {"desimal_kurang", 2, add_or_subtract<true>},
    {"desimal_kali", 2, desimal_kali},
    {"desimal_bagi", kAnyArity, desimal_bagi},
    {"Desimal", kAnyArity, desimal_buat},
    {"desimal_format_rupiah", 1, desimal_format_rupiah},
    {"desimal_ke_string", 1, desimal_ke_string},
};

}  // namespace

constexpr ModuleDef kDecimalModule{.name = "decimal", .builtins = kDecimalBuiltins};

Result<std::optional<DecimalNumber>, ControlFlow> parse_decimal_text(std::string_view text,
                                                                     std::optional<uint32_t> explicit_scale,
                                                                     Span span) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Pieces after a second point are ignored: "1.2.3" reads as 1.2.
    size_t point = text.find('.');
    std::string_view integer_part = text.substr(0, point);
    std::optional<std::string_view> fraction;
    if (point != std::string_view::npos) {
        std::string_view rest = text.substr(point + 1);
        fraction = rest.substr(0, rest.find('.'));
    }
    // The magnitude is read unsigned so that the most negative raw value,
    // whose magnitude no positive raw value reaches, reads back from its text.
    const u128 limit = static_cast<u128>(kRawMax) + (negative ? 1 : 0);
    std::optional<u128> integer_value = integer_part.empty() ? std::nullopt : digits_value(integer_part, limit);
    if (!integer_value) return not_a_decimal();

    uint32_t scale = 2;
    if (explicit_scale) {
        scale = *explicit_scale;
    } else if (fraction && character_count(*fraction) >= 3) {
        scale = static_cast<uint32_t>(std::min<size_t>(character_count(*fraction), UINT32_MAX));
    }
    if (scale > kMaxDecimalScale) return Err(scale_too_large(scale, span));

    u128 fraction_value = 0;
    if (fraction && !fraction->empty() && scale > 0) {
        // Extra digits are dropped unexamined and unrounded; short ones padded.
        std::string_view digits = first_characters(*fraction, scale);
        std::optional<u128> v = digits_value(digits, limit);
        if (!v) return not_a_decimal();
        // Every byte was a digit, so there are at most `scale` of them.
        fraction_value = *v * static_cast<u128>(power_of_ten(static_cast<uint32_t>(scale - digits.size())));
    }
    // whole is at most 2^127 and the fraction below 10^38, so their sum cannot wrap.
    u128 whole;
    if (*integer_value <= UINT64_MAX && scale <= kMaxU64PowerOfTen) {
        whole = *integer_value * static_cast<u128>(power_of_ten(scale));
        if (whole > limit) return overflow(span);
    } else if (__builtin_mul_overflow(*integer_value, static_cast<u128>(power_of_ten(scale)), &whole) ||
               whole > limit) {
        return overflow(span);
    }
    u128 m = whole + fraction_value;
    if (m > limit) return overflow(span);
    return std::optional<DecimalNumber>(DecimalNumber{static_cast<i128>(negative ? u128{0} - m : m), scale});
}

Result<std::optional<DecimalNumber>, ControlFlow> value_to_decimal(const Value& v, Span span) {
    if (v.is_number()) {
        // Fixed notation with four places, correctly rounded: every number
        // arrives with scale 4.  NaN and the infinities are not decimals.
        fmt::memory_buffer fixed;
        fmt::format_to(std::back_inserter(fixed), "{:.4f}", v.as_number());
        return parse_decimal_text(std::string_view(fixed.data(), fixed.size()), std::nullopt, span);
    }
    if (v.is_text()) return parse_decimal_text(v.as_text(), std::nullopt, span);
    if (v.is_map()) {
        const DecimalNumber d = map_to_decimal(v.as_map());
        if (d.scale > kMaxDecimalScale) return Err(scale_too_large(d.scale, span));
        return std::optional<DecimalNumber>(d);
    }
    return not_a_decimal();
}

std::string decimal_to_text(const DecimalNumber& d) {
    char buffer[kDecimalTextRoom];
    char* const end = buffer + sizeof buffer;
    return std::string(write_decimal_text(d, end), end);
}

std::string decimal_to_rupiah(const DecimalNumber& d) {
    u128 m = magnitude(d.raw);
    u128 unit = static_cast<u128>(power_of_ten(d.scale));
    u128 rupiah = m / unit, fraction = m % unit;
    // Two places of sen: a scale of 2 as it is, a coarser one filled with
    // zeros, a finer one rounded half away from zero (carrying into the
    // rupiah).
    u128 sen = fraction;
    if (d.scale < 2) {
        sen = fraction * static_cast<u128>(power_of_ten(2 - d.scale));
    } else if (d.scale > 2) {
        u128 step = static_cast<u128>(power_of_ten(d.scale - 2));
        sen = fraction / step + (fraction % step >= step - fraction % step ? 1 : 0);
        if (sen == 100) {
            sen = 0;
            ++rupiah;
        }
    }
    std::string integer = digits_of(rupiah);
    std::string out = d.raw < 0 ? "-Rp " : "Rp ";
    for (size_t j = 0; j < integer.size(); ++j) {
        if (j > 0 && (integer.size() - j) % 3 == 0) out += '.';
        out += integer[j];
    }
    out += ',';
    out += static_cast<char>('0' + static_cast<int>(sen / 10));
    out += static_cast<char>('0' + static_cast<int>(sen % 10));
    return out;
}

Value make_decimal_object(const DecimalNumber& d) {
    char buffer[kDecimalTextRoom];
    char* const end = buffer + sizeof buffer;
    const char* start = write_decimal_text(d, end);
    // Each thread makes the type's name once; every decimal shares it.
    thread_local const Value type_name = Value::text("Desimal");
    const double raw = to_double(d.raw);
    ValueMap::values_container_type members;
    members.reserve(kDecimalMembers);
    add_member(members, "_tipe", type_name);
    add_member(members, "unit", Value::number(raw));
    add_member(members, "skala", Value::number(static_cast<double>(d.scale)));
    add_member(members, "teks", Value::text(std::string_view(start, static_cast<size_t>(end - start))));
    add_member(members, "angka", Value::number(raw / kPowersOfTenAsDouble[d.scale]));
    return Value::map(ValueMap::adopt_distinct(std::move(members)));
}

}  // namespace tarvo
