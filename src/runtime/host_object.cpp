// Making and freeing host objects, and calling their methods.
#include "runtime/host_object.hpp"

#include <vector>

#include <fmt/core.h>

namespace tarvo {

// Takes over `data`: once this returns, the object holds it and the type's finaliser releases it
// when the last copy of the value goes.
Value Value::host_object(const HostType& type, void* data) {
    HostObject* obj;
    try {
        obj = new HostObject(type, data);
    } catch (...) {
        // The caller handed `data` over: release it rather than leak it.
        if (type.finalise) type.finalise(data);
        // Rethrown after `data` was finalised, so a caller that catches this must not release
        // `data` again.
        throw;
    }
    return Value(ValueKind::ObjekHost, obj);
}

void destroy_host_object(HostObject* obj) noexcept {
    // The finaliser runs before `delete`, since it reads `type` and `data` through `obj`.
    if (obj->type->finalise) obj->type->finalise(obj->data);
    delete obj;
}

std::optional<EvalResult> call_host_method(Interpreter& interp, const Value& receiver, std::string_view name,
                                           std::span<const Value> args, Span span) {
    const HostType& type = *receiver.as_host_object().type;
    const BuiltinRow* row = type.find_method(name);
    if (!row) return std::nullopt;
    // The arity leaves out the receiver: a row with arity 1 accepts `obj.m(x)` even though its
    // handler gets two values.
    if (row->arity != kAnyArity && static_cast<size_t>(row->arity) != args.size()) {
        return runtime_err(fmt::format("Metode '{}' pada {} mengharapkan {} argumen, tetapi menerima {}", name,
                                       type.name, row->arity, args.size()),
                           span);
    }
    // The handler sees the receiver first, then the call's arguments, as in [receiver, x].
    std::vector<Value> with_receiver;
    with_receiver.reserve(args.size() + 1);
    with_receiver.push_back(receiver);
    with_receiver.insert(with_receiver.end(), args.begin(), args.end());
    CallContext cx(span, nullptr, &interp);
    return row->handler(cx, with_receiver);
}

}  // namespace tarvo
