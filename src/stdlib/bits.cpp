// Bit operations and integer casts: the integer operations of a systems
// language on top of the one number kind.  Operands become signed 64-bit
// integers (integer_argument); the word is worked on as unsigned bits, so
// shifts and wrap-arounds are defined for every operand, and the result goes
// back as the nearest `angka`.
//
// The parser lowers the operators &, |, ^^, <<, >> and ~ to the underscore
// names registered here next to the named builtins.
#include "stdlib/bits.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "runtime/builtin.hpp"
#include "runtime/numeric.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

Result<double, ControlFlow> float_operand(const Value& v, Span span) {
    if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
    if (v.is_number()) return v.as_number();
    return runtime_err("Mengharapkan angka, tetapi menerima '" + std::string(value_type_name(v)) + "'", span);
}

Value from_int(int64_t x) { return Value::number(static_cast<double>(x)); }
Value from_bits(uint64_t x) { return Value::number(static_cast<double>(static_cast<int64_t>(x))); }

// The count of a shift: negative and NaN count as 0, large counts stop at
// 2^32 - 1, and the word only ever moves by the count modulo 64.
Result<unsigned, ControlFlow> shift_count(const Value& v, Span span) {
    double x = TRY(float_operand(v, span));
    int64_t n = std::clamp<int64_t>(double_to_int64_saturating(x), 0, UINT32_MAX);
    return static_cast<unsigned>(n & 63);
}

template <typename Op>
EvalResult binary(std::span<const Value> args, Span span, Op op) {
    uint64_t a = static_cast<uint64_t>(TRY(integer_argument(args[0], span)));
    uint64_t b = static_cast<uint64_t>(TRY(integer_argument(args[1], span)));
    return from_bits(op(a, b));
}

EvalResult bit_dan(CallContext& cx, std::span<const Value> args) {
    return binary(args, cx.span, [](uint64_t a, uint64_t b) { return a & b; });
}
EvalResult bit_atau(CallContext& cx, std::span<const Value> args) {
    return binary(args, cx.span, [](uint64_t a, uint64_t b) { return a | b; });
}
EvalResult bit_xor(CallContext& cx, std::span<const Value> args) {
    return binary(args, cx.span, [](uint64_t a, uint64_t b) { return a ^ b; });
}

EvalResult bit_kiri(CallContext& cx, std::span<const Value> args) {
    uint64_t a = static_cast<uint64_t>(TRY(integer_argument(args[0], cx.span)));
    unsigned n = TRY(shift_count(args[1], cx.span));
    return from_bits(a << n);
}

// Arithmetic: the sign bit is copied in (a right shift of a negative signed
// integer is defined as such since C++20).
EvalResult bit_kanan(CallContext& cx, std::span<const Value> args) {
    int64_t a = TRY(integer_argument(args[0], cx.span));
    unsigned n = TRY(shift_count(args[1], cx.span));
    return from_int(a >> n);
}

EvalResult bit_bukan(CallContext& cx, std::span<const Value> args) {
    uint64_t a = static_cast<uint64_t>(TRY(integer_argument(args[0], cx.span)));
    return from_bits(~a);
}

// Keeps the low bits of the word as the type T reads them.
template <typename T>
EvalResult cast_to(CallContext& cx, std::span<const Value> args) {
    uint64_t a = static_cast<uint64_t>(TRY(integer_argument(args[0], cx.span)));
    return Value::number(static_cast<double>(static_cast<T>(a)));
}

EvalResult ke_f32(CallContext& cx, std::span<const Value> args) {
    return Value::number(static_cast<double>(round_to_f32(TRY(float_operand(args[0], cx.span)))));
}

EvalResult ke_f64(CallContext& cx, std::span<const Value> args) { return Value::number(TRY(float_operand(args[0], cx.span))); }

constexpr BuiltinRow kBitBuiltins[] = {
    {"_bit_dan", 2, bit_dan},     {"bit_dan", 2, bit_dan},     {"_bit_atau", 2, bit_atau},
    {"bit_atau", 2, bit_atau},    {"_bit_xor", 2, bit_xor},    {"bit_xor", 2, bit_xor},
    {"_bit_kiri", 2, bit_kiri},   {"bit_kiri", 2, bit_kiri},   {"geser_kiri", 2, bit_kiri},
    {"_bit_kanan", 2, bit_kanan}, {"bit_kanan", 2, bit_kanan}, {"geser_kanan", 2, bit_kanan},
    {"_bit_bukan", 1, bit_bukan}, {"bit_bukan", 1, bit_bukan},
    // integer casts
    {"ke_u8", 1, cast_to<uint8_t>},   {"ke_i8", 1, cast_to<int8_t>},     {"ke_u16", 1, cast_to<uint16_t>},
    {"ke_i16", 1, cast_to<int16_t>},  {"ke_u32", 1, cast_to<uint32_t>},  {"ke_i32", 1, cast_to<int32_t>},
    {"ke_u64", 1, cast_to<uint64_t>}, {"ke_i64", 1, cast_to<int64_t>},   {"ke_usize", 1, cast_to<uint64_t>},
    {"ke_isize", 1, cast_to<int64_t>}, {"ke_f32", 1, ke_f32},            {"ke_f64", 1, ke_f64},
};

}  // namespace

Result<int64_t, ControlFlow> integer_argument(const Value& v, Span span) {
    if (v.is_bool()) return int64_t{v.as_bool() ? 1 : 0};
    if (v.is_number()) return double_to_int64_saturating(v.as_number());
    return runtime_err("Mengharapkan angka, tetapi menerima '" + std::string(value_type_name(v)) + "'", span);
}

float round_to_f32(double x) noexcept {
    // Halfway between the largest float and 2^128: from here on the nearest
    // float (ties to even) is the infinity.
    constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    if (std::fabs(x) >= kOverflow) return std::signbit(x) ? -HUGE_VALF : HUGE_VALF;
    return static_cast<float>(x);
}

constexpr ModuleDef kBitsModule{.name = "bits", .builtins = kBitBuiltins};

}  // namespace tarvo
