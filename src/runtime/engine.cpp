// The tree-walker as an engine: one fresh interpreter per detached call of a
// user function.
//
// The interpreter is cheap to make (its global scope reads through to its
// runtime's builtin table, so nothing is registered), which is what lets a
// builtin run a callback once per element without caching interpreters.
#include "runtime/engine.hpp"

#include <fmt/core.h>

#include "runtime/builtin.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/runtime.hpp"

namespace tarvo {

namespace {

class TreeWalker final : public Engine {
public:
    EvalResult call_detached(Runtime& runtime, const Value& callee, std::span<const Value> args,
                             Span span) override {
        switch (callee.kind()) {
            case ValueKind::Fungsi: {
                Interpreter interp = create_interpreter(runtime);
                // A second handle on the same record: the captured scope is shared.
                Value fn = callee;
                return call_value(interp, fn, args, span);
            }
            case ValueKind::FungsiBawaan: {
                const BuiltinFunction& b = callee.as_builtin();
                if (b.arity && args.size() < *b.arity) {
                    return runtime_err(fmt::format("Fungsi bawaan '{}' memerlukan {} argumen, tetapi hanya menerima {}",
                                                   b.name, *b.arity, args.size()),
                                       span);
                }
                CallContext cx(span, &b, runtime);
                return b.handler(cx, args);
            }
            default:
                return runtime_err(fmt::format("Argumen kedua harus berupa fungsi yang dapat dipanggil, ditemukan '{}'",
                                               value_type_name(callee)),
                                   span);
        }
    }
};

}  // namespace

Engine& tree_walker_engine() {
    static TreeWalker engine;
    return engine;
}

Runtime& CallContext::runtime() const noexcept {
    if (caller_) return *caller_->runtime;
    return runtime_ ? *runtime_ : process_runtime();
}

Engine& CallContext::engine() const noexcept { return tree_walker_engine(); }

EvalResult CallContext::call_detached(const Value& callee, std::span<const Value> args) const {
    return engine().call_detached(runtime(), callee, args, span);
}

}  // namespace tarvo
