// The mathematics module: elementary functions over `angka`, random numbers
// and the constants PI and E.  The fixed-point decimals (decimal.cpp) follow
// it in the registrar's list.
//
// Random numbers come from one generator per thread, seeded from the
// operating system's entropy source on the thread's first draw; nothing can
// seed it or read it back, so sequences are never reproducible.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string_view>

#include "runtime/builtin.hpp"
#include "runtime/numeric.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

// The lambda runs once per thread, on that thread's first call. It mixes eight 32-bit words from
// std::random_device through std::seed_seq, so the 64-bit generator's state rests on more than one
// word of entropy. Each thread draws from its own generator, so no draw needs a lock.
std::mt19937_64& thread_generator() {
    thread_local std::mt19937_64 generator = [] {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy()};
        return std::mt19937_64(seed);
    }();
    return generator;
}

// A one-argument function whose argument must be an `angka`.
template <double (*F)(double)>
EvalResult unary(std::span<const Value> args, Span span, std::string_view message) {
    // A non-number fails with the caller's own message. Otherwise F's result is returned
    // unchanged, NaN and infinities included; for example, tan of a NaN argument gives NaN.
    if (!args[0].is_number()) return runtime_err(std::string(message), span);
    return Value::number(F(args[0].as_number()));
}

double sine(double x) { return std::sin(x); }
double cosine(double x) { return std::cos(x); }
double tangent(double x) { return std::tan(x); }
double absolute(double x) { return std::fabs(x); }
// For example, 2.5 gives 3 and -2.5 gives -3, rather than rounding to the even neighbour.
double nearest(double x) { return std::round(x); }  // halves away from zero
double floor_of(double x) { return std::floor(x); }
double ceiling_of(double x) { return std::ceil(x); }

EvalResult akar(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_number()) return runtime_err("Fungsi 'akar' memerlukan argumen angka", cx.span);
    double x = args[0].as_number();
    // NaN and -0.0 both pass this test, because neither compares below zero. std::sqrt then gives
    // NaN and -0.0 respectively.
    if (x < 0) return runtime_err("Tidak dapat menghitung akar kuadrat dari bilangan negatif", cx.span);
    return Value::number(std::sqrt(x));
}

EvalResult pangkat(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_number() || !args[1].is_number())
        return runtime_err("Fungsi 'pangkat' memerlukan dua angka (basis, eksponen)", cx.span);
    // No domain check is made here. pow(-8, 1/3.0) gives NaN and pow(0, -1) gives infinity, and
    // both come back as ordinary numbers.
    return Value::number(std::pow(args[0].as_number(), args[1].as_number()));
}

EvalResult sin_(CallContext& cx, std::span<const Value> a) { return unary<sine>(a, cx.span, "Fungsi 'sin' memerlukan argumen angka (radian)"); }
EvalResult cos_(CallContext& cx, std::span<const Value> a) { return unary<cosine>(a, cx.span, "Fungsi 'cos' memerlukan argumen angka (radian)"); }
EvalResult tan_(CallContext& cx, std::span<const Value> a) { return unary<tangent>(a, cx.span, "Fungsi 'tan' memerlukan argumen angka (radian)"); }
EvalResult mutlak(CallContext& cx, std::span<const Value> a) { return unary<absolute>(a, cx.span, "Fungsi 'mutlak' memerlukan argumen angka"); }
EvalResult bulat(CallContext& cx, std::span<const Value> a) { return unary<nearest>(a, cx.span, "Fungsi 'bulat' memerlukan argumen angka"); }
EvalResult lantai(CallContext& cx, std::span<const Value> a) { return unary<floor_of>(a, cx.span, "Fungsi 'lantai' memerlukan argumen angka"); }
EvalResult atap(CallContext& cx, std::span<const Value> a) { return unary<ceiling_of>(a, cx.span, "Fungsi 'atap' memerlukan argumen angka"); }

// NaN loses to any number, and of two equal numbers the second is the answer.
EvalResult maks(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_number() || !args[1].is_number()) return runtime_err("Fungsi 'maks' memerlukan dua angka", cx.span);
    double a = args[0].as_number(), b = args[1].as_number();
    // These branches return the argument Value itself rather than a new number. maks(NaN, 3) gives
    // 3, and two NaNs give the second NaN. Because equal values yield b, maks(0.0, -0.0) gives
    // -0.0.
    if (std::isnan(a)) return args[1];
    if (std::isnan(b)) return args[0];
    return Value::number(a > b ? a : b);
}

EvalResult min_(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_number() || !args[1].is_number()) return runtime_err("Fungsi 'min' memerlukan dua angka", cx.span);
    double a = args[0].as_number(), b = args[1].as_number();
    // This mirrors maks. min(-0.0, 0.0) gives 0.0, the second argument, since the two compare
    // equal.
    if (std::isnan(a)) return args[1];
    if (std::isnan(b)) return args[0];
    return Value::number(a < b ? a : b);
}

// Infinity minus its truncation is NaN, not 0, so infinities and NaN both count as not whole. Such
// bounds therefore skip the integer branch of acak and reach its finiteness check.
bool is_whole(double x) { return x - std::trunc(x) == 0.0; }

EvalResult acak(CallContext& cx, std::span<const Value> args) {
    std::mt19937_64& gen = thread_generator();
    // With no arguments, the shift keeps the top 53 bits of the draw, and scaling by 2^-53 maps
    // them exactly onto [0, 1). The largest result is 1 - 2^-53, so 1 itself never occurs.
    if (args.empty()) return Value::number(std::ldexp(static_cast<double>(gen() >> 11), -53));
    if (args.size() != 2)
        return runtime_err("Fungsi 'acak' menerima 0 atau 2 argumen: acak() atau acak(min, max)", cx.span);
    if (!args[0].is_number() || !args[1].is_number())
        return runtime_err("Fungsi 'acak(min, max)' memerlukan dua angka", cx.span);
    double lo = args[0].as_number(), hi = args[1].as_number();
    // A NaN bound passes this test, because NaN compares false. It is caught below by
    // std::isfinite.
    if (lo > hi) return runtime_err("Nilai minimum acak tidak boleh lebih besar dari maksimum", cx.span);
    // With whole bounds, both ends are inclusive: acak(1, 6) yields one of 1 through 6. A draw
    // beyond 2^53 in magnitude may round when it is converted back to a double.
    if (is_whole(lo) && is_whole(hi)) {
        std::uniform_int_distribution<int64_t> draw(double_to_int64_saturating(lo), double_to_int64_saturating(hi));
        return Value::number(static_cast<double>(draw(gen)));
    }
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return runtime_err("Batas acak(min, max) harus berupa angka terhingga", cx.span);
    // t takes the 2^53 + 1 values k / 2^53, 0 and 1 included, so both bounds
    // are reachable; lerp gives exactly lo at 0 and hi at 1.
    std::uniform_int_distribution<uint64_t> step(0, uint64_t{1} << 53);
    // The step k is at most 2^53, so it converts to a double exactly and t is exactly k / 2^53.
    double t = std::ldexp(static_cast<double>(step(gen)), -53);
    return Value::number(std::lerp(lo, hi, t));
}

// Each row gives a name, an arity and a function. acak is registered with kAnyArity, which is why
// it checks args.size() itself and accepts either 0 or 2 arguments.
constexpr BuiltinRow kMathBuiltins[] = {
    {"akar", 1, akar},   {"pangkat", 2, pangkat}, {"sin", 1, sin_},   {"cos", 1, cos_},
    {"tan", 1, tan_},    {"mutlak", 1, mutlak},   {"bulat", 1, bulat}, {"lantai", 1, lantai},
    {"atap", 1, atap},   {"acak", kAnyArity, acak}, {"maks", 2, maks}, {"min", 2, min_},
};

constexpr ConstantRow kMathConstants[] = {{"PI", std::numbers::pi}, {"E", std::numbers::e}};

constexpr std::string_view kMathNames[] = {"math", "matematika"};
// The member names are listed in byte order, with the uppercase constants first.
constexpr std::string_view kMathMembers[] = {
    "E",        "PI",    "acak",       "acak_antara",       "acos",        "akar",    "apakah_nan",
    "apakah_tak_hingga", "asin", "atan", "bulat_atas",      "bulat_bawah", "bulatkan", "cos",
    "derajat_ke_radian", "eksponen",   "faktorial",         "fpb",         "hipotenusa", "kpk",
    "log",      "log10", "log2",       "maks",              "min",         "mutlak",  "pangkat",
    "radian_ke_derajat", "sin", "tan"};
// In each row the first text is the alias and the second is the member it stands for when
// imported.
constexpr AliasRow kMathImportAliases[] = {
    {"sqrt", "akar", {}},         {"abs", "mutlak", {}},    {"floor", "bulat_bawah", {}}, {"ceil", "bulat_atas", {}},
    {"round", "bulatkan", {}},    {"pi", "PI", {}},         {"e", "E", {}},
};
constexpr ImportModule kMathImports[] = {{kMathNames, kMathMembers, {}, kMathImportAliases}};

constexpr std::string_view kMathKeys[] = {"matematika", "math"};
constexpr std::string_view kMathNamespace[] = {
    "PI",   "E",    "akar", "pangkat", "mutlak",  "bulatkan", "bulat_bawah", "bulat_atas", "sin",
    "cos",  "tan",  "asin", "acos",    "atan",    "log",      "log10",       "log2",       "eksponen",
    "acak", "acak_antara",  "min",     "maks",    "kpk",      "fpb",         "faktorial",  "hipotenusa"};
constexpr AliasRow kMathAliases[] = {
    {"pi", "PI", {}},          {"e", "E", {}},         {"sqrt", "akar", {}},          {"pow", "pangkat", {}},
    {"abs", "mutlak", {}},     {"round", "bulatkan", {}}, {"floor", "bulat_bawah", {}}, {"ceil", "bulat_atas", {}},
    {"max", "maks", {}},
};
constexpr StdNamespace kMathNamespaces[] = {{1, kMathKeys, kMathNamespace, kMathAliases}};

}  // namespace

// The module gathers the builtin, constant, import and namespace tables above under the name
// "math".
constexpr ModuleDef kMathModule{
    .name = "math",
    .builtins = kMathBuiltins,
    .constants = kMathConstants,
    .imports = kMathImports,
    .std_namespaces = kMathNamespaces,
};

}  // namespace tarvo
