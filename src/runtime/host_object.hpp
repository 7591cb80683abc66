// Host objects: values that stand for something outside the language (a
// connection, a cursor, a socket, a server, a request, a device).
//
// A module describes each kind of such object once, as a constant HostType
// that outlives every object of its kind: its name, the methods a program
// calls on it and the finaliser that releases the outside resource.  A host object is then a counted payload like a list
// (`objek_host`, runtime/value.hpp) that points to its type and to the
// module's own data.  Copies of the value share the object; when the last one
// goes, the finaliser runs exactly once, on the thread that held the value, so
// no registry has to remember the object and nothing outlives its use.
//
// What a program sees: `tipe` gives the type's name, the display and repr
// text is "<Nama>", `==` is identity, every host object is truthy, and
// `objek.metode(...)` calls the type's method row of that name (methods.cpp).
// A host object sent to another thread, or written as JSON, becomes its
// display text, as the kinds without a copy of their own do.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "lang/span.hpp"
#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

class Interpreter;

struct HostType {
    std::string_view name;
    // Method rows.  The handler gets the receiver first, then the call's
    // positional arguments; the row's arity counts the call's arguments
    // without the receiver (kAnyArity: any number).  So one handler can also
    // serve a builtin row that takes the object as its first argument.
    std::span<const BuiltinRow> methods;
    // Releases `data` when the last reference to the object goes; null when
    // there is nothing to release.  It runs while values are being freed, so
    // it must not run language code.
    void (*finalise)(void* data) noexcept = nullptr;

    const BuiltinRow* find_method(std::string_view method_name) const noexcept {
        for (const BuiltinRow& row : methods)
            if (row.name == method_name) return &row;
        return nullptr;
    }
};

struct HostObject : RcObject {
    const HostType* type;
    void* data;  // owned through type->finalise
    HostObject(const HostType& t, void* d) noexcept : RcObject(ValueKind::ObjekHost), type(&t), data(d) {}
};

inline HostObject& Value::as_host_object() const noexcept { return *static_cast<HostObject*>(u_.obj); }

// Runs the finaliser and frees the object; the release path of values calls
// it when the count reaches zero.
void destroy_host_object(HostObject* obj) noexcept;

// The method `name` of a host-object receiver, called with the receiver and
// `args`; nullopt when its type has no such method, so that the caller reads
// the member instead (as for the other kinds).  A wrong number of arguments
// is the Runtime error "Metode '{}' pada {} mengharapkan {} argumen, tetapi
// menerima {}" (method, type, expected, given).
std::optional<EvalResult> call_host_method(Interpreter& interp, const Value& receiver, std::string_view name,
                                           std::span<const Value> args, Span span);

}  // namespace tarvo
