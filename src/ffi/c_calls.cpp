// Calls into C libraries through the dynamic loader.
//
// Every use of a library is one load, one symbol lookup, one call and one
// unload; nothing is cached between calls.
#include "ffi/c_calls.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "runtime/output_capture.hpp"

namespace tarvo {

namespace {

// Linux glibc sonames. Where these fail to load, the well-known names fall back to computing their
// results in-process.
constexpr const char* kMathLibrary = "libm.so.6";
constexpr const char* kCLibrary = "libc.so.6";

// A library loaded for one call, unloaded when this goes.
class LoadedLibrary {
public:
    // RTLD_NOW resolves every symbol at load time. RTLD_LOCAL keeps this library's symbols out of
    // the global namespace used by later loads.
    static std::optional<LoadedLibrary> open(const char* file) {
        void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return std::nullopt;
        return LoadedLibrary(handle);
    }
    // Moving nulls the source, so only one object closes a given handle. Copy and assignment are
    // deleted to keep one owner per handle.
    LoadedLibrary(LoadedLibrary&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(LoadedLibrary&&) = delete;
    ~LoadedLibrary() {
        if (handle_) ::dlclose(handle_);
    }

    void* symbol(const std::string& name) const { return ::dlsym(handle_, name.c_str()); }

private:
    explicit LoadedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

using DoubleFn = double (*)(double);
using Double2Fn = double (*)(double, double);
using IntFn = int (*)(int);
using StrlenFn = size_t (*)(const char*);

// Calls `name` of `library` as `Fn` with `args`, or nothing when the library
// or the symbol is not available.
template <typename Fn, typename... Args>
auto call_in(const char* library, const std::string& name, Args... args)
    -> std::optional<decltype(std::declval<Fn>()(args...))> {
    // `lib` lives until the return, so the library stays loaded through the call and is closed
    // right after the result is taken.
    std::optional<LoadedLibrary> lib = LoadedLibrary::open(library);
    if (!lib) return std::nullopt;
    void* sym = lib->symbol(name);
    if (!sym) return std::nullopt;
    return reinterpret_cast<Fn>(sym)(args...);
}

// A number as a C int: truncated toward zero, clamped to the int range, NaN as 0.
int to_c_int(double x) {
    if (std::isnan(x)) return 0;
    return static_cast<int>(std::clamp(std::trunc(x), double(INT_MIN), double(INT_MAX)));
}

// Nothing when the argument is missing or is not a number; the callers then use 0.
std::optional<double> number_at(std::span<const Value> args, size_t i) {
    if (i < args.size() && args[i].is_number()) return args[i].as_number();
    return std::nullopt;
}

// The error is placed at 1:1 because these calls carry no source span.
ControlFlow ffi_error(std::string message) { return runtime_error_at(std::move(message), 1, 1); }

// The in-process fallback for the eight unary names. Any other name gets floor, so this is reached
// only after call_well_known has matched the name.
double computed_unary(std::string_view name, double x) {
    if (name == "sin") return std::sin(x);
    if (name == "cos") return std::cos(x);
    if (name == "tan") return std::tan(x);
    if (name == "exp") return std::exp(x);
    if (name == "log") return std::log(x);
    if (name == "sqrt") return std::sqrt(x);
    if (name == "ceil") return std::ceil(x);
    return std::floor(x);
}

// Same as computed_unary for pow, atan2 and hypot; any other name gets hypot.
double computed_binary(std::string_view name, double x, double y) {
    if (name == "pow") return std::pow(x, y);
    if (name == "atan2") return std::atan2(x, y);
    return std::hypot(x, y);
}

// The names with a behaviour of their own; nothing for any other name.
std::optional<EvalResult> call_well_known(const std::string& name, std::span<const Value> args) {
    if (name == "abs") {
        std::optional<double> x = number_at(args, 0);
        if (!x) return EvalResult(Value::number(0));
        // C abs takes an int, so the fraction is lost: abs(-2.5) gives 2. Only the fabs fallback,
        // used when libc is unavailable, gives 2.5.
        if (auto r = call_in<IntFn>(kCLibrary, name, to_c_int(*x))) return EvalResult(Value::number(*r));
        return EvalResult(Value::number(std::fabs(*x)));
    }
    if (name == "sin" || name == "cos" || name == "tan" || name == "exp" || name == "log" || name == "sqrt" ||
        name == "ceil" || name == "floor") {
        std::optional<double> x = number_at(args, 0);
        if (!x) return EvalResult(Value::number(0));
        if (auto r = call_in<DoubleFn>(kMathLibrary, name, *x)) return EvalResult(Value::number(*r));
        return EvalResult(Value::number(computed_unary(name, *x)));
    }
    if (name == "pow" || name == "atan2" || name == "hypot") {
        // Missing or non-number arguments become 0 instead of failing; pow(2) is computed as
        // pow(2, 0), which is 1.
        double x = number_at(args, 0).value_or(0);
        double y = number_at(args, 1).value_or(0);
        if (auto r = call_in<Double2Fn>(kMathLibrary, name, x, y)) return EvalResult(Value::number(*r));
        return EvalResult(Value::number(computed_binary(name, x, y)));
    }
    if (name == "strlen") {
        // A missing argument or one that is not text gives 0.
        if (args.empty() || !args[0].is_text()) return EvalResult(Value::number(0));
        const std::string text(args[0].as_text());
        // A text holding a NUL byte has no C string of its own: it is passed empty.
        const char* c_string = text.find('\0') == std::string::npos ? text.c_str() : "";
        if (auto r = call_in<StrlenFn>(kCLibrary, name, c_string)) return EvalResult(Value::number(double(*r)));
        // The fallback counts every byte of the text, including any NUL.
        return EvalResult(Value::number(double(text.size())));
    }
    if (name == "strcmp") {
        if (args.size() < 2 || !args[0].is_text() || !args[1].is_text()) return EvalResult(Value::number(0));
        // Computed without the library: a byte-wise comparison reduced to -1, 0 or 1.
        int c = args[0].as_text().compare(args[1].as_text());
        return EvalResult(Value::number(c == 0 ? 0 : c < 0 ? -1 : 1));
    }
    if (name == "getpid") return EvalResult(Value::number(double(::getpid())));
    if (name == "puts") {
        std::string text;
        // A value that is not text is printed in its repr form. The result is the length without
        // the newline, so puts("hai") gives 3. The text goes through write_stdout rather than C
        // puts.
        if (!args.empty()) text = args[0].is_text() ? args[0].as_text() : value_to_repr_string(args[0]);
        write_stdout(text + "\n");
        return EvalResult(Value::number(double(text.size())));
    }
    return std::nullopt;
}

enum class Shape { None, Double1, Double2, Int1 };

// The shape of the call, from the declaration and the arguments.  Beyond the
// count, each parameter must be declared of the class the shape passes: a
// number given to a parameter declared as a pointer would hand the library a
// made-up address.
Shape call_shape(const FfiFunction& f, std::span<const Value> args) {
    const std::vector<FfiType>& p = f.params;
    // Every shape needs a number as its first argument.
    bool first = number_at(args, 0).has_value();
    if (p.size() == 1 && f.return_type == FfiType::Double && first && p[0] == FfiType::Double) return Shape::Double1;
    if (p.size() == 2 && f.return_type == FfiType::Double && first && number_at(args, 1) &&
        p[0] == FfiType::Double && p[1] == FfiType::Double)
        return Shape::Double2;
    if (p.size() == 1 && f.return_type == FfiType::Int && first && p[0] == FfiType::Int) return Shape::Int1;
    return Shape::None;
}

// The results returned when the symbol is found but no shape fits; the library function is then
// not called. Bool gives true, String gives "ffi_result", Pointer gives the registry's placeholder
// address, and the other types give 0.
Value default_result(const FfiRegistry& registry, FfiType return_type) {
    switch (return_type) {
        case FfiType::Void: return Value();
        case FfiType::Bool: return Value::boolean(true);
        case FfiType::String: return Value::text("ffi_result");
        case FfiType::Pointer: return Value::number(double(registry.placeholder_address()));
        default: return Value::number(0);
    }
}

}  // namespace

EvalResult call_c_function(const FfiRegistry& registry, std::string_view name, std::span<const Value> args) {
    const FfiFunction* f = registry.find(name);
    if (!f) return Err(ffi_error(fmt::format("Fungsi FFI eksternal '{}' belum dideklarasikan", name)));
    // Variadic declarations skip the count check. Because call_shape needs an exact parameter
    // count, a variadic call with extra arguments ends in Shape::None.
    if (!f->variadic && args.size() != f->params.size())
        return Err(ffi_error(fmt::format("FFI {}: Jumlah argumen tidak sesuai. Diharapkan {}, ditemukan {}", name,
                                         f->params.size(), args.size())));
    // Matched on the declared name after the count check, regardless of the declared parameter and
    // return types.
    if (std::optional<EvalResult> r = call_well_known(f->name, args)) return std::move(*r);

    const Shape shape = call_shape(*f, args);
    bool any_library = false;
    // libm is searched before libc, and the first library holding the symbol decides the result.
    // Even Shape::None needs the symbol to be found somewhere.
    for (const char* file : {kMathLibrary, kCLibrary}) {
        std::optional<LoadedLibrary> lib = LoadedLibrary::open(file);
        if (!lib) continue;
        any_library = true;
        void* sym = lib->symbol(f->name);
        if (!sym) continue;
        switch (shape) {
            case Shape::Double1: return Value::number(reinterpret_cast<DoubleFn>(sym)(args[0].as_number()));
            case Shape::Double2:
                return Value::number(reinterpret_cast<Double2Fn>(sym)(args[0].as_number(), args[1].as_number()));
            case Shape::Int1: return Value::number(reinterpret_cast<IntFn>(sym)(to_c_int(args[0].as_number())));
            case Shape::None: return default_result(registry, f->return_type);
        }
    }
    // Separates the case where neither library could be loaded from the case where both loaded but
    // neither has the symbol.
    if (!any_library)
        return Err(ffi_error(
            fmt::format("FFI {}: Pustaka C '{}' maupun '{}' tidak dapat dimuat", name, kMathLibrary, kCLibrary)));
    return Err(ffi_error(fmt::format("FFI {}: Simbol '{}' tidak ditemukan di '{}' maupun '{}'", name, f->name,
                                     kMathLibrary, kCLibrary)));
}

}  // namespace tarvo
