// Header imports and declared C calls, for the builtins.
#include "ffi/c_header_import.hpp"

#include <sys/stat.h>

#include <fmt/core.h>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "ffi/c_calls.hpp"
#include "ffi/c_decl_reader.hpp"
#include "ffi/ffi_registry.hpp"
#include "runtime/builtin.hpp"
#include "runtime/environment.hpp"
#include "sys/c_layout.hpp"

namespace tarvo {

namespace {

// The whole file, or the system's description of why it cannot be read.
Result<std::string, std::string> read_whole_file(const std::string& path) {
    // A read failure is reported with the system's text for its error code, and content that is
    // not valid UTF-8 is refused.
    std::string content;
    int err = 0;
    if (!read_file_bytes(path, content, err)) return Err(os_error_text(err));
    if (!utf8_is_valid(content)) return Err(std::string("isi berkas bukan teks UTF-8 yang sah"));
    return content;
}

// The registry lock is held for the whole import, and it is taken before the layouts are reached.
CHeaderSummary import_locked(Runtime& runtime, std::string_view source) {
    FfiRegistryLock registry = lock_ffi_registry(runtime);
    return import_c_declarations(*registry, c_layouts(runtime), source);
}

// The builtin of a declared function: a program's call runs the C function
// that the builtin's name names, with any number of arguments; a detached
// call does nothing.
EvalResult declared_c_function_builtin(CallContext& cx, std::span<const Value> args) {
    // A detached call has no caller and returns an empty Value without calling C.
    if (!cx.caller()) return Value();
    // Removing the prefix turns "__c_ffi::sqrt" into "sqrt". The name is looked up at each call,
    // so a later import that redeclares it changes what is called.
    return call_declared_c_function(cx.runtime(),
                                    std::string_view(cx.callee()->name).substr(kCFunctionBuiltinPrefix.size()), args);
}

}  // namespace

Result<std::string, ControlFlow> c_header_source(const std::string& text, Span span) {
    struct stat st;
    // The name must have no NUL byte, since c_str() would end it there. A ".h" text that stat
    // cannot find is read as declaration text itself, as inline text like "int f(int x);" is.
    if (text.size() >= 2 && text.ends_with(".h") && text.find('\0') == std::string::npos &&
        ::stat(text.c_str(), &st) == 0) {
        Result<std::string, std::string> content = read_whole_file(text);
        if (content.is_err())
            return runtime_err(fmt::format("Gagal membaca header C '{}': {}", text, content.error()), span);
        return content.release_value();
    }
    return text;
}

EvalResult import_c_header(Runtime& runtime, const std::string& text, Span span) {
    std::string source = TRY(c_header_source(text, span));
    return c_header_summary_value(import_locked(runtime, source));
}

EvalResult import_c_header_into_scope(Runtime& runtime, Environment& scope, const Value& argument, Span span) {
    std::string text = TRY(value_to_display_checked(argument, span));
    std::string source = TRY(c_header_source(text, span));
    CHeaderSummary summary = import_locked(runtime, source);
    for (const auto& [name, value] : summary.defines) define_variable(scope, name, value, true);
    for (const auto& [name, value] : summary.enums) define_variable(scope, name, Value::number(double(value)), true);
    for (const FfiFunction& f : summary.functions) {
        std::optional<uint32_t> arity;
        // A variadic function gets no arity, so any number of arguments is accepted.
        if (!f.variadic) arity = static_cast<uint32_t>(f.params.size());
        define_variable(scope, f.name,
                        make_builtin_value(std::string(kCFunctionBuiltinPrefix) + f.name, arity,
                                           declared_c_function_builtin, true),
                        false);
    }
    return c_header_summary_value(summary);
}

EvalResult call_declared_c_function(Runtime& runtime, std::string_view name, std::span<const Value> args) {
    // The lock is held until call_c_function returns, so C calls of this runtime run one at a
    // time.
    FfiRegistryLock registry = lock_ffi_registry(runtime);
    return call_c_function(*registry, name, args);
}

}  // namespace tarvo
