// Trait checks (`implements`/`type_assert` and their aliases ask them).
#include "runtime/traits.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/interpreter.hpp"

namespace tarvo {

namespace {

// The method names listed in the "_metode" entry of a trait map, or nothing
// when the entry is missing or not a list.
std::optional<std::vector<std::string>> listed_methods(const Value& trait) {
    ValueMap& m = trait.as_map();
    auto it = m.find(std::string_view("_metode"));
    if (it == m.end() || !it.value().is_list()) return std::nullopt;
    std::vector<Value> items = it.value().as_list();
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const Value& item : items) names.push_back(value_to_display_string(item));
    return names;
}

// The methods a trait requires; nothing when the trait cannot be satisfied
// at all (an unknown name, a value of another kind).
std::optional<std::vector<std::string>> required_methods(Interpreter& interp, const Value& trait) {
    if (trait.is_map()) {
        std::optional<std::vector<std::string>> listed = listed_methods(trait);
        return listed ? std::move(*listed) : std::vector<std::string>{};
    }
    if (!trait.is_text()) return std::nullopt;
    const std::string name(trait.as_text());
    if (name == "any" || name == "kosong" || name == "interface{}") return std::vector<std::string>{};
    if (auto it = interp.traits.find(name); it != interp.traits.end()) return it->second;
    const Value* bound = interp.environment->lookup(intern(name));
    if (!bound || !bound->is_map()) return std::nullopt;
    Value described = *bound;
    return listed_methods(described);
}

// The struct definitions whose methods an instance offers: its own and the
// one bound now to its struct's name (which sees methods added later).
void add_definitions(Interpreter& interp, const Value& instance, std::vector<Value>& out) {
    const Value& own = instance.as_struct_instance().definition;
    out.push_back(own);
    const Value* bound = interp.environment->lookup(intern(own.as_struct_definition().name));
    if (bound && bound->is_struct_definition()) out.push_back(*bound);
}

bool is_callable(const Value& v) { return v.is_function() || v.is_builtin(); }

bool offers_method(const std::vector<Value>& definitions, const std::vector<std::string>& callable_names,
                   std::string_view method) {
    for (const Value& def : definitions)
        if (def.as_struct_definition().find_method(method)) return true;
    for (const std::string& name : callable_names)
        if (name == method) return true;
    return false;
}

}  // namespace

bool check_implements_trait(Interpreter& interp, const Value& value, const Value& trait) {
    std::optional<std::vector<std::string>> required = required_methods(interp, trait);
    if (!required) return false;
    // An empty requirement ("any", a trait without methods) holds for every value.
    if (required->empty()) return true;

    // What the value offers: methods of struct definitions, and the names of
    // entries or fields that hold functions.
    std::vector<Value> definitions;
    std::vector<std::string> callable_names;
    if (value.is_struct_instance()) {
        add_definitions(interp, value, definitions);
        std::vector<std::pair<std::string, Value>> fields;
        for (const auto& [name, v] : value.as_struct_instance()) fields.emplace_back(name, v);
        for (const auto& [field, v] : fields) {
            if (is_callable(v)) callable_names.push_back(field);
            // An embedded struct lends its methods, one level deep.
            if (v.is_struct_instance()) add_definitions(interp, v, definitions);
        }
    } else if (value.is_map()) {
        for (const auto& [key, v] : value.as_map())
            if (is_callable(v)) callable_names.push_back(key);
    } else {
        return false;
    }
    for (const std::string& method : *required)
        if (!offers_method(definitions, callable_names, method)) return false;
    return true;
}

}  // namespace tarvo
