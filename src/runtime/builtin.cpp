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

namespace tarvo {

namespace {

// Names that `call_value` carries out itself (recover, deferred calls, select,
// trait checks, C headers, mapping and filtering, context managers, the
// shared-variable sync around the concurrency builtins, and the move of a
// variable, which the ownership checker records).
constexpr std::string_view kInterpreterNames[] = {
    "pulihkan",     "recover",        "_daftar_tunda",  "_eksekusi_pilih_saluran",
    "implements",   "memenuhi_sifat", "apakah_memenuhi", "type_assert",
    "pastikan_sifat", "urai_header_c", "impor_header_c", "map",
    "peta",         "petakan",        "saring",         "filter",
    "_konteks_masuk", "_konteks_keluar", "mutex_buka",   "wg_tunggu",
    "gabung_utas",  "mutex_kunci",    "saluran_terima", "saluran_terima_ok",
    "wg_selesai",
    "_pindah_rust",
};
constexpr std::string_view kCFunctionPrefix = "__c_ffi::";
constexpr std::string_view kContextCancelPrefix = "__batal_konteks::";  // the cancel functions of contexts

struct RecordArena {
    std::mutex mutex;
    std::deque<BuiltinFunction> records;  // never shrinks: records are immortal
    std::map<std::tuple<std::string, std::optional<uint32_t>, BuiltinHandler>, const BuiltinFunction*> made;
};

RecordArena& arena() {
    static RecordArena* a = new RecordArena();  // never destroyed: values may outlive static teardown
    return *a;
}

const BuiltinFunction* new_record_locked(RecordArena& a, std::string_view name, std::optional<uint32_t> arity,
                                         BuiltinHandler handler) {
    return &a.records.emplace_back(BuiltinFunction{arity, std::string(name), handler, intern(name),
                                                   builtin_name_handled_by_interpreter(name)});
}

bool counted_kind(ValueKind k) {
    return !(k == ValueKind::Nihil || k == ValueKind::Boolean || k == ValueKind::Angka ||
             k == ValueKind::FungsiBawaan);
}

}  // namespace

bool builtin_name_handled_by_interpreter(std::string_view name) {
    if (name.starts_with(kCFunctionPrefix) || name.starts_with(kContextCancelPrefix)) return true;
    for (std::string_view n : kInterpreterNames)
        if (n == name) return true;
    return false;
}

Value make_builtin_value(std::string_view name, std::optional<uint32_t> arity, BuiltinHandler handler) {
    RecordArena& a = arena();
    std::lock_guard<std::mutex> lock(a.mutex);
    auto key = std::make_tuple(std::string(name), arity, handler);
    auto it = a.made.find(key);
    if (it != a.made.end()) return Value::builtin(it->second);
    const BuiltinFunction* record = new_record_locked(a, name, arity, handler);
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

void register_builtin(BuiltinTable& t, std::string_view name, std::optional<uint32_t> arity,
                      BuiltinHandler handler) {
    const BuiltinFunction* record;
    {
        RecordArena& a = arena();
        std::lock_guard<std::mutex> lock(a.mutex);
        record = new_record_locked(a, name, arity, handler);
    }
    t.define(name, Value::builtin(record), true);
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
        register_builtin(t, row.name, arity, row.handler);
    }
}

RuntimeHooks& runtime_hooks() {
    static RuntimeHooks hooks;
    return hooks;
}

}  // namespace tarvo
