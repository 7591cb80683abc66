// The ownership checker's rules: the static pass over a program, the check
// before an assignment at run time, and the releases that end borrows.
#include "runtime/borrow_checker.hpp"

#include <string>
#include <utility>

#include <fmt/core.h>

#include "runtime/environment.hpp"
#include "runtime/interpreter_internal.hpp"

namespace tarvo {

namespace {

// The callee of a call that the parser made, when it is a name.
Symbol lowered_callee(const CallExpr& call) {
    // Only a call the parser made (the builtin flag) whose callee is a plain identifier counts.
    // Any other call yields kNoSymbol, which every caller takes to mean "not a lowering".
    if (!call.builtin || call.callee->kind != ExprKind::Identifier) return kNoSymbol;
    return call.callee->as<IdentifierExpr>().symbol;
}

// Points into the expression, so the name is read without a copy. It is null for anything but a
// string literal, so a lowering with a computed name is neither a borrow nor a move.
const std::string* string_literal(const Expr& e) {
    return e.kind == ExprKind::String ? &e.as<StringExpr>().value : nullptr;
}

}  // namespace

std::optional<BorrowTarget> borrow_lowering(const Expr& initializer) {
    if (initializer.kind != ExprKind::Call) return std::nullopt;
    const auto& call = initializer.as<CallExpr>();
    Symbol callee = lowered_callee(call);
    if (callee == kNoSymbol) return std::nullopt;
    const KnownSymbols& n = known_symbols();
    const std::vector<Expr>& args = call.arguments;
    // «&x»: ("x", mutable, x); «&obj.f»: ("obj", "f", mutable, obj.f).
    if (callee == n.pinjam_rust && args.size() == 3 && args[1].kind == ExprKind::Boolean) {
        const std::string* name = string_literal(args[0]);
        if (!name) return std::nullopt;
        // Example: pinjam_rust("x", true, x) gives {x, kNoSymbol, true}. The checks on argument
        // count and on the flag's kind turn away calls of the same builtin that are not shaped as
        // the lowering.
        return BorrowTarget{intern(*name), kNoSymbol, args[1].as<BooleanExpr>().value};
    }
    // The field form has its name at 0, its field at 1 and its flag at 2. If either name is not a
    // literal, there is no borrow at all.
    if (callee == n.pinjam_field_rust && args.size() == 4 && args[2].kind == ExprKind::Boolean) {
        const std::string* name = string_literal(args[0]);
        const std::string* field = string_literal(args[1]);
        if (!name || !field) return std::nullopt;
        return BorrowTarget{intern(*name), intern(*field), args[2].as<BooleanExpr>().value};
    }
    return std::nullopt;
}

// A name without an entry reads as a default state: kind Owned, no end position, count 0. This
// matches the rule that Owned is kept as absence.
OwnershipState BorrowChecker::state_of(Symbol name) const {
    const OwnershipState* s = variable_states.find(name);
    return s ? *s : OwnershipState{};
}

// --- run time -------------------------------------------------------------------

Result<Unit, ControlFlow> BorrowChecker::check_mutation_allowed(Symbol name, Span span) const {
    const OwnershipState* s = variable_states.find(name);
    // No entry means Owned, so the common case returns before any name lookup or formatting.
    if (!s) return Unit{};
    const std::string& n = symbol_name(name);
    const char* format = nullptr;
    switch (s->kind) {
        case OwnershipKind::Owned: return Unit{};
        case OwnershipKind::Moved:
            format = "Galat Borrow Checker: Tidak dapat mengubah variabel '{}' yang sudah dipindahkan (moved)";
            break;
        case OwnershipKind::ImmutablyBorrowed:
            format = "Galat Borrow Checker: Tidak dapat mengubah '{}' karena sedang dipinjam secara imutabel (&)";
            break;
        case OwnershipKind::MutablyBorrowed:
            format = "Galat Borrow Checker: Tidak dapat mengubah '{}' secara langsung saat sedang dipinjam secara "
                     "mutabel (&ubah)";
            break;
    }
    // The message picked above gets the variable's name. fmt::runtime is needed because the format
    // string is chosen at run time rather than being a compile-time constant.
    return runtime_err(fmt::format(fmt::runtime(format), n), span);
}

void BorrowChecker::forget_names_of(Environment& scope) {
    // Each name the scope itself binds is erased, whether or not it had an entry. Erasing a
    // missing key does nothing.
    for (const auto& binding : scope.own_bindings()) variable_states.erase(binding.first);
}

void BorrowChecker::record_move(Symbol name) {
    // Overwrites any earlier state, so a borrowed name that is then moved becomes Moved and loses
    // its count.
    variable_states[name] = OwnershipState{OwnershipKind::Moved, std::nullopt, 0};
}

// A shared borrow adds to the shared borrows outstanding; an exclusive one
// replaces them.  A moved variable stays moved, and a variable lent out for
// writing stays so while it is lent out for reading as well.
void BorrowChecker::record_borrow(const BorrowTarget& target) {
    // A field borrow goes to the pair table and a plain borrow to the variable table. operator[]
    // creates an Owned entry when there is none, so a first borrow starts from Owned.
    OwnershipState& s = target.field == kNoSymbol ? variable_states[target.name]
                                                  : borrow_pairs[BorrowPairKey{target.name, target.field}];
    // Example: two shared borrows of x give count 2. A following &mut x sets MutablyBorrowed with
    // count 0, and a shared borrow after that leaves it mutable.
    if (s.kind == OwnershipKind::Moved || s.kind == OwnershipKind::MutablyBorrowed) return;
    if (target.is_mutable) {
        s = OwnershipState{OwnershipKind::MutablyBorrowed, std::nullopt, 0};
    } else if (s.kind == OwnershipKind::ImmutablyBorrowed) {
        ++s.count;
    } else {
        s = OwnershipState{OwnershipKind::ImmutablyBorrowed, std::nullopt, 1};
    }
}

// --- releases ---------------------------------------------------------------------

void BorrowChecker::release_variable(Symbol name) {
    OwnershipState* s = variable_states.find(name);
    if (!s) return;
    // Ending a mutable borrow or the last shared borrow removes the entry, which makes the name
    // Owned again. A Moved entry is left untouched.
    if (s->kind == OwnershipKind::MutablyBorrowed ||
        (s->kind == OwnershipKind::ImmutablyBorrowed && s->count <= 1)) {
        variable_states.erase(name);
    } else if (s->kind == OwnershipKind::ImmutablyBorrowed) {
        --s->count;
        // With one fewer shared borrow, the recorded end position is dropped. Afterwards,
        // check_assignment can no longer let an assignment through on the strength of that
        // position.
        s->until.reset();
    }
}

void BorrowChecker::release_borrow(Symbol name, Symbol field) {
    BorrowPairKey key{name, field};
    OwnershipState* s = borrow_pairs.find(key);
    if (!s) return;
    // A shared pair with two or more borrows loses one. Any other state, including a last shared
    // borrow or a Moved pair, drops the entry.
    if (s->kind == OwnershipKind::ImmutablyBorrowed && s->count >= 2) {
        --s->count;
    } else {
        borrow_pairs.erase(key);
    }
}

// NOTE: a record is dropped once it has been applied.  Kept, it would end the
// same borrow again at every later assignment, and so end borrows made after
// it.
void BorrowChecker::release_borrows_before(uint64_t position) {
    // Compacts in place: records not yet due move forward in their order, and resize cuts off the
    // rest. Example: positions 3, 7, 5 with position 6 release 3 and 5 and keep only 7.
    size_t kept = 0;
    for (size_t i = 0; i < borrow_records.size(); ++i) {
        BorrowRecord r = borrow_records[i];
        if (r.position < position) {
            release_variable(r.name);
        } else {
            borrow_records[kept++] = r;
        }
    }
    borrow_records.resize(kept);
}

// --- static pass --------------------------------------------------------------------

Result<Unit, ControlFlow> BorrowChecker::borrow_check_program(const std::vector<Stmt>& statements) {
    // Every table is cleared, so a reused checker starts with no states. The counter restarts at 0
    // and becomes 1 for the first top-level statement.
    variable_states.clear();
    borrow_pairs.clear();
    errors.clear();
    borrow_records.clear();
    declared_names.clear();
    block_borrows_.clear();
    statement_counter = 0;
    for (const Stmt& stmt : statements) {
        ++statement_counter;
        borrow_check_statement(stmt);
    }
    // Only the first error is returned; the full list stays in `errors` for the caller.
    if (!errors.empty()) return Err(ControlFlow(errors.front()));
    return Unit{};
}

void BorrowChecker::report_use_after_move(const Expr& expr) {
    switch (expr.kind) {
        case ExprKind::Identifier: {
            const auto& id = expr.as<IdentifierExpr>();
            // Only identifiers, binary operands, array elements and call parts are walked. Any
            // other expression kind reports nothing, even when a moved name appears inside it.
            if (is_moved(id.symbol)) {
                record_borrow_error(runtime_error_new(
                    fmt::format("Galat Keamanan Memori (Borrow Checker): Penggunaan variabel '{}' setelah "
                                "dipindahkan (use-after-move)",
                                id.name),
                    expr.span));
            }
            return;
        }
        case ExprKind::Binary: {
            const auto& b = expr.as<BinaryExpr>();
            report_use_after_move(*b.left);
            report_use_after_move(*b.right);
            return;
        }
        case ExprKind::Array:
            for (const Expr& e : expr.as<ArrayExpr>().elements) report_use_after_move(e);
            return;
        case ExprKind::Call: {
            const auto& call = expr.as<CallExpr>();
            report_use_after_move(*call.callee);
            for (const Expr& e : call.arguments) report_use_after_move(e);
            // The move is recorded after the arguments are walked. So pindah("x", ...) on an
            // unmoved x reports nothing itself, and only later uses of x are reported.
            if (lowered_callee(call) == known_symbols().pindah_rust && !call.arguments.empty()) {
                if (const std::string* name = string_literal(call.arguments[0])) record_move(intern(*name));
            }
            return;
        }
        default:
            return;
    }
}

void BorrowChecker::check_assignment(const Stmt& stmt, const AssignmentStmt& assign) {
    report_use_after_move(*assign.value);
    if (assign.target.kind != AssignTargetKind::Variable) return;
    const auto& target = assign.target.as<VariableTarget>();
    // Borrows whose blocks ended before this statement are released first, so an assignment after
    // such a block is not refused because of them.
    release_borrows_before(statement_counter);
    const OwnershipState* s = variable_states.find(target.symbol);
    if (!s) return;
    if (s->kind == OwnershipKind::ImmutablyBorrowed) {
        // A shared borrow whose known end lies before the current statement no longer forbids the
        // assignment.
        if (s->until && *s->until < statement_counter) return;
        record_borrow_error(runtime_error_new(
            fmt::format("Galat Keamanan Memori: Tidak dapat memutasi '{}' karena sedang dipinjam secara imutabel",
                        target.name),
            stmt.span));
    } else if (s->kind == OwnershipKind::Moved) {
        record_borrow_error(runtime_error_new(
            fmt::format("Galat Keamanan Memori: Tidak dapat menggunakan variabel '{}' yang sudah dipindahkan (moved)",
                        target.name),
            stmt.span));
    }
}

// A function body is checked by a checker of its own, in which the
// parameters are owned (which a fresh checker takes every name to be).
void BorrowChecker::check_function(const FunctionDeclStmt& decl) {
    if (!decl.body) return;
    // The inner checker starts empty, so moves and borrows of the outer program do not reach the
    // body. Its errors are appended to the outer list in the order found.
    BorrowChecker inner;
    for (const Stmt& s : *decl.body) {
        ++inner.statement_counter;
        inner.borrow_check_statement(s);
    }
    for (ControlFlow& e : inner.errors) errors.push_back(std::move(e));
}

void BorrowChecker::borrow_check_statement(const Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::Expression:
            report_use_after_move(*stmt.as<ExpressionStmt>().expr);
            return;
        case StmtKind::VarDecl: {
            const auto& decl = stmt.as<VarDeclStmt>();
            std::optional<BorrowTarget> borrow;
            if (decl.initializer) {
                report_use_after_move(*decl.initializer);
                borrow = borrow_lowering(*decl.initializer);
            }
            // Clearing the state first makes a redeclared moved name usable again. Any borrow is
            // recorded on the target's entry after that.
            declare_owned(decl.symbol);
            declared_names.insert(decl.symbol);
            // Field borrows are not tracked here: no static rule reads them.
            if (borrow && borrow->field == kNoSymbol) {
                record_borrow(*borrow);
                block_borrows_.push_back(borrow->name);
            }
            return;
        }
        case StmtKind::Assignment:
            check_assignment(stmt, stmt.as<AssignmentStmt>());
            return;
        case StmtKind::Block: {
            // The borrows that the block's declarations made end with it:
            // recorded at its last position, they are released before the
            // next assignment after the block is checked.
            size_t mark = block_borrows_.size();
            for (const Stmt& s : stmt.as<BlockStmt>().statements) {
                ++statement_counter;
                borrow_check_statement(s);
            }
            // Borrows pushed by this block's declarations, from mark onward, get records at the
            // block's last position. Example: a block spanning positions 4 to 6 records 6, which
            // is released at the first assignment checked at position 7 or later.
            for (size_t i = mark; i < block_borrows_.size(); ++i)
                borrow_records.push_back(BorrowRecord{block_borrows_[i], statement_counter});
            // Popping the block's borrows keeps an enclosing block from recording them a second
            // time at its own end.
            block_borrows_.resize(mark);
            return;
        }
        case StmtKind::If: {
            const auto& s = stmt.as<IfStmt>();
            report_use_after_move(*s.condition);
            // The branches are walked one after another as if all of them ran. A move in the
            // then-branch therefore counts as moved in the elif and else branches too.
            borrow_check_statement(*s.then_branch);
            for (const auto& [condition, branch] : s.elif_branches) {
                report_use_after_move(condition);
                borrow_check_statement(branch);
            }
            if (s.else_branch) borrow_check_statement(*s.else_branch);
            return;
        }
        case StmtKind::While: {
            const auto& s = stmt.as<WhileStmt>();
            report_use_after_move(*s.condition);
            // The body is walked once, so a move late in the body is not reported against uses
            // earlier in the same body.
            borrow_check_statement(*s.body);
            return;
        }
        case StmtKind::ForIn: {
            const auto& s = stmt.as<ForInStmt>();
            report_use_after_move(*s.iterable);
            borrow_check_statement(*s.body);
            return;
        }
        case StmtKind::FunctionDecl:
            check_function(stmt.as<FunctionDeclStmt>());
            return;
        default:
            return;
    }
}

}  // namespace tarvo
