// Scopes of variables.  A scope is one `Environment`; scopes chain to their
// parent, and every lookup and assignment walks from the current scope outward.
//
// Two shapes, chosen when the scope is made:
// - A child scope (block, call, loop, match arm, catch) holds a few bindings in
//   a flat vector searched linearly: such scopes are small and made by the
//   million, so they must cost no hashing and, thanks to a per-thread pool of
//   recycled scopes, no allocation either.
// - A root scope (the interpreter's globals, a module) indexes its bindings by
//   `Symbol`.  The interpreter's global scope also reads through to its
//   runtime's builtin table: a name the program has not bound itself is
//   looked up there, as a constant, so creating an interpreter registers
//   nothing.  The per-interpreter `std` namespace map is made on first use.
//
// Names are interned `Symbol`s throughout; the text-taking forms intern first.
// A scope belongs to one thread, like the values it holds.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/intern.hpp"
#include "base/result.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

class Runtime;  // runtime/runtime.hpp

struct Binding {
    Symbol symbol;
    bool is_const;
    Value value;
};

// The bindings of one scope, in the order they were first defined.  Its own
// small vector rather than std::vector, so that appending a binding (every
// call does so for each parameter) is inline code when there is room.
class BindingList {
public:
    BindingList() noexcept = default;
    BindingList(const BindingList&) = delete;
    BindingList& operator=(const BindingList&) = delete;
    ~BindingList() {
        clear();
        if (begin_) ::operator delete(begin_);
    }

    Binding* begin() noexcept { return begin_; }
    Binding* end() noexcept { return end_; }
    const Binding* begin() const noexcept { return begin_; }
    const Binding* end() const noexcept { return end_; }
    size_t size() const noexcept { return static_cast<size_t>(end_ - begin_); }
    size_t capacity() const noexcept { return static_cast<size_t>(limit_ - begin_); }
    Binding& operator[](size_t i) noexcept { return begin_[i]; }
    Binding& back() noexcept { return end_[-1]; }

    void push_back(Binding b) { emplace_back(b.symbol, b.is_const, std::move(b.value)); }
    void emplace_back(Symbol sym, bool is_const, Value&& value) {
        if (end_ == limit_) [[unlikely]]
            grow(size() + 1);
        new (end_) Binding{sym, is_const, std::move(value)};
        ++end_;
    }
    void reserve(size_t n) {
        if (n > capacity()) [[unlikely]]
            grow(n);
    }
    void clear() noexcept {
        for (Binding* b = begin_; b != end_; ++b) b->~Binding();
        end_ = begin_;
    }
    void swap(BindingList& o) noexcept {
        std::swap(begin_, o.begin_);
        std::swap(end_, o.end_);
        std::swap(limit_, o.limit_);
    }

private:
    // Room for at least `n` bindings (at least double the present room).
    void grow(size_t n);

    Binding* begin_ = nullptr;
    Binding* end_ = nullptr;
    Binding* limit_ = nullptr;
};

class Environment : public EnvCounted {
public:
    // An empty root scope (indexed, no builtins).
    static EnvRef create_root();
    // The global scope of an interpreter: a root scope that reads through to
    // the builtin table of `runtime`.
    static EnvRef create_global(Runtime& runtime);
    // An empty child of `parent`, taken from this thread's pool of dropped
    // scopes when it has one (the call and block path: no allocation).
    [[gnu::always_inline]] static EnvRef create_child(const EnvRef& parent) {
        Environment* env = t_free_scopes;
        if (env) [[likely]] {
            t_free_scopes = env->next_free_;
            ++t_pool_room;
        } else {
            env = new Environment;
        }
        // A pooled scope let go of its parent when it was dropped.
        env->parent_.attach(parent);
        return EnvRef(env);
    }

    // Drops the reference that `scope` holds (it must hold one), as its
    // destructor would.  The usual end of a call's scope, a child scope going
    // back into the pool while its parent lives on, is done inline; every
    // other end through destroy_environment.
    [[gnu::always_inline]] static void release(EnvRef& scope) noexcept {
        auto* env = static_cast<Environment*>(scope.release_raw());
        if (--env->env_refs != 0) return;
        if (env->flags_ != 0 || env->bindings_.capacity() > kPooledCapacity || t_pool_room == 0) [[unlikely]] {
            destroy_environment(env);
            return;
        }
        EnvCounted* parent = env->parent_.release_raw();
        env->bindings_.clear();
        pool(env);
        if (parent && --parent->env_refs == 0) destroy_environment(parent);
    }

    const EnvRef& parent() const noexcept { return parent_; }
    bool is_root() const noexcept { return flags_ & kIndexed; }
    bool has_builtins() const noexcept { return runtime_ != nullptr; }
    // The runtime whose builtins a global scope reads through to; null for
    // every other scope.
    Runtime* runtime() const noexcept { return runtime_; }

    // Inserts or replaces the binding in this scope only; never fails.
    void define(Symbol sym, Value value, bool is_const) {
        if (Binding* b = find_own(sym)) {
            b->value = std::move(value);
            b->is_const = is_const;
            return;
        }
        insert_own(sym, std::move(value), is_const);
    }
    // define for a child scope, inline: a call binding its parameters.
    void define_parameter(Symbol sym, Value&& value) {
        if (Binding* b = find_listed(sym)) {
            b->value = std::move(value);
            b->is_const = false;
            return;
        }
        bindings_.emplace_back(sym, false, std::move(value));
    }
    // Adds the binding to a child scope that the caller knows does not bind
    // the name yet (the distinct parameters of a fresh call scope).
    void define_new(Symbol sym, Value&& value, bool is_const) { bindings_.emplace_back(sym, is_const, std::move(value)); }
    // Room for `n` bindings, so that binding parameters does not reallocate.
    void reserve(size_t n) { bindings_.reserve(n); }

    // The nearest binding's value, or null.  The pointer is valid until the
    // next change to any scope of the chain.
    [[gnu::always_inline]] const Value* lookup(Symbol sym) {
        // Child scopes first, then the root that ends every chain (a root
        // scope has no parent; only the global one reads the builtins).
        Environment* e = this;
        while (!(e->flags_ & kIndexed)) {
            if (Binding* b = e->find_listed(sym)) return &b->value;
            e = e->parent_.get();
            if (!e) return nullptr;
        }
        if (Binding* b = e->find_indexed(sym)) return &b->value;
        return e->runtime_ ? e->lookup_builtin(sym) : nullptr;
    }
    // The nearest binding of the name when an assignment may simply replace
    // its value: a variable (not a constant) that some scope binds itself.
    // Null in every other case (a constant, a builtin, no binding), which
    // `assign` decides.  Valid until the next change to any scope of the chain.
    Binding* assignable(Symbol sym) noexcept {
        Environment* e = this;
        Binding* b;
        while (!(e->flags_ & kIndexed)) {
            if ((b = e->find_listed(sym))) return b->is_const ? nullptr : b;
            e = e->parent_.get();
            if (!e) return nullptr;
        }
        b = e->find_indexed(sym);
        return b && !b->is_const ? b : nullptr;
    }
    // A copy of the nearest binding's value, or "Variabel '{}' belum
    // didefinisikan" at `span`.
    Result<Value, ControlFlow> get(Symbol sym, Span span);
    // Replaces the value of the nearest binding; refuses constants ("Tidak
    // dapat mengubah nilai konstanta '{}' (didefinisikan dengan 'tetap')") and
    // unbound names ("Variabel '{}' belum didefinisikan sebelum ditugaskan
    // nilai").
    Result<Unit, ControlFlow> assign(Symbol sym, Value value, Span span);

    // Whether this scope itself binds the name (builtins count for the
    // global scope).
    bool has_local(Symbol sym);
    // The value this scope itself binds to the name (builtins not counted),
    // or null.
    const Value* own_value(Symbol sym) noexcept {
        Binding* b = find_own(sym);
        return b ? &b->value : nullptr;
    }

    // This scope's own bindings, in the order they were first defined (for the
    // global scope: the unshadowed builtins first, then the program's names).
    std::vector<std::pair<Symbol, Value>> own_bindings();
    // The scope's own bindings without the builtins read through from the
    // table (`std` is among them once it has been used).
    std::vector<std::pair<Symbol, Value>> own_program_bindings() const;

    // Drops every binding of this scope (used when an interpreter ends, to
    // break the cycles between its globals and the closures stored in them).
    void clear() noexcept;
    // Drops the bindings and the link to the parent.  A module scope needs
    // both when its interpreter ends: the importing scope it links to may be
    // a call's scope that holds the module's functions, which hold the
    // module scope.
    void clear_and_detach() noexcept {
        clear();
        parent_.reset();
    }

    // A function or struct declared in a function body captures the call's
    // scope and is stored in it: a cycle that reference counting never frees.
    // When the call ends and nothing holds the scope but `held_elsewhere`
    // references and such values that nothing else holds, the bindings are
    // dropped, which frees the scope.
    void break_self_cycles(uint32_t held_elsewhere) noexcept;

private:
    friend void destroy_environment(EnvCounted* env) noexcept;
    friend struct EnvironmentPoolOwner;
    friend class CycleCollector;

    Binding* find_own(Symbol sym) noexcept { return (flags_ & kIndexed) ? find_indexed(sym) : find_listed(sym); }
    Binding* find_indexed(Symbol sym) noexcept {
        if (sym >= index_.size() || index_[sym] == 0) return nullptr;
        return &bindings_[index_[sym] - 1];
    }
    Binding* find_listed(Symbol sym) noexcept {
        for (Binding& b : bindings_)
            if (b.symbol == sym) return &b;
        return nullptr;
    }
    // The builtin fallback of the global scope: the table's entry (the `std`
    // map is made and bound on first use).  Null when the name is no builtin.
    const Value* builtin_value(Symbol sym, bool* is_const);
    // The end of a lookup in the global scope (the root of its chain).
    const Value* lookup_builtin(Symbol sym);
    Binding& insert_own(Symbol sym, Value value, bool is_const);

    // Child scopes of at most this many bindings are kept for reuse; a scope
    // that grew larger gives its memory back.
    static constexpr size_t kPooledCapacity = 16;

    // Puts a dropped child scope into this thread's pool, which has room.
    static void pool(Environment* env) noexcept {
        env->next_free_ = t_free_scopes;
        t_free_scopes = env;
        --t_pool_room;
    }
    // Opens this thread's pool at its first use; false once it has closed.
    [[gnu::noinline]] static bool open_pool() noexcept;

    // The flags first, where they fit beside the count: a scope is small.
    // kIndexed: a root scope, its bindings indexed by symbol.  kGcTracked:
    // the cycle collector tracks the scope (a closure or a struct definition
    // captured it or a scope below it), gc_slot_ is its place there, and it
    // is untracked before it is pooled.  A scope with either flag leaves by
    // the slow road (release).
    static constexpr uint8_t kIndexed = 1;
    static constexpr uint8_t kGcTracked = 2;
    uint8_t flags_ = 0;
    EnvRef parent_;
    BindingList bindings_;
    std::vector<uint32_t> index_;  // root scopes: symbol -> position + 1
    union {
        Environment* next_free_ = nullptr;  // the next scope of the pool, while pooled
        uint32_t gc_slot_;                  // while tracked
    };
    Runtime* runtime_ = nullptr;        // the global scope: whose builtins it reads through to

    // This thread's pool of dropped child scopes: a list linked through
    // next_free_, and how many more scopes it takes (none before the pool
    // opens and after it closes; see environment.cpp).
    static inline constinit thread_local Environment* t_free_scopes = nullptr;
    static inline constinit thread_local uint32_t t_pool_room = 0;
};

// --- the operations by their names, for the rest of the system ----------------

inline EnvRef create_child_environment(const EnvRef& parent) { return Environment::create_child(parent); }

inline void define_variable(Environment& env, Symbol sym, Value value, bool is_const) {
    env.define(sym, std::move(value), is_const);
}
inline void define_variable(Environment& env, std::string_view name, Value value, bool is_const) {
    env.define(intern(name), std::move(value), is_const);
}
inline Result<Value, ControlFlow> get_variable(Environment& env, Symbol sym, Span span) {
    return env.get(sym, span);
}
inline Result<Value, ControlFlow> get_variable(Environment& env, std::string_view name, Span span) {
    return env.get(intern(name), span);
}
inline Result<Unit, ControlFlow> assign_variable(Environment& env, Symbol sym, Value value, Span span) {
    return env.assign(sym, std::move(value), span);
}
inline Result<Unit, ControlFlow> assign_variable(Environment& env, std::string_view name, Value value,
                                                 Span span) {
    return env.assign(intern(name), std::move(value), span);
}
inline bool has_local_variable(Environment& env, std::string_view name) { return env.has_local(intern(name)); }

// Copies of one scope's own bindings by name (for the global scope, every
// builtin included).
ValueMap snapshot_scope_values(Environment& env);
// Every name visible from the scope with its innermost binding's value.
ValueMap collect_visible_values(Environment& env);

}  // namespace tarvo
