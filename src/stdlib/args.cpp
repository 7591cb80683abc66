// Shared argument checks and numeric conversions of builtin handlers.
#include "stdlib/args.hpp"

#include <cmath>
#include <string>

namespace tarvo {

Result<std::string_view, ControlFlow> expect_text_argument(const Value& v, Span span) {
    if (v.is_text()) return std::string_view(v.as_text());
    return runtime_err("Mengharapkan teks, tetapi menerima '" + std::string(value_type_name(v)) + "'", span);
}

Result<double, ControlFlow> expect_number_argument(const Value& v, Span span) {
    if (v.is_number()) return v.as_number();
    return runtime_err("Mengharapkan angka, tetapi menerima '" + std::string(value_type_name(v)) + "'", span);
}

uint64_t to_address(double x) noexcept {
    if (std::isnan(x) || x <= 0.0) return 0;
    if (x >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(x);
}

}  // namespace tarvo
