// Building a runtime from its modules, its `std` namespaces, its state store,
// and the process runtime.
#include "runtime/runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarvo {

namespace {

[[noreturn]] void name_bound_twice(std::string_view name, const ModuleDef& first, const ModuleDef& second) {
    // The names are printed with %.*s because string_view data need not end in a null byte.
    std::fprintf(stderr, "tarvo: nama bawaan '%.*s' didaftarkan dua kali: oleh modul '%.*s' dan oleh modul '%.*s'\n",
                 static_cast<int>(name.size()), name.data(), static_cast<int>(first.name.size()), first.name.data(),
                 static_cast<int>(second.name.size()), second.name.data());
    std::abort();  // a module bug: which binding a program sees must not depend on the order
}

}  // namespace

Runtime::Runtime(std::span<const ModuleDef* const> modules) : modules_(modules.begin(), modules.end()) {
    // The module of each table entry, by position, to name both modules of a
    // clash.
    std::vector<const ModuleDef*> owners;
    auto bind = [&](const ModuleDef& module, Symbol sym, Value value) {
        // The earlier entry's index is its offset in the table's entries. This relies on `owners`
        // getting exactly one push per add, in the same order.
        if (const BuiltinEntry* earlier = builtins_.find(sym))
            name_bound_twice(symbol_name(sym), *owners[static_cast<size_t>(earlier - builtins_.entries().data())],
                             module);
        builtins_.add(sym, std::move(value), true);
        owners.push_back(&module);
    };
    for (const ModuleDef* module : modules_) {
        // A record carries its interned name already.
        for (const BuiltinFunction* record : builtin_row_records(module->builtins))
            bind(*module, record->symbol, Value::builtin(record));
        for (const ConstantRow& constant : module->constants)
            bind(*module, intern(constant.name), Value::number(constant.value));
        // Host types accumulate in module order.
        host_types_.insert(host_types_.end(), module->host_types.begin(), module->host_types.end());
    }
}

Runtime::~Runtime() {
    // Each state is destroyed by the function recorded with it, which deletes it as its own type.
    for (const StateSlot& slot : states_) slot.destroy(slot.object);
}

const ImportModule* Runtime::find_import_module(std::string_view name) const noexcept {
    // Modules are searched in order, so the first module that declares `name` wins.
    for (const ModuleDef* module : modules_)
        for (const ImportModule& import : module->imports)
            for (std::string_view n : import.names)
                if (n == name) return &import;
    return nullptr;
}

const std::vector<Runtime::NamespacePlan>& Runtime::std_plans() const {
    // call_once builds the plans once, even when several threads first use `std` at the same time.
    std::call_once(std_plans_made_, [this] {
        std::vector<const StdNamespace*> namespaces;
        for (const ModuleDef* module : modules_)
            for (const StdNamespace& ns : module->std_namespaces) namespaces.push_back(&ns);
        // stable_sort orders the namespaces by place and keeps module order among equal places.
        std::stable_sort(namespaces.begin(), namespaces.end(),
                         [](const StdNamespace* a, const StdNamespace* b) { return a->place < b->place; });
        auto bound = [this](std::string_view name) { return builtins_.lookup(name); };
        for (const StdNamespace* ns : namespaces) {
            NamespacePlan& plan = std_plans_.emplace_back(NamespacePlan{ns->keys, {}});
            for (std::string_view name : ns->names)
                if (const Value* v = bound(name)) plan.entries.emplace_back(std::string(name), *v);
            for (const AliasRow& row : ns->aliases)
                if (const Value* v = alias_value(row, bound)) plan.entries.emplace_back(std::string(row.alias), *v);
        }
    });
    return std_plans_;
}

Value Runtime::make_std_namespace() const {
    const std::vector<NamespacePlan>& plans = std_plans();
    size_t keys = 0;
    // The keys of all plans are counted first so that the outer map is reserved once.
    for (const NamespacePlan& plan : plans) keys += plan.keys.size();
    ValueMap out;
    out.reserve(keys);
    for (const NamespacePlan& plan : plans) {
        ValueMap m;
        m.reserve(plan.entries.size());
        for (const auto& [key, value] : plan.entries) m.insert_or_assign(key, value);
        Value shared = Value::map(std::move(m));
        // Every key of a plan refers to the same map value. A key already set by an earlier plan
        // is replaced.
        for (std::string_view key : plan.keys) out.insert_or_assign(std::string(key), shared);
    }
    return Value::map(std::move(out));
}

size_t Runtime::claim_state_type() noexcept {
    // One counter serves the whole process, so a type gets the same number in every runtime.
    // Relaxed order is enough because only distinct numbers matter.
    static std::atomic<size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void* Runtime::find_or_make_state(size_t type, void* (*make)(), void (*destroy)(void*)) {
    std::lock_guard lock(state_mutex_);
    // The search and the making both happen under the lock, so two threads asking at once get one
    // object.
    for (const StateSlot& slot : states_)
        if (slot.type == type) return slot.object;
    void* object = make();
    states_.push_back(StateSlot{type, object, destroy});
    // Published with release after the slot is recorded, pairing with the acquire load in state().
    // Types numbered kQuickStates and above always take the lock.
    if (type < kQuickStates) quick_states_[type].store(object, std::memory_order_release);
    return object;
}

// --- the process runtime ----------------------------------------------------------

namespace {

// Written once by install_process_modules, before the process runtime is
// first used (start-up is single-threaded).
std::span<const ModuleDef* const> g_process_modules;
bool g_process_modules_installed = false;

}  // namespace

void install_process_modules(std::span<const ModuleDef* const> modules) {
    // A second call aborts instead of replacing the list.
    if (g_process_modules_installed) {
        std::fprintf(stderr, "tarvo: modul runtime proses sudah dipasang\n");
        std::abort();
    }
    g_process_modules = modules;
    g_process_modules_installed = true;
}

Runtime& process_runtime() {
    // A function-local static is initialised once and thread-safely, so concurrent first callers
    // share one runtime.
    static Runtime* runtime = [] {
        if (!g_process_modules_installed) {
            std::fprintf(stderr, "tarvo: pustaka standar belum dipasang: titik masuk program harus memanggil "
                                 "register_stdlib() sebelum memakai runtime proses\n");
            std::abort();
        }
        return new Runtime(g_process_modules);  // never destroyed: see the header
    }();
    return *runtime;
}

}  // namespace tarvo
