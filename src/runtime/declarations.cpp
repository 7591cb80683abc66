// Declarations that bind callable or descriptive values: functions (with their
// decorators), traits, implementations, enums, structs (with derived methods)
// and external blocks.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "lang/intrinsics.hpp"
#include "runtime/builtin.hpp"
#include "runtime/hooks.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/interpreter_internal.hpp"
#include "runtime/output_capture.hpp"
#include "runtime/runtime.hpp"

namespace tarvo {

namespace {

// Reads the statement's data as T; each caller passes a statement whose data holds a T.
template <typename T>
const T& payload(const Stmt& s) {
    return *std::get_if<T>(&s.data);
}

// Builds the map bound under the trait's name: a `_tipe` of "Sifat", the name, and the method
// names as a list of texts in their given order.
Value make_trait_value(const std::string& name, const std::vector<std::string>& methods) {
    std::vector<Value> names;
    names.reserve(methods.size());
    for (const std::string& m : methods) names.push_back(Value::text(m));
    ValueMap trait;
    trait.insert_or_assign("_tipe", Value::text("Sifat"));
    trait.insert_or_assign("nama", Value::text(name));
    trait.insert_or_assign("_metode", Value::list(std::move(names)));
    return Value::map(std::move(trait));
}

// Puts `method` into `methods`, replacing an entry of the same name in place.
void put_method(std::vector<StructMethodEntry>& methods, StructMethodEntry method) {
    for (StructMethodEntry& m : methods) {
        if (m.name == method.name) {
            m = std::move(method);
            return;
        }
    }
    methods.push_back(std::move(method));
}

// Copies the parsed method into a shared, immutable record, so copying the entry from one method
// list into another shares the method.
StructMethodEntry method_entry(const StructMethod& method) {
    return StructMethodEntry{method.name, std::make_shared<const StructMethod>(method)};
}

// The parser's form of a trait with default methods: `target_name` is the
// trait, the rest of `trait_name` lists every method name joined with ",",
// and `methods` are the default methods.
EvalResult declare_trait_with_defaults(Interpreter& interp, const ImplDeclStmt& decl) {
    const std::string& trait_name = decl.target_name;
    std::vector<std::string> names;
    // The text after the trait-definition prefix is the comma-joined name list; empty pieces are
    // skipped. For example "a,,b" gives "a" (comma at 1), then ",b" gives an empty piece (comma at
    // 0), then "b" has no comma and ends the loop: names a and b.
    std::string_view listed = std::string_view(*decl.trait_name).substr(intrinsic::trait_def_prefix.size());
    while (!listed.empty()) {
        size_t comma = listed.find(',');
        std::string_view name = listed.substr(0, comma);
        if (!name.empty()) names.emplace_back(name);
        if (comma == std::string_view::npos) break;
        listed.remove_prefix(comma + 1);
    }
    std::vector<StructMethodEntry> defaults;
    // Only methods with a non-empty body become defaults; a bodiless one is only a name in
    // `names`.
    for (const StructMethod& m : decl.methods)
        if (m.body && !m.body->empty()) put_method(defaults, method_entry(m));
    // Declaring the trait again replaces both its names and its defaults; execute_impl_decl copies
    // these defaults into any struct whose impl names this trait.
    interp.traits[trait_name] = names;
    interp.impls[trait_name] = std::move(defaults);
    interp.environment->define(intern(trait_name), make_trait_value(trait_name, names), false);
    return Value();
}

// --- derived struct methods ---------------------------------------------------------

// A method whose body returns `callee(args...)`.
StructMethod derived_method(const std::string& name, std::vector<std::string> params, const std::string& callee,
                            std::vector<Expr> args, Span span) {
    std::vector<Stmt> body;
    body.push_back(
        Stmt::make_return(Expr::make_call(Expr::make_identifier(callee, span), std::move(args), span), span));
    return StructMethod::make(name, std::move(params), std::move(body), span);
}

std::vector<Expr> this_argument(Span span) {
    std::vector<Expr> args;
    args.push_back(Expr::make_this(span));
    return args;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void add_derived_methods(std::vector<StructMethodEntry>& methods, const StructDeclStmt& decl,
                         const Attribute& attribute) {
    // Each derive argument is matched case-insensitively and an unknown one adds nothing; a later
    // argument replaces an earlier method of the same name through put_method.
    Span span = attribute.span;
    for (const std::string& argument : attribute.arguments) {
        std::string a = lower(argument);
        // Equality adds both `sama` and `eq`, each taking `lain` and returning
        // `_sama_instans(this, lain)`.
        if (a == "eq" || a == "sama" || a == "partialeq") {
            for (const char* name : {"sama", "eq"}) {
                std::vector<Expr> args = this_argument(span);
                args.push_back(Expr::make_identifier("lain", span));
                put_method(methods, method_entry(derived_method(name, {"lain"}, "_sama_instans", std::move(args), span)));
            }
        } else if (a == "json" || a == "serde" || a == "serialisasi") {
            put_method(methods, method_entry(derived_method("ke_json", {}, "ke_json", this_argument(span), span)));
        } else if (a == "debug" || a == "tampilan") {
            put_method(methods, method_entry(derived_method("format_debug", {}, "ke_teks", this_argument(span), span)));
        } else if (a == "clone" || a == "duplikat") {
            // Cloning adds `duplikat` and `clone`, each returning `_klon_instans(this)`.
            for (const char* name : {"duplikat", "clone"})
                put_method(methods,
                           method_entry(derived_method(name, {}, "_klon_instans", this_argument(span), span)));
        } else if (a == "bawaan" || a == "default") {
            for (const char* name : {"bawaan", "default"}) {
                std::vector<Expr> zeros;
                // The default constructor calls the struct by its own name with one zero per
                // field; three fields give `Name(0, 0, 0)`.
                for (size_t i = 0; i < decl.fields.size(); ++i) zeros.push_back(Expr::make_number(0, span));
                put_method(methods, method_entry(derived_method(name, {}, decl.name, std::move(zeros), span)));
            }
        }
    }
}

// The handler of an external function without a builtin of its own.
EvalResult external_generic_call(CallContext& cx, std::span<const Value> args) {
    // Prints the arguments in display form, separated by ", ", on one line, and gives 0; an
    // argument that cannot be displayed returns its error before anything is written.
    std::string line = "[C-FFI Generic Direct Call] Argumen: ";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += ", ";
        TRY(append_display_checked(line, args[i], cx.span));
    }
    line += '\n';
    write_stdout(line);
    return Value::number(0);
}

}  // namespace

EvalResult execute_function_decl(Interpreter& interp, const Stmt& stmt) {
    const auto& decl = payload<FunctionDeclStmt>(stmt);
    UserFunction fn;
    fn.params = decl.params;
    fn.param_syms = decl.param_symbols;
    fn.body = decl.body;
    fn.name = decl.name;
    // The current scope becomes the closure, so the body sees the scope where the function was
    // declared.
    fn.closure = interp.environment;
    Value value = Value::function(std::move(fn));
    // Decorators, the one written nearest to the function first.
    for (auto it = decl.attributes.rbegin(); it != decl.attributes.rend(); ++it) {
        if (it->name.empty() || it->name[0] != '@') continue;
        // A decorator name that is not bound ends the declaration with that error, and the
        // function is never defined.
        Value decorator = TRY(interp.environment->get(intern(std::string_view(it->name).substr(1)), stmt.span));
        Value arg[1] = {value};
        value = TRY(call_value(interp, decorator, arg, stmt.span));
    }
    // The name is bound to the fully decorated value, not to the plain function.
    interp.environment->define(decl.symbol, std::move(value), false);
    return Value();
}

EvalResult execute_trait_decl(Interpreter& interp, const Stmt& stmt) {
    const auto& decl = payload<TraitDeclStmt>(stmt);
    std::vector<std::string> names;
    for (const TraitMethodSignature& m : decl.methods) names.push_back(m.name);
    // Unlike the form with defaults, this leaves any defaults already stored in `impls` for this
    // name in place.
    interp.traits[decl.name] = names;
    interp.environment->define(intern(decl.name), make_trait_value(decl.name, names), false);
    return Value();
}

EvalResult execute_impl_decl(Interpreter& interp, const Stmt& stmt) {
    const auto& decl = payload<ImplDeclStmt>(stmt);
    // The parser's trait-with-defaults form arrives as an impl whose trait name carries the
    // definition prefix.
    if (decl.trait_name && decl.trait_name->starts_with(intrinsic::trait_def_prefix))
        return declare_trait_with_defaults(interp, decl);
    Symbol target = intern(decl.target_name);
    Value current = TRY(interp.environment->get(target, stmt.span));
    // A target that is bound but is not a struct definition makes the impl do nothing; an unbound
    // target is the error from get.
    if (!current.is_struct_definition()) return Value();
    const StructDefinition& old = current.as_struct_definition();
    // Order of precedence: the struct's existing methods, then the trait's defaults, then the
    // impl's own methods; each later entry replaces an earlier one of the same name, so an impl
    // method overrides a default, which overrides an existing method.
    std::vector<StructMethodEntry> methods = old.methods;
    if (decl.trait_name) {
        auto it = interp.impls.find(*decl.trait_name);
        if (it != interp.impls.end())
            for (const StructMethodEntry& m : it->second) put_method(methods, m);
    }
    for (const StructMethod& m : decl.methods) put_method(methods, method_entry(m));
    // A new definition is assigned rather than the old one changed, and it captures the impl's
    // scope instead of the struct's original one.
    StructDefinition def{old.name, old.field_names, std::move(methods), interp.environment};
    // Assign walks up to the scope that binds the target, and fails if that binding is a constant.
    TRY(interp.environment->assign(target, Value::struct_definition(std::move(def)), stmt.span));
    return Value();
}

EvalResult execute_enum_decl(Interpreter& interp, const Stmt& stmt) {
    const auto& decl = payload<EnumDeclStmt>(stmt);
    ValueMap variants;
    for (const EnumVariantDecl& variant : decl.variants) {
        Value value;
        // A variant with fields becomes a function named `Enum::Variant` with parameters `_arg0`,
        // `_arg1`, … and an empty body; two fields give `_arg0` and `_arg1`.
        if (variant.fields_count > 0) {
            UserFunction fn;
            for (uint64_t i = 0; i < variant.fields_count; ++i) fn.params.push_back(fmt::format("_arg{}", i));
            fn.param_syms = intern_all(fn.params);
            fn.body = make_body({});
            fn.name = fmt::format("{}::{}", decl.name, variant.name);
            fn.closure = interp.environment;
            value = Value::function(std::move(fn));
        } else {
            value = Value::enum_variant(decl.name, variant.name);
        }
        variants.insert_or_assign(variant.name, std::move(value));
    }
    // The enum is bound as a map from variant name to value; a repeated variant name keeps the
    // last one.
    interp.environment->define(intern(decl.name), Value::map(std::move(variants)), false);
    return Value();
}

EvalResult execute_struct_decl(Interpreter& interp, const Stmt& stmt) {
    const auto& decl = payload<StructDeclStmt>(stmt);
    std::vector<StructMethodEntry> methods;
    for (const StructMethod& m : decl.methods) put_method(methods, method_entry(m));
    // Derived methods are added after the written ones, so a derived method replaces a written
    // method of the same name.
    for (const Attribute& attribute : decl.attributes)
        if (attribute.name == "derive" || attribute.name == "turunkan") add_derived_methods(methods, decl, attribute);
    // The layout hook is optional; without one, struct layouts are not registered.
    if (auto register_layout = runtime_hooks().register_struct_layout)
        register_layout(*interp.runtime, decl.name, decl.fields, decl.attributes);
    StructDefinition def{decl.name, decl.fields, std::move(methods), interp.environment};
    interp.environment->define(intern(decl.name), Value::struct_definition(std::move(def)), false);
    return Value();
}

EvalResult execute_external_block(Interpreter& interp, const Stmt& stmt) {
    const auto& block = payload<ExternalBlockStmt>(stmt);
    for (const ExternalFunctionDecl& f : block.functions) {
        // Only these external names reuse a builtin's handler; every other name gets the generic
        // handler.
        std::string_view builtin_name = f.name == "abs"                        ? "mutlak"
                                        : f.name == "sin"                      ? "sin"
                                        : f.name == "cos"                      ? "cos"
                                        : f.name == "sqrt"                     ? "akar"
                                        : (f.name == "puts" || f.name == "printf") ? "cetak"
                                                                                   : "";
        BuiltinHandler handler = external_generic_call;
        if (!builtin_name.empty()) {
            const Value* builtin = interp.runtime->builtins().lookup(intern(builtin_name));
            // A builtin name that is not found, or is bound to a value that is not a builtin,
            // keeps the generic handler.
            if (builtin && builtin->is_builtin()) handler = builtin->as_builtin().handler;
        }
        // The arity is the declared parameter count, so ordinary calls are checked against it.
        Value value = make_builtin_value(f.name, static_cast<uint32_t>(f.params.size()), handler);
        interp.environment->define(intern(f.name), std::move(value), false);
    }
    return Value();
}

}  // namespace tarvo
