// Shared argument checks of builtin handlers.
#include "stdlib/args.hpp"

#include <string>

namespace tarvo {

// The value must already be a `teks`; no other kind is converted to text here.
Result<std::string_view, ControlFlow> expect_text_argument(const Value& v, Span span) {
    if (v.is_text()) return std::string_view(v.as_text());
    // The kind name in the message comes from value_type_name, and the error is reported at the
    // span the handler passes in.
    return runtime_err("Mengharapkan teks, tetapi menerima '" + std::string(value_type_name(v)) + "'", span);
}

Result<double, ControlFlow> expect_number_argument(const Value& v, Span span) {
    if (v.is_number()) return v.as_number();
    // A `boolean` is refused here as well, so true does not stand in for 1.
    return runtime_err("Mengharapkan angka, tetapi menerima '" + std::string(value_type_name(v)) + "'", span);
}

}  // namespace tarvo
