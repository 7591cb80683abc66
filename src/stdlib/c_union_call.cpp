// Union instances made by calling a union definition.
#include "stdlib/c_union_call.hpp"

#include <string>

#include "runtime/interpreter.hpp"
#include "sys/c_layout.hpp"
#include "sys/c_values.hpp"

namespace tarvo {

// Returns nullopt, not an error, when the callee is not a union definition, so the caller can go
// on with an ordinary call.
std::optional<EvalResult> call_c_union_definition(Interpreter& interp, const Value& callee,
                                                  std::span<const Value> args, Span span) {
    if (!callee.is_map()) return std::nullopt;
    const ValueMap& definition = callee.as_map();
    auto name = definition.find(std::string_view("_definisi_c_union"));
    if (name == definition.end() || !name->second.is_text()) return std::nullopt;
    // An unregistered union name fails here, and that error is returned as is.
    EvalResult made = new_c_union_instance(name->second.as_text(), c_layouts(*interp.runtime));
    if (made.is_err()) return made;
    Value instance = made.release_value();
    // Only the keyword part of the split is read; positional arguments assign no field.
    SplitArguments split = bind_keyword_arguments(args);
    for (auto& [field, value] : split.keywords) {
        // Each field is set as a plain assignment, in keyword order. The first failing assignment
        // is returned, and the partly filled instance is dropped.
        EvalResult r = index_set(interp, instance, Value::text(field), value, AssignOp::Assign, span);
        if (r.is_err()) return r;
    }
    return EvalResult(std::move(instance));
}

}  // namespace tarvo
