// The runtime: what the interpreters of one program world share.  It owns the
// builtin table built from a list of module definitions, the host types those
// modules declare, and a typed store of per-runtime state for library modules.
// Interpreters know their runtime; those made for language threads and for
// detached callbacks get the runtime of the interpreter (or call) that made
// them, so programs run on separate runtimes do not see each other's state.
// The interner of names stays process-wide (base/intern.hpp).
//
// One runtime per process is the default, the process runtime.  The runtime
// layer cannot name the standard library (it sits above), so the library
// hands its module list over at start-up: each program entry point (src/main.cpp,
// the unit-test and benchmark mains) calls register_stdlib() before anything
// else, which installs that list here.  The process runtime is built from it
// on first use.  Using the process runtime without a list installed aborts with
// a message instead of running with an empty table, so a forgotten call cannot
// go unnoticed; a static initialiser in the library would not be linked in
// when nothing else refers to its file, and would fail silently.
//
// A runtime is read by every thread that runs its interpreters: its table and
// namespaces do not change after construction, and state() is thread-safe.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "runtime/builtin.hpp"
#include "runtime/module_def.hpp"
#include "runtime/value.hpp"

namespace tarvo {

class Runtime {
public:
    // Builds the table from the modules in order: each module's builtin rows,
    // then its constants.  A name bound twice is a programming error: the
    // process stops with a message that names it and both modules.  The
    // definitions must outlive the runtime.
    explicit Runtime(std::span<const ModuleDef* const> modules);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    const BuiltinTable& builtins() const noexcept { return builtins_; }
    std::span<const ModuleDef* const> modules() const noexcept { return modules_; }
    std::span<const HostType* const> host_types() const noexcept { return host_types_; }

    // The built-in module of the import statement that one of the modules
    // declares under `name`, or null.
    const ImportModule* find_import_module(std::string_view name) const noexcept;

    // A new `std` map for one interpreter: every module's namespaces holding
    // the values bound in the table.  Keys that share a namespace share one
    // map; each call makes new maps.
    Value make_std_namespace() const;

    // This runtime's instance of T, made (default-constructed) on first use
    // and destroyed with the runtime: the place for what a library module
    // would otherwise keep in a process-wide registry.  Builtins fetch their
    // module's state on every call, so once made, the state of one of the
    // first kQuickStates types is found without a lock.
    template <class T>
    T& state() {
        static const size_t type = claim_state_type();
        if (type < kQuickStates)
            if (void* object = quick_states_[type].load(std::memory_order_acquire)) return *static_cast<T*>(object);
        return *static_cast<T*>(find_or_make_state(type, [] { return static_cast<void*>(new T()); },
                                                   [](void* p) { delete static_cast<T*>(p); }));
    }

private:
    // A number that tells one state type from another, the same in every
    // runtime: types are numbered in the order the process first asks for them.
    static size_t claim_state_type() noexcept;

    struct StateSlot {
        size_t type;
        void* object;
        void (*destroy)(void*);
    };
    void* find_or_make_state(size_t type, void* (*make)(), void (*destroy)(void*));

    // The entries of one `std` namespace in insertion order (a later entry of
    // a key replaces the earlier value), under its keys.  Table values carry
    // no reference count, so the plans are made once, when an interpreter
    // first uses `std`, and read by every thread.
    struct NamespacePlan {
        std::span<const std::string_view> keys;
        std::vector<std::pair<std::string, Value>> entries;
    };
    const std::vector<NamespacePlan>& std_plans() const;

    std::vector<const ModuleDef*> modules_;
    BuiltinTable builtins_;
    std::vector<const HostType*> host_types_;
    mutable std::once_flag std_plans_made_;
    mutable std::vector<NamespacePlan> std_plans_;

    static constexpr size_t kQuickStates = 32;
    // Written once per type, under the lock, after the state is made.
    std::array<std::atomic<void*>, kQuickStates> quick_states_{};
    std::mutex state_mutex_;
    std::vector<StateSlot> states_;  // owns every state; read under the lock
};

// Hands the module list of the process runtime over; called once, by
// register_stdlib() at start-up, before process_runtime() is first used.  The
// list must live for the whole process.
void install_process_modules(std::span<const ModuleDef* const> modules);

// The process runtime, built from the installed module list on first use
// (thread-safe) and never destroyed, since values and threads may outlive
// static teardown.
Runtime& process_runtime();

}  // namespace tarvo
