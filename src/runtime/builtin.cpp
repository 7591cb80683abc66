// Builtin records and the tables of runtimes.  Records live for the whole
// process in one arena, shared by every runtime; a table maps interned names
// to fungsi_bawaan values that point into it.
#include "runtime/builtin.hpp"
#include "runtime/hooks.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

#include <fmt/core.h>

namespace tarvo {

namespace {

// What makes two records the same.  `name` views the record's own name, or the
// caller's text while a record is looked for.
struct RecordKey {
    std::string_view name;
    std::optional<uint32_t> arity;
    BuiltinHandler handler;
    bool checks_own_arity;
    bool operator==(const RecordKey&) const = default;
};

struct RecordKeyHash {
    size_t operator()(const RecordKey& k) const noexcept {
        size_t h = std::hash<std::string_view>{}(k.name);
        h = h * 31 + reinterpret_cast<uintptr_t>(k.handler);
        h = h * 31 + (k.arity ? *k.arity + 1 : 0);
        return h * 2 + (k.checks_own_arity ? 1 : 0);
    }
};

struct RecordArena {
    std::mutex mutex;
    std::deque<BuiltinFunction> records;  // never shrinks: records are immortal
    std::unordered_map<RecordKey, const BuiltinFunction*, RecordKeyHash> made;  // make_builtin_value's
    // The records of each table of rows, by the table's address.
    std::unordered_map<const BuiltinRow*, std::vector<const BuiltinFunction*>> of_rows;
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
    auto it = a.made.find(RecordKey{name, arity, handler, checks_own_arity});
    if (it != a.made.end()) return Value::builtin(it->second);
    const BuiltinFunction* record = new_record_locked(a, name, arity, handler, checks_own_arity);
    a.made.emplace(RecordKey{record->name, arity, handler, checks_own_arity}, record);
    return Value::builtin(record);
}

void BuiltinTable::add(Symbol sym, Value value, bool is_const) {
    if (counted_kind(value.kind())) {
        const std::string& name = symbol_name(sym);
        std::fprintf(stderr, "tarvo: tabel bawaan tidak boleh memuat nilai '%s' (%s)\n", name.c_str(),
                     std::string(value_type_name(value)).c_str());
        std::abort();  // a module bug: such a value would be shared between threads
    }
    if (sym >= index_.size()) index_.resize(sym + 1, 0);
    entries_.push_back(BuiltinEntry{sym, std::move(value), is_const});
    index_[sym] = static_cast<uint32_t>(entries_.size());
}

const Value* BuiltinTable::lookup(std::string_view name) const { return lookup(intern(name)); }

std::span<const BuiltinFunction* const> builtin_row_records(std::span<const BuiltinRow> rows) {
    RecordArena& a = arena();
    std::lock_guard<std::mutex> lock(a.mutex);
    std::vector<const BuiltinFunction*>& records = a.of_rows[rows.data()];
    if (records.empty()) {
        records.reserve(rows.size());
        for (const BuiltinRow& row : rows) {
            std::optional<uint32_t> arity;
            if (row.arity != kAnyArity) arity = static_cast<uint32_t>(row.arity);
            records.push_back(new_record_locked(a, row.name, arity, row.handler, row.checks_own_arity));
        }
    }
    return records;
}

RuntimeHooks& runtime_hooks() {
    static RuntimeHooks hooks;
    return hooks;
}

}  // namespace tarvo
