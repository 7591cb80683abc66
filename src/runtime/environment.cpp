// Scopes: creation from a per-thread pool, the lookup, assignment and
// definition walks, and the views that tools take of a scope.
#include "runtime/environment.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "runtime/builtin.hpp"
#include "runtime/cycle_collector.hpp"
#include "runtime/runtime.hpp"

namespace tarvo {

namespace {

constexpr size_t kPoolLimit = 256;

Symbol std_symbol() {
    static const Symbol sym = intern("std");
    return sym;
}

ErrValue<ControlFlow> constant_error(Symbol sym, Span span) {
    return runtime_err(
        fmt::format("Tidak dapat mengubah nilai konstanta '{}' (didefinisikan dengan 'tetap')", symbol_name(sym)),
        span);
}

}  // namespace

// Scopes dropped on this thread wait in the pool to be reused by the next
// block or call.  The pool opens at the first scope dropped on a thread; its
// owner, made then, frees the pooled scopes when the thread ends, after which
// scopes are freed directly.
namespace {

enum class PoolState : uint8_t { Unopened, Open, Closed };
constinit thread_local PoolState t_pool_state = PoolState::Unopened;

}  // namespace

struct EnvironmentPoolOwner {
    ~EnvironmentPoolOwner() {
        t_pool_state = PoolState::Closed;
        Environment::t_pool_room = 0;
        while (Environment* e = Environment::t_free_scopes) {
            Environment::t_free_scopes = e->next_free_;
            delete e;
        }
    }
};

EnvRef Environment::create_root() {
    auto* env = new Environment;
    env->flags_ = kIndexed;
    return EnvRef(env);
}

EnvRef Environment::create_global(Runtime& runtime) {
    auto* env = new Environment;
    env->flags_ = kIndexed;
    env->runtime_ = &runtime;
    return EnvRef(env);
}

bool Environment::open_pool() noexcept {
    if (t_pool_state != PoolState::Unopened) return false;
    thread_local EnvironmentPoolOwner owner;
    t_pool_state = PoolState::Open;
    t_pool_room = kPoolLimit;
    return true;
}

void destroy_environment(EnvCounted* raw) noexcept {
    auto* env = static_cast<Environment*>(raw);
    // Walks up the parent chain in a loop: a long chain of scopes (closures
    // made by closures) must not be released by recursion.
    while (env) {
        // Untracked first: dropping the bindings may start a collection,
        // which must not meet a scope whose count is already zero.
        if (env->flags_ & Environment::kGcTracked) CycleCollector::untrack(env);
        EnvCounted* parent = env->parent_.release_raw();
        env->bindings_.clear();
        // Into this thread's pool; a root scope, one that grew large, or one
        // that finds the pool full or closed (the thread is ending) is freed.
        if (!(env->flags_ & Environment::kIndexed) && env->bindings_.capacity() <= Environment::kPooledCapacity &&
            (Environment::t_pool_room != 0 || Environment::open_pool())) [[likely]] {
            Environment::pool(env);
        } else {
            delete env;
        }
        env = nullptr;
        if (parent && --parent->env_refs == 0) env = static_cast<Environment*>(parent);
    }
}

void BindingList::grow(size_t n) {
    const size_t count = size();
    const size_t room = std::max(n, count == 0 ? size_t{4} : capacity() * 2);
    auto* fresh = static_cast<Binding*>(::operator new(room * sizeof(Binding)));
    for (size_t i = 0; i < count; ++i) {
        new (fresh + i) Binding(std::move(begin_[i]));
        begin_[i].~Binding();
    }
    if (begin_) ::operator delete(begin_);
    begin_ = fresh;
    end_ = fresh + count;
    limit_ = fresh + room;
}

Binding& Environment::insert_own(Symbol sym, Value value, bool is_const) {
    bindings_.push_back(Binding{sym, is_const, std::move(value)});
    if (flags_ & kIndexed) {
        if (sym >= index_.size()) index_.resize(static_cast<size_t>(sym) + 1 + index_.size() / 2, 0);
        index_[sym] = static_cast<uint32_t>(bindings_.size());
    }
    return bindings_.back();
}

const Value* Environment::builtin_value(Symbol sym, bool* is_const) {
    if (sym == std_symbol()) {
        Binding& b = insert_own(sym, runtime_->make_std_namespace(), false);
        *is_const = false;
        return &b.value;
    }
    const BuiltinEntry* e = runtime_->builtins().find(sym);
    if (!e) return nullptr;
    *is_const = e->is_const;
    return &e->value;
}

const Value* Environment::lookup_builtin(Symbol sym) {
    // The global scope is a root: no parent to try after the builtins.
    bool is_const;
    return builtin_value(sym, &is_const);
}

Result<Value, ControlFlow> Environment::get(Symbol sym, Span span) {
    if (const Value* v = lookup(sym)) return *v;
    return runtime_err(fmt::format("Variabel '{}' belum didefinisikan", symbol_name(sym)), span);
}

Result<Unit, ControlFlow> Environment::assign(Symbol sym, Value value, Span span) {
    Environment* e = this;
    do {
        Binding* b = e->find_own(sym);
        if (!b && e->runtime_) {
            bool is_const;
            if (e->builtin_value(sym, &is_const)) {
                if (is_const) return constant_error(sym, span);
                // A builtin that is no constant gets the program's own binding
                // (`std` is bound by builtin_value itself).
                b = e->find_own(sym);
                if (!b) {
                    e->insert_own(sym, std::move(value), false);
                    return Unit{};
                }
            }
        }
        if (b) {
            if (b->is_const) return constant_error(sym, span);
            b->value = std::move(value);
            return Unit{};
        }
        e = e->parent_.get();
    } while (e);
    return runtime_err(fmt::format("Variabel '{}' belum didefinisikan sebelum ditugaskan nilai", symbol_name(sym)),
                       span);
}

bool Environment::has_local(Symbol sym) {
    if (find_own(sym)) return true;
    bool is_const;
    return runtime_ && builtin_value(sym, &is_const) != nullptr;
}

std::vector<std::pair<Symbol, Value>> Environment::own_bindings() {
    std::vector<std::pair<Symbol, Value>> out;
    if (runtime_) {
        // `std` is made on first use; once made (or assigned by the program)
        // it is an own binding and must not be made again.
        bool is_const;
        if (!find_own(std_symbol())) builtin_value(std_symbol(), &is_const);
        const BuiltinTable& table = runtime_->builtins();
        out.reserve(table.size() + bindings_.size());
        for (const BuiltinEntry& entry : table.entries())
            if (!find_own(entry.symbol)) out.emplace_back(entry.symbol, entry.value);
    }
    for (const Binding& b : bindings_) out.emplace_back(b.symbol, b.value);
    return out;
}

std::vector<std::pair<Symbol, Value>> Environment::own_program_bindings() const {
    std::vector<std::pair<Symbol, Value>> out;
    out.reserve(bindings_.size());
    for (const Binding& b : bindings_) out.emplace_back(b.symbol, b.value);
    return out;
}

void Environment::clear() noexcept {
    // Moved out first: releasing a value may run code that looks at this scope.
    BindingList old;
    old.swap(bindings_);
    index_.clear();
}

void Environment::break_self_cycles(uint32_t held_elsewhere) noexcept {
    uint32_t own = 0;
    for (const Binding& b : bindings_) {
        const Value& v = b.value;
        if (v.is_function()) {
            if (v.payload()->refs == 1 && v.as_function().closure.get() == this) ++own;
        } else if (v.is_struct_definition()) {
            if (v.payload()->refs == 1 && v.as_struct_definition().environment.get() == this) ++own;
        }
    }
    if (own > 0 && env_refs == held_elsewhere + own) clear();
}

ValueMap snapshot_scope_values(Environment& env) {
    ValueMap out;
    for (auto& [sym, value] : env.own_bindings()) out.insert_or_assign(symbol_name(sym), std::move(value));
    return out;
}

ValueMap collect_visible_values(Environment& env) {
    // Outermost first, so that inner bindings replace outer ones.
    std::vector<Environment*> chain;
    for (Environment* e = &env; e; e = e->parent().get()) chain.push_back(e);
    ValueMap out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& [sym, value] : (*it)->own_bindings()) out.insert_or_assign(symbol_name(sym), std::move(value));
    return out;
}

}  // namespace tarvo
