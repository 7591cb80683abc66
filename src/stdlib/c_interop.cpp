// The C interop builtins of the core library: sizes, alignments and field
// offsets of C types (`sizeof`, `alignof`, `offsetof`), C union definitions
// (`_definisi_union_c`, also what a `union` declaration becomes), C header
// imports (`impor_header_c`) and calls of declared C functions (`panggil_c`).
//
// A type may be given as a C type text, a struct instance or a dictionary that
// describes a union (or states its own "_size" / "_align").  The answers come
// from the C layouts of the call's runtime.
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "ffi/c_header_import.hpp"
#include "runtime/interpreter.hpp"
#include "stdlib/args.hpp"
#include "stdlib/registrar.hpp"
#include "sys/c_layout.hpp"
#include "sys/c_types.hpp"

namespace tarvo {

namespace {

// Sizes, alignments and offsets are returned as `angka`; the conversion from uint64_t is exact for
// every count below 2^53.
Value count_value(uint64_t n) { return Value::number(static_cast<double>(n)); }

// Gives a pointer into the map's own entry, or nullptr when the key is absent; the pointer lasts
// only as long as the map is unchanged.
const Value* entry(const ValueMap& m, std::string_view key) {
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

// The entry under `key`, or under `fallback` when `key` is absent.
const Value* entry_or(const ValueMap& m, std::string_view key, std::string_view fallback) {
    const Value* v = entry(m, key);
    return v ? v : entry(m, fallback);
}

// The name of the struct definition the instance was made from, which is the key the C layouts are
// looked up by.
const std::string& instance_struct_name(const Value& v) { return v.as_struct_instance().def().name; }

// Looks a text up first as a registered struct, then as a registered union, and only then parses
// it as a C type. A struct and a union with the same name therefore answer with the struct's size.
// A text such as "u64" matches neither, so its size comes from c_type_size.
EvalResult sizeof_builtin(CallContext& cx, std::span<const Value> args) {
    const CLayouts& layouts = c_layouts(cx.runtime());
    const Value& t = args[0];
    switch (t.kind()) {
        case ValueKind::Teks: {
            std::string_view name = t.as_text();
            if (auto layout = layouts.find_struct(name)) return count_value(layout->size);
            if (auto def = layouts.find_union(name)) return count_value(def->size);
            return count_value(c_type_size(parse_c_type(name, layouts), layouts));
        }
        // A `boolean` counts as one byte.
        case ValueKind::Boolean: return count_value(1);
        case ValueKind::Kamus: {
            const ValueMap& m = t.as_map();
            const Value* size = entry_or(m, "_size", "_ukuran_c");
            // The stored number is returned unchanged. This lets a dictionary from
            // _definisi_union_c answer with its own "_size" without consulting the union registry.
            if (size && size->is_number()) return *size;
            const Value* name = entry_or(m, "_tipe_c_union", "_definisi_c_union");
            if (name && name->is_text())
                if (auto def = layouts.find_union(name->as_text())) return count_value(def->size);
            // A dictionary with neither a numeric size nor a known union name counts as 8 bytes.
            return count_value(8);
        }
        case ValueKind::ObjekStruktur: {
            if (auto layout = layouts.find_struct(instance_struct_name(t))) return count_value(layout->size);
            // A struct without a registered C layout counts 8 bytes for each unit of the
            // instance's size(), so 3 gives 24.
            return count_value(8 * t.as_struct_instance().size());
        }
        // Every other kind, such as numbers, lists and `nihil`, counts as 8.
        default: return count_value(8);
    }
}

// Texts are resolved in the same order as in sizeof_builtin. A `boolean` gets no case of its own
// here, so it falls to the default of 8. A dictionary's "_align" is read, but its union name is
// never looked up.
EvalResult alignof_builtin(CallContext& cx, std::span<const Value> args) {
    const CLayouts& layouts = c_layouts(cx.runtime());
    const Value& t = args[0];
    switch (t.kind()) {
        case ValueKind::Teks: {
            std::string_view name = t.as_text();
            if (auto layout = layouts.find_struct(name)) return count_value(layout->align);
            if (auto def = layouts.find_union(name)) return count_value(def->align);
            return count_value(c_type_align(parse_c_type(name, layouts), layouts));
        }
        case ValueKind::Kamus: {
            const Value* align = entry_or(t.as_map(), "_align", "_perataan_c");
            return align && align->is_number() ? *align : count_value(8);
        }
        case ValueKind::ObjekStruktur: {
            auto layout = layouts.find_struct(instance_struct_name(t));
            // A struct instance without a registered layout is aligned to 8.
            return count_value(layout ? layout->align : 8);
        }
        default: return count_value(8);
    }
}

// Takes the type name from a text, from a union dictionary's name entry, or from a struct
// instance; any other kind leaves the name empty. The field argument is checked only after that.
EvalResult offsetof_builtin(CallContext& cx, std::span<const Value> args) {
    std::string type_name;
    if (args[0].is_text()) {
        type_name = args[0].as_text();
    } else if (args[0].is_map()) {
        const Value* name = entry_or(args[0].as_map(), "_tipe_c_union", "_definisi_c_union");
        if (name && name->is_text()) type_name = name->as_text();
    } else if (args[0].is_struct_instance()) {
        type_name = instance_struct_name(args[0]);
    }
    std::string_view field = TRY(expect_text_argument(args[1], cx.span));
    auto layout = c_layouts(cx.runtime()).find_struct(type_name);
    // Only registered structs are searched. An unknown name, an empty name or a union name
    // therefore gives offset 0 rather than an error.
    if (!layout) return count_value(0);
    const CFieldLayout* f = layout->find_field(field);
    // A known struct that lacks the field is the only case that fails.
    if (!f) return runtime_err(fmt::format("Field '{}' tidak ditemukan pada struct '{}'", field, type_name), cx.span);
    return count_value(f->offset);
}

// `_definisi_union_c(nama, "field: tipe" ..., {field: tipe} ...)`.
EvalResult define_c_union(CallContext& cx, std::span<const Value> args) {
    // Registered with any arity, so a call without arguments reaches this handler and is refused
    // here.
    if (args.empty()) return runtime_err("_definisi_union_c membutuhkan nama union", cx.span);
    std::string name(TRY(expect_text_argument(args[0], cx.span)));
    std::vector<std::pair<std::string, std::string>> described;
    // Each argument after the name adds fields. "a: i32" adds ("a", "i32"), and a text without a
    // colon such as "b" adds ("b", "u64"). A dictionary adds one field per entry, with the entry
    // value's display text as the type. Other kinds add nothing.
    for (const Value& arg : args.subspan(1)) {
        if (arg.is_text()) {
            std::string_view text = arg.as_text();
            size_t colon = text.find(':');
            if (colon == std::string_view::npos) {
                described.emplace_back(std::string(trim_c_text(text)), "u64");
            } else {
                described.emplace_back(std::string(trim_c_text(text.substr(0, colon))),
                                       std::string(trim_c_text(text.substr(colon + 1))));
            }
        } else if (arg.is_map()) {
            // Fields from a dictionary follow the iteration order of ValueMap.
            for (const auto& [field, type] : arg.as_map())
                described.emplace_back(field, TRY(value_to_display_checked(type, cx.span)));
        }
    }
    CLayouts& layouts = c_layouts(cx.runtime());
    std::vector<std::pair<std::string, CType>> fields;
    fields.reserve(described.size());
    // Every type text is parsed only after all arguments have been read, so a failing display
    // conversion returns before the layouts are touched.
    for (auto& [field, type] : described) fields.emplace_back(std::move(field), parse_c_type(type, layouts));
    CUnionDefinition def = build_c_union_definition(name, fields, layouts);
    ValueMap m;
    // These keys are the ones that sizeof, alignof, offsetof and call_c_union_definition read back
    // from the returned dictionary.
    m.insert_or_assign("_definisi_c_union", Value::text(name));
    m.insert_or_assign("_size", count_value(def.size));
    m.insert_or_assign("_align", count_value(def.align));
    // Size and alignment are copied into the map before this line, because `def` is moved into the
    // registry here.
    layouts.register_union(std::move(def));
    return Value::map(std::move(m));
}

// A program's call also defines the header's constants and functions in the
// caller's current scope; it names the header by any value's display text and
// ignores further arguments.
EvalResult impor_header_c(CallContext& cx, std::span<const Value> args) {
    // With a calling interpreter and at least one argument, the header is imported into that
    // caller's environment, and no arity check is made.
    if (Interpreter* caller = cx.caller(); caller && !args.empty())
        return import_c_header_into_scope(cx.runtime(), *caller->environment, args[0], cx.span);
    // Reached only without a caller or without arguments; with no arguments the arity check fails
    // before args[0] is read.
    TRY(cx.check_arity(args.size()));
    std::string text(TRY(expect_text_argument(args[0], cx.span)));
    return import_c_header(cx.runtime(), text, cx.span);
}

EvalResult panggil_c(CallContext& cx, std::span<const Value> args) {
    if (args.empty()) return runtime_err("panggil_c membutuhkan nama fungsi C", cx.span);
    std::string_view name = TRY(expect_text_argument(args[0], cx.span));
    // The arguments after the function name are passed through as the C call's arguments.
    return call_declared_c_function(cx.runtime(), name, args.subspan(1));
}

// Aliases share a handler, and each row's number is the exact arity call_value enforces. The union
// builder takes any number of arguments because its field list is variadic.
constexpr BuiltinRow kTypeSizeBuiltins[] = {
    {"sizeof", 1, sizeof_builtin},
    {"ukuran_tipe", 1, sizeof_builtin},
    {"ukuran_byte", 1, sizeof_builtin},
    {"alignof", 1, alignof_builtin},
    {"perataan_tipe", 1, alignof_builtin},
    {"offsetof", 2, offsetof_builtin},
    {"offset_field", 2, offsetof_builtin},
    {"_definisi_union_c", kAnyArity, define_c_union},
};

constexpr BuiltinRow kCDeclarationBuiltins[] = {
    {"impor_header_c", 1, impor_header_c, true},
    {"urai_header_c", 1, impor_header_c, true},
    {"panggil_c", kAnyArity, panggil_c},
};

}  // namespace

// The two tables are exposed as separate modules, named "type_sizes" and "c_declarations".
constexpr ModuleDef kTypeSizeModule{.name = "type_sizes", .builtins = kTypeSizeBuiltins};
constexpr ModuleDef kCDeclarationModule{.name = "c_declarations", .builtins = kCDeclarationBuiltins};

}  // namespace tarvo
