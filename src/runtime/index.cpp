// Indexing: reading a subscript or a member (`x[i]`, `x.nama`) and storing
// into one (`x[i] = v`, `x.nama += v`).  Texts and lists take numbers (negative
// ones count from the end), maps and struct instances take keys (a text, or
// the display text of any other value).
//
// A map that stands for a C union instance keeps its fields in its bytes; C
// interop reads and writes them (runtime_hooks), asked only about maps whose
// C union flag is set, so an ordinary `m["k"]` pays one test of a flag.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "base/utf8.hpp"
#include "runtime/hooks.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/interpreter_internal.hpp"
#include "runtime/numeric.hpp"
#include "runtime/operators.hpp"
#include "runtime/text_length.hpp"

namespace tarvo {

namespace {

bool is_length_name(const Value& index) {
    if (!index.is_text()) return false;
    std::string_view s = index.as_text();
    return s == "len" || s == "length" || s == "panjang";
}

Result<std::string, ControlFlow> key_text(const Value& v, Span span) {
    if (v.is_text()) return v.as_text();
    return value_to_display_checked(v, span);
}

EvalResult text_index(const Value& text, const Value& index, Span span) {
    if (is_length_name(index)) return Value::number(static_cast<double>(text_length(text)));
    if (!index.is_number()) return runtime_err("Indeks teks harus berupa angka", span);
    int64_t given = double_to_int64_saturating(index.as_number());
    size_t count = text_length(text);
    int64_t i = given;
    if (i < 0) i += static_cast<int64_t>(count);
    if (i < 0 || static_cast<uint64_t>(i) >= count)
        return runtime_err(fmt::format("Indeks {} di luar jangkauan teks (panjang: {})", given, count), span);
    std::string_view s = text.as_text();
    size_t pos = text_byte_position(text, static_cast<size_t>(i));
    return Value::text(s.substr(pos, utf8_decode(s, pos).length));
}

// The position a list index stands for, or the out-of-range error.
Result<size_t, ControlFlow> list_position(const Value& index, size_t length, Span span) {
    if (!index.is_number()) return runtime_err("Indeks daftar harus berupa angka", span);
    int64_t given = double_to_int64_saturating(index.as_number());
    int64_t i = given;
    if (i < 0) i += static_cast<int64_t>(length);
    if (i < 0 || static_cast<uint64_t>(i) >= length)
        return runtime_err(fmt::format("Indeks {} di luar batas daftar (panjang: {})", given, length), span);
    return static_cast<size_t>(i);
}

// index_get and index_set on a map flagged as a possible C union instance,
// whose fields live in its bytes (read and stored by C interop); keys that
// name no field are entries as in any map.  Kept apart so that an ordinary
// map pays one test of a flag and nothing of this road, not even the
// interpreter's runtime.
[[gnu::cold, gnu::noinline]] EvalResult union_index_get(Interpreter& interp, const Value& target, const Value& index,
                                                        Span span) {
    std::string key = TRY(key_text(index, span));
    const ValueMap& m = target.as_map();
    if (auto read = runtime_hooks().c_union_member_read)
        if (auto member = read(*interp.runtime, m, key, span)) return std::move(*member);
    auto it = m.find(key);
    return it == m.end() ? Value() : it.value();
}

[[gnu::cold, gnu::noinline]] EvalResult union_index_set(Interpreter& interp, const Value& target, const Value& index,
                                                        Value value, AssignOp op, Span span) {
    std::string key = TRY(key_text(index, span));
    ValueMap& m = target.as_map();
    const RuntimeHooks& hooks = runtime_hooks();
    if (op != AssignOp::Assign) {
        // A union member's current value lives in the bytes.
        std::optional<EvalResult> member;
        if (hooks.c_union_member_read) member = hooks.c_union_member_read(*interp.runtime, m, key, span);
        Value current;
        if (member) {
            current = TRY(std::move(*member));
        } else if (auto it = m.find(key); it != m.end()) {
            current = it.value();
        }
        value = TRY(apply_compound_assignment(current, value, op, span));
    }
    if (hooks.c_union_member_write && hooks.c_union_member_write(*interp.runtime, m, key, value)) return value;
    map_insert(target, std::move(key), value);
    return value;
}

// A method read as a value: a function that runs the method on `instance`.
Value bound_method(const Value& instance, const StructDefinition& def, const StructMethod& method) {
    EnvRef closure = Environment::create_child(def.environment);
    closure->define(known_symbols().ini, instance, false);
    UserFunction fn;
    fn.params = method.params;
    fn.param_syms = method.param_symbols;
    fn.body = method.body;
    fn.name = fmt::format("{}.{}", def.name, method.name);
    fn.closure = std::move(closure);
    return Value::function(std::move(fn));
}

EvalResult instance_member(const Value& instance, std::string_view key, const LookupHint* hint) {
    StructInstance& inst = instance.as_struct_instance();
    if (Value* field = hint ? find_field_hinted(inst, key, *hint) : inst.find(key)) return *field;
    if (const StructMethod* m = inst.def().find_method(key)) return bound_method(instance, inst.def(), *m);
    std::vector<Value> inner;
    for (const auto& [name, value] : inst)
        if (value.is_struct_instance()) inner.push_back(value);
    for (const Value& field : inner) {
        StructInstance& in = field.as_struct_instance();
        if (const Value* f = in.find(key)) return *f;
        if (const StructMethod* m = in.def().find_method(key)) return bound_method(field, in.def(), *m);
    }
    return Value();
}

}  // namespace

Value* find_field_hinted(StructInstance& inst, std::string_view key, const LookupHint& hint) noexcept {
    if (Value* slot = hinted_slot(inst, hint)) return slot;
    const StructDefinition& def = inst.def();
    const size_t slot = def.find_slot(key);
    if (slot < inst.slots.size()) {
        hint.set(shape_hint(def, slot));
        return &inst.slots[slot];
    }
    return inst.find_added(key);
}

const StructMethod* find_method_by_name(const StructDefinition& def, std::string_view name,
                                        const LookupHint& hint) noexcept {
    const size_t at = def.find_method_index(name);
    if (at == StructDefinition::kNoSlot) return nullptr;
    hint.set(shape_hint(def, at));
    return def.methods[at].method.get();
}

EvalResult struct_member_get(const Value& instance, std::string_view name) {
    return instance_member(instance, name, nullptr);
}
EvalResult struct_member_get(const Value& instance, std::string_view name, const LookupHint& hint) {
    return instance_member(instance, name, &hint);
}

EvalResult struct_member_set(Interpreter& interp, const Value& target, std::string_view key, Value value,
                             AssignOp op, Span span, const LookupHint* hint) {
    StructInstance& inst = target.as_struct_instance();
    auto own_field = [&]() -> Value* { return hint ? find_field_hinted(inst, key, *hint) : inst.find(key); };
    Value* own = own_field();
    if (op != AssignOp::Assign) {
        Value current = own ? *own : Value();
        value = TRY(apply_compound_assignment(current, value, op, span));
        own = own_field();  // the operation may have changed the fields
    }
    if (value.is_number())
        if (auto c_number = runtime_hooks().c_struct_field_number)
            if (auto stored = c_number(*interp.runtime, inst.def().name, key, value.as_number()))
                value = Value::number(*stored);
    // The common store: a field the instance already holds.
    if (own) {
        *own = value;
        return value;
    }
    // A field the instance does not hold goes to the first embedded struct
    // value that holds it, else it is added to the instance itself.
    std::vector<Value> inner;
    for (const auto& [name, field] : inst)
        if (field.is_struct_instance() && !field.same_payload(target)) inner.push_back(field);
    for (const Value& field : inner) {
        if (Value* held = field.as_struct_instance().find(key)) {
            *held = value;
            return value;
        }
    }
    inst.set(key, value);
    return value;
}

EvalResult index_get(Interpreter& interp, const Value& target, const Value& index, Span span) {
    switch (target.kind()) {
        case ValueKind::Daftar: {
            std::vector<Value>& items = target.as_list();
            if (index.is_number()) {
                // The common case first: a whole number in range.
                double d = index.as_number();
                if (d >= 0 && d < static_cast<double>(items.size())) return items[static_cast<size_t>(d)];
            }
            if (is_length_name(index)) return Value::number(static_cast<double>(items.size()));
            size_t pos = TRY(list_position(index, items.size(), span));
            return items[pos];
        }
        case ValueKind::Teks: return text_index(target, index, span);
        case ValueKind::Kamus: {
            if (map_object(target).may_be_c_union) [[unlikely]]
                return union_index_get(interp, target, index, span);
            ValueMap& m = target.as_map();
            if (index.is_text()) {
                auto it = m.find(index.as_text());
                return it == m.end() ? Value() : it.value();
            }
            std::string key = TRY(key_text(index, span));
            auto it = m.find(key);
            return it == m.end() ? Value() : it.value();
        }
        case ValueKind::ObjekStruktur: {
            if (index.is_text()) return instance_member(target, index.as_text(), nullptr);
            std::string key = TRY(key_text(index, span));
            return instance_member(target, key, nullptr);
        }
        default:
            break;
    }
    return runtime_err(
        fmt::format("Tipe '{}' tidak mendukung pengaksesan dengan indeks [] atau .", value_type_name(target)), span);
}

EvalResult index_set(Interpreter& interp, const Value& target, Value index, Value value, AssignOp op, Span span) {
    switch (target.kind()) {
        case ValueKind::Daftar: {
            size_t pos = TRY(list_position(index, target.as_list().size(), span));
            if (op != AssignOp::Assign) {
                Value current = target.as_list()[pos];
                value = TRY(apply_compound_assignment(current, value, op, span));
                // The operation may have changed the list's length.
                pos = TRY(list_position(index, target.as_list().size(), span));
            }
            target.as_list()[pos] = value;
            return value;
        }
        case ValueKind::Kamus: {
            if (map_object(target).may_be_c_union) [[unlikely]]
                return union_index_set(interp, target, index, std::move(value), op, span);
            std::string key = TRY(key_text(index, span));
            if (op != AssignOp::Assign) {
                ValueMap& m = target.as_map();
                auto it = m.find(key);
                Value current = it == m.end() ? Value() : it.value();
                value = TRY(apply_compound_assignment(current, value, op, span));
            }
            map_insert(target, std::move(key), value);
            return value;
        }
        case ValueKind::ObjekStruktur: {
            if (index.is_text()) return struct_member_set(interp, target, index.as_text(), std::move(value), op, span);
            std::string key = TRY(key_text(index, span));
            return struct_member_set(interp, target, key, std::move(value), op, span);
        }
        default:
            break;
    }
    return runtime_err(fmt::format("Tidak dapat mengubah elemen pada tipe '{}'", value_type_name(target)), span);
}

}  // namespace tarvo
