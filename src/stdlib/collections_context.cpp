// Entry and exit of a `dengan` block.
//
// A struct instance as the context object of a program's call: its entry or
// exit method runs in the calling interpreter with the instance as receiver
// (a program's call takes any number of arguments then).  A map: it is
// marked active or closed in place, then its entry or exit method (a function
// stored under one of a few keys) is called detached with the map.  Every
// other value passes through without effect.
#include <initializer_list>
#include <string_view>

#include "runtime/engine.hpp"
#include "runtime/interpreter.hpp"
#include "stdlib/collections_internal.hpp"

namespace tarvo::collections {

namespace {

// The struct's entry ("masuk", "__enter__", "buka") or exit ("keluar",
// "__exit__", "tutup") method, the first name it has.  Without one, entering
// gives the instance and leaving nihil; an entry method's nihil gives the
// instance too.
EvalResult struct_context_method(Interpreter& interp, const Value& instance, bool entering, Span span) {
    const StructDefinition& def = instance.as_struct_instance().def();
    static constexpr std::string_view kEntry[] = {"masuk", "__enter__", "buka"};
    static constexpr std::string_view kExit[] = {"keluar", "__exit__", "tutup"};
    const StructMethod* method = nullptr;
    for (std::string_view name : entering ? kEntry : kExit)
        if ((method = def.find_method(name))) break;
    if (!method) return entering ? instance : Value();
    Value r = TRY(call_user_function(interp, instance, *method, {}, span));
    if (entering && r.is_nihil()) return instance;
    return r;
}

// The value under the first of `keys` that the map holds (copied, so that the
// call below holds no reference into the map), or nihil.
Value first_entry(const ValueMap& m, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        auto it = m.find(key);
        if (it != m.end()) return it.value();
    }
    return Value();
}

bool callable(const Value& v) { return v.is_function() || v.is_builtin(); }

}  // namespace

EvalResult konteks_masuk(CallContext& cx, Args args) {
    if (Interpreter* caller = cx.caller()) {
        if (!args.empty() && args[0].is_struct_instance()) return struct_context_method(*caller, args[0], true, cx.span);
        TRY(cx.check_arity(args.size()));
    }
    if (args.empty()) return Value();
    const Value& context = args[0];
    if (!context.is_map()) return context;
    ValueMap& m = context.as_map();
    Value method = first_entry(m, {"masuk", "__enter__"});
    m.insert_or_assign("_aktif", Value::boolean(true));
    if (!callable(method)) return context;
    const Value one[1] = {context};
    Value r = TRY(cx.call_detached(method, one));
    if (r.is_nihil()) return context;
    return r;
}

EvalResult konteks_keluar(CallContext& cx, Args args) {
    if (Interpreter* caller = cx.caller()) {
        if (!args.empty() && args[0].is_struct_instance()) return struct_context_method(*caller, args[0], false, cx.span);
        TRY(cx.check_arity(args.size()));
    }
    if (args.empty()) return Value();
    const Value& context = args[0];
    if (!context.is_map()) return Value();
    ValueMap& m = context.as_map();
    Value method = first_entry(m, {"keluar", "__exit__", "tutup"});
    m.insert_or_assign("_aktif", Value::boolean(false));
    m.insert_or_assign("_ditutup", Value::boolean(true));
    if (callable(method)) {
        const Value one[1] = {context};
        TRY(cx.call_detached(method, one));
    }
    return Value();
}

}  // namespace tarvo::collections
