// The shared-variable store of a runtime behind one lock, and the thread
// interpreters' baselines.
#include "stdlib/concurrency/shared_variables.hpp"

#include <map>
#include <mutex>

#include "runtime/interpreter.hpp"
#include "runtime/runtime.hpp"

namespace tarvo {

// One Record exists per live ThreadInterpreterScope: the constructor allocates it and the
// destructor deletes it, so the baseline lives exactly as long as that scope object.
struct ThreadInterpreterScope::Record {
    Interpreter* interp;
    SharedBaseline baseline;
};

namespace {

// One store per runtime, reached through runtime.state<SharedStore>(); the std::map walks entries
// in Symbol order, so a load assigns names in that order.
struct SharedStore {
    std::mutex lock;
    std::map<Symbol, SendValue> entries;
};

// The innermost record of the calling OS thread; each ThreadInterpreterScope keeps the one it
// replaced in previous_ and puts it back when it is destroyed, so nested scopes unwind like a
// stack.
thread_local ThreadInterpreterScope::Record* t_thread_interpreter = nullptr;

// Only the interpreter of the innermost record has a baseline; any other interpreter on the same
// OS thread gets null, and publish_shared_variables then does nothing for it.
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

void load_shared_variables(Runtime& runtime, Environment& scope, SharedBaseline* baseline) {
    SharedStore& s = runtime.state<SharedStore>();
    std::lock_guard<std::mutex> lock(s.lock);
    for (const auto& [sym, copy] : s.entries) {
        Value v = from_send_value(copy);
        // Assigning first updates the binding wherever the scope chain holds it; only when that
        // fails (no binding, or a constant) is a new non-constant binding made in `scope` itself.
        if (!assign_variable(scope, sym, v, Span{0, 0}).is_ok()) define_variable(scope, sym, std::move(v), false);
        // Only names already in the baseline take the stored copy: entries for names this thread
        // never captured stay out of it, so it never publishes them.
        if (!baseline) continue;
        auto known = baseline->find(sym);
        if (known != baseline->end()) known->second = copy;
    }
}

void publish_to_shared_store(Runtime& runtime, std::vector<std::pair<Symbol, SendValue>> entries) {
    // An empty publication returns without taking the lock.
    if (entries.empty()) return;
    SharedStore& s = runtime.state<SharedStore>();
    std::lock_guard<std::mutex> lock(s.lock);
    for (auto& [sym, copy] : entries) s.entries.insert_or_assign(sym, std::move(copy));
}

void publish_shared_variables(Interpreter& interp) {
    SharedBaseline* baseline = baseline_of(interp);
    if (!baseline) return;
    std::vector<std::pair<Symbol, SendValue>> changed;
    for (auto& [sym, known] : *baseline) {
        const Value* v = interp.environment->lookup(sym);
        // Captured functions, builtins and struct definitions are never published, even when their
        // binding changed.
        if (!v || v->is_function() || v->is_builtin() || v->is_struct_definition()) continue;
        // A value that cannot cross (it contains itself) stays unpublished.
        Result<SendValue, ControlFlow> copy = to_send_value(*v, Span{0, 0});
        // A copy equal to the baseline is unchanged, or was just received, so writing it would
        // only put back what another thread published.
        if (!copy.is_ok() || send_value_eq(copy.value(), known)) continue;
        known = copy.value();
        changed.emplace_back(sym, copy.release_value());
    }
    publish_to_shared_store(*interp.runtime, std::move(changed));
}

void refresh_shared_variables(Interpreter& interp) {
    load_shared_variables(*interp.runtime, *interp.environment, baseline_of(interp));
}

}  // namespace tarvo
