// The interpreter's life: creation, the run of a statement list with the
// deferred calls and recovery that follow it, and blocks with the work done
// when a block's scope ends (destructor methods, guard releases).
#include "runtime/interpreter.hpp"

#include <iterator>
#include <optional>

#include "runtime/builtin.hpp"
#include "runtime/cycle_collector.hpp"
#include "runtime/interpreter_internal.hpp"
#include "runtime/runtime.hpp"

namespace tarvo {

namespace {

// The interpreters alive on this thread (a moved-from one, without globals,
// does not count).
constinit thread_local uint32_t t_live_interpreters = 0;

}  // namespace

Interpreter::Interpreter(Runtime& runtime)
    : runtime(&runtime), globals(Environment::create_global(runtime)), environment(globals), scope_local_frames{0} {
    ++t_live_interpreters;
}

namespace {

// The end of the thread's last interpreter: the texts of literals kept for
// its run are dropped and every cycle is collected.
[[gnu::noinline]] void end_last_interpreter_on_thread() noexcept {
    forget_literal_texts();
    CycleCollector::collect_at_interpreter_end(true);
}

// What an ending interpreter leaves in reference cycles: the globals and the
// functions declared in them, and each module scope with its functions and
// its link to the importing scope are broken at once; the cycles its values
// formed among themselves are collected.
void release_scopes(Interpreter& interp) noexcept {
    if (!interp.globals) return;
    interp.globals->clear();
    for (auto& [key, module] : interp.loaded_modules) module.scope->clear_and_detach();
    if (--t_live_interpreters == 0) end_last_interpreter_on_thread();
}

}  // namespace

Interpreter::~Interpreter() { release_scopes(*this); }

Interpreter& Interpreter::operator=(Interpreter&& other) noexcept {
    if (this == &other) return *this;
    release_scopes(*this);
    runtime = other.runtime;
    globals = std::move(other.globals);
    environment = std::move(other.environment);
    imported_modules = std::move(other.imported_modules);
    module_paths = std::move(other.module_paths);
    loaded_modules = std::move(other.loaded_modules);
    deferred = std::move(other.deferred);
    defer_start = other.defer_start;
    panic_message = std::move(other.panic_message);
    traits = std::move(other.traits);
    impls = std::move(other.impls);
    scope_locals = std::move(other.scope_locals);
    scope_local_frames = std::move(other.scope_local_frames);
    borrow_checker = std::move(other.borrow_checker);
    borrow_scopes = std::move(other.borrow_scopes);
    return *this;
}

std::vector<Value> Interpreter::take_deferred() {
    std::vector<Value> out;
    if (defer_start < deferred.size()) {
        out.assign(std::make_move_iterator(deferred.begin() + static_cast<std::ptrdiff_t>(defer_start)),
                   std::make_move_iterator(deferred.end()));
        deferred.resize(defer_start);
    }
    return out;
}

Interpreter create_interpreter() { return Interpreter(process_runtime()); }

Interpreter create_interpreter(Runtime& runtime) { return Interpreter(runtime); }

EvalResult run_program(Interpreter& interp, const std::vector<Stmt>& statements) {
    Value last;
    std::optional<ControlFlow> pending;
    for (const Stmt& stmt : statements) {
        EvalResult r = execute_statement(interp, stmt);
        if (r.is_ok()) {
            last = r.release_value();
            continue;
        }
        ControlFlow cf = r.release_error();
        if (cf.is_kembalikan()) {
            last = cf.take_returned_value();
        } else {
            pending = std::move(cf);
        }
        break;
    }

    // The deferred calls of the frame the statements ran in.
    std::vector<Value> entries = interp.take_deferred();
    if (pending) interp.panic_message = control_flow_message(*pending);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // A deferred call's outcome is dropped, failure included.
        (void)call_value(interp, *it, {}, Span{0, 0});
    }
    if (pending && !interp.panic_message) return last;
    if (pending) return Err(std::move(*pending));
    return last;
}

// --- blocks ---------------------------------------------------------------------

namespace {

const Value* map_entry(const Value& map, std::string_view key) {
    ValueMap& m = map.as_map();
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it.value();
}

bool is_true(const Value* v) { return v && v->is_bool() && v->as_bool(); }

// Ends the borrows that declarations bound in the innermost running block, in
// the order they were made.
[[gnu::noinline]] void release_frame_borrows(Interpreter& interp) {
    std::vector<ScopeBorrow>& borrows = interp.borrow_scopes;
    const size_t frame = interp.scope_local_frames.size();
    size_t first = borrows.size();
    while (first > 0 && borrows[first - 1].frame == frame) --first;
    for (size_t i = first; i < borrows.size(); ++i) {
        const ScopeBorrow& b = borrows[i];
        if (b.borrowed_from != kNoSymbol) {
            interp.borrow_checker.release_borrow(b.name, b.borrowed_from);
        } else {
            interp.borrow_checker.release_variable(b.name);
        }
    }
    borrows.resize(first);
}

inline void release_block_borrows(Interpreter& interp) {
    if (!interp.borrow_scopes.empty()) [[unlikely]]
        release_frame_borrows(interp);
}

// Releases a guard object (a map recognised by its "_tipe") that goes out of
// scope: a cell borrow, a reference or a mutex guard.  Keys are written into
// the shared maps themselves, so every other holder sees the release.
void release_guard(Interpreter& interp, const Value& guard, std::string_view type, Span span) {
    if (type == "RefMut" || type == "RefImut") {
        if (!is_true(map_entry(guard, "_aktif"))) return;
        const Value* cell_entry = map_entry(guard, "_sel");
        Value cell = cell_entry ? *cell_entry : Value();
        if (cell.is_map()) {
            if (type == "RefMut") {
                cell.as_map().insert_or_assign("_pinjam_tulis", Value::boolean(false));
            } else {
                const Value* count_entry = map_entry(cell, "_pinjam_baca");
                uint64_t count = 0;
                if (count_entry && count_entry->is_number()) {
                    double n = count_entry->as_number();
                    if (n >= 1) count = n >= 18446744073709551616.0 ? UINT64_MAX : static_cast<uint64_t>(n);
                }
                cell.as_map().insert_or_assign("_pinjam_baca",
                                               Value::number(count == 0 ? 0.0 : static_cast<double>(count - 1)));
            }
        }
        guard.as_map().insert_or_assign("_aktif", Value::boolean(false));
        return;
    }
    if (type == "Referensi") {
        // The borrow the reference stands for ends with it.
        if (!is_true(map_entry(guard, "_aktif"))) return;
        BorrowChecker& checker = interp.borrow_checker;
        if (!checker.idle()) {
            const Value* var = map_entry(guard, "_var");
            const Value* field = map_entry(guard, "_field");
            std::string v = var ? value_to_display_string(*var) : std::string();
            std::string f = field ? value_to_display_string(*field) : std::string();
            if (!v.empty()) {
                if (!f.empty()) {
                    checker.release_borrow(intern(v), intern(f));
                } else {
                    checker.release_variable(intern(v));
                }
            }
        }
        guard.as_map().insert_or_assign("_aktif", Value::boolean(false));
        return;
    }
    if (type == "GuardMutex") {
        if (is_true(map_entry(guard, "_dilepas"))) return;
        const Value* mutex_entry = map_entry(guard, "_mutex");
        Value mutex = mutex_entry ? *mutex_entry : Value();
        const Value* held = map_entry(guard, "nilai");
        if (mutex.is_map() && held) mutex.as_map().insert_or_assign("nilai", Value(*held));
        guard.as_map().insert_or_assign("_dilepas", Value::boolean(true));
        if (!mutex_entry) return;
        // Unlocked as this program's call of `mutex_buka`, which publishes
        // what this thread changed under the lock before the lock goes.
        const Value* unlock = interp.runtime->builtins().lookup(known_symbols().mutex_buka);
        if (unlock && unlock->is_builtin()) {
            const Value args[1] = {mutex};
            CallContext cx(span, &unlock->as_builtin(), &interp);
            (void)unlock->as_builtin().handler(cx, std::span<const Value>(args));
        }
    }
}

// The end of a block's scope: destructor methods of the struct instances and
// releases of the guard objects declared in it, newest first.  Nothing here
// can fail the block.
[[gnu::noinline]] void end_block(Interpreter& interp, Environment& scope, Span span) {
    release_block_borrows(interp);
    size_t start = interp.scope_local_frames.back();
    interp.scope_local_frames.pop_back();
    if (start >= interp.scope_locals.size()) return;

    // The values are taken before any destructor runs (a destructor may
    // change the scope).  A moved value is ended by its new owner, not here;
    // the names of the block's variables stop being tracked.  Only instances
    // with a destructor and maps (possible guards) have anything to end.
    BorrowChecker& checker = interp.borrow_checker;
    std::vector<std::pair<Value, const StructMethod*>> ending;
    for (size_t i = interp.scope_locals.size(); i-- > start;) {
        Symbol sym = interp.scope_locals[i];
        const Value* v = scope.own_value(sym);
        if (!v) continue;
        bool moved = checker.is_moved(sym);
        checker.forget(sym);
        if (moved) continue;
        if (v->is_struct_instance()) {
            const StructDefinition& def = v->as_struct_instance().def();
            const StructMethod* destructor = def.find_method("hancurkan");
            if (!destructor) destructor = def.find_method("drop");
            if (destructor) ending.emplace_back(*v, destructor);
        } else if (v->is_map()) {
            ending.emplace_back(*v, nullptr);
        }
    }
    interp.scope_locals.resize(start);

    for (const auto& [v, destructor] : ending) {
        if (destructor) {
            (void)call_user_function(interp, v, *destructor, {}, span);
        } else {
            const Value* type = map_entry(v, "_tipe");
            if (type && type->is_text()) {
                std::string tag(type->as_text());
                release_guard(interp, v, tag, span);
            }
        }
    }
}

// Whether running these statements can bind a name in the block's own scope.
// A block that cannot (the usual loop or branch body) runs in the enclosing
// scope: an empty scope of its own would change nothing a program can see,
// and making one per iteration is the main cost of a small loop.
[[gnu::always_inline]] inline bool binds_names(const std::vector<Stmt>& statements) {
    // The statement kinds that always bind a name, as a mask of kind bits.
    constexpr uint32_t kBinding = 1u << static_cast<unsigned>(StmtKind::VarDecl) |
                                  1u << static_cast<unsigned>(StmtKind::DestructureDecl) |
                                  1u << static_cast<unsigned>(StmtKind::FunctionDecl) |
                                  1u << static_cast<unsigned>(StmtKind::StructDecl) |
                                  1u << static_cast<unsigned>(StmtKind::TraitDecl) |
                                  1u << static_cast<unsigned>(StmtKind::ImplDecl) |
                                  1u << static_cast<unsigned>(StmtKind::EnumDecl) |
                                  1u << static_cast<unsigned>(StmtKind::Import) |
                                  1u << static_cast<unsigned>(StmtKind::ExternalBlock);
    static_assert(static_cast<unsigned>(StmtKind::Continue) < 32);
    for (const Stmt& stmt : statements) {
        if ((kBinding >> static_cast<unsigned>(stmt.kind)) & 1u) return true;
        if (stmt.kind != StmtKind::Expression) continue;
        // Calls that the parser made (select, deferred calls ...) and the C
        // header import may define names in the current scope.
        const Expr& e = *std::get_if<ExpressionStmt>(&stmt.data)->expr;
        if (e.kind == ExprKind::Call) {
            const auto& call = *std::get_if<CallExpr>(&e.data);
            if (call.builtin) return true;
            if (call.callee->kind == ExprKind::Identifier) {
                Symbol name = std::get_if<IdentifierExpr>(&call.callee->data)->symbol;
                const KnownSymbols& k = known_symbols();
                if (name == k.impor_header_c || name == k.urai_header_c) return true;
            }
        }
    }
    return false;
}

// The statements in order: the value of the last one, or the first failure.
[[gnu::always_inline]] inline EvalResult run_statements(Interpreter& interp, const std::vector<Stmt>& statements) {
    if (statements.empty()) return Value();
    const Stmt* last = &statements.back();
    for (const Stmt* stmt = statements.data(); stmt != last; ++stmt) {
        EvalResult r = execute_statement_inline(interp, *stmt);
        if (!r.is_ok()) return r;
    }
    return execute_statement_inline(interp, *last);
}

// A block that binds no name runs in the enclosing scope.  It still has a
// frame of its own: declarations of function bodies called from here note
// their names in it, and with no scope of its own the block ends them all
// unseen, as a block whose scope lacks those names would.  These two open
// and close that frame.
inline size_t open_block_frame(Interpreter& interp) {
    const size_t frame = interp.scope_locals.size();
    interp.scope_local_frames.push_back(frame);
    return frame;
}
inline void close_block_frame(Interpreter& interp, size_t frame) {
    release_block_borrows(interp);
    interp.scope_locals.resize(frame);
    interp.scope_local_frames.pop_back();
}

}  // namespace

bool block_binds_names(const std::vector<Stmt>& statements) { return binds_names(statements); }

EvalResult execute_block_in_place(Interpreter& interp, const std::vector<Stmt>& statements) {
    const size_t frame = open_block_frame(interp);
    EvalResult r = run_statements(interp, statements);
    close_block_frame(interp, frame);
    return r;
}

EvalResult execute_block(Interpreter& interp, const std::vector<Stmt>& statements, Span span) {
    // One result object on both roads, so that it is built in place.
    const bool own_scope = binds_names(statements);
    std::optional<ScopeSwap> swap;
    if (own_scope) swap.emplace(interp, Environment::create_child(interp.environment));
    Environment& block_scope = *interp.environment;
    const size_t frame = open_block_frame(interp);
    EvalResult r = run_statements(interp, statements);
    if (own_scope) {
        end_block(interp, block_scope, span);
        // A function or struct declared in the block captured its scope and is
        // stored in it, as in a call's scope: unless something else still
        // holds the scope, that cycle is broken here, or every run of a loop
        // body declaring one would keep its scope forever.
        if (interp.environment.use_count() > 1) block_scope.break_self_cycles(1);
    } else {
        close_block_frame(interp, frame);
    }
    return r;
}

}  // namespace tarvo
