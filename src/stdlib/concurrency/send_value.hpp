// SendValue: the form in which a value crosses from one interpreter to
// another (channel messages, thread captures and results, the shared-variable
// store, context values, and the actor and RPC builtins of other modules).
//
// A `Value` never leaves its thread: its counts are not atomic and lists, maps
// and functions are shared cells.  A SendValue is an owned deep copy with no
// shared cell and no scope in it, so it may be moved to any thread.  Function
// bodies are the one part shared rather than copied: the parser never changes
// a body once built, and the shared pointer's count is atomic.
//
// What is lost on the way: identity and sharing (a list held twice arrives as
// two lists), a function's captured scope, and everything of builtins, struct
// definitions and instances, enum values, ranges and host objects except their
// display text.  A host object cannot cross as itself: its count is not
// atomic, so one object held by two threads would be finalised at random.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/intern.hpp"
#include "lang/ast.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

struct SendValue;

using SendList = std::vector<SendValue>;
// Key and value pairs in the order they were read from the source map.
using SendMap = std::vector<std::pair<std::string, SendValue>>;

struct SendFunction {
    std::optional<std::string> name;
    std::vector<std::string> params;
    FunctionBody body;  // shared, never changed (see the file comment)
};

// A function copy never changes once made, so copies of a value share it; held
// apart, it keeps every queued value of a channel to the size of a text.
using SharedSendFunction = std::shared_ptr<const SendFunction>;

struct SendValue {
    // Alternatives in the order of the kinds: nihil, boolean, angka, teks,
    // daftar, kamus, fungsi.
    std::variant<std::monostate, bool, double, std::string, SendList, SendMap, SharedSendFunction> data;
};

// The copy of `v`.  A list or map that contains itself has no finite copy, and
// nesting deeper than kMaxValueNesting is refused as well: both are Runtime
// errors at `span` ("Nilai yang memuat dirinya sendiri tidak dapat dikirim ke
// utas lain", "Nilai bersarang terlalu dalam untuk dikirim ke utas lain").
Result<SendValue, ControlFlow> to_send_value(const Value& v, Span span);

// A new value of the calling thread: new lists and maps.  A function gets
// `scope` as its captured scope when one is given, else a new empty root scope
// of its own.
Value from_send_value(const SendValue& s, const EnvRef& scope = EnvRef());

// Structural equality: numbers as doubles (NaN unequal to itself), maps pair by
// pair in order, functions by name, parameters and body.
bool send_value_eq(const SendValue& a, const SendValue& b);

inline SendValue clone_send_value(const SendValue& s) { return s; }

// Copies of every binding visible from a function's defining scope, outer
// scopes first and inner names hiding outer ones: what a function run on
// another interpreter (a language thread, an HTTP route) gets of its program.
// Builtins stay behind (the other interpreter has its own), and so does the
// `std` namespace map, which holds builtins and would arrive as a map of their
// display texts.  Fails as to_send_value does.
using CapturedVariables = std::vector<std::pair<Symbol, SendValue>>;
Result<CapturedVariables, ControlFlow> capture_visible_bindings(const EnvRef& closure, Span span);

}  // namespace tarvo
