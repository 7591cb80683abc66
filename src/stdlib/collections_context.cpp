// Entry and exit of a `dengan` block whose context object is a map: the map
// is marked active or closed in place, then its entry or exit method (a
// function stored under one of a few keys) is called with the map.
//
// Struct instances with a matching method never get here: call_value serves
// them itself.  Every other value passes through without effect.
#include <initializer_list>
#include <string_view>

#include "runtime/engine.hpp"
#include "stdlib/collections_internal.hpp"

namespace tarvo::collections {

namespace {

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
