// Text forms, equality and the value class of database values.
#include "zovizavav/storage/values.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/unicode_case.hpp"

namespace tarvo::db {

namespace {

// The shortest decimal digits that read back to |x| (finite, non-zero), and
// the exponent e such that |x| = d.ddd × 10^e.
void shortest_digits(double x, std::string& digits, int& exp10) {
    // Scientific to_chars without a precision gives the shortest digits that round-trip: 1234.5
    // becomes "1.2345e+03", so digits is "12345" and exp10 is 3.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
    size_t e = s.find('e');
    digits.clear();
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') digits += s[i];
    // atoi accepts the sign, so "e-05" gives -5 and "e+03" gives 3.
    exp10 = std::atoi(std::string(s.substr(e + 1)).c_str());
}

// Positional layout of digits × 10^(exp10 - len + 1); `min_frac` fractional
// digits are forced (".0") when the value is integral.
std::string positional(bool negative, const std::string& digits, int exp10, bool force_fraction) {
    std::string out;
    if (negative) out += '-';
    int n = static_cast<int>(digits.size());
    // Some traced cases: digits "12345" with exp10 3 gives "1234.5"; digits "5" with exp10 2 gives
    // "500", or "500.0" when force_fraction is set.
    if (exp10 >= 0) {
        if (n <= exp10 + 1) {
            out += digits;
            out.append(static_cast<size_t>(exp10 + 1 - n), '0');
            if (force_fraction) out += ".0";
        } else {
            out.append(digits, 0, static_cast<size_t>(exp10 + 1));
            out += '.';
            out.append(digits, static_cast<size_t>(exp10 + 1));
        }
    } else {
        // A negative exponent adds zeros after the point: digits "15" with exp10 -3 gives
        // "0.0015".
        out += "0.";
        out.append(static_cast<size_t>(-exp10 - 1), '0');
        out += digits;
    }
    return out;
}

std::string exponent_form(bool negative, const std::string& digits, int exp10, bool plus_sign) {
    std::string out;
    if (negative) out += '-';
    out += digits[0];
    // A single-digit mantissa gets no point: 1e20 becomes "1e+20" with plus_sign and "1e20"
    // without.
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += 'e';
    if (exp10 < 0) out += '-';
    else if (plus_sign) out += '+';
    out += std::to_string(exp10 < 0 ? -exp10 : exp10);
    return out;
}

}  // namespace

std::string float_display_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    // Zero is handled before shortest_digits, which needs a non-zero value, and the sign of -0 is
    // kept.
    if (x == 0) return std::signbit(x) ? "-0" : "0";
    std::string digits;
    int e;
    shortest_digits(x, digits, e);
    return positional(x < 0, digits, e, false);
}

std::string float_json_text(double x) {
    if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
    std::string digits;
    int e;
    shortest_digits(x, digits, e);
    double mag = std::fabs(x);
    // Magnitudes in [1e-5, 1e16) are written positionally with a fraction, so 3 becomes "3.0".
    // Values outside that range use a signed exponent, so 1e16 becomes "1e+16".
    if (mag >= 1e-5 && mag < 1e16) return positional(x < 0, digits, e, true);
    return exponent_form(x < 0, digits, e, true);
}

std::string float_debug_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
    std::string digits;
    int e;
    shortest_digits(x, digits, e);
    double mag = std::fabs(x);
    // The range here starts at 1e-4 and the exponent has no plus sign: 1e-5 becomes "1e-5" and
    // 1e16 becomes "1e16".
    if (mag < 1e16 && mag >= 1e-4) return positional(x < 0, digits, e, true);
    return exponent_form(x < 0, digits, e, false);
}

int64_t saturate_to_i64(double x) {
    // NaN maps to 0.
    if (std::isnan(x)) return 0;
    // The literal rounds to 2^63, so any double at or above it saturates here instead of reaching
    // the cast, where it would not fit.
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

std::string db_value_to_display_string(const DbValue& v) {
    // Variant index 0 is null, 1 bool, 2 integer and 3 float; any other index is shown as text.
    switch (v.v.index()) {
        case 0: return "NULL";
        case 1: return v.as_bool() ? "true" : "false";
        case 2: return std::to_string(v.as_int());
        case 3: return float_display_text(v.as_float());
        default: return v.as_text();
    }
}

bool db_value_eq(const DbValue& a, const DbValue& b) {
    // Different kinds never compare equal, so integer 1 and float 1.0 differ. Floats use ==, so
    // NaN is unequal to itself and 0.0 equals -0.0.
    if (a.v.index() != b.v.index()) return false;
    switch (a.v.index()) {
        case 0: return true;
        case 1: return a.as_bool() == b.as_bool();
        case 2: return a.as_int() == b.as_int();
        case 3: return a.as_float() == b.as_float();
        default: return a.as_text() == b.as_text();
    }
}

// Substring tests run in order and the first match wins: "BIGINT" gives 0, "DOUBLE PRECISION"
// gives 1, "DATETIME" gives 4, and anything unmatched, such as "TEXT", gives 2.
int sql_type_affinity(std::string_view declared_type) {
    std::string t = upper(declared_type);
    auto has = [&](std::string_view w) { return t.find(w) != std::string::npos; };
    if (has("INT") || t == "SERIAL") return 0;
    if (has("FLOAT") || has("DOUBLE") || has("DECIMAL") || has("NUMERIC") || has("REAL")) return 1;
    if (has("BOOL")) return 3;
    if (has("DATE") || has("TIME")) return 4;
    return 2;
}

std::string upper(std::string_view s) {
    // Any byte of 0x80 or above sends the whole string to utf8_to_upper; pure ASCII takes the path
    // that shifts only a–z.
    for (unsigned char c : s)
        if (c >= 0x80) return utf8_to_upper(s);
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Only ASCII letters fold; every other byte must match exactly, and unequal lengths fail at once.
bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// No case folding happens here; the name is interned exactly as passed.
Symbol column_key(std::string_view upper_name) { return intern(upper_name); }

// The search over fields is linear: an existing key is overwritten where it stands, keeping field
// order, and a new key is appended at the end.
void Row::set(Symbol key, DbValue val) {
    for (auto& [k, v] : fields)
        if (k == key) {
            v = std::move(val);
            return;
        }
    fields.emplace_back(key, std::move(val));
}

const char* foreign_key_action_name(ForeignKeyAction a) {
    switch (a) {
        case ForeignKeyAction::NoAction: return "NoAction";
        case ForeignKeyAction::Restrict: return "Restrict";
        case ForeignKeyAction::Cascade: return "Cascade";
        case ForeignKeyAction::SetNull: return "SetNull";
    }
    // This is reached only for a value outside the four enumerators, which falls back to
    // "NoAction".
    return "NoAction";
}

}  // namespace tarvo::db
