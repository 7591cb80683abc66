/*
 * Compares the four-lane float vector builtins with scalar single-precision arithmetic, and checks
 * how vector arguments are read from lists and maps. Inputs are lists of four numbers. Sums and
 * products come back as maps with lanes x, y, z and w, while dot and distance come back as single
 * numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "builtin_call.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

namespace {

// Builds a four-element list from the float lanes, widening each one to a double number value.
Value list_of(const float (&lanes)[4]) {
    std::vector<Value> items;
    for (float f : lanes) items.push_back(num(f));
    return Value::list(std::move(items));
}

// Reads one named lane of a result map; at() throws if the lane is missing.
double lane(const Value& v, const char* name) { return v.as_map().at(name).as_number(); }

}  // namespace

// Every result must be IEEE single precision lane by lane, with the sums
// taken x, y, z, w in that order: compared with scalar float arithmetic.
TEST(SimdBuiltins, LanesMatchScalarSinglePrecision) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-1e6f, 1e6f);
    for (int i = 0; i < 500; ++i) {
        float a[4], b[4];
        for (int k = 0; k < 4; ++k) a[k] = dist(gen), b[k] = dist(gen) / 997.0f;
        Value va = list_of(a), vb = list_of(b);
        Value sum = call("simd_tambah", {va, vb}).value();
        Value product = call("simd_kali", {va, vb}).value();
        const char* names[4] = {"x", "y", "z", "w"};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(lane(sum, names[k]), static_cast<double>(a[k] + b[k]));
            EXPECT_EQ(lane(product, names[k]), static_cast<double>(a[k] * b[k]));
        }
        // volatile makes each product be stored as a float before the additions, so the expected
        // dot product is rounded step by step in the order x, y, z, w.
        volatile float p[4] = {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
        float dot = ((p[0] + p[1]) + p[2]) + p[3];
        EXPECT_EQ(call("simd_dot", {va, vb}).value().as_number(), static_cast<double>(dot));
        volatile float d[4];
        for (int k = 0; k < 4; ++k) d[k] = (a[k] - b[k]) * (a[k] - b[k]);
        float s = ((d[0] + d[1]) + d[2]) + d[3];
        // The distance is the float sum of squared differences, with its square root taken in
        // double.
        EXPECT_EQ(call("simd_jarak", {va, vb}).value().as_number(), std::sqrt(static_cast<double>(s)));
    }
}

TEST(SimdBuiltins, VectorArgumentsFromListsAndMaps) {
    Value from_map = Value::map();
    from_map.as_map().insert_or_assign("y", txt("2"));
    from_map.as_map().insert_or_assign("w", num(0.1));
    // Missing map lanes read as 0, and the text "2" for y also gives 0. The number 0.1 comes back
    // as its nearest float.
    EXPECT_EQ(shown(call("simd_ke_daftar", {from_map})), "[0, 0, 0, 0.10000000149011612]");
    // true reads as 0 and values beyond float range become infinities. A missing fourth element
    // reads as 0.
    EXPECT_EQ(shown(call("simd_ke_daftar", {Value::list({Value::boolean(true), num(1e39), num(-1e39)})})),
              "[0, inf, -inf, 0]");
    EXPECT_EQ(error_of(call("simd_dot", {Value::list(), txt("abc")}, Span{5, 6})),
              "Galat Runtime [baris 5, kolom 6]: Diharapkan objek VektorF32x4 atau Larik numerik 4-elemen");
}
