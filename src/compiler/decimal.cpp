// Decimal arithmetic on unscaled 128-bit values.  All raw arithmetic goes
// through unsigned 128-bit numbers, so overflow wraps without undefined
// behaviour.
#include "compiler/decimal.hpp"

#include <fmt/format.h>

namespace tarvo {

namespace {

using u128 = unsigned __int128;

// Multiplies up from 1, n times; the callers refuse any skala above 38 first, so 10^n always fits
// 128 bits here.
u128 pow10_u128(unsigned n) {
    u128 p = 1;
    for (unsigned i = 0; i < n; ++i) p *= 10;
    return p;
}

__int128 wrap_mul(__int128 a, __int128 b) { return static_cast<__int128>(static_cast<u128>(a) * static_cast<u128>(b)); }
__int128 wrap_add(__int128 a, __int128 b) { return static_cast<__int128>(static_cast<u128>(a) + static_cast<u128>(b)); }
__int128 wrap_sub(__int128 a, __int128 b) { return static_cast<__int128>(static_cast<u128>(a) - static_cast<u128>(b)); }

// Truncating division that wraps where the quotient does not fit.
__int128 wrap_div(__int128 a, __int128 b) {
    // The one quotient that cannot fit is the smallest value divided by -1; negating through
    // wrapping subtraction gives back that smallest value instead of undefined behaviour.
    if (b == -1) return wrap_sub(0, a);
    return a / b;
}

struct Aligned {
    __int128 a;
    __int128 b;
    uint8_t skala;
};

// Both raw values are rescaled to the larger skala: (15, skala 1) and (225, skala 2) become a =
// 150 and b = 225 at skala 2. The multiplication by the power of ten may wrap.
Result<Aligned, std::string> align(const Desimal& x, const Desimal& y) {
    if (x.skala > kMaxDesimalSkala || y.skala > kMaxDesimalSkala) return Err(std::string(kDesimalSkalaTooLarge));
    uint8_t s = std::max(x.skala, y.skala);
    __int128 a = wrap_mul(x.nilai_mentah, static_cast<__int128>(pow10_u128(s - x.skala)));
    __int128 b = wrap_mul(y.nilai_mentah, static_cast<__int128>(pow10_u128(s - y.skala)));
    return Aligned{a, b, s};
}

}  // namespace

namespace {

u128 magnitude_of(__int128 v) { return v < 0 ? static_cast<u128>(0) - static_cast<u128>(v) : static_cast<u128>(v); }

std::string u128_to_string(u128 magnitude) {
    // The largest 128-bit magnitude has 39 digits, which fits the 48-byte buffer; digits are
    // written backwards from its end, and the do-while gives "0" for zero.
    char buf[48];
    char* p = buf + sizeof buf;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return std::string(p, buf + sizeof buf);
}

}  // namespace

std::string int128_to_string(__int128 v) { return (v < 0 ? "-" : "") + u128_to_string(magnitude_of(v)); }

std::string decimal_debug(const Desimal& d) {
    return fmt::format("Desimal {{ nilai_mentah: {}, skala: {} }}", int128_to_string(d.nilai_mentah), d.skala);
}

std::string decimal_format(const Desimal& d) {
    if (d.skala > kMaxDesimalSkala) return decimal_debug(d);
    const u128 p = pow10_u128(d.skala);
    const u128 magnitude = magnitude_of(d.nilai_mentah);
    std::string out = d.nilai_mentah < 0 ? "-" : "";
    out += u128_to_string(magnitude / p);
    if (d.skala > 0) {
        std::string fraction = u128_to_string(magnitude % p);
        out += '.';
        // magnitude % p is below 10^skala, so its digits never outnumber skala and the gap is zero
        // padding: raw -5 at skala 2 gives "-", "0", ".", one "0", then "5", that is "-0.05".
        out.append(d.skala - fraction.size(), '0');
        out += fraction;
    }
    return out;
}

Result<Desimal, std::string> decimal_add(const Desimal& x, const Desimal& y) {
    Aligned al = TRY(align(x, y));
    return Desimal{wrap_add(al.a, al.b), al.skala};
}

Result<Desimal, std::string> decimal_sub(const Desimal& x, const Desimal& y) {
    Aligned al = TRY(align(x, y));
    return Desimal{wrap_sub(al.a, al.b), al.skala};
}

Result<Desimal, std::string> decimal_mul(const Desimal& x, const Desimal& y) {
    Aligned al = TRY(align(x, y));
    // A product of two values at skala s carries 2s places, so dividing by 10^s brings it back,
    // truncating: 1.5 times 2.25 aligns to 150 and 225, and 33750 / 100 = 337, shown as 3.37.
    return Desimal{wrap_div(wrap_mul(al.a, al.b), static_cast<__int128>(pow10_u128(al.skala))), al.skala};
}

Result<Desimal, std::string> decimal_div(const Desimal& x, const Desimal& y) {
    if (y.nilai_mentah == 0) return Err(std::string(kDesimalDivByZero));
    Aligned al = TRY(align(x, y));
    if (al.b == 0) return Err(std::string(kDesimalDivByZero));
    // The dividend is raised by one more 10^s so the quotient keeps skala s: 1.5 / 0.25 aligns to
    // 150 and 25, and 15000 / 25 = 600, shown as 6.00.
    __int128 scaled = wrap_mul(al.a, static_cast<__int128>(pow10_u128(al.skala)));
    return Desimal{wrap_div(scaled, al.b), al.skala};
}

}  // namespace tarvo
