// Builtin records and the tables registrars fill.  Records live for the whole
// process in one arena; a table maps interned names to fungsi_bawaan values
// that point into it.
#include "runtime/builtin.hpp"
#include "runtime/hooks.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <tuple>

#include <fmt/core.h>

namespace tarvo {

namespace {

struct RecordArena {
    std::mutex mutex;
    std::deque<BuiltinFunction> records;  // never shrinks: records are immortal
    std::map<std::tuple<std::string, std::optional<uint32_t>, BuiltinHandler, bool>, const BuiltinFunction*> made;
};

RecordArena& arena() {
    static RecordArena* a = new RecordArena();  // never destroyed: values may outlive static teardown
    return *a;
}

const BuiltinFunction* new_record_locked(RecordArena& a, std::string_view name, std::optional<uint32_t> arity,
                                         BuiltinHandler handler, bool checks_own_arity) {
    return &a.records.emplace_back(BuiltinFunction{arity, std::string(name), handler, intern(name), checks_own_arity});
}

bool counted_kind(ValueKind k) {
    return !(k == ValueKind::Nihil || k == ValueKind::Boolean || k == ValueKind::Angka ||
             k == ValueKind::FungsiBawaan);
}

}  // namespace

ErrValue<ControlFlow> builtin_arity_error(const BuiltinFunction& b, size_t given, Span span) {
    return runtime_err(
        fmt::format("Fungsi bawaan '{}' mengharapkan {} argumen, tetapi menerima {}", b.name, *b.arity, given), span);
}

Result<Unit, ControlFlow> CallContext::check_arity(size_t given) const {
    if (!caller_ || !callee_ || !callee_->arity || *callee_->arity == given) return Unit{};
    return builtin_arity_error(*callee_, given, span);
}

Value make_builtin_value(std::string_view name, std::optional<uint32_t> arity, BuiltinHandler handler,
                         bool checks_own_arity) {
    RecordArena& a = arena();
    std::lock_guard<std::mutex> lock(a.mutex);
    auto key = std::make_tuple(std::string(name), arity, handler, checks_own_arity);
    auto it = a.made.find(key);
    if (it != a.made.end()) return Value::builtin(it->second);
    const BuiltinFunction* record = new_record_locked(a, name, arity, handler, checks_own_arity);
    a.made.emplace(std::move(key), record);
    return Value::builtin(record);
}

void BuiltinTable::define(std::string_view name, Value value, bool is_const) {
    if (counted_kind(value.kind())) {
        std::fprintf(stderr, "tarvo: tabel bawaan tidak boleh memuat nilai '%.*s' (%s)\n",
                     static_cast<int>(name.size()), name.data(), std::string(value_type_name(value)).c_str());
        std::abort();  // a registrar bug: such a value would be shared between threads
    }
    Symbol sym = intern(name);
    if (sym >= index_.size()) index_.resize(sym + 1, 0);
    if (index_[sym] != 0) {
        BuiltinEntry& e = entries_[index_[sym] - 1];
        e.value = std::move(value);
        e.is_const = is_const;
        return;
    }
    entries_.push_back(BuiltinEntry{sym, std::move(value), is_const});
    index_[sym] = static_cast<uint32_t>(entries_.size());
}

const Value* BuiltinTable::lookup(std::string_view name) const { return lookup(intern(name)); }

namespace {

void register_record(BuiltinTable& t, std::string_view name, std::optional<uint32_t> arity, BuiltinHandler handler,
                     bool checks_own_arity) {
    const BuiltinFunction* record;
    {
        RecordArena& a = arena();
        std::lock_guard<std::mutex> lock(a.mutex);
        record = new_record_locked(a, name, arity, handler, checks_own_arity);
    }
    t.define(name, Value::builtin(record), true);
}

}  // namespace

void register_builtin(BuiltinTable& t, std::string_view name, std::optional<uint32_t> arity,
                      BuiltinHandler handler) {
    register_record(t, name, arity, handler, false);
}

void register_builtin_variadic(BuiltinTable& t, std::string_view name, BuiltinHandler handler) {
    register_builtin(t, name, std::nullopt, handler);
}

void register_builtin_fixed(BuiltinTable& t, std::string_view name, uint32_t n, BuiltinHandler handler) {
    register_builtin(t, name, n, handler);
}

void register_builtins(BuiltinTable& t, std::span<const BuiltinRow> rows) {
    for (const BuiltinRow& row : rows) {
        std::optional<uint32_t> arity;
        if (row.arity != kAnyArity) arity = static_cast<uint32_t>(row.arity);
        register_record(t, row.name, arity, row.handler, row.checks_own_arity);
    }
}

RuntimeHooks& runtime_hooks() {
    static RuntimeHooks hooks;
    return hooks;
}

const RuntimeHooks& filled_runtime_hooks() {
    (void)builtin_table();
    return runtime_hooks();
}

}  // namespace tarvo
