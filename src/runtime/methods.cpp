// The entry point of the built-in methods: sets keyword arguments aside and
// hands the call to the family of the receiver's kind.
#include "runtime/methods.hpp"

#include <vector>

#include "runtime/hooks.hpp"
#include "runtime/host_object.hpp"
#include "runtime/interpreter.hpp"

namespace tarvo {

Result<std::string, ControlFlow> method_arg_text(std::span<const Value> args, size_t i, Span span) {
    const Value* v = method_arg(args, i);
    if (!v) return std::string();
    if (v->is_text()) return v->as_text();
    return value_to_display_checked(*v, span);
}

std::optional<EvalResult> call_method(Interpreter& interp, const Value& receiver, std::string_view name,
                                      std::span<const Value> args, Span span) {
    // Built-in methods ignore keyword arguments; the common call has none and
    // skips the split.
    std::vector<Value> positional;
    if (has_keyword_marker(args)) {
        positional = bind_keyword_arguments(args).positional;
        args = positional;
    }
    switch (receiver.kind()) {
        case ValueKind::Teks: return call_text_method(receiver, name, args, span);
        case ValueKind::Daftar: return call_list_method(interp, receiver, name, args, span);
        case ValueKind::Kamus:
            if (auto handle_method = runtime_hooks().handle_method)
                if (auto r = handle_method(interp, receiver, name, args, span)) return r;
            return call_map_method(receiver, name, args, span);
        case ValueKind::ObjekHost: return call_host_method(interp, receiver, name, args, span);
        default: return std::nullopt;
    }
}

}  // namespace tarvo
