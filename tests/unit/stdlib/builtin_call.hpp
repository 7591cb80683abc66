// Calling a registered builtin's handler directly, as call_value would after
// its arity check, for the unit tests of the library modules.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/builtin.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo::testing_support {

inline const BuiltinFunction& builtin_named(const char* name) {
    const Value* v = process_runtime().builtins().lookup(intern(name));
    if (!v || !v->is_builtin()) {
        ADD_FAILURE() << name << " tidak terdaftar sebagai fungsi bawaan";
        std::abort();
    }
    return v->as_builtin();
}

inline EvalResult call(const char* name, std::vector<Value> args, Span span = Span{3, 5}) {
    const BuiltinFunction& f = builtin_named(name);
    if (f.arity) {
        EXPECT_EQ(*f.arity, args.size()) << name;
    }
    CallContext cx(span, &f);
    return f.handler(cx, args);
}

// "<ok TEXT>" for a success, else the error as the driver shows it.
inline std::string error_of(const EvalResult& r) {
    if (r.is_ok()) return "<ok " + value_to_display_string(r.value()) + ">";
    return control_flow_display_fmt(r.error());
}

inline std::string shown(const EvalResult& r) {
    return r.is_ok() ? value_to_display_string(r.value()) : "<galat " + control_flow_display_fmt(r.error()) + ">";
}

inline Value txt(const std::string& s) { return Value::text(s); }
inline Value num(double d) { return Value::number(d); }

}  // namespace tarvo::testing_support
