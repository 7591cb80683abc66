// The builtins that call a function for the elements of a list: mapping,
// filtering, folding, visiting, finding, and the tests "some" and "all".
//
// Every walk visits a snapshot of the list taken when the builtin starts, so
// a callback that grows or shrinks the list changes neither which elements
// are visited nor how many, and no reference into the list is held across a
// callback.  The callback runs detached (CallContext::call_detached); its first error
// ends the walk and is passed on unchanged.  The callee is looked at only
// when it is first called, so an empty list never rejects it.
//
// Mapping and filtering (petakan/peta/map, saring/filter) take two roads.  A
// program's call runs the callback in the calling interpreter, takes the list
// as either argument and insists on two arguments with a message of its own;
// a detached call (from another builtin) runs it detached, like the other
// walks here, and wants the list first.
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "runtime/engine.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/map_filter.hpp"
#include "stdlib/collections_internal.hpp"

namespace tarvo::collections {

namespace {

ErrValue<ControlFlow> needs_list(std::string_view name, const Value& v, Span span) {
    return runtime_err(
        fmt::format("'{}' memerlukan daftar sebagai argumen pertama, ditemukan '{}'", name, value_type_name(v)),
        span);
}

// Calls `fn` with one element.
EvalResult call_with(const CallContext& cx, const Value& fn, const Value& element) {
    const Value one[1] = {element};
    return cx.call_detached(fn, one);
}

// `apakah_ada` (stop at the first truthy test) and `semua` (stop at the first
// falsy one).
EvalResult some_or_every(CallContext& cx, Args args, bool every) {
    const Span span = cx.span;
    const std::string_view name = every ? "semua" : "apakah_ada";
    if (args.empty()) {
        return runtime_err(every ? "'semua'/'all' memerlukan setidaknya 1 argumen"
                                 : "'apakah_ada'/'any' memerlukan setidaknya 1 argumen",
                           span);
    }
    if (!args[0].is_list()) return needs_list(name, args[0], span);
    const std::vector<Value> items = args[0].as_list();
    for (const Value& item : items) {
        bool truthy;
        if (args.size() >= 2) {
            Value r = TRY(call_with(cx, args[1], item));
            truthy = value_is_truthy(r);
        } else {
            truthy = value_is_truthy(item);
        }
        if (truthy != every) return Value::boolean(!every);
    }
    return Value::boolean(every);
}

template <bool kFilter>
EvalResult map_or_filter(CallContext& cx, Args args) {
    if (Interpreter* caller = cx.caller()) {
        if (args.size() != 2) {
            return runtime_err(kFilter ? "Fungsi 'saring' mengharapkan 2 argumen (daftar, fungsi)"
                                       : "Fungsi 'peta' mengharapkan 2 argumen (daftar, fungsi)",
                               cx.span);
        }
        // Without a list the detached form below reports the first argument.
        if (args[0].is_list() || args[1].is_list()) {
            const bool list_first = args[0].is_list();
            const Value& callback = args[list_first ? 1 : 0];
            return map_or_filter_items<kFilter>(args[list_first ? 0 : 1].as_list(), [&](const Value& item) {
                return call_value(*caller, callback, std::span<const Value>(&item, 1), cx.span);
            });
        }
    }
    if (!args[0].is_list()) return needs_list(kFilter ? "saring" : "petakan", args[0], cx.span);
    return map_or_filter_items<kFilter>(args[0].as_list(),
                                        [&](const Value& item) { return call_with(cx, args[1], item); });
}

}  // namespace

EvalResult petakan(CallContext& cx, Args args) { return map_or_filter<false>(cx, args); }
EvalResult saring(CallContext& cx, Args args) { return map_or_filter<true>(cx, args); }

EvalResult lipat(CallContext& cx, Args args) {
    if (!args[0].is_list()) return needs_list("lipat", args[0], cx.span);
    const std::vector<Value> items = args[0].as_list();
    Value accumulator = args[1];
    for (const Value& item : items) {
        const Value pair[2] = {accumulator, item};
        accumulator = TRY(cx.call_detached(args[2], pair));
    }
    return accumulator;
}

EvalResult untuk_setiap(CallContext& cx, Args args) {
    if (!args[0].is_list()) return needs_list("untuk_setiap", args[0], cx.span);
    const std::vector<Value> items = args[0].as_list();
    for (const Value& item : items) TRY(call_with(cx, args[1], item));
    return Value();
}

EvalResult temukan(CallContext& cx, Args args) {
    if (!args[0].is_list()) return needs_list("temukan", args[0], cx.span);
    const std::vector<Value> items = args[0].as_list();
    for (const Value& item : items) {
        Value r = TRY(call_with(cx, args[1], item));
        if (value_is_truthy(r)) return item;
    }
    return Value();
}

EvalResult apakah_ada(CallContext& cx, Args args) { return some_or_every(cx, args, false); }
EvalResult semua(CallContext& cx, Args args) { return some_or_every(cx, args, true); }

}  // namespace tarvo::collections
