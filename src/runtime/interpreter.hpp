// The tree-walking interpreter: its state, the run of a program, and the entry
// points of statement execution, expression evaluation, calls and patterns.
//
// One `Interpreter` per thread that runs language code; it is never shared.
// Every step gives an `EvalResult`: a `Value`, or a `ControlFlow` (an error or
// a non-local exit) travelling outward to its consumer.
//
// The work is spread over one file per concern:
//   interpreter.cpp   creation, run_program, blocks and the end of a block
//   exec_stmt.cpp     statement dispatch, declarations, assignment, loops, try
//   eval_expr.cpp     expression evaluation and the routing of method calls
//   operators.cpp     binary and unary operators, compound assignment
//   call.cpp          call_value, function frames and parameter binding
//   pattern.cpp       match_pattern
//   index.cpp         index_get and index_set
//   imports.cpp       the impor statement: built-in modules and module files
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/intern.hpp"
#include "lang/ast.hpp"
#include "lang/span.hpp"
#include "runtime/borrow_checker.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/environment.hpp"
#include "runtime/value.hpp"

namespace tarvo {

class Runtime;  // runtime/runtime.hpp

// A module file that an interpreter ran: the scope holding its top-level
// names, and whether its run ended without a failure.
struct LoadedModule {
    EnvRef scope;
    bool complete = false;
};

class Interpreter {
public:
    explicit Interpreter(Runtime& runtime);
    Interpreter(Interpreter&&) noexcept = default;
    // Replacing an interpreter ends the old one as its destructor would.  It
    // moves every field by name: a new field must be added there too.
    Interpreter& operator=(Interpreter&& other) noexcept;
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;
    // Drops the global bindings and empties and detaches the module scopes,
    // which breaks the cycles between those scopes and the functions
    // declared in them.
    ~Interpreter();

    // The runtime whose builtins, modules and state this interpreter uses;
    // interpreters it makes for threads and callbacks use it too.
    Runtime* runtime;
    // The global scope: every builtin (read through from the runtime's table)
    // and the program's top-level names.
    EnvRef globals;
    // The current scope; whoever replaces it puts the previous one back on
    // every path (see ScopeSwap).
    EnvRef environment;

    // Module files already loaded (by canonical path) and the folders searched
    // for modules, the last one first.
    std::unordered_set<std::string> imported_modules;
    std::vector<std::string> module_paths;
    // The scope each module file ran in, by the same key: a later import under
    // an alias binds the top-level names of a module that completed.  The
    // scopes are emptied and cut from their parents when the interpreter
    // ends, since the functions a module declares hold its scope.
    std::unordered_map<std::string, LoadedModule> loaded_modules;

    // The deferred callables of every running function, innermost frame last:
    // the innermost frame holds deferred[defer_start ..].  The first frame
    // belongs to the top level; the run of a function keeps the start of the
    // frame around its own (see push_defer_frame), so that opening and
    // closing a frame on every call costs no list of frames.
    std::vector<Value> deferred;
    size_t defer_start = 0;

    // The message of the failure whose deferred calls are running; `pulihkan`
    // takes it.
    std::optional<std::string> panic_message;

    // Declared traits with their method names, and the default methods of the
    // traits that have some.
    std::unordered_map<std::string, std::vector<std::string>> traits;
    std::unordered_map<std::string, std::vector<StructMethodEntry>> impls;

    // The names that variable declarations added while each running block
    // ran (the block's end looks at them), flattened like the deferred calls.
    std::vector<Symbol> scope_locals;
    std::vector<size_t> scope_local_frames;

    // The run-time ownership tracker, and the borrows that declarations bound
    // in the running blocks.  Each borrow carries the number of its block's
    // frame (scope_local_frames.size() when it was made); the block's end
    // releases the borrows of its frame, which are the last ones.
    BorrowChecker borrow_checker;
    std::vector<ScopeBorrow> borrow_scopes;

    // --- deferred calls -------------------------------------------------------
    // Opens a frame; gives the start of the frame around it, which
    // pop_defer_frame puts back when the frame ends.
    size_t push_defer_frame() noexcept {
        size_t outer = defer_start;
        defer_start = deferred.size();
        return outer;
    }
    void pop_defer_frame(size_t outer) noexcept { defer_start = outer; }
    // Takes the entries of the innermost frame, in the order they were
    // deferred; the frame stays open, empty.
    std::vector<Value> take_deferred();
};

// A new interpreter of the process runtime, or of `runtime`: its global scope
// reads through to the runtime's builtin table, so creating one registers
// nothing.
Interpreter create_interpreter();
Interpreter create_interpreter(Runtime& runtime);

// Runs statements at the level of a whole program or module in the current
// scope: the value of the last statement (or of a top-level `kembalikan`), or
// the failure that stopped the run and that no deferred call recovered.  The
// deferred calls of the top frame run before it returns.
EvalResult run_program(Interpreter& interp, const std::vector<Stmt>& statements);

EvalResult execute_statement(Interpreter& interp, const Stmt& stmt);
// A block: its statements in a new child scope, then the end of the block's
// scope (destructors, guard releases), on every path.
EvalResult execute_block(Interpreter& interp, const std::vector<Stmt>& statements, Span span);
EvalResult evaluate_expression(Interpreter& interp, const Expr& expr);

// --- calls ------------------------------------------------------------------

// The single road through which anything callable is called.  `args` are the
// evaluated arguments in source order (keyword-argument markers included).
EvalResult call_value(Interpreter& interp, const Value& callee, std::span<const Value> args, Span span);

// Runs a method of a struct instance with `ini` bound to `instance`.
EvalResult call_user_function(Interpreter& interp, const Value& instance, const StructMethod& method,
                              std::span<const Value> args, Span span);

// Arguments split into positional ones and keyword arguments (the marker maps
// that the parser makes of `nama = nilai`).
struct SplitArguments {
    std::vector<Value> positional;
    std::vector<std::pair<std::string, Value>> keywords;  // one entry per name
    bool has_keywords() const noexcept { return !keywords.empty(); }
};
SplitArguments bind_keyword_arguments(std::span<const Value> args);
// Whether any argument is a keyword-argument marker (the common call has none
// and skips the split).
bool has_keyword_marker(std::span<const Value> args);

// The Runtime error of a call nested too deeply.
inline constexpr const char* kRecursionTooDeepMessage = "Kedalaman rekursi maksimum terlampaui";
// The deepest nesting of calls into language code, counted on through the
// language threads that calls start.
inline constexpr int kMaxCallDepth = 8000;

// Counts one level of calls into language code on this thread; refuses (with
// kRecursionTooDeepMessage) past kMaxCallDepth or when the thread's stack is
// nearly used up, and (with kRunCancelledMessage) once the thread's run was
// asked to stop (CancellableRun), which every call passes through here.  Builtins that call back into language code on a fresh
// interpreter use it too, so the bound holds across interpreters.
class CallDepthGuard {
public:
    // Counts one level when there is room for it, which entered() tells; a
    // guard that did not enter counts nothing.  Used as
    //   CallDepthGuard depth;
    //   if (!depth.entered()) return CallDepthGuard::refusal(span);
    CallDepthGuard() noexcept {
        char probe;
        // Until this thread's floor is known it is the highest address, so
        // that the first call takes the slow road, which finds it.
        entered_ = t_depth < kMaxCallDepth && !CancellableRun::requested() &&
                   (reinterpret_cast<uintptr_t>(&probe) >= t_stack_floor ||
                    reinterpret_cast<uintptr_t>(&probe) >= find_stack_floor());
        if (entered_) ++t_depth;
    }
    CallDepthGuard(const CallDepthGuard&) = delete;
    CallDepthGuard& operator=(const CallDepthGuard&) = delete;
    ~CallDepthGuard() {
        if (entered_) --t_depth;
    }

    bool entered() const noexcept { return entered_; }
    // The failure of a call that was refused: kRunCancelledMessage or
    // kRecursionTooDeepMessage.
    static ErrValue<ControlFlow> refusal(Span span);

    // The levels counted on this thread.  A language thread continues the
    // count of the call that started it, one level deeper (start_thread_at, on
    // the new thread before it runs anything), so that recursion through
    // threads meets the same bound as recursion on one thread.
    static int depth() noexcept { return t_depth; }
    static void start_thread_at(int depth) noexcept { t_depth = depth; }

private:
    // Reads this thread's floor (once) and gives it.
    static uintptr_t find_stack_floor();

    static inline constinit thread_local int t_depth = 0;
    // The lowest usable address of this thread's stack, once known.
    static inline constinit thread_local uintptr_t t_stack_floor = UINTPTR_MAX;
    bool entered_;
};

// --- patterns, indexing, methods ---------------------------------------------

using PatternBindings = std::vector<std::pair<Symbol, Value>>;
// No match (nullopt), a match with its bindings in pattern order, or the
// failure of a literal's evaluation.
Result<std::optional<PatternBindings>, ControlFlow> match_pattern(Interpreter& interp, const Pattern& pattern,
                                                                  const Value& value);

EvalResult index_get(Interpreter& interp, const Value& target, const Value& index, Span span);
// Stores into an element, entry or field (combining with the old value first
// for a compound `op`); gives the stored value.
EvalResult index_set(Interpreter& interp, const Value& target, Value index, Value value, AssignOp op,
                     Span span);
// index_get and index_set on a struct instance with the field or method named
// by `name` (no text value needed for the name).
EvalResult struct_member_get(const Value& instance, std::string_view name);
EvalResult struct_member_set(Interpreter& interp, const Value& instance, std::string_view name, Value value,
                             AssignOp op, Span span, const LookupHint* hint = nullptr);
// The same for a name written in the program, whose node keeps `hint`: the
// slot where the field was found last, used when the instance has the same
// shape, before the definition's names are searched.
EvalResult struct_member_get(const Value& instance, std::string_view name, const LookupHint& hint);
// The field of `inst` named `key`, taken from the slot `hint` keeps when it
// was left by this shape (and kept there when found by name); null when there
// is none.
Value* find_field_hinted(StructInstance& inst, std::string_view key, const LookupHint& hint) noexcept;
// The method of `def` named `name`, found the same way.
const StructMethod* find_method_hinted(const StructDefinition& def, std::string_view name,
                                       const LookupHint& hint) noexcept;

// The built-in methods of texts, lists and maps.  Nothing (nullopt) when the
// receiver's kind has no method of that name.
std::optional<EvalResult> call_method(Interpreter& interp, const Value& receiver, std::string_view name,
                                      std::span<const Value> args, Span span);

// --- scope switching -----------------------------------------------------------

// Makes `scope` the current scope and puts the previous one back when it ends.
class ScopeSwap {
public:
    ScopeSwap(Interpreter& interp, EnvRef scope) : interp_(interp), saved_(std::move(interp.environment)) {
        interp_.environment = std::move(scope);
    }
    ~ScopeSwap() { interp_.environment = std::move(saved_); }
    ScopeSwap(const ScopeSwap&) = delete;
    ScopeSwap& operator=(const ScopeSwap&) = delete;

private:
    Interpreter& interp_;
    EnvRef saved_;
};

}  // namespace tarvo
