// Thread bodies: a language thread's function runs as a body of statements
// with its own frame of deferred calls.
#include <optional>
#include <utility>

#include "runtime/concurrency.hpp"
#include "runtime/interpreter.hpp"

namespace tarvo {

// Runs a thread's statements inside a new defer frame and stops at the first non-ok result. A
// returned value becomes the result, and any other control flow is kept as the failure. After the
// frame is popped, the failure's message goes into panic_message and the deferred calls run. If
// panic_message is empty afterwards, an empty Value replaces the failure.
EvalResult run_function_body(Interpreter& interp, const std::vector<Stmt>& body) {
    size_t outer_frame = interp.push_defer_frame();
    Value result;
    std::optional<ControlFlow> failure;
    for (const Stmt& stmt : body) {
        EvalResult r = execute_statement(interp, stmt);
        if (r.is_ok()) continue;
        ControlFlow cf = r.release_error();
        if (cf.is_kembalikan()) {
            result = cf.take_returned_value();
        } else {
            failure = std::move(cf);
        }
        break;
    }
    std::vector<Value> deferred = interp.take_deferred();
    interp.pop_defer_frame(outer_frame);
    if (failure) interp.panic_message = control_flow_message(*failure);
    // Deferred calls run newest first, and their results are discarded.
    for (auto it = deferred.rbegin(); it != deferred.rend(); ++it) (void)call_value(interp, *it, {}, Span{0, 0});
    if (!failure) return result;
    if (!interp.panic_message) return Value();
    return Err(std::move(*failure));
}

}  // namespace tarvo
