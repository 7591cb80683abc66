// Module imports: the built-in modules (views of the global scope under names
// such as io, math or std::teks) and the `impor` statement, which asks for a
// built-in module first and otherwise loads a module file once per
// interpreter.
#pragma once

#include <cstdint>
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

// Whether the global `name` belongs to the built-in `module` of the process
// runtime by the modules' membership lists (false for std and for names that
// are no module).
bool builtin_module_contains(std::string_view name, std::string_view module);

// The text of a module file as it was loaded, kept for the life of the
// process so that an error raised in the module, reported after its
// interpreter is gone or on another thread, shows the module's own lines.
// Positions inside the module name it by its number (Span::source).
struct ModuleSource {
    std::string path;  // the path as found
    std::string text;
};

// Registers a loaded module file and gives its number (1 and up).  The same
// path with the same text gets the same number again, so that interpreters
// made per request or per thread do not pile up copies.  0 when no number is
// left.
uint32_t register_module_source(const std::string& path, const std::string& text);

// The module file registered under `id`; null for 0 and unknown numbers.
// The entry never changes or moves once registered.
const ModuleSource* find_module_source(uint32_t id);

}  // namespace tarvo
