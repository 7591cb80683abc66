// Module imports.
//
// A built-in module is no file: it is a map made on demand from the global
// scope, where every builtin lives, holding the names that belong to the
// module plus a few English aliases.  The modules and their names are
// declared by the library modules (ImportModule in runtime/module_def.hpp)
// and found through the global scope's runtime.  Any other import path names a module
// file, looked for in the importing file's folder, the working folder and the
// package folders, run once per interpreter in a scope of its own (a child of
// the importing scope) and then bound in the importing scope: each top-level
// name on its own, or all of them in one map under the alias.  A module
// file's text is registered under a number that every position in it
// carries, so that its errors are reported against its own lines.
#include "runtime/imports.hpp"

#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "base/file_io.hpp"
#include "lang/lexer.hpp"
#include "lang/parser.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/interpreter_internal.hpp"
#include "runtime/runtime.hpp"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// --- built-in modules -------------------------------------------------------------

// The built-in module that the global scope's runtime knows under `name`; a
// scope without a runtime knows none.
const ImportModule* find_import_module(const Environment& globals, std::string_view name) {
    const Runtime* runtime = globals.runtime();
    return runtime ? runtime->find_import_module(name) : nullptr;
}

bool import_module_contains(const ImportModule& module, std::string_view name) {
    for (std::string_view member : module.members)
        if (member == name) return true;
    for (std::string_view prefix : module.member_prefixes)
        if (name.starts_with(prefix)) return true;
    return false;
}

// Adds to `members` every global binding that belongs to the module and that
// `members` does not hold yet.
void add_module_members(Environment& globals, const ImportModule& module, ValueMap& members) {
    if (!module.member_prefixes.empty()) {
        for (auto& [sym, value] : globals.own_bindings()) {
            const std::string& name = symbol_name(sym);
            if (import_module_contains(module, name) && !members.contains(name))
                members.insert_or_assign(name, std::move(value));
        }
        return;
    }
    for (std::string_view name : module.members) {
        if (members.contains(name)) continue;
        if (const Value* value = globals.lookup(intern(name))) members.insert_or_assign(std::string(name), *value);
    }
}

void add_module_aliases(Environment& globals, const ImportModule& module, ValueMap& members) {
    for (const AliasRow& row : module.aliases) {
        const Value* value = alias_value(row, [&](std::string_view name) { return globals.lookup(intern(name)); });
        if (value) members.insert_or_assign(std::string(row.alias), *value);
    }
}

// The path cut into its segments: «::» and «/» separate like «.».
std::vector<std::string> module_path_segments(std::string_view path) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    size_t first = path.find_first_not_of(kSpace);
    path = first == std::string_view::npos ? std::string_view() : path.substr(first);
    path = path.substr(0, path.find_last_not_of(kSpace) + 1);

    std::string text;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path.substr(i, 2) == "::") {
            text += '.';
            ++i;
        } else {
            text += path[i] == '/' ? '.' : path[i];
        }
    }
    std::vector<std::string> segments;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        segments.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return segments;
        start = dot + 1;
    }
}

// The module a path names before looking at what is bound: after a std or
// tarvo prefix any name, otherwise one of the built-in modules' names alone.
std::optional<std::string> resolve_module_name(const Environment& globals, std::string_view path) {
    std::vector<std::string> segments = module_path_segments(path);
    if (segments[0] == "std" || segments[0] == "tarvo") return segments.size() == 1 ? "std" : segments[1];
    if (segments.size() > 1 || !find_import_module(globals, segments[0])) return std::nullopt;
    return segments[0];
}

}  // namespace

bool builtin_module_contains(std::string_view name, std::string_view module) {
    const ImportModule* found = process_runtime().find_import_module(module);
    return found && import_module_contains(*found, name);
}

std::optional<BuiltinModule> import_builtin_module(Environment& globals, std::string_view path) {
    std::optional<std::string> module = resolve_module_name(globals, path);
    if (!module) return std::nullopt;
    const ImportModule* import = find_import_module(globals, *module);

    // A `std` map in the global scope (the standard namespace, unless the
    // program rebound it) is consulted first: its inner maps are modules.
    const Value* std_binding = globals.lookup(intern("std"));
    Value std_value = std_binding ? *std_binding : Value();
    if (std_value.is_map()) {
        if (*module == "std") return BuiltinModule{*module, std_value.as_map()};
        Value inner;
        {
            ValueMap& namespaces = std_value.as_map();
            auto it = namespaces.find(*module);
            if (it != namespaces.end()) inner = it.value();
        }
        if (inner.is_map()) {
            ValueMap members = inner.as_map();
            if (import) add_module_members(globals, *import, members);
            return BuiltinModule{*module, std::move(members)};
        }
    }

    ValueMap members;
    if (*module == "std") {
        for (auto& [sym, value] : globals.own_bindings()) members.insert_or_assign(symbol_name(sym), std::move(value));
    } else if (import) {
        add_module_members(globals, *import, members);
        add_module_aliases(globals, *import, members);
    }
    if (members.empty()) return std::nullopt;
    return BuiltinModule{*module, std::move(members)};
}

// --- module sources ---------------------------------------------------------------

namespace {

struct ModuleSourceRegistry {
    std::mutex mutex;
    std::deque<ModuleSource> entries;  // number i + 1; a deque keeps entries in place
    std::unordered_map<std::string, std::vector<uint32_t>> by_path;
};

ModuleSourceRegistry& module_source_registry() {
    static ModuleSourceRegistry registry;
    return registry;
}

}  // namespace

uint32_t register_module_source(const std::string& path, const std::string& text) {
    ModuleSourceRegistry& registry = module_source_registry();
    std::lock_guard lock(registry.mutex);
    std::vector<uint32_t>& ids = registry.by_path[path];
    for (uint32_t id : ids)
        if (registry.entries[id - 1].text == text) return id;
    if (registry.entries.size() >= UINT32_MAX) return 0;
    registry.entries.push_back(ModuleSource{path, text});
    const auto id = static_cast<uint32_t>(registry.entries.size());
    ids.push_back(id);
    return id;
}

const ModuleSource* find_module_source(uint32_t id) {
    if (id == 0) return nullptr;
    ModuleSourceRegistry& registry = module_source_registry();
    std::lock_guard lock(registry.mutex);
    return id <= registry.entries.size() ? &registry.entries[id - 1] : nullptr;
}

namespace {

// Lexes and parses a module's text with every position marked as being in
// the module (`source`), so that its errors, at load time and whenever its
// functions run later, are reported against the module's own lines.
ParseResult<Program> parse_module_source(std::string_view text, uint32_t source) {
    auto tokens = TRY(Lexer(text).tokenize());
    for (Token& token : tokens) token.source = source;
    return Parser(std::move(tokens)).parse_program();
}

// --- module files ---------------------------------------------------------------

// Defines each member in `scope` unless the scope itself already binds the
// name (a binding of an outer scope is shadowed).
void define_members(Environment& scope, const ValueMap& members) {
    for (const auto& [name, value] : members) {
        Symbol sym = intern(name);
        if (!scope.has_local(sym)) scope.define(sym, value, false);
    }
}

std::string package_name(const std::string& path) {
    constexpr std::string_view kScope = "@tarvo/";
    if (path.starts_with(kScope)) return "tarvo-" + path.substr(kScope.size());
    return path;
}

fs::path with_extension(fs::path path, const char* extension) {
    path.replace_extension(extension);
    return path;
}

// The first candidate for `path` that exists, file or folder.
std::optional<fs::path> find_module_file(const Interpreter& interp, const std::string& path) {
    // A NUL would cut the path short at the operating system: no file has
    // such a name.
    if (path.find('\0') != std::string::npos) return std::nullopt;

    std::vector<fs::path> candidates;
    auto add_with_extensions = [&](const fs::path& base) {
        candidates.push_back(base);
        candidates.push_back(with_extension(base, "trv"));
        candidates.push_back(with_extension(base, "tarvo"));
    };
    if (!interp.module_paths.empty()) add_with_extensions(fs::path(interp.module_paths.back()) / path);
    add_with_extensions(fs::path(path));

    const std::string package = package_name(path);
    const fs::path src_lib = fs::path("src") / "lib.trv";
    candidates.push_back("packages" / fs::path(package) / src_lib);
    candidates.push_back("packages" / fs::path(path) / src_lib);
    candidates.push_back("vendor" / fs::path(path) / src_lib);
    candidates.push_back("vendor" / fs::path(package) / src_lib);
    candidates.push_back("vendor" / fs::path(path) / "src" / "main.trv");
    candidates.push_back("vendor" / fs::path(path) / "lib.trv");
    candidates.push_back("vendor" / fs::path(fmt::format("{}.trv", path)));
    candidates.push_back(fs::path(".tarvo") / "packages" / path / src_lib);
    candidates.push_back(fs::path(".tarvo") / "packages" / package / src_lib);

    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

// The canonical form of a module path, or the path as given when the system
// cannot make it canonical, so that every found file still has a name.
fs::path canonical_or_given_path(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    return ec ? path : canonical;
}

// Runs a module's statements in `scope` with the module's folder searched
// first; the importing scope and the search folders are back in place
// afterwards, whatever the run gave.
EvalResult run_module(Interpreter& interp, const Program& program, EnvRef scope, const fs::path& file) {
    fs::path folder = file.parent_path();
    interp.module_paths.push_back(folder.empty() ? std::string(".") : folder.string());
    // The module's declarations belong to its own scope, which no block of
    // the importer ends.
    interp.scope_local_frames.push_back(interp.scope_locals.size());
    EvalResult result = [&] {
        ScopeSwap swap(interp, std::move(scope));
        return run_program(interp, program.statements);
    }();
    interp.scope_locals.resize(interp.scope_local_frames.back());
    interp.scope_local_frames.pop_back();
    interp.module_paths.pop_back();
    return result;
}

// A bare module name reaches here as "std::" and the name (the parser's form
// of a namespace); when no built-in module has that name, it names a file:
// `impor util` finds util.trv, `impor alat::teks` finds alat/teks.trv.
std::optional<std::string> bare_name_file_path(const std::string& path) {
    constexpr std::string_view kPrefix = "std::";
    if (path.size() <= kPrefix.size() || path.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    std::string rest = path.substr(kPrefix.size());
    for (size_t at; (at = rest.find("::")) != std::string::npos;) rest.replace(at, 2, "/");
    return rest;
}

EvalResult import_module_file(Interpreter& interp, const ImportStmt& import, Span span) {
    std::optional<fs::path> found = find_module_file(interp, import.path);
    if (!found) {
        if (std::optional<std::string> file_path = bare_name_file_path(import.path))
            found = find_module_file(interp, *file_path);
    }
    if (!found) return runtime_err(fmt::format("Berkas modul '{}' tidak ditemukan", import.path), span);

    // Loaded at most once, even when the first load failed; this also ends
    // import cycles.
    std::string key = canonical_or_given_path(*found).string();
    if (!interp.imported_modules.insert(key).second) {
        auto loaded = interp.loaded_modules.find(key);
        if (import.alias_written && import.alias && loaded != interp.loaded_modules.end() &&
            loaded->second.complete) {
            EnvRef scope = loaded->second.scope;
            interp.environment->define(intern(*import.alias), Value::map(snapshot_scope_values(*scope)), false);
        }
        return Value();
    }

    const std::string found_text = found->string();
    std::string source, error;
    if (!read_utf8_file(found_text, source, error))
        return runtime_err(fmt::format("Gagal membaca berkas modul '{}': {}", found_text, error), span);
    const uint32_t source_id = register_module_source(found_text, source);
    ParseResult<Program> parsed = parse_module_source(source, source_id);
    if (!parsed.is_ok()) return Err(ControlFlow::from_syntax_error(parsed.release_error(), source_id));

    CallDepthGuard depth;
    if (!depth.entered()) return CallDepthGuard::refusal(span);
    EnvRef scope = create_child_environment(interp.environment);
    interp.loaded_modules.insert_or_assign(key, LoadedModule{scope, false});
    EvalResult run = run_module(interp, parsed.value(), scope, *found);
    if (!run.is_ok()) return Err(run.release_error());
    interp.loaded_modules[key].complete = true;

    // A file module takes its alias only when one is written with `sebagai`;
    // imported by its bare name, its names become the importer's own.
    ValueMap exports = snapshot_scope_values(*scope);
    if (import.alias_written && import.alias) {
        interp.environment->define(intern(*import.alias), Value::map(std::move(exports)), false);
    } else {
        define_members(*interp.environment, exports);
    }
    return Value();
}

}  // namespace

EvalResult execute_import(Interpreter& interp, const Stmt& stmt) {
    const auto& import = stmt.as<ImportStmt>();
    std::optional<BuiltinModule> module = import_builtin_module(*interp.globals, import.path);
    if (!module) return import_module_file(interp, import, stmt.span);

    Environment& scope = *interp.environment;
    if (import.alias) {
        scope.define(intern(*import.alias), Value::map(std::move(module->members)), false);
        return Value();
    }
    if (!module->name.empty()) scope.define(intern(module->name), Value::map(module->members), false);
    define_members(scope, module->members);
    return Value();
}

}  // namespace tarvo
