// Fixed-point decimals for amounts of money: the working form that the
// decimal builtins (kDecimalModule, registered right after the mathematics
// module's constants) share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// The value raw / 10^scale.  Every DecimalNumber that the builtins make has a
// scale of at most kMaxDecimalScale, so 10^scale always fits the raw type.
struct DecimalNumber {
    __int128 raw = 0;
    uint32_t scale = 0;
};
inline constexpr uint32_t kMaxDecimalScale = 38;

// Reads a decimal text.  Nothing when the text is not a decimal; an error when
// it is one that cannot be held (a scale above kMaxDecimalScale, or a value
// beyond the 128-bit range).
Result<std::optional<DecimalNumber>, ControlFlow> parse_decimal_text(std::string_view text,
                                                                     std::optional<uint32_t> scale, Span span);
// A decimal object (any `kamus`), an `angka` or a `teks` as a decimal;
// nothing for other kinds and for texts that are not decimals.
Result<std::optional<DecimalNumber>, ControlFlow> value_to_decimal(const Value& v, Span span);
// "123.45", "-0.05", "5.0" (a scale of 0 still writes one fraction digit).
std::string decimal_to_text(const DecimalNumber& d);
// "Rp 9.876.543,21", "-Rp 0,50".
std::string decimal_to_rupiah(const DecimalNumber& d);
Value make_decimal_object(const DecimalNumber& d);

}  // namespace tarvo
