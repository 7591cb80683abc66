// The fixed-point decimal of the register VM: an unscaled 128-bit integer and
// a number of decimal places, never normalised (15 at skala 1 and 150 at
// skala 2 are different values).  Raw arithmetic wraps in two's complement.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace tarvo {

struct Desimal {
    __int128 nilai_mentah = 0;
    uint8_t skala = 0;
};

// The largest skala whose power of ten fits 128 bits; a larger one has no
// meaningful value and is refused by the operations and the text form.
inline constexpr uint8_t kMaxDesimalSkala = 38;

inline constexpr const char* kDesimalDivByZero = "Galat: Pembagian dengan nol pada tipe Desimal Tarvo-Lang";
inline constexpr const char* kDesimalSkalaTooLarge = "Galat: Skala Desimal melebihi 38";

// "123.45", "-0.05", "7"; a skala above 38 shows as the record form of
// decimal_debug, since its power of ten does not exist.
std::string decimal_format(const Desimal& d);
// Desimal { nilai_mentah: 150, skala: 2 }
std::string decimal_debug(const Desimal& d);
std::string int128_to_string(__int128 v);

// The four operations align both operands to the larger skala.  A skala
// above 38 is refused with kDesimalSkalaTooLarge; the wrapping raw
// arithmetic itself never fails.
Result<Desimal, std::string> decimal_add(const Desimal& a, const Desimal& b);
Result<Desimal, std::string> decimal_sub(const Desimal& a, const Desimal& b);
Result<Desimal, std::string> decimal_mul(const Desimal& a, const Desimal& b);
// Refuses a zero divisor (before alignment) and a divisor that alignment
// wrapped to zero with kDesimalDivByZero; the smallest raw value divided by
// -1 wraps to itself.
Result<Desimal, std::string> decimal_div(const Desimal& a, const Desimal& b);

}  // namespace tarvo
