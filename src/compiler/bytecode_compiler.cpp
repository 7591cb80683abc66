// The bytecode compiler.  First the top-level function declarations get their
// chunks (index 1 on, in source order), then their bodies are compiled, then
// the top-level code into chunk 0; last, the calls are checked against the
// order in which the interpreter would have declared the functions.
#include "compiler/bytecode_compiler.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

namespace tarvo {

namespace {

constexpr size_t kNever = std::numeric_limits<size_t>::max();

using CompileResult = Result<Unit, std::string>;
using RegResult = Result<uint8_t, std::string>;

// Prefixes the message with the span's line number; every refusal in the compiler goes through
// here, so each error text carries a line.
ErrValue<std::string> refuse(std::string text, Span span) {
    return Err(fmt::format("baris {}: {}", span.line, text));
}

// A bound variable: the register that holds it for the rest of the chunk, and whether assignment
// to it is refused.
struct Local {
    uint8_t reg = 0;
    bool is_const = false;
};

// One top-level function. chunk is both its index in s_.chunks and the operand that Call and
// TailCall carry; params is the arity every call is checked against; decl points into the
// statement vector, which must outlive compilation.
struct FunctionInfo {
    size_t chunk = 0;
    size_t decl_index = 0;  // position among the top-level statements
    size_t params = 0;
    const FunctionDeclStmt* decl = nullptr;
    Span span;
};

struct LoopContext {
    size_t start = 0;             // target of `lanjut` when it jumps back
    bool continue_forward = false;  // `untuk`: `lanjut` goes to the step
    // Positions of Jump instructions from `berhenti`, later aimed by patch_to_end at the first
    // instruction after the loop.
    std::vector<size_t> breaks;
    // Positions of forward `lanjut` jumps; only filled when continue_forward is set, and patched
    // to the step code.
    std::vector<size_t> continues;
};

class Compiler {
public:
    // Holds a reference, so the state must outlive the Compiler; compile moves the chunks,
    // functions and natives out of it.
    explicit Compiler(BytecodeCompiler& state) : s_(state) {}

    Result<BytecodeProgram, std::string> compile(const std::vector<Stmt>& statements) {
        // Declaring every function first lets a call in any body resolve a function declared
        // further down.
        TRY(declare_functions(statements));
        // Must run before the bodies, because compile_call consults top_level_names_ while
        // compiling a function.
        collect_top_level_names(statements);
        for (const Stmt& stmt : statements) {
            if (stmt.kind != StmtKind::FunctionDecl) continue;
            TRY(compile_function(stmt));
        }
        // Runs after the bodies; compile_entry resets function_, so calls from here on are
        // recorded as top-level calls.
        TRY(compile_entry(statements));
        // Only now are top_calls_ and function_calls_ complete.
        TRY(check_declaration_order());
        BytecodeProgram program;
        program.chunks = std::move(s_.chunks);
        program.functions = std::move(s_.functions);
        program.natives = std::move(s_.natives);
        // Chunk 0 was reserved by bytecode_compiler_new for the top-level code.
        program.entry = 0;
        return program;
    }

private:
    // The shared state: current_chunk and next_register steer every emission, and chunks,
    // functions and natives become the program.
    BytecodeCompiler& s_;
    // Keyed by function name; filled by declare_functions and never changed afterwards.
    std::unordered_map<std::string, FunctionInfo> infos_;
    // Names the top-level code binds: a function that calls a builtin of
    // such a name would call the program's variable instead.
    std::unordered_set<std::string> top_level_names_;
    // Innermost scope last. It is reset for each chunk, so a function body sees only its own
    // parameters and locals.
    std::vector<std::unordered_map<std::string, Local>> scopes_;
    // Innermost loop last; `berhenti` and `lanjut` always act on back().
    std::vector<LoopContext> loops_;
    // The function being compiled (nullptr: the top-level code) and, for the
    // top-level code, the position of the running statement.
    const FunctionInfo* function_ = nullptr;
    // An index into the full statement vector, function declarations included, so it compares
    // directly with decl_index.
    size_t statement_index_ = 0;
    // One (statement index, callee) pair for each user-function call compiled in the top-level
    // code.
    std::vector<std::pair<size_t, std::string>> top_calls_;
    // One (caller name, callee name) pair for each user-function call compiled inside a function
    // body.
    std::vector<std::pair<std::string, std::string>> function_calls_;

    // s_.chunks only grows in declare_functions, which finishes before anything is emitted, so
    // this reference stays valid while code is written.
    Chunk& chunk() { return s_.chunks[s_.current_chunk]; }

    // --- declarations and checks ------------------------------------------------

    CompileResult declare_functions(const std::vector<Stmt>& statements) {
        // i counts every top-level statement, so decl_index is the declaration's position in the
        // whole list.
        for (size_t i = 0; i < statements.size(); ++i) {
            const Stmt& stmt = statements[i];
            if (stmt.kind != StmtKind::FunctionDecl) continue;
            const auto& decl = stmt.as<FunctionDeclStmt>();
            // Refused so that no user function can take the place of a print builtin, since
            // compile_call looks for a user function before the builtins.
            if (decl.name == "cetak" || decl.name == "print" || decl.name == "tulis")
                return refuse(fmt::format("fungsi '{}' menimpa fungsi cetak", decl.name), stmt.span);
            // Each name maps to exactly one chunk.
            if (infos_.count(decl.name)) return refuse(fmt::format("fungsi '{}' dideklarasikan dua kali", decl.name), stmt.span);
            if (!decl.attributes.empty()) return refuse(fmt::format("fungsi '{}' berdekorasi", decl.name), stmt.span);
            std::unordered_set<std::string> seen;
            for (const std::string& param : decl.params) {
                // Refuses an empty name, a starred parameter, and a name repeated within this
                // declaration; seen covers only this function's parameters.
                if (param.empty() || param.front() == '*' || !seen.insert(param).second)
                    return refuse(fmt::format("parameter '{}' tidak didukung", param), stmt.span);
            }
            // The argument count travels in one byte of Call and TailCall.
            if (decl.params.size() > 255) return refuse("terlalu banyak parameter", stmt.span);
            // Checked before the new chunk is added, so the largest function chunk index is
            // 0xFFFF.
            if (s_.chunks.size() > 0xFFFF) return refuse("terlalu banyak fungsi", stmt.span);
            // The index is the current chunk count. Chunk 0 already exists, so three declarations
            // get chunks 1, 2 and 3 in source order.
            FunctionInfo info{s_.chunks.size(), i, decl.params.size(), &decl, stmt.span};
            s_.functions[decl.name] = info.chunk;
            infos_[decl.name] = info;
            s_.chunks.emplace_back();
        }
        return Unit{};
    }

    // Gathers the names that top-level code binds: `misal` names and `untuk` variables, including
    // those inside blocks, branches, loop bodies and try blocks. Function declarations fall to the
    // default, so their parameters and locals are never gathered. Catch blocks are not walked,
    // just as only the try block is compiled.
    void collect_names(const Stmt& stmt) {
        switch (stmt.kind) {
            case StmtKind::VarDecl: top_level_names_.insert(stmt.as<VarDeclStmt>().name); break;
            case StmtKind::ForIn:
                top_level_names_.insert(stmt.as<ForInStmt>().var_name);
                collect_names(*stmt.as<ForInStmt>().body);
                break;
            case StmtKind::Block:
                for (const Stmt& inner : stmt.as<BlockStmt>().statements) collect_names(inner);
                break;
            case StmtKind::If: {
                const auto& s = stmt.as<IfStmt>();
                collect_names(*s.then_branch);
                for (const auto& [condition, branch] : s.elif_branches) collect_names(branch);
                if (s.else_branch) collect_names(*s.else_branch);
                break;
            }
            case StmtKind::While: collect_names(*stmt.as<WhileStmt>().body); break;
            case StmtKind::Loop: collect_names(*stmt.as<LoopStmt>().body); break;
            case StmtKind::TryCatch: collect_names(*stmt.as<TryCatchStmt>().try_block); break;
            default: break;
        }
    }

    void collect_top_level_names(const std::vector<Stmt>& statements) {
        for (const Stmt& stmt : statements) collect_names(stmt);
    }

    // The interpreter binds a function when its declaration runs, and looks a
    // callee up when the call runs.  A call in the top-level code needs the
    // declaration before its statement; a call in a function body needs it
    // before the earliest statement from which that function can be reached.
    CompileResult check_declaration_order() {
        // For each function, the earliest top-level statement from which it can run. kNever, the
        // largest size_t, marks a function that no top-level call reaches.
        std::unordered_map<std::string, size_t> reach;
        for (const auto& [name, info] : infos_) reach[name] = kNever;
        // A function called directly from several statements is reached first from the lowest
        // index.
        for (const auto& [index, callee] : top_calls_) reach[callee] = std::min(reach[callee], index);
        // Spreads reach from caller to callee until nothing changes. Values only ever fall, so the
        // loop ends. Example: statement 5 calls f and f calls g, so reach[g] becomes 5.
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [caller, callee] : function_calls_) {
                if (reach[caller] < reach[callee]) {
                    reach[callee] = reach[caller];
                    changed = true;
                }
            }
        }
        // Example: statement 0 calls f and f is declared at statement 1. decl_index 1 >= 0, so the
        // call is refused.
        for (const auto& [index, callee] : top_calls_) {
            if (infos_[callee].decl_index >= index)
                return refuse(fmt::format("'{}' dipanggil sebelum dideklarasikan", callee), infos_[callee].span);
        }
        // Callers that no top-level code reaches are never checked. The refusal points at the
        // callee's declaration.
        for (const auto& [caller, callee] : function_calls_) {
            if (reach[caller] != kNever && infos_[callee].decl_index >= reach[caller])
                return refuse(fmt::format("'{}' dapat dipanggil sebelum dideklarasikan", callee), infos_[callee].span);
        }
        return Unit{};
    }

    // --- registers, constants, emission -------------------------------------------

    RegResult alloc(Span span) {
        // Registers are bytes, so the 257th allocation in one chunk fails.
        if (s_.next_register >= 256) return refuse("chunk memerlukan lebih dari 256 register", span);
        const uint8_t reg = static_cast<uint8_t>(s_.next_register++);
        // Keeps register_count at the high-water mark. Example: after registers 0 to 4 are
        // allocated, next_register is 5 and register_count is 5.
        chunk().register_count = static_cast<uint16_t>(std::max<uint32_t>(chunk().register_count, s_.next_register));
        return reg;
    }

    // Returns the new instruction's index, which the jump helpers later use to patch its offset.
    size_t emit(OpCode op, uint64_t line, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, uint32_t imm = 0,
                uint64_t wide = 0) {
        return chunk_emit(chunk(), Instruction{static_cast<uint8_t>(op), a, b, c, imm, wide}, line);
    }

    CompileResult load_into(uint8_t reg, VmValue value, Span span) {
        // Checked before adding, so a constant index never exceeds 0xFFFF.
        if (chunk().constants.size() > 0xFFFF) return refuse("terlalu banyak konstanta", span);
        const size_t idx = chunk_add_constant(chunk(), std::move(value));
        // The constant index is split with the low byte in b and the high byte in c. Example:
        // index 300 gives b = 44, c = 1.
        emit(OpCode::LoadConst, span.line, reg, static_cast<uint8_t>(idx & 0xFF), static_cast<uint8_t>(idx >> 8));
        return Unit{};
    }

    // Loads the constant into a fresh register and returns that register.
    RegResult load(VmValue value, Span span) {
        const uint8_t reg = TRY(alloc(span));
        TRY(load_into(reg, std::move(value), span));
        return reg;
    }

    // Leaves the offset at 0 for patch_to_end to fill later; reg is the register a conditional
    // jump tests.
    size_t emit_jump(OpCode op, uint64_t line, uint8_t reg = 0) { return emit(op, line, reg); }

    void patch_to_end(size_t jump) {
        // The offset counts from the instruction after the jump to the next one to be emitted.
        // Example: a jump at 10 with 15 instructions emitted gets offset 4, and 11 + 4 = 15.
        chunk().code[jump].imm = static_cast<uint32_t>(static_cast<int32_t>(chunk().code.size() - jump - 1));
    }

    void jump_back(size_t target, uint64_t line) {
        const size_t at = chunk().code.size();
        // Negative offsets are stored as two's complement in the unsigned imm. Example: target 3
        // from position 10 gives -8, and 11 - 8 = 3.
        emit(OpCode::Jump, line, 0, 0, 0, static_cast<uint32_t>(static_cast<int32_t>(target) - static_cast<int32_t>(at) - 1));
    }

    // --- names --------------------------------------------------------------------

    const Local* find_local(const std::string& name) const {
        // Searches from the innermost scope outward, so an inner binding hides an outer one.
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            auto found = it->find(name);
            if (found != it->end()) return &found->second;
        }
        return nullptr;
    }

    CompileResult check_bindable(const std::string& name, Span span) {
        // A local may never share a function's name, so a name always means either a function or a
        // local.
        if (infos_.count(name)) return refuse(fmt::format("'{}' menimpa sebuah fungsi", name), span);
        return Unit{};
    }

    // --- chunks -------------------------------------------------------------------

    void start_chunk(size_t index) {
        // Registers restart at 0 in every chunk, so a function's parameters land in registers 0 to
        // n-1 in declaration order.
        s_.current_chunk = index;
        s_.next_register = 0;
        scopes_.assign(1, {});
        // Loop state never carries over from one chunk to the next.
        loops_.clear();
    }

    CompileResult compile_function(const Stmt& stmt) {
        const auto& decl = stmt.as<FunctionDeclStmt>();
        const FunctionInfo& info = infos_.at(decl.name);
        // Lets note_call and the builtin-shadowing check in compile_call know which function is
        // the caller.
        function_ = &info;
        start_chunk(info.chunk);
        for (const std::string& param : decl.params) {
            TRY(check_bindable(param, stmt.span));
            // Each parameter is allocated in order while no other register is in use.
            scopes_.back()[param] = Local{TRY(alloc(stmt.span)), false};
        }
        // A declaration without a body gets only the implicit return.
        if (decl.body)
            for (const Stmt& inner : *decl.body) TRY(compile_statement(inner));
        const auto& code = chunk().code;
        // A body whose last instruction already returns or tail-calls needs nothing more;
        // otherwise nil is returned at the end.
        const bool ends = !code.empty() && (code.back().opcode == static_cast<uint8_t>(OpCode::Return) ||
                                            code.back().opcode == static_cast<uint8_t>(OpCode::TailCall));
        if (!ends) {
            const uint8_t nil = TRY(load(VmValue(), stmt.span));
            emit(OpCode::Return, stmt.span.line, nil);
        }
        return Unit{};
    }

    CompileResult compile_entry(const std::vector<Stmt>& statements) {
        function_ = nullptr;
        start_chunk(0);
        for (size_t i = 0; i < statements.size(); ++i) {
            // Set before function declarations are skipped, so the index matches positions in the
            // full list.
            statement_index_ = i;
            if (statements[i].kind == StmtKind::FunctionDecl) continue;
            TRY(compile_statement(statements[i]));
        }
        const auto& code = chunk().code;
        const bool ends = !code.empty() && (code.back().opcode == static_cast<uint8_t>(OpCode::Halt) ||
                                            code.back().opcode == static_cast<uint8_t>(OpCode::Return));
        // Ensures the top-level code ends in Halt unless it already ends in Halt or Return.
        if (!ends) emit(OpCode::Halt, 0);
        return Unit{};
    }

    // --- statements ---------------------------------------------------------------

    CompileResult compile_block(const std::vector<Stmt>& statements) {
        // Registers of a closed scope are not reused. An error returns without popping, but that
        // error ends compilation anyway.
        scopes_.emplace_back();
        for (const Stmt& stmt : statements) {
            CompileResult r = compile_statement(stmt);
            if (!r.is_ok()) return r;
        }
        scopes_.pop_back();
        return Unit{};
    }

    // A branch or loop body: a block opens a scope of its own.
    CompileResult compile_branch(const Stmt& stmt) {
        if (stmt.kind == StmtKind::Block) return compile_block(stmt.as<BlockStmt>().statements);
        // A branch that is a single statement shares the enclosing scope, so a `misal` there binds
        // in the surrounding scope.
        return compile_statement(stmt);
    }

    CompileResult compile_statement(const Stmt& stmt) {
        const uint64_t line = stmt.span.line;
        switch (stmt.kind) {
            // The value register is simply left unused.
            case StmtKind::Expression: TRY(compile_expression(*stmt.as<ExpressionStmt>().expr)); return Unit{};
            case StmtKind::VarDecl: return compile_var_decl(stmt);
            case StmtKind::Assignment: return compile_assignment(stmt);
            case StmtKind::Block: return compile_block(stmt.as<BlockStmt>().statements);
            case StmtKind::If: return compile_if(stmt);
            case StmtKind::While: {
                const auto& s = stmt.as<WhileStmt>();
                // The start is taken before the condition, so each jump back evaluates it again.
                const size_t start = chunk().code.size();
                const uint8_t cond = TRY(compile_expression(*s.condition));
                // Patched once the body and its back jump are emitted. It lands where the loop's
                // `berhenti` jumps also land.
                const size_t exit = emit_jump(OpCode::JumpIfFalse, line, cond);
                TRY(compile_loop_body(*s.body, LoopContext{start, false, {}, {}}, line));
                patch_to_end(exit);
                return Unit{};
            }
            case StmtKind::Loop: {
                const size_t start = chunk().code.size();
                // No condition: only `berhenti` or a return leaves this loop.
                TRY(compile_loop_body(*stmt.as<LoopStmt>().body, LoopContext{start, false, {}, {}}, line));
                return Unit{};
            }
            case StmtKind::ForIn: return compile_for_in(stmt);
            case StmtKind::TryCatch:
                // Without a failure the catch block never runs; a failure ends
                // the machine's run, and the interpreter runs the program.
                return compile_branch(*stmt.as<TryCatchStmt>().try_block);
            case StmtKind::Return: return compile_return(stmt);
            // `berhenti` always jumps forward. `lanjut` jumps straight back to a while or loop
            // start, but in `untuk` it jumps forward to the step code.
            case StmtKind::Break:
            case StmtKind::Continue: {
                if (loops_.empty()) return refuse("'berhenti'/'lanjut' di luar perulangan", stmt.span);
                LoopContext& loop = loops_.back();
                if (stmt.kind == StmtKind::Break) {
                    loop.breaks.push_back(emit_jump(OpCode::Jump, line));
                } else if (loop.continue_forward) {
                    loop.continues.push_back(emit_jump(OpCode::Jump, line));
                } else {
                    jump_back(loop.start, line);
                }
                return Unit{};
            }
            // Top-level declarations never get here, because compile_entry skips them; only a
            // declaration inside another statement is refused.
            case StmtKind::FunctionDecl: return refuse("fungsi bersarang", stmt.span);
            default: return refuse("pernyataan di luar subset VM", stmt.span);
        }
    }

    // The body of a while or loop statement, then the jump back to its start
    // and the patches of its `berhenti`.
    CompileResult compile_loop_body(const Stmt& body, LoopContext context, uint64_t line) {
        // `berhenti` jumps are collected into this context while the body compiles.
        loops_.push_back(std::move(context));
        TRY(compile_branch(body));
        // Both the back jump and the patched `berhenti` jumps use the innermost context, which is
        // this loop's.
        jump_back(loops_.back().start, line);
        for (size_t jump : loops_.back().breaks) patch_to_end(jump);
        loops_.pop_back();
        return Unit{};
    }

    CompileResult compile_var_decl(const Stmt& stmt) {
        const auto& decl = stmt.as<VarDeclStmt>();
        TRY(check_bindable(decl.name, stmt.span));
        // A second declaration in the same scope is the same variable; one in
        // an inner scope is a new one, bound only once its value is known
        // (`misal x = x + 1` reads the outer x).
        auto& scope = scopes_.back();
        auto existing = scope.find(decl.name);
        // The register is chosen before the initializer compiles, but the name is bound only
        // afterwards. A redeclaration in the same scope reuses the old register, so its
        // initializer reads the old value.
        const uint8_t reg = existing != scope.end() ? existing->second.reg : TRY(alloc(stmt.span));
        if (decl.initializer) {
            const uint8_t value = TRY(compile_expression(*decl.initializer));
            emit(OpCode::Move, stmt.span.line, reg, value);
        } else {
            // Without an initializer the variable holds nil.
            TRY(load_into(reg, VmValue(), stmt.span));
        }
        // A redeclaration replaces is_const, so it can turn a constant into a variable or the
        // reverse.
        scopes_.back()[decl.name] = Local{reg, decl.is_const};
        return Unit{};
    }

    static OpCode compound_opcode(AssignOp op) {
        switch (op) {
            case AssignOp::PlusAssign: return OpCode::Add;
            case AssignOp::MinusAssign: return OpCode::Sub;
            case AssignOp::StarAssign: return OpCode::Mul;
            // Any operator other than the three above yields Div.
            default: return OpCode::Div;
        }
    }

    CompileResult compile_assignment(const Stmt& stmt) {
        const auto& assign = stmt.as<AssignmentStmt>();
        const uint64_t line = stmt.span.line;
        // The value is evaluated before the target's container and index.
        const uint8_t value = TRY(compile_expression(*assign.value));
        if (assign.target.kind == AssignTargetKind::Variable) {
            const std::string& name = assign.target.as<VariableTarget>().name;
            const Local* local = find_local(name);
            if (!local) return refuse(fmt::format("'{}' belum dideklarasikan di chunk ini", name), stmt.span);
            if (local->is_const) return refuse(fmt::format("'{}' adalah konstanta", name), stmt.span);
            // Both forms write straight into the variable's own register; the compound form also
            // reads it and carries kImmCompound in imm.
            if (assign.op == AssignOp::Assign) emit(OpCode::Move, line, local->reg, value);
            else emit(compound_opcode(assign.op), line, local->reg, local->reg, value, kImmCompound);
            return Unit{};
        }
        const auto& target = assign.target.as<IndexTarget>();
        uint8_t container;
        // A container named by a bound local is used in its own register rather than a Move copy,
        // so ArraySet acts on that variable.
        const Local* bound = target.target->kind == ExprKind::Identifier
                                 ? find_local(target.target->as<IdentifierExpr>().name)
                                 : nullptr;
        container = bound ? bound->reg : TRY(compile_expression(*target.target));
        const uint8_t index = TRY(compile_expression(*target.index));
        if (assign.op == AssignOp::Assign) {
            emit(OpCode::ArraySet, line, container, index, value);
            return Unit{};
        }
        // A compound index assignment reads the element, combines it, and stores it back; the
        // container and index expressions run only once.
        const uint8_t element = TRY(alloc(stmt.span));
        emit(OpCode::ArrayGet, line, element, container, index);
        emit(compound_opcode(assign.op), line, element, element, value, kImmCompound);
        emit(OpCode::ArraySet, line, container, index, element);
        return Unit{};
    }

    CompileResult compile_if(const Stmt& stmt) {
        const auto& s = stmt.as<IfStmt>();
        const uint64_t line = stmt.span.line;
        // `atau jika` branches chain as nested ifs in the else branch.
        std::vector<std::pair<const Expr*, const Stmt*>> arms;
        arms.emplace_back(s.condition.get(), s.then_branch.get());
        // Condition and branch pointers point into s, which outlives this call.
        for (const auto& [condition, branch] : s.elif_branches) arms.emplace_back(&condition, &branch);
        std::vector<size_t> to_end;
        for (size_t i = 0; i < arms.size(); ++i) {
            const uint8_t cond = TRY(compile_expression(*arms[i].first));
            const size_t skip = emit_jump(OpCode::JumpIfFalse, line, cond);
            TRY(compile_branch(*arms[i].second));
            // Only an arm followed by another arm or an else needs a jump past the rest. Example:
            // if, atau jika, else emits two such jumps.
            const bool more = i + 1 < arms.size() || s.else_branch;
            if (more) to_end.push_back(emit_jump(OpCode::Jump, line));
            // A false condition lands just after this arm, on the next arm's condition, the else
            // branch, or the end.
            patch_to_end(skip);
        }
        if (s.else_branch) TRY(compile_branch(*s.else_branch));
        for (size_t jump : to_end) patch_to_end(jump);
        return Unit{};
    }

    // The body of an `untuk` loop, then the patches of its `lanjut`; `step`
    // emits the counter's advance.
    template <typename Step>
    CompileResult compile_for_body(const Stmt& body, Step step) {
        // start is unused because `lanjut` here only jumps forward.
        loops_.push_back(LoopContext{0, true, {}, {}});
        TRY(compile_branch(body));
        // Patched before the step is emitted, so `lanjut` lands on the step code.
        for (size_t jump : loops_.back().continues) patch_to_end(jump);
        TRY(step());
        // Patched after the step, so `berhenti` and any exit the step adds land past the loop.
        for (size_t jump : loops_.back().breaks) patch_to_end(jump);
        loops_.pop_back();
        return Unit{};
    }

    CompileResult compile_for_in(const Stmt& stmt) {
        const auto& s = stmt.as<ForInStmt>();
        const uint64_t line = stmt.span.line;
        TRY(check_bindable(s.var_name, stmt.span));
        if (s.iterable->kind == ExprKind::Range) {
            // Both bounds included, counting down when the start is above the
            // end, with a counter of the loop's own.  `BitOr` with Int 0
            // passes an Int and refuses every other kind: a bound that is not
            // a whole number is left to the interpreter.
            const auto& range = s.iterable->as<RangeExpr>();
            // Both bounds are evaluated once, before the loop starts.
            const uint8_t start = TRY(compile_expression(*range.start));
            const uint8_t end_value = TRY(compile_expression(*range.end));
            const uint8_t zero = TRY(load(VmValue::integer(0), stmt.span));
            const uint8_t counter = TRY(alloc(stmt.span));
            emit(OpCode::BitOr, line, counter, start, zero);
            const uint8_t end = TRY(alloc(stmt.span));
            emit(OpCode::BitOr, line, end, end_value, zero);
            const uint8_t up = TRY(alloc(stmt.span));
            // up is true when the counter starts at or below the end, which keeps the step at +1.
            emit(OpCode::Lte, line, up, counter, end);
            const uint8_t step = TRY(load(VmValue::integer(1), stmt.span));
            // Offset 1 skips the single LoadConst that follows, so -1 is loaded only when counting
            // down.
            emit(OpCode::JumpIfTrue, line, up, 0, 0, 1);
            TRY(load_into(step, VmValue::integer(-1), stmt.span));
            scopes_.emplace_back();
            const uint8_t var = TRY(alloc(stmt.span));
            scopes_.back()[s.var_name] = Local{var, false};
            const size_t top = chunk().code.size();
            // The loop variable is a copy of the counter, so a body that assigns to it does not
            // change the counting.
            emit(OpCode::Move, line, var, counter);
            const uint8_t last = TRY(alloc(stmt.span));
            TRY(compile_for_body(*s.body, [&]() -> CompileResult {
                // The exit test comes after the body, so the body always runs at least once and
                // runs for the end value. Example: 3 to 1 counts down with step -1 and runs for 3,
                // 2 and 1, then Eq finds counter equal to end and jumps out.
                emit(OpCode::Eq, line, last, counter, end);
                loops_.back().breaks.push_back(emit_jump(OpCode::JumpIfTrue, line, last));
                emit(OpCode::Add, line, counter, counter, step);
                jump_back(top, line);
                return Unit{};
            }));
            scopes_.pop_back();
            return Unit{};
        }
        // Any other iterable is walked over a snapshot: `Mul` by Int 1 copies
        // a list and keeps a text.  A body that changes no list needs none.
        // A map fails at its first element (the interpreter walks its sorted
        // keys), and so does anything else but a text.
        const uint8_t iterable = TRY(compile_expression(*s.iterable));
        // Without a snapshot the loop reads the iterable's own register.
        uint8_t items = iterable;
        if (!leaves_lists(*s.body)) {
            const uint8_t one = TRY(load(VmValue::integer(1), stmt.span));
            items = TRY(alloc(stmt.span));
            emit(OpCode::Mul, line, items, iterable, one);
        }
        const uint8_t length = TRY(alloc(stmt.span));
        // The length is taken once, before the first iteration.
        emit(OpCode::ArrayLen, line, length, items);
        const uint8_t index = TRY(load(VmValue::integer(0), stmt.span));
        scopes_.emplace_back();
        const uint8_t var = TRY(alloc(stmt.span));
        scopes_.back()[s.var_name] = Local{var, false};
        const size_t top = chunk().code.size();
        const uint8_t more = TRY(alloc(stmt.span));
        // top is this test: each pass compares index with length and jumps past the loop when the
        // index reaches it.
        emit(OpCode::Lt, line, more, index, length);
        const size_t exit = emit_jump(OpCode::JumpIfFalse, line, more);
        // The element is fetched before the body on each pass.
        emit(OpCode::ArrayGet, line, var, items, index);
        const uint8_t step = TRY(alloc(stmt.span));
        TRY(compile_for_body(*s.body, [&]() -> CompileResult {
            // The step register is loaded with 1 again on every pass before it is added.
            TRY(load_into(step, VmValue::integer(1), stmt.span));
            emit(OpCode::Add, line, index, index, step);
            jump_back(top, line);
            return Unit{};
        }));
        // The normal exit lands at the same place as `berhenti`.
        patch_to_end(exit);
        scopes_.pop_back();
        return Unit{};
    }

    // Whether running the statement can change a list: it stores into no
    // index, appends nothing and calls no function (a user function may
    // change the lists it is given).
    static bool expr_leaves_lists(const Expr& e) {
        switch (e.kind) {
            case ExprKind::Call: {
                const auto& call = e.as<CallExpr>();
                if (call.callee->kind != ExprKind::Identifier) return false;
                const std::string& name = call.callee->as<IdentifierExpr>().name;
                // Only calls to cetak, tulis, panjang or len by plain name count, and only if
                // their arguments qualify; any other call, tambah included, counts as a possible
                // change.
                if (name != "cetak" && name != "tulis" && name != "panjang" && name != "len") return false;
                for (const Expr& argument : call.arguments)
                    if (!expr_leaves_lists(argument)) return false;
                return true;
            }
            case ExprKind::Grouping: return expr_leaves_lists(*e.as<GroupingExpr>().inner);
            case ExprKind::Binary:
                return expr_leaves_lists(*e.as<BinaryExpr>().left) && expr_leaves_lists(*e.as<BinaryExpr>().right);
            case ExprKind::Unary: return expr_leaves_lists(*e.as<UnaryExpr>().right);
            case ExprKind::Index:
                return expr_leaves_lists(*e.as<IndexExpr>().target) && expr_leaves_lists(*e.as<IndexExpr>().index);
            case ExprKind::Array:
                for (const Expr& element : e.as<ArrayExpr>().elements)
                    if (!expr_leaves_lists(element)) return false;
                return true;
            case ExprKind::Map:
                for (const auto& [key, value] : e.as<MapExpr>().entries)
                    if (!expr_leaves_lists(key) || !expr_leaves_lists(value)) return false;
                return true;
            case ExprKind::Range:
                return expr_leaves_lists(*e.as<RangeExpr>().start) && expr_leaves_lists(*e.as<RangeExpr>().end);
            // Literals, names and any other expression kind count as leaving lists alone.
            default: return true;
        }
    }

    static bool leaves_lists(const Stmt& stmt) {
        switch (stmt.kind) {
            case StmtKind::Expression: return expr_leaves_lists(*stmt.as<ExpressionStmt>().expr);
            case StmtKind::VarDecl: {
                const auto& init = stmt.as<VarDeclStmt>().initializer;
                return !init || expr_leaves_lists(*init);
            }
            case StmtKind::Assignment: {
                const auto& assign = stmt.as<AssignmentStmt>();
                // Storing into an index always counts as a change; assigning a variable counts
                // only if its value expression does.
                return assign.target.kind == AssignTargetKind::Variable && expr_leaves_lists(*assign.value);
            }
            case StmtKind::Block:
                for (const Stmt& inner : stmt.as<BlockStmt>().statements)
                    if (!leaves_lists(inner)) return false;
                return true;
            case StmtKind::If: {
                const auto& s = stmt.as<IfStmt>();
                if (!expr_leaves_lists(*s.condition) || !leaves_lists(*s.then_branch)) return false;
                for (const auto& [condition, branch] : s.elif_branches)
                    if (!expr_leaves_lists(condition) || !leaves_lists(branch)) return false;
                return !s.else_branch || leaves_lists(*s.else_branch);
            }
            case StmtKind::While:
                return expr_leaves_lists(*stmt.as<WhileStmt>().condition) && leaves_lists(*stmt.as<WhileStmt>().body);
            case StmtKind::Loop: return leaves_lists(*stmt.as<LoopStmt>().body);
            case StmtKind::ForIn:
                return expr_leaves_lists(*stmt.as<ForInStmt>().iterable) && leaves_lists(*stmt.as<ForInStmt>().body);
            case StmtKind::Return: {
                const auto& value = stmt.as<ReturnStmt>().value;
                return !value || expr_leaves_lists(*value);
            }
            case StmtKind::Break:
            case StmtKind::Continue: return true;
            // Any other statement kind, such as a try block, counts as a possible change, so a
            // snapshot is taken.
            default: return false;
        }
    }

    CompileResult compile_return(const Stmt& stmt) {
        const auto& ret = stmt.as<ReturnStmt>();
        const uint64_t line = stmt.span.line;
        if (!ret.value) {
            const uint8_t nil = TRY(load(VmValue(), stmt.span));
            emit(OpCode::Return, line, nil);
            return Unit{};
        }
        // `kembali` of a direct user-function call becomes a TailCall, with no Return after it.
        if (const FunctionInfo* callee = user_callee(*ret.value)) {
            const auto& call = ret.value->as<CallExpr>();
            const uint8_t first = TRY(compile_arguments(call, *callee, ret.value->span));
            // The arguments sit in consecutive registers from first, their count is in b, and the
            // callee's chunk is in imm.
            emit(OpCode::TailCall, line, first, static_cast<uint8_t>(call.arguments.size()), 0,
                 static_cast<uint32_t>(callee->chunk));
            return Unit{};
        }
        const uint8_t value = TRY(compile_expression(*ret.value));
        emit(OpCode::Return, line, value);
        return Unit{};
    }

    // --- expressions --------------------------------------------------------------

    RegResult compile_expression(const Expr& expr) {
        const uint64_t line = expr.span.line;
        switch (expr.kind) {
            // Number literals go through vm_number_from_double.
            case ExprKind::Number: return load(vm_number_from_double(expr.as<NumberExpr>().value), expr.span);
            case ExprKind::String: return load(VmValue::string(expr.as<StringExpr>().value), expr.span);
            case ExprKind::Boolean: return load(VmValue::boolean(expr.as<BooleanExpr>().value), expr.span);
            case ExprKind::Nil: return load(VmValue(), expr.span);
            case ExprKind::Identifier: {
                const std::string& name = expr.as<IdentifierExpr>().name;
                const Local* local = find_local(name);
                if (!local) return refuse(fmt::format("nama '{}' tidak terikat di chunk ini", name), expr.span);
                const uint8_t reg = TRY(alloc(expr.span));
                // A name's value is copied into a new register, so later writes to the variable do
                // not change this result.
                emit(OpCode::Move, line, reg, local->reg);
                return reg;
            }
            case ExprKind::Grouping: return compile_expression(*expr.as<GroupingExpr>().inner);
            case ExprKind::Binary: return compile_binary(expr);
            case ExprKind::Unary: {
                const auto& u = expr.as<UnaryExpr>();
                const uint8_t operand = TRY(compile_expression(*u.right));
                const uint8_t result = TRY(alloc(expr.span));
                if (u.op == UnaryOp::Negate) {
                    const uint8_t zero = TRY(load(VmValue::integer(0), expr.span));
                    // Negation is computed as 0 - operand.
                    emit(OpCode::Sub, line, result, zero, operand);
                    return result;
                }
                // `bukan` of a truth value only: JumpIfFalse refuses any other.
                TRY(load_into(result, VmValue::boolean(true), expr.span));
                // If the operand is false, the jump skips the load of false and the result stays
                // true; if it is true, the result is overwritten with false.
                emit(OpCode::JumpIfFalse, line, operand, 0, 0, 1);
                TRY(load_into(result, VmValue::boolean(false), expr.span));
                return result;
            }
            case ExprKind::Array: {
                const auto& elements = expr.as<ArrayExpr>().elements;
                const uint8_t result = TRY(alloc(expr.span));
                // The element count is passed in the wide field; the elements are then evaluated
                // and pushed in source order.
                emit(OpCode::ArrayNew, line, result, 0, 0, 0, elements.size());
                for (const Expr& element : elements) {
                    const uint8_t value = TRY(compile_expression(element));
                    emit(OpCode::ArrayPush, line, result, value);
                }
                return result;
            }
            case ExprKind::Map: {
                const uint8_t result = TRY(alloc(expr.span));
                emit(OpCode::MapNew, line, result);
                for (const auto& [key_expr, value_expr] : expr.as<MapExpr>().entries) {
                    const uint8_t key = TRY(compile_expression(key_expr));
                    const uint8_t value = TRY(compile_expression(value_expr));
                    // Each key is evaluated before its value, pair by pair in source order.
                    emit(OpCode::MapSet, line, result, key, value);
                }
                return result;
            }
            case ExprKind::Index: {
                const auto& ix = expr.as<IndexExpr>();
                const uint8_t target = TRY(compile_expression(*ix.target));
                const uint8_t index = TRY(compile_expression(*ix.index));
                const uint8_t result = TRY(alloc(expr.span));
                emit(OpCode::ArrayGet, line, result, target, index);
                return result;
            }
            case ExprKind::Call: return compile_call(expr);
            default: return refuse("ekspresi di luar subset VM", expr.span);
        }
    }

    RegResult compile_binary(const Expr& expr) {
        const auto& b = expr.as<BinaryExpr>();
        const uint64_t line = expr.span.line;
        // `^` is refused outright.
        if (b.op == BinaryOp::Power) return refuse("operator '^'", expr.span);
        if (b.op == BinaryOp::And || b.op == BinaryOp::Or) {
            // Short-circuit on truth values only: the conditional jumps refuse
            // any other kind, and the second one (of offset 0) only tests.
            const OpCode jump = b.op == BinaryOp::And ? OpCode::JumpIfFalse : OpCode::JumpIfTrue;
            const uint8_t left = TRY(compile_expression(*b.left));
            const uint8_t result = TRY(alloc(expr.span));
            emit(OpCode::Move, line, result, left);
            // Example: for `a dan b` with a false, the jump is taken and the result is false; with
            // a true, the result becomes b.
            const size_t done = emit_jump(jump, line, result);
            const uint8_t right = TRY(compile_expression(*b.right));
            emit(OpCode::Move, line, result, right);
            emit_jump(jump, line, result);
            patch_to_end(done);
            return result;
        }
        // Both operands of every other operator are always evaluated, left then right.
        const uint8_t left = TRY(compile_expression(*b.left));
        const uint8_t right = TRY(compile_expression(*b.right));
        if (b.op == BinaryOp::NotEqual) {
            const uint8_t result = TRY(alloc(expr.span));
            const uint8_t equal = TRY(alloc(expr.span));
            emit(OpCode::Eq, line, equal, left, right);
            const uint8_t no = TRY(load(VmValue::boolean(false), expr.span));
            // Comparing the equality result with false gives true exactly when the operands
            // differ.
            emit(OpCode::Eq, line, result, equal, no);
            return result;
        }
        OpCode op;
        switch (b.op) {
            case BinaryOp::Add: op = OpCode::Add; break;
            case BinaryOp::Subtract: op = OpCode::Sub; break;
            case BinaryOp::Multiply: op = OpCode::Mul; break;
            case BinaryOp::Divide: op = OpCode::Div; break;
            case BinaryOp::Modulo: op = OpCode::Mod; break;
            case BinaryOp::Equal: op = OpCode::Eq; break;
            case BinaryOp::Less: op = OpCode::Lt; break;
            case BinaryOp::LessEqual: op = OpCode::Lte; break;
            case BinaryOp::Greater: op = OpCode::Gt; break;
            // Every remaining operator, including greater-or-equal, maps to Gte.
            default: op = OpCode::Gte; break;
        }
        const uint8_t result = TRY(alloc(expr.span));
        emit(op, line, result, left, right);
        return result;
    }

    // The user function a call names, when it is one (a lowering's builtin
    // call never is).
    const FunctionInfo* user_callee(const Expr& expr) const {
        if (expr.kind != ExprKind::Call) return nullptr;
        const auto& call = expr.as<CallExpr>();
        // Returns null when the call is marked builtin, when the callee is not a plain name, when
        // the name is a local, or when no top-level function has that name.
        if (call.builtin || call.callee->kind != ExprKind::Identifier) return nullptr;
        const std::string& name = call.callee->as<IdentifierExpr>().name;
        if (find_local(name)) return nullptr;
        auto it = infos_.find(name);
        return it == infos_.end() ? nullptr : &it->second;
    }

    void note_call(const std::string& callee) {
        // Records the calling function's name inside a body, or the running statement index in
        // top-level code.
        if (function_) function_calls_.emplace_back(function_->decl->name, callee);
        else top_calls_.emplace_back(statement_index_, callee);
    }

    // The arguments of a call of a user function, moved to consecutive
    // registers; gives the first.
    RegResult compile_arguments(const CallExpr& call, const FunctionInfo& callee, Span span) {
        const std::string& name = call.callee->as<IdentifierExpr>().name;
        // A wrong argument count is refused before anything is emitted or recorded.
        if (call.arguments.size() != callee.params)
            return refuse(fmt::format("'{}' dipanggil dengan {} argumen", name, call.arguments.size()), span);
        note_call(name);
        std::vector<uint8_t> values;
        // Each argument is evaluated into its own register first; temporaries can sit between
        // them, so they are not adjacent.
        for (const Expr& argument : call.arguments) values.push_back(TRY(compile_expression(argument)));
        const uint8_t first = TRY(alloc(span));
        for (size_t i = 0; i < values.size(); ++i) {
            // Consecutive allocations make first + i the i-th argument register. With no
            // arguments, first is still allocated and no Move is emitted.
            if (i > 0) TRY(alloc(span));
            emit(OpCode::Move, span.line, static_cast<uint8_t>(first + i), values[i]);
        }
        return first;
    }

    RegResult compile_call(const Expr& expr) {
        const auto& call = expr.as<CallExpr>();
        const uint64_t line = expr.span.line;
        if (call.callee->kind != ExprKind::Identifier) return refuse("pemanggil bukan nama", expr.span);
        const std::string& name = call.callee->as<IdentifierExpr>().name;
        // A non-builtin call whose name is a local is refused, since a local can never be a
        // function.
        if (!call.builtin && find_local(name)) return refuse(fmt::format("'{}' bukan fungsi", name), expr.span);
        // The argument count must fit in one byte of the call instruction.
        if (call.arguments.size() > 255) return refuse("terlalu banyak argumen", expr.span);
        if (const FunctionInfo* callee = user_callee(expr)) {
            const uint8_t first = TRY(compile_arguments(call, *callee, expr.span));
            const uint8_t result = TRY(alloc(expr.span));
            // The result register is allocated after the argument run, so it never overlaps it.
            emit(OpCode::Call, line, result, first, static_cast<uint8_t>(call.arguments.size()),
                 static_cast<uint32_t>(callee->chunk));
            return result;
        }
        // A builtin: within a function, the interpreter would find a
        // top-level variable of that name first.
        if (function_ && !call.builtin && top_level_names_.count(name))
            return refuse(fmt::format("'{}' tertutup variabel tingkat atas", name), expr.span);
        if (name == "cetak" || name == "tulis") return compile_print(call, name == "cetak", expr.span);
        // len and panjang with one argument become ArrayLen; any other argument count falls
        // through to a native call.
        if ((name == "len" || name == "panjang") && call.arguments.size() == 1) {
            const uint8_t value = TRY(compile_expression(call.arguments[0]));
            const uint8_t result = TRY(alloc(expr.span));
            emit(OpCode::ArrayLen, line, result, value);
            return result;
        }
        if (name == "tambah" && call.arguments.size() == 2) {
            const Expr& list = call.arguments[0];
            const Local* bound = list.kind == ExprKind::Identifier ? find_local(list.as<IdentifierExpr>().name) : nullptr;
            // A list named by a bound local is pushed onto in its own register, so the variable
            // sees the new element; the call's value is that same register.
            const uint8_t target = bound ? bound->reg : TRY(compile_expression(list));
            const uint8_t value = TRY(compile_expression(call.arguments[1]));
            emit(OpCode::ArrayPush, line, target, value);
            return target;
        }
        std::vector<uint8_t> values;
        for (const Expr& argument : call.arguments) values.push_back(TRY(compile_expression(argument)));
        // A name gets its index on first use, equal to its position in natives, and every later
        // call reuses it.
        auto [it, fresh] = s_.native_index.try_emplace(name, s_.natives.size());
        if (fresh) {
            // Checked before the push, so native indexes never exceed 0xFFFF.
            if (s_.natives.size() > 0xFFFF) return refuse("terlalu banyak fungsi bawaan", expr.span);
            s_.natives.push_back(name);
        }
        const uint8_t first = TRY(alloc(expr.span));
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0) TRY(alloc(expr.span));
            emit(OpCode::Move, line, static_cast<uint8_t>(first + i), values[i]);
        }
        // As with user calls, the result register follows the argument run.
        const uint8_t result = TRY(alloc(expr.span));
        emit(OpCode::CallNative, line, result, first, static_cast<uint8_t>(values.size()),
             static_cast<uint32_t>(it->second));
        return result;
    }

    // cetak and tulis: the display texts of the arguments joined by a space
    // (one text, so that a failing display prints nothing), with a line end
    // for cetak.
    RegResult compile_print(const CallExpr& call, bool line_end, Span span) {
        // The second operand of Print tells it whether to end the line.
        const uint8_t newline = line_end ? 1 : 0;
        if (call.arguments.size() == 1) {
            const uint8_t value = TRY(compile_expression(call.arguments[0]));
            // A single argument is printed directly, without building a text.
            emit(OpCode::Print, span.line, value, newline);
        } else {
            std::vector<uint8_t> values;
            for (const Expr& argument : call.arguments) values.push_back(TRY(compile_expression(argument)));
            // With no arguments the text stays empty, so cetak() prints only a line end.
            const uint8_t text = TRY(load(VmValue::string(std::string()), span));
            for (size_t i = 0; i < values.size(); ++i) {
                if (i > 0) {
                    // A fresh " " constant is loaded for each gap. Example: cetak(a, b) builds ""
                    // + a, then + " ", then + b.
                    const uint8_t space = TRY(load(VmValue::string(" "), span));
                    emit(OpCode::Add, span.line, text, text, space);
                }
                emit(OpCode::Add, span.line, text, text, values[i]);
            }
            emit(OpCode::Print, span.line, text, newline);
        }
        // The call's own value is nil, in a fresh register.
        return load(VmValue(), span);
    }
};

}  // namespace

BytecodeCompiler bytecode_compiler_new() {
    BytecodeCompiler compiler;
    // Chunk 0 is reserved for the top-level code before any function is declared, which is why
    // functions start at chunk 1.
    compiler.chunks.emplace_back();
    return compiler;
}

Result<BytecodeProgram, std::string> bytecode_compile_program(BytecodeCompiler compiler,
                                                              const std::vector<Stmt>& statements) {
    // The compiler arrives by value; the Compiler works on this local copy and moves its tables
    // into the result.
    return Compiler(compiler).compile(statements);
}

Result<Chunk, std::string> bytecode_compile_entry_chunk(BytecodeCompiler compiler, const Program& program) {
    BytecodeProgram compiled = TRY(bytecode_compile_program(std::move(compiler), program.statements));
    // Only the top-level chunk is kept; function chunks and the function and native tables are
    // dropped.
    return std::move(compiled.chunks[0]);
}

}  // namespace tarvo
