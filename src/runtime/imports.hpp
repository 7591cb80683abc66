// Module imports: the built-in modules (views of the global scope under names
// such as io, math or std::teks) and the `impor` statement, which asks for a
// built-in module first and otherwise loads a module file once per
// interpreter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/environment.hpp"
#include "runtime/value.hpp"

namespace tarvo {

struct BuiltinModule {
    std::string name;  // the name the module was imported under; may be empty
    ValueMap members;
};

// The built-in module that an import path names, built from the bindings of
// the global scope `globals`; nothing when the path names no built-in module
// (the import then looks for a module file).  Changes no scope.
std::optional<BuiltinModule> import_builtin_module(Environment& globals, std::string_view path);

// Whether the global `name` belongs to the built-in `module` by the fixed
// membership lists (false for std and for names that are no module).
bool builtin_module_contains(std::string_view name, std::string_view module);

}  // namespace tarvo
