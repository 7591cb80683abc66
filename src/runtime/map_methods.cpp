// The built-in methods of `kamus`: reading and removing with a default, key
// tests, the key-ordered views of keys, values and entries, copying, clearing
// and merging.
//
// A map keeps no order of its own (its storage happens to keep insertion
// order); every method that lists its contents sorts the keys by their bytes,
// a prefix first.  A key argument is the argument's text, so the number 1
// looks up the key "1".
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/environment.hpp"
#include "runtime/methods.hpp"

namespace tarvo {

namespace {

enum class MapMethod { Len, Get, Pop, HasKey, Keys, Values, Items, Copy, Clear, Update };

const std::unordered_map<std::string_view, MapMethod>& map_method_names() {
    static const std::unordered_map<std::string_view, MapMethod> names = {
        {"len", MapMethod::Len},         {"panjang", MapMethod::Len},     {"get", MapMethod::Get},
        {"ambil", MapMethod::Get},       {"pop", MapMethod::Pop},         {"hapus", MapMethod::Pop},
        {"has_key", MapMethod::HasKey},  {"ada_kunci", MapMethod::HasKey}, {"memuat", MapMethod::HasKey},
        {"contains", MapMethod::HasKey}, {"keys", MapMethod::Keys},       {"kunci", MapMethod::Keys},
        {"values", MapMethod::Values},   {"nilai", MapMethod::Values},    {"items", MapMethod::Items},
        {"entri", MapMethod::Items},     {"pasangan", MapMethod::Items},  {"copy", MapMethod::Copy},
        {"salin", MapMethod::Copy},      {"clear", MapMethod::Clear},     {"bersihkan", MapMethod::Clear},
        {"update", MapMethod::Update},   {"perbarui", MapMethod::Update},
    };
    return names;
}

// The keys in key order (std::string compares bytes as unsigned).
std::vector<std::string> sorted_keys(const ValueMap& map) {
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The value of arg 2, or nihil, for a key that is absent.
Value default_value(std::span<const Value> args) {
    const Value* fallback = method_arg(args, 1);
    return fallback ? *fallback : Value::nihil();
}

EvalResult run_map_method(MapMethod method, const Value& receiver, std::span<const Value> args, Span span) {
    ValueMap& map = receiver.as_map();
    switch (method) {
        case MapMethod::Len: return Value::number(static_cast<double>(map.size()));
        case MapMethod::Get: {
            const std::string key = TRY(method_arg_text(args, 0, span));
            const auto it = map.find(key);
            return it != map.end() ? it->second : default_value(args);
        }
        case MapMethod::Pop: {
            const std::string key = TRY(method_arg_text(args, 0, span));
            const auto it = map.find(key);
            if (it == map.end()) return default_value(args);
            Value taken = it->second;
            map.erase(it);
            return taken;
        }
        case MapMethod::HasKey: return Value::boolean(map.contains(TRY(method_arg_text(args, 0, span))));
        case MapMethod::Keys: {
            std::vector<Value> keys;
            for (std::string& key : sorted_keys(map)) keys.push_back(Value::text(std::move(key)));
            return Value::list(std::move(keys));
        }
        case MapMethod::Values: {
            std::vector<Value> values;
            for (const std::string& key : sorted_keys(map)) values.push_back(map.at(key));
            return Value::list(std::move(values));
        }
        case MapMethod::Items: {
            std::vector<Value> items;
            for (std::string& key : sorted_keys(map)) {
                Value value = map.at(key);
                items.push_back(Value::list({Value::text(std::move(key)), std::move(value)}));
            }
            return Value::list(std::move(items));
        }
        case MapMethod::Copy: return Value::map(map);
        case MapMethod::Clear: {
            // Moved out first, so that the map is already empty when its
            // values are released.
            ValueMap dropped = std::move(map);
            map.clear();
            return receiver;
        }
        case MapMethod::Update: {
            const Value* other = method_arg(args, 0);
            if (other && other->is_map()) {
                // Read in full before the receiver changes: a map may be
                // merged into itself.
                const std::vector<std::pair<std::string, Value>> entries(other->as_map().begin(),
                                                                        other->as_map().end());
                for (const auto& [key, value] : entries) map_insert(receiver, key, value);
            }
            return receiver;
        }
    }
    return Value::nihil();
}

}  // namespace

std::optional<EvalResult> call_map_method(const Value& receiver, std::string_view name,
                                          std::span<const Value> args, Span span) {
    const auto& names = map_method_names();
    const auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return run_map_method(it->second, receiver, args, span);
}

}  // namespace tarvo
