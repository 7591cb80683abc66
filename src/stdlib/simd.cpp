// Four-lane single-precision vectors (VektorF32x4): lane-wise sums and
// products, the dot product and the Euclidean distance.  Lanes are computed
// four at a time with the compiler's vector extension; each lane is plain
// IEEE single-precision arithmetic, and the horizontal sums are taken in the
// fixed order x, y, z, w so that results never depend on the instructions.
#include <cmath>
#include <vector>

#include "runtime/builtin.hpp"
#include "stdlib/bits.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

typedef float Lanes __attribute__((vector_size(16)));

constexpr const char* kLaneNames[4] = {"x", "y", "z", "w"};

float lane_of(const Value& v) { return v.is_number() ? round_to_f32(v.as_number()) : 0.0f; }

// A list gives its first four elements, a map its entries x, y, z and w; an
// element that is missing or not a number is 0.
Result<Lanes, ControlFlow> value_to_vector4(const Value& v, Span span) {
    Lanes lanes = {0, 0, 0, 0};
    if (v.is_list()) {
        const std::vector<Value>& items = v.as_list();
        for (size_t i = 0; i < 4 && i < items.size(); ++i) lanes[i] = lane_of(items[i]);
        return lanes;
    }
    if (v.is_map()) {
        const ValueMap& m = v.as_map();
        for (size_t i = 0; i < 4; ++i) {
            auto it = m.find(kLaneNames[i]);
            if (it != m.end()) lanes[i] = lane_of(it->second);
        }
        return lanes;
    }
    return runtime_err("Diharapkan objek VektorF32x4 atau Larik numerik 4-elemen", span);
}

Value make_vector_object(Lanes lanes) {
    ValueMap m;
    m.reserve(5);
    m.insert_or_assign("_tipe", Value::text("VektorF32x4"));
    for (size_t i = 0; i < 4; ++i) m.insert_or_assign(kLaneNames[i], Value::number(static_cast<double>(lanes[i])));
    return Value::map(std::move(m));
}

struct Pair {
    Lanes a, b;
};
Result<Pair, ControlFlow> two_vectors(std::span<const Value> args, Span span) {
    Lanes a = TRY(value_to_vector4(args[0], span));
    Lanes b = TRY(value_to_vector4(args[1], span));
    return Pair{a, b};
}

float ordered_sum(Lanes v) { return ((v[0] + v[1]) + v[2]) + v[3]; }

EvalResult vektor_f32x4(CallContext& cx, std::span<const Value> args) {
    return make_vector_object(Lanes{lane_of(args[0]), lane_of(args[1]), lane_of(args[2]), lane_of(args[3])});
}

EvalResult simd_tambah(CallContext& cx, std::span<const Value> args) {
    auto [a, b] = TRY(two_vectors(args, cx.span));
    return make_vector_object(a + b);
}

EvalResult simd_kali(CallContext& cx, std::span<const Value> args) {
    auto [a, b] = TRY(two_vectors(args, cx.span));
    return make_vector_object(a * b);
}

EvalResult simd_dot(CallContext& cx, std::span<const Value> args) {
    auto [a, b] = TRY(two_vectors(args, cx.span));
    return Value::number(static_cast<double>(ordered_sum(a * b)));
}

EvalResult simd_jarak(CallContext& cx, std::span<const Value> args) {
    auto [a, b] = TRY(two_vectors(args, cx.span));
    Lanes d = a - b;
    return Value::number(std::sqrt(static_cast<double>(ordered_sum(d * d))));
}

EvalResult simd_ke_daftar(CallContext& cx, std::span<const Value> args) {
    Lanes v = TRY(value_to_vector4(args[0], cx.span));
    std::vector<Value> items;
    items.reserve(4);
    for (size_t i = 0; i < 4; ++i) items.push_back(Value::number(static_cast<double>(v[i])));
    return Value::list(std::move(items));
}

constexpr BuiltinRow kSimdBuiltins[] = {
    {"VektorF32x4", 4, vektor_f32x4}, {"simd_tambah", 2, simd_tambah}, {"simd_kali", 2, simd_kali},
    {"simd_dot", 2, simd_dot},        {"simd_jarak", 2, simd_jarak},   {"simd_ke_daftar", 1, simd_ke_daftar},
};

}  // namespace

constexpr ModuleDef kSimdModule{.name = "simd", .builtins = kSimdBuiltins};

}  // namespace tarvo
