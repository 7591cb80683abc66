// Thread bodies and the interpreter's half of the shared-variable protocol.
//
// A language thread's interpreter carries a baseline: the copies of the
// variables it captured, as it last received or published them.  Publishing
// writes only the captured variables whose copy differs from the baseline, so
// a value that another thread published is not written back by a thread that
// merely read it.  The baseline lives with the OS thread that runs the
// thread interpreter (one per language thread); other interpreters made on
// that thread, such as those of detached callbacks, are not thread
// interpreters and never publish.
#include <optional>
#include <utility>

#include "runtime/concurrency.hpp"
#include "runtime/interpreter.hpp"

namespace tarvo {

struct ThreadInterpreterScope::Record {
    Interpreter* interp;
    SharedBaseline baseline;
};

namespace {

thread_local ThreadInterpreterScope::Record* t_thread_interpreter = nullptr;

SharedBaseline* baseline_of(Interpreter& interp) {
    ThreadInterpreterScope::Record* r = t_thread_interpreter;
    return r && r->interp == &interp ? &r->baseline : nullptr;
}

}  // namespace

ThreadInterpreterScope::ThreadInterpreterScope(Interpreter& interp, SharedBaseline baseline)
    : previous_(t_thread_interpreter) {
    t_thread_interpreter = new Record{&interp, std::move(baseline)};
}

ThreadInterpreterScope::~ThreadInterpreterScope() {
    delete t_thread_interpreter;
    t_thread_interpreter = previous_;
}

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
    for (auto it = deferred.rbegin(); it != deferred.rend(); ++it) (void)call_value(interp, *it, {}, Span{0, 0});
    if (!failure) return result;
    if (!interp.panic_message) return Value();
    return Err(std::move(*failure));
}

void publish_shared_variables(Interpreter& interp) {
    SharedBaseline* baseline = baseline_of(interp);
    if (!baseline) return;
    std::vector<std::pair<Symbol, SendValue>> changed;
    for (auto& [sym, known] : *baseline) {
        const Value* v = interp.environment->lookup(sym);
        if (!v || v->is_function() || v->is_builtin() || v->is_struct_definition()) continue;
        // A value that cannot cross (it contains itself) stays unpublished.
        Result<SendValue, ControlFlow> copy = to_send_value(*v, Span{0, 0});
        if (!copy.is_ok() || send_value_eq(copy.value(), known)) continue;
        known = copy.value();
        changed.emplace_back(sym, copy.release_value());
    }
    publish_to_shared_store(std::move(changed));
}

void refresh_shared_variables(Interpreter& interp) {
    load_shared_variables(*interp.environment, baseline_of(interp));
}

}  // namespace tarvo
