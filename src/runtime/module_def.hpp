// A library module as data: everything a module file contributes to a runtime,
// declared as constant rows in the file itself.
//
// A runtime is built from an ordered list of module definitions (the standard
// library's list is `kModules` in stdlib/registrar.cpp).  From each module it
// takes, in this order, the builtin rows and then the constants into its
// builtin table, and its host types; the import statement reads the built-in
// modules that the definitions declare, and every interpreter's `std` map is
// made from their namespaces.  Nothing else lists a module's names, so a new
// module is one definition and one line in the module list.
//
// A name may be bound by one row of one module only: a second binding stops
// the runtime's construction (see runtime/runtime.hpp).
#pragma once

#include <span>
#include <string_view>

#include "runtime/builtin.hpp"

namespace tarvo {

struct HostType;  // runtime/host_object.hpp

// A constant global bound to a number (PI, E).
struct ConstantRow {
    std::string_view name;
    double value;
};

// An English name added to a built-in module or a namespace: it takes the
// value that the global scope binds to `target`, or, when that is not bound,
// to `fallback` (none when empty); with neither bound it is left out.
struct AliasRow {
    std::string_view alias;
    std::string_view target;
    std::string_view fallback;
};

// The value an alias takes, found with `lookup` (a name to a `const Value*`).
template <class Lookup>
const Value* alias_value(const AliasRow& row, Lookup&& lookup) {
    if (const Value* v = lookup(row.target)) return v;
    return row.fallback.empty() ? nullptr : lookup(row.fallback);
}

// A built-in module of the import statement: a view of the global scope under
// one or more names.  It holds the listed members and every global whose name
// begins with one of the prefixes, whichever module registered them.
struct ImportModule {
    std::span<const std::string_view> names;  // synonyms: io; math, matematika; ...
    std::span<const std::string_view> members;
    std::span<const std::string_view> member_prefixes;
    std::span<const AliasRow> aliases;
};

// A namespace of the `std` map: the listed names bound at start-up, then the
// aliases, under every key of `keys` (one shared map).
struct StdNamespace {
    // The namespaces' keys enter `std` in the order of their places, whichever
    // module declares them; the order is part of what programs see.
    int place;
    std::span<const std::string_view> keys;
    std::span<const std::string_view> names;
    std::span<const AliasRow> aliases;
};

// Written with designated initializers; a module leaves out what it lacks.
struct ModuleDef {
    std::string_view name;  // for messages about the module
    std::span<const BuiltinRow> builtins = {};
    std::span<const ConstantRow> constants = {};
    std::span<const ImportModule> imports = {};
    std::span<const StdNamespace> std_namespaces = {};
    std::span<const HostType* const> host_types = {};
};

}  // namespace tarvo
