// The ownership checker: per variable name, whether the variable owns its
// value, has had it moved away, or has lent it out for reading or writing.
//
// It serves two roads.  The static pass (`borrow_check_program`) walks a parsed
// program for the compile and analysis tools and collects the violations it
// finds.  At run time every interpreter owns one checker: `misal` declares a
// name owned again, an assignment to a variable asks `check_mutation_allowed`
// first, and the end of a block releases the borrows the block made.
//
// What enters the other states (both roads): the move lowering («pindah x»,
// «move x») moves x; a declaration whose initializer is the borrow lowering
// («misal r = &x», «&mut x», «&obj.f») lends x (or the field f of obj) out
// until the end of the block that holds the declaration.  A borrow that no
// declaration binds (an argument «f(&x)») ends with its statement, before any
// later assignment can run, so it is not recorded at all.
//
// `Owned` is kept as the absence of an entry: every rule treats the two alike,
// and a program that never moves or borrows leaves the tables empty, so each
// run-time hook costs one emptiness test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/intern.hpp"
#include "base/result.hpp"
#include "lang/ast.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"

namespace tarvo {

class Environment;  // runtime/environment.hpp

enum class OwnershipKind : uint8_t { Owned, Moved, ImmutablyBorrowed, MutablyBorrowed };

struct OwnershipState {
    OwnershipKind kind = OwnershipKind::Owned;
    // ImmutablyBorrowed only: the statement position at which the borrow
    // ends (when known) and the number of shared borrows outstanding.
    std::optional<uint64_t> until;
    uint32_t count = 0;
};

// A borrow that ends at a known statement position (static pass).
struct BorrowRecord {
    Symbol name;
    uint64_t position;
};

// A variable and one of its fields.
struct BorrowPairKey {
    Symbol name;
    Symbol field;
    bool operator==(const BorrowPairKey&) const = default;
};

// The states of the names (or pairs) that are moved or lent out.  Only a few
// are at any time, so a flat table searched linearly serves, and it costs
// nothing to create, which every interpreter does.  No rule depends on the
// order of its entries.
template <typename Key>
class OwnershipTable {
public:
    bool empty() const noexcept { return entries_.empty(); }
    size_t size() const noexcept { return entries_.size(); }
    OwnershipState* find(const Key& key) noexcept {
        for (auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    const OwnershipState* find(const Key& key) const noexcept {
        for (const auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    // The entry of `key`, made Owned when there is none.
    OwnershipState& operator[](const Key& key) {
        if (OwnershipState* s = find(key)) return *s;
        return entries_.emplace_back(key, OwnershipState{}).second;
    }
    void erase(const Key& key) noexcept {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key) {
                entries_[i] = entries_.back();
                entries_.pop_back();
                return;
            }
        }
    }
    void clear() noexcept { entries_.clear(); }

private:
    std::vector<std::pair<Key, OwnershipState>> entries_;
};

// A set of names, kept sorted.
class NameSet {
public:
    void insert(Symbol name) {
        auto it = std::lower_bound(names_.begin(), names_.end(), name);
        if (it == names_.end() || *it != name) names_.insert(it, name);
    }
    bool contains(Symbol name) const noexcept { return std::binary_search(names_.begin(), names_.end(), name); }
    size_t size() const noexcept { return names_.size(); }
    void clear() noexcept { names_.clear(); }

private:
    std::vector<Symbol> names_;
};

// A borrow to end when a block ends (run time): of the variable `name`, or of
// its field `borrowed_from` when that is set.
struct ScopeBorrow {
    Symbol name;
    Symbol borrowed_from = kNoSymbol;
    size_t frame = 0;  // the block frame it belongs to
};

// What the borrow lowering of a declaration's initializer lends out: the
// variable `name`, or its field `field` when that is set.
struct BorrowTarget {
    Symbol name;
    Symbol field = kNoSymbol;
    bool is_mutable = false;
};

// The borrow that a declaration's initializer makes, when it is a borrow
// lowering with literal names; nothing otherwise.
std::optional<BorrowTarget> borrow_lowering(const Expr& initializer);

class BorrowChecker {
public:
    // Errors found by the static pass, in the order found.
    std::vector<ControlFlow> errors;
    std::vector<BorrowRecord> borrow_records;
    OwnershipTable<Symbol> variable_states;
    OwnershipTable<BorrowPairKey> borrow_pairs;
    NameSet declared_names;
    // Statements checked so far: the position of the current statement.
    uint64_t statement_counter = 0;

    // Whether nothing is moved or borrowed: every release is then a no-op.
    bool idle() const noexcept { return variable_states.empty() && borrow_pairs.empty(); }
    // Whether some variable is moved or lent out: the hot paths ask this
    // first and call into the checker only when it holds.
    bool tracks_variables() const noexcept { return !variable_states.empty(); }

    // The state of a name (Owned when the checker has no entry for it).
    OwnershipState state_of(Symbol name) const;
    bool is_moved(Symbol name) const {
        const OwnershipState* s = variable_states.find(name);
        return s && s->kind == OwnershipKind::Moved;
    }

    // --- static pass ------------------------------------------------------------

    // Resets the checker, then checks every statement; the first error found
    // (a copy), if any.
    Result<Unit, ControlFlow> borrow_check_program(const std::vector<Stmt>& statements);
    // Appends the violations of one statement to `errors`.
    void borrow_check_statement(const Stmt& stmt);
    // Appends an error for every use of a moved variable in the expression;
    // a move lowering moves its variable after its arguments are walked.
    void report_use_after_move(const Expr& expr);
    void record_borrow_error(ControlFlow error) { errors.push_back(std::move(error)); }

    // --- run time ---------------------------------------------------------------

    // Refuses an assignment to a variable that is moved or lent out.
    Result<Unit, ControlFlow> check_mutation_allowed(Symbol name, Span span) const;
    // A declaration: the name owns its (new) value.
    void declare_owned(Symbol name) { variable_states.erase(name); }
    void record_move(Symbol name);
    void record_borrow(const BorrowTarget& target);
    // Forgets the states of names whose variables went out of scope.
    void forget(Symbol name) { variable_states.erase(name); }
    void forget_names_of(Environment& scope);

    // --- releases -----------------------------------------------------------------

    // One borrow of the variable ends.
    void release_variable(Symbol name);
    // One borrow of the field `field` of the variable ends.
    void release_borrow(Symbol name, Symbol field);
    // Ends the recorded borrows whose position lies before `position`.
    void release_borrows_before(uint64_t position);

private:
    void check_assignment(const Stmt& stmt, const AssignmentStmt& assign);
    void check_function(const FunctionDeclStmt& decl);

    // Static pass: the borrows bound by declarations of the blocks being
    // checked, innermost block last.
    std::vector<Symbol> block_borrows_;
};

// A new, empty checker (no allocation).
inline BorrowChecker create_borrow_checker() { return BorrowChecker(); }

// At the end of a call, the states of the names that the call's scope binds
// (its parameters and the body's own declarations) end with them: a parameter
// moved inside a function says nothing about a variable of the same name
// elsewhere.  Must end before the scope's bindings are dropped.
class FrameOwnershipEnd {
public:
    FrameOwnershipEnd(BorrowChecker& checker, Environment& scope) noexcept : checker_(checker), scope_(scope) {}
    ~FrameOwnershipEnd() {
        if (checker_.tracks_variables()) [[unlikely]]
            checker_.forget_names_of(scope_);
    }
    FrameOwnershipEnd(const FrameOwnershipEnd&) = delete;
    FrameOwnershipEnd& operator=(const FrameOwnershipEnd&) = delete;

private:
    BorrowChecker& checker_;
    Environment& scope_;
};

}  // namespace tarvo
