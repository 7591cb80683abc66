// The run loop of the register VM, its calls and output, and the tier
// bookkeeping: back-jump counting, call-site caches, guards and
// on-stack-replacement entries.  The common Int cases of the arithmetic and
// comparison opcodes are done in the loop; vm_ops.cpp does the rest.
#include "compiler/vm.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "compiler/vm_ops.hpp"
#include "runtime/output_capture.hpp"

namespace tarvo {

const char* jit_tier_name(JitTier tier) {
    switch (tier) {
        case JitTier::Tier0Interpreter: return "Tier0Interpreter";
        case JitTier::Tier1Baseline: return "Tier1Baseline";
        case JitTier::Tier2OptimizingOsr: return "Tier2OptimizingOsr";
    }
    return "?";
}

Vm vm_new() {
    Vm vm;
    vm.registers.resize(256);
    return vm;
}

namespace {

// The registers one call of the chunk needs: every register field of its
// code, and the argument ranges of its calls (wrapping past R255 needs all
// 256).
uint32_t scanned_window(const Chunk& chunk) {
    uint32_t need = std::max<uint32_t>(1, chunk.register_count);
    for (const Instruction& ins : chunk.code) {
        const uint8_t fields = opcode_register_fields(ins.opcode);
        if (fields & kRegA) need = std::max<uint32_t>(need, ins.a + 1u);
        if (fields & kRegB) need = std::max<uint32_t>(need, ins.b + 1u);
        if (fields & kRegC) need = std::max<uint32_t>(need, ins.c + 1u);
        if (fields & kRegCall) {
            const bool tail = ins.opcode == static_cast<uint8_t>(OpCode::TailCall);
            const uint32_t first = tail ? ins.a : ins.b;
            const uint32_t count = tail ? ins.b : ins.c;
            need = std::max<uint32_t>(need, count == 0 ? first + 1 : std::min<uint32_t>(256, first + count));
        }
    }
    return need;
}

// The opcodes of the prepared code beyond the 43 of the instruction set: the
// end of the chunk, an opcode outside the set, and a LoadConst past its pool
// (found once here rather than tested on every load).
constexpr uint8_t kEndOfChunk = kOpCodeCount;
constexpr uint8_t kInvalidOpcode = kOpCodeCount + 1;
constexpr uint8_t kMissingConstant = kOpCodeCount + 2;
// A Move or LoadConst followed by opcode X becomes kMoveThen + X or
// kLoadThen + X: its handler goes on to X's handler by a direct jump instead
// of the table.  The next instruction itself stays as it is (a jump may land
// on it), and each of the two still counts as one executed instruction.
constexpr uint8_t kMoveThen = kOpCodeCount + 3;
constexpr uint8_t kLoadThen = kMoveThen + kOpCodeCount;
// The arithmetic and comparison opcodes whose handler is also fused with a
// following Move, JumpIfFalse, JumpIfTrue or Return (in that order):
// kArithmeticThen + 4 * (position in this list) + (position of the follower).
#define TARVO_FUSED_ARITHMETIC(X) X(Add) X(Sub) X(Mul) X(Mod) X(Eq) X(Lt) X(Lte) X(Gt) X(Gte)
constexpr uint8_t kArithmeticThen = kLoadThen + kOpCodeCount;
constexpr OpCode kFusedArithmetic[] = {
#define TARVO_FUSED_OPCODE(name) OpCode::name,
    TARVO_FUSED_ARITHMETIC(TARVO_FUSED_OPCODE)
#undef TARVO_FUSED_OPCODE
};
constexpr OpCode kFollowers[] = {OpCode::Move, OpCode::JumpIfFalse, OpCode::JumpIfTrue, OpCode::Return};
// `Move t, v; LoadConst k, K; OP r, t, k` (a variable and a literal, the
// commonest shape of the compiler's code) runs as one group when all three
// are numbers: kGroupThen + the position of OP in this list, on the Move.
#define TARVO_GROUPED(X) X(Add) X(Sub) X(Mul) X(Eq) X(Lt) X(Lte) X(Gt) X(Gte)
constexpr uint8_t kGroupThen = kArithmeticThen + std::size(kFusedArithmetic) * std::size(kFollowers);
constexpr OpCode kGrouped[] = {
#define TARVO_GROUPED_OPCODE(name) OpCode::name,
    TARVO_GROUPED(TARVO_GROUPED_OPCODE)
#undef TARVO_GROUPED_OPCODE
};
// A group whose constant is an Int and whose two temporaries nothing else
// names (the compiler's usual case) computes the result alone: kBareGroupThen
// + the position of OP in kGrouped.  The temporaries are never read, so they
// are not written; the constant is kept in the Move's `wide`.
constexpr uint8_t kBareGroupThen = kGroupThen + std::size(kGrouped);
// A bare group of a comparison followed by a JumpIfFalse on its result, which
// nothing else names either, also decides the jump without writing the result:
// kBareBranchThen + the position of the comparison in this list.
#define TARVO_BRANCHED(X) X(Eq, ==) X(Lt, <) X(Lte, <=) X(Gt, >) X(Gte, >=)
constexpr uint8_t kBareBranchThen = kBareGroupThen + std::size(kGrouped);
constexpr OpCode kBranched[] = {
#define TARVO_BRANCHED_OPCODE(name, op) OpCode::name,
    TARVO_BRANCHED(TARVO_BRANCHED_OPCODE)
#undef TARVO_BRANCHED_OPCODE
};
static_assert(kBareBranchThen + std::size(kBranched) <= 256);

// The group opcode for the Move at `at`, or nothing.
std::optional<uint8_t> grouped(const Chunk& chunk, size_t at) {
    if (at + 2 >= chunk.code.size()) return std::nullopt;
    const Instruction& move = chunk.code[at];
    const Instruction& load = chunk.code[at + 1];
    const Instruction& op = chunk.code[at + 2];
    if (move.opcode != static_cast<uint8_t>(OpCode::Move) || load.opcode != static_cast<uint8_t>(OpCode::LoadConst) ||
        load.const_index() >= chunk.constants.size() || op.b != move.a || op.c != load.a || move.a == load.a ||
        op.a == move.a || op.a == load.a)
        return std::nullopt;
    for (size_t i = 0; i < std::size(kGrouped); ++i)
        if (op.opcode == static_cast<uint8_t>(kGrouped[i])) return static_cast<uint8_t>(kGroupThen + i);
    return std::nullopt;
}

// What a chunk's code says about its registers and jumps: how often each
// register is named (call arguments included), which instructions a jump
// may land on, and whether a guard may copy the registers out.
struct ChunkUses {
    std::array<uint32_t, 256> names{};
    std::vector<uint8_t> landed;
    bool guarded = false;
};

ChunkUses chunk_uses(const Chunk& chunk) {
    ChunkUses uses;
    const size_t size = chunk.code.size();
    uses.landed.assign(size, 0);
    for (size_t at = 0; at < size; ++at) {
        const Instruction& ins = chunk.code[at];
        const uint8_t fields = opcode_register_fields(ins.opcode);
        if (fields & kRegA) ++uses.names[ins.a];
        if (fields & kRegB) ++uses.names[ins.b];
        if (fields & kRegC) ++uses.names[ins.c];
        if (fields & kRegCall) {
            const bool tail = ins.opcode == static_cast<uint8_t>(OpCode::TailCall);
            const uint8_t first = tail ? ins.a : ins.b;
            const uint32_t count = tail ? ins.b : ins.c;
            for (uint32_t i = 0; i < count; ++i) ++uses.names[static_cast<uint8_t>(first + i)];
        }
        switch (static_cast<OpCode>(ins.opcode)) {
            case OpCode::Jump:
            case OpCode::JumpIfTrue:
            case OpCode::JumpIfFalse: {
                // As the loop computes it; targets outside the code end the chunk.
                const int64_t target = static_cast<int32_t>(static_cast<uint32_t>(at + 1) + ins.imm);
                if (target >= 0 && static_cast<uint64_t>(target) < size) uses.landed[static_cast<size_t>(target)] = 1;
                break;
            }
            case OpCode::OsrEntry:
                if (ins.wide < size) uses.landed[ins.wide] = 1;
                break;
            case OpCode::GuardType: uses.guarded = true; break;
            default: break;
        }
    }
    return uses;
}

// Whether the group at `at` (see grouped) may run as a bare group: the
// temporaries are named only by the group (and are not R0, the run's
// result), no jump lands inside it, and the constant is an Int.
bool bare_group(const Chunk& chunk, const ChunkUses& uses, size_t at) {
    const Instruction& move = chunk.code[at];
    const Instruction& load = chunk.code[at + 1];
    return !uses.guarded && move.a != 0 && load.a != 0 && uses.names[move.a] == 2 && uses.names[load.a] == 2 &&
           !uses.landed[at + 1] && !uses.landed[at + 2] && chunk.constants[load.const_index()].is_int();
}

// The bare branch opcode for the bare group at `at`, or nothing.
std::optional<uint8_t> bare_branch(const Chunk& chunk, const ChunkUses& uses, size_t at) {
    if (at + 3 >= chunk.code.size()) return std::nullopt;
    const Instruction& op = chunk.code[at + 2];
    const Instruction& jump = chunk.code[at + 3];
    if (jump.opcode != static_cast<uint8_t>(OpCode::JumpIfFalse) || jump.a != op.a || op.a == 0 ||
        uses.names[op.a] != 2 || uses.landed[at + 3])
        return std::nullopt;
    for (size_t i = 0; i < std::size(kBranched); ++i)
        if (op.opcode == static_cast<uint8_t>(kBranched[i])) return static_cast<uint8_t>(kBareBranchThen + i);
    return std::nullopt;
}

// The fused opcode of `op` followed by `next`, or `op` itself.
uint8_t fused_arithmetic(uint8_t op, uint8_t next) {
    for (size_t i = 0; i < std::size(kFusedArithmetic); ++i) {
        if (op != static_cast<uint8_t>(kFusedArithmetic[i])) continue;
        for (size_t f = 0; f < std::size(kFollowers); ++f)
            if (next == static_cast<uint8_t>(kFollowers[f])) return static_cast<uint8_t>(kArithmeticThen + 4 * i + f);
    }
    return op;
}

// Fills in what the loop keeps per chunk.  Counts of chunks seen before are
// kept: a machine's statistics outlive its runs.
void prepare(Vm& vm) {
    vm.prepared.resize(vm.chunks.size());
    for (size_t i = 0; i < vm.chunks.size(); ++i) {
        const Chunk& chunk = vm.chunks[i];
        PreparedChunk& p = vm.prepared[i];
        const ChunkUses uses = chunk_uses(chunk);
        p.window = scanned_window(chunk);
        p.pool = chunk.constants.data();
        p.index = i;
        p.code = chunk.code;
        // Backwards, so that each instruction knows what the next became.
        for (size_t at = p.code.size(); at-- > 0;) {
            Instruction& ins = p.code[at];
            // What a fused handler may jump to directly: the plain handler of
            // a next instruction that kept its opcode (not one past the end,
            // a LoadConst past its pool, or a fused or grouped one, which the
            // table reaches better).
            uint8_t next = at + 1 < chunk.code.size() ? chunk.code[at + 1].opcode : kOpCodeCount;
            if (at + 1 < chunk.code.size() && p.code[at + 1].opcode != next) next = kOpCodeCount;
            if (ins.opcode >= kOpCodeCount) ins.opcode = kInvalidOpcode;
            else if (ins.opcode == static_cast<uint8_t>(OpCode::LoadConst) && ins.const_index() >= chunk.constants.size())
                ins.opcode = kMissingConstant;
            else if (ins.opcode == static_cast<uint8_t>(OpCode::LoadConst) && next < kOpCodeCount)
                ins.opcode = static_cast<uint8_t>(kLoadThen + next);
            else if (std::optional<uint8_t> group = grouped(chunk, at)) {
                if (bare_group(chunk, uses, at)) {
                    const std::optional<uint8_t> branch = bare_branch(chunk, uses, at);
                    ins.opcode = branch ? *branch : static_cast<uint8_t>(*group - kGroupThen + kBareGroupThen);
                    ins.wide = static_cast<uint64_t>(chunk.constants[p.code[at + 1].const_index()].as_int());
                } else {
                    ins.opcode = *group;
                }
            }
            else if (ins.opcode == static_cast<uint8_t>(OpCode::Move) && next < kOpCodeCount)
                ins.opcode = static_cast<uint8_t>(kMoveThen + next);
            else ins.opcode = fused_arithmetic(ins.opcode, next);
        }
        p.code.push_back(Instruction{kEndOfChunk});
        if (p.back_jumps.size() != chunk.code.size() + 1) {
            p.back_jumps.assign(chunk.code.size() + 1, 0);
            p.promoted.assign(chunk.code.size() + 1, 0);
            p.sites.assign(chunk.code.size(), nullptr);
        }
    }
    // A callee's window holds at least the arguments it is given.
    for (const Chunk& chunk : vm.chunks) {
        for (const Instruction& ins : chunk.code) {
            const bool call = ins.opcode == static_cast<uint8_t>(OpCode::Call);
            const bool tail = ins.opcode == static_cast<uint8_t>(OpCode::TailCall);
            if (!call && !tail) continue;
            const uint16_t callee = ins.index16();
            if (callee < vm.prepared.size())
                vm.prepared[callee].window = std::max<uint32_t>(vm.prepared[callee].window, tail ? ins.b : ins.c);
        }
    }
}

void promote(Vm& vm, uint64_t chunk, uint64_t target) {
    vm.promoted_loops.emplace(std::make_pair(chunk, target), JitTier::Tier2OptimizingOsr);
    vm.tier = JitTier::Tier2OptimizingOsr;
    ++vm.osr_entries;
}

[[gnu::always_inline]] inline void record_call(Vm& vm, CallSiteCache*& slot, uint64_t chunk, uint64_t return_pc,
                                              uint32_t kind, uint16_t callee) {
    if (!slot) [[unlikely]] {
        const uint32_t key = (static_cast<uint32_t>(chunk) << 16) | static_cast<uint32_t>(return_pc);
        auto [it, fresh] = vm.call_site_caches.try_emplace(key);
        if (fresh) it->second.site = key;
        slot = &it->second;
    }
    CallSiteCache& cache = *slot;
    if (cache.megamorphic) return;
    for (CacheEntry& entry : cache.entries) {
        if (entry.type_tag == kind) {
            entry.target_chunk = callee;
            ++entry.hits;
            return;
        }
    }
    if (cache.entries.size() < cache.limit) cache.entries.push_back(CacheEntry{1, kind, callee});
    else cache.megamorphic = true;
}

}  // namespace

bool vm_count_back_jump(Vm& vm, uint64_t chunk, uint64_t target) {
    uint32_t* count;
    if (chunk < vm.prepared.size() && target < vm.prepared[chunk].back_jumps.size()) {
        count = &vm.prepared[chunk].back_jumps[target];
    } else {
        count = &vm.back_jump_counts[std::make_pair(chunk, target)];
    }
    ++*count;
    if (*count < vm.promotion_threshold) return false;
    if (vm.promoted_loops.count(std::make_pair(chunk, target))) return false;
    promote(vm, chunk, target);
    return true;
}

uint32_t vm_back_jump_count(const Vm& vm, uint64_t chunk, uint64_t target) {
    if (chunk < vm.prepared.size() && target < vm.prepared[chunk].back_jumps.size())
        return vm.prepared[chunk].back_jumps[target];
    auto it = vm.back_jump_counts.find(std::make_pair(chunk, target));
    return it == vm.back_jump_counts.end() ? 0 : it->second;
}

bool vm_loop_promoted(const Vm& vm, uint64_t chunk, uint64_t target) {
    return vm.promoted_loops.count(std::make_pair(chunk, target)) != 0;
}

DeoptRecord vm_guard_bailout(Vm& vm, uint64_t chunk, uint64_t pc, GuardFailure reason) {
    vm.tier = JitTier::Tier0Interpreter;
    DeoptRecord record;
    for (size_t r = 0; r < 64 && vm.window + r < vm.registers.size(); ++r) {
        const VmValue& v = vm.registers[vm.window + r];
        if (!v.is_nil()) record.snapshot.emplace_back(static_cast<uint8_t>(r), v);
    }
    record.reason = reason;
    record.chunk_index = chunk;
    record.pc = pc;
    vm.deopt_log.push_back(record);
    return record;
}

uint64_t vm_ic_hits(const Vm& vm) {
    uint64_t hits = 0;
    for (const auto& [site, cache] : vm.call_site_caches)
        for (const CacheEntry& entry : cache.entries) hits += entry.hits;
    return hits;
}

namespace {

// Where the loop is: the running chunk and what it reads of it.  The hottest
// state (instruction pointer, window, counter) stays in locals of vm_run.
struct RunState {
    size_t chunk = 0;
    const Instruction* code = nullptr;
    uint64_t code_size = 0;  // without the closing instruction
    const VmValue* pool = nullptr;
    PreparedChunk* prep = nullptr;
    size_t depth = 0;  // calls into language code the interpreter would count
};

[[gnu::always_inline]] inline void enter_chunk(RunState& st, PreparedChunk& chunk) {
    st.chunk = chunk.index;
    st.prep = &chunk;
    st.code = chunk.code.data();
    st.code_size = chunk.code.size() - 1;
    st.pool = chunk.pool;
}

// Makes room for a window of `size` registers at `start`; gives the running
// window's first register.
[[gnu::always_inline]] inline VmValue* reserve_window(Vm& vm, size_t start, size_t size) {
    if (vm.registers.size() < start + size) [[unlikely]] vm.registers.resize(std::max(start + size, vm.registers.size() * 2));
    return vm.registers.data() + vm.window;
}

// Leaves the running call of `frame`, giving `v` (a register of the call's
// own window, which the caller's registers never overlap) to the caller's
// destination; gives the caller's instruction pointer.
[[gnu::always_inline]] inline const Instruction* leave_call(Vm& vm, RunState& st, const CallFrame& frame,
                                                            const VmValue& v) {
    vm.window = frame.window;
    enter_chunk(st, *frame.caller);
    st.depth = frame.depth;
    vm.registers[frame.window + frame.dest_register].copy_from(v);
    return frame.return_ip;
}

[[gnu::always_inline]] inline void count_backward_jump(Vm& vm, RunState& st, uint64_t target) {
    PreparedChunk& prep = *st.prep;
    if (target >= prep.back_jumps.size()) {
        vm_count_back_jump(vm, st.chunk, target);
        return;
    }
    uint32_t& count = prep.back_jumps[target];
    ++count;
    if (count >= vm.promotion_threshold && !prep.promoted[target]) {
        prep.promoted[target] = 1;
        if (!vm_loop_promoted(vm, st.chunk, target)) promote(vm, st.chunk, target);
    }
}

}  // namespace

// The loop is threaded: every handler ends by fetching the next instruction
// and jumping to its handler through the table (a GNU extension), one
// indirect jump per instruction.  Those jumps must stay apart, one per
// handler (each then predicts its own successor), which GCC's merging of
// identical tails would undo.
[[gnu::optimize("O3", "no-crossjumping", "no-gcse")]] Result<VmValue, std::string> vm_run(Vm& vm, size_t entry) {
    vm.window = 0;
    prepare(vm);
    if (vm.registers.empty()) vm.registers.resize(256);
    if (entry >= vm.chunks.size()) return vm.registers[0];

    uint64_t executed = vm.executed_instructions;
    const size_t chunk_count = vm.chunks.size();
    RunState st;
    enter_chunk(st, vm.prepared[entry]);
    PreparedChunk* const prepared = vm.prepared.data();
    const Instruction* ip = st.code;
    // Instructions run in a straight line are counted from the distance the
    // instruction pointer moved: `block` is where the line began, and every
    // jump, call and return adds the line it ends (SYNC).
    const Instruction* block = ip;
    VmValue* R = reserve_window(vm, 0, st.prep->window);
    // The running instruction, read where it lies (a copy would be written to
    // the stack by bytes and read back by words).
    const Instruction* in = nullptr;
    // The frames of the calls in progress are vm.frames[0, fp - frames); the
    // storage grows when full (calls nest at most kVmMaxCallDepth deep).
    if (vm.frames.size() < 64) vm.frames.resize(64);
    CallFrame* frames = vm.frames.data();
    CallFrame* fp = frames;
    CallFrame* frames_end = frames + vm.frames.size();

    static const void* const kHandlers[] = {
#define TARVO_OPCODE_LABEL(name, regs, text) &&op_##name,
        TARVO_OPCODES(TARVO_OPCODE_LABEL)
#undef TARVO_OPCODE_LABEL
        &&op_EndOfChunk, &&op_Invalid, &&op_MissingConstant,
#define TARVO_MOVE_THEN_LABEL(name, regs, text) &&move_then_##name,
        TARVO_OPCODES(TARVO_MOVE_THEN_LABEL)
#undef TARVO_MOVE_THEN_LABEL
#define TARVO_LOAD_THEN_LABEL(name, regs, text) &&load_then_##name,
        TARVO_OPCODES(TARVO_LOAD_THEN_LABEL)
#undef TARVO_LOAD_THEN_LABEL
#define TARVO_FUSED_LABELS(name) &&name##_then_Move, &&name##_then_JumpIfFalse, &&name##_then_JumpIfTrue, &&name##_then_Return,
        TARVO_FUSED_ARITHMETIC(TARVO_FUSED_LABELS)
#undef TARVO_FUSED_LABELS
#define TARVO_GROUP_LABEL(name) &&group_##name,
        TARVO_GROUPED(TARVO_GROUP_LABEL)
#undef TARVO_GROUP_LABEL
#define TARVO_BARE_GROUP_LABEL(name) &&bare_group_##name,
        TARVO_GROUPED(TARVO_BARE_GROUP_LABEL)
#undef TARVO_BARE_GROUP_LABEL
#define TARVO_BARE_BRANCH_LABEL(name, op) &&bare_branch_##name,
        TARVO_BRANCHED(TARVO_BARE_BRANCH_LABEL)
#undef TARVO_BARE_BRANCH_LABEL
    };
    static_assert(std::size(kHandlers) == kBareBranchThen + std::size(kBranched));
#define NEXT()                       \
    do {                             \
        in = ip++;                   \
        goto* kHandlers[in->opcode]; \
    } while (0)
#define SYNC()                                            \
    do {                                                  \
        executed += static_cast<uint64_t>(ip - block);    \
        block = ip;                                       \
    } while (0)
#define FINISH(value)                             \
    do {                                          \
        SYNC();                                   \
        vm.executed_instructions = executed;      \
        return Result<VmValue, std::string>(value); \
    } while (0)
#define FAIL(text)                           \
    do {                                     \
        SYNC();                              \
        vm.executed_instructions = executed; \
        return Err(std::string(text));       \
    } while (0)
#define CHECK(op_error)                                                   \
    do {                                                                  \
        if (std::optional<std::string> e_ = (op_error)) FAIL(std::move(*e_)); \
    } while (0)
#define PC() static_cast<uint64_t>(ip - st.code)
#define BINARY(op) vm_binary_op(op, R[in->a], R[in->b], R[in->c], in->imm)

    NEXT();

op_EndOfChunk:
    // The closing instruction is no instruction of the chunk.
    SYNC();
    --executed;
    if (fp == frames) FINISH(R[0]);
    ip = leave_call(vm, st, *--fp, VmValue());  // Nil
    block = ip;
    R = vm.registers.data() + vm.window;
    NEXT();
op_Invalid:
    FAIL(fmt::format("Opcode tidak dikenal: {}", vm.chunks[st.chunk].code[PC() - 1].opcode));
op_MissingConstant:
    FAIL(fmt::format("LoadConst: konstanta {} tidak ada", in->const_index()));
op_LoadConst:
    R[in->a].copy_from(st.pool[in->const_index()]);
    NEXT();
op_Move:
    R[in->a].copy_from(R[in->b]);
    NEXT();
#define TARVO_MOVE_THEN(name, regs, text)     \
    move_then_##name : R[in->a].copy_from(R[in->b]); \
    in = ip++;                                \
    goto op_##name;
    TARVO_OPCODES(TARVO_MOVE_THEN)
#undef TARVO_MOVE_THEN
#define TARVO_LOAD_THEN(name, regs, text)                 \
    load_then_##name : R[in->a].copy_from(st.pool[in->const_index()]); \
    in = ip++;                                            \
    goto op_##name;
    TARVO_OPCODES(TARVO_LOAD_THEN)
#undef TARVO_LOAD_THEN
// The arithmetic and comparison handlers, each written once and placed twice:
// as the opcode's own handler (continuing with NEXT) and fused with a
// following Move, conditional jump or Return (continuing there directly).
#define TARVO_INT_FAST(name, test, store, cont)              \
    {                                                        \
        const VmValue& x = R[in->b];                         \
        const VmValue& y = R[in->c];                         \
        [[maybe_unused]] int64_t r;                          \
        if (x.is_int() && y.is_int() && (test)) [[likely]] { \
            store;                                           \
            cont;                                            \
        }                                                    \
        CHECK(BINARY(OpCode::name));                         \
        cont;                                                \
    }
#define TARVO_RANGE ((r) >= -kVmIntLimit && (r) <= kVmIntLimit)
#define TARVO_BODY_Add(cont) \
    TARVO_INT_FAST(Add, !__builtin_add_overflow(x.as_int(), y.as_int(), &r) && TARVO_RANGE, R[in->a].set_int(r), cont)
#define TARVO_BODY_Sub(cont) \
    TARVO_INT_FAST(Sub, !__builtin_sub_overflow(x.as_int(), y.as_int(), &r) && TARVO_RANGE, R[in->a].set_int(r), cont)
#define TARVO_BODY_Mul(cont) \
    TARVO_INT_FAST(Mul, !__builtin_mul_overflow(x.as_int(), y.as_int(), &r) && TARVO_RANGE, R[in->a].set_int(r), cont)
#define TARVO_BODY_Mod(cont) TARVO_INT_FAST(Mod, y.as_int() > 0, R[in->a].set_int(x.as_int() % y.as_int()), cont)
#define TARVO_BODY_Eq(cont) TARVO_INT_FAST(Eq, true, R[in->a].set_bool(x.as_int() == y.as_int()), cont)
#define TARVO_BODY_Lt(cont) TARVO_INT_FAST(Lt, true, R[in->a].set_bool(x.as_int() < y.as_int()), cont)
#define TARVO_BODY_Lte(cont) TARVO_INT_FAST(Lte, true, R[in->a].set_bool(x.as_int() <= y.as_int()), cont)
#define TARVO_BODY_Gt(cont) TARVO_INT_FAST(Gt, true, R[in->a].set_bool(x.as_int() > y.as_int()), cont)
#define TARVO_BODY_Gte(cont) TARVO_INT_FAST(Gte, true, R[in->a].set_bool(x.as_int() >= y.as_int()), cont)
#define TARVO_FOLLOW(follower) \
    do {                       \
        in = ip++;             \
        goto op_##follower;    \
    } while (0)
#define TARVO_PLAIN(name) op_##name : TARVO_BODY_##name(NEXT())
#define TARVO_FUSED(name)                                          \
    name##_then_Move : TARVO_BODY_##name(TARVO_FOLLOW(Move))       \
    name##_then_JumpIfFalse : TARVO_BODY_##name(TARVO_FOLLOW(JumpIfFalse)) \
    name##_then_JumpIfTrue : TARVO_BODY_##name(TARVO_FOLLOW(JumpIfTrue))   \
    name##_then_Return : TARVO_BODY_##name(TARVO_FOLLOW(Return))
    TARVO_FUSED_ARITHMETIC(TARVO_PLAIN)
    TARVO_FUSED_ARITHMETIC(TARVO_FUSED)
// A group writes the three registers as its instructions would and counts
// three instructions; any other case runs them one by one from the Move.
#define TARVO_GROUP(name, test, store)                                                                   \
    group_##name : {                                                                                     \
        const Instruction* load = ip;                                                                    \
        const Instruction* op = ip + 1;                                                                  \
        const VmValue& v = R[in->b];                                                                     \
        const VmValue& k = st.pool[load->const_index()];                                                 \
        VmValue& t = R[in->a];                                                                           \
        VmValue& kr = R[load->a];                                                                        \
        [[maybe_unused]] int64_t r;                                                                      \
        if (v.is_int() && k.is_int() && !t.heap() && !kr.heap() && !R[op->a].heap() && (test)) [[likely]] { \
            const int64_t x = v.as_int(), y = k.as_int();                                                \
            t.set_int(x);                                                                                \
            kr.set_int(y);                                                                               \
            store;                                                                                       \
            ip += 2;                                                                                     \
            NEXT();                                                                                      \
        }                                                                                                \
        goto op_Move;                                                                                    \
    }
#define TARVO_GROUP_RANGE ((r) >= -kVmIntLimit && (r) <= kVmIntLimit)
    TARVO_GROUP(Add, !__builtin_add_overflow(v.as_int(), k.as_int(), &r) && TARVO_GROUP_RANGE, R[op->a].set_int(r))
    TARVO_GROUP(Sub, !__builtin_sub_overflow(v.as_int(), k.as_int(), &r) && TARVO_GROUP_RANGE, R[op->a].set_int(r))
    TARVO_GROUP(Mul, !__builtin_mul_overflow(v.as_int(), k.as_int(), &r) && TARVO_GROUP_RANGE, R[op->a].set_int(r))
    TARVO_GROUP(Eq, true, R[op->a].set_bool(x == y))
    TARVO_GROUP(Lt, true, R[op->a].set_bool(x < y))
    TARVO_GROUP(Lte, true, R[op->a].set_bool(x <= y))
    TARVO_GROUP(Gt, true, R[op->a].set_bool(x > y))
    TARVO_GROUP(Gte, true, R[op->a].set_bool(x >= y))
// A bare group writes only OP's register and counts three instructions; any
// other case runs them one by one from the Move (which then writes the
// temporaries, unread either way).
#define TARVO_BARE_GROUP(name, test, store)                       \
    bare_group_##name : {                                         \
        const VmValue& v = R[in->b];                              \
        const int64_t y = static_cast<int64_t>(in->wide);         \
        [[maybe_unused]] int64_t r;                               \
        if (v.is_int() && (test)) [[likely]] {                    \
            [[maybe_unused]] const int64_t x = v.as_int();        \
            VmValue& d = R[ip[1].a];                              \
            store;                                                \
            ip += 2;                                              \
            NEXT();                                               \
        }                                                         \
        goto op_Move;                                             \
    }
    TARVO_BARE_GROUP(Add, !__builtin_add_overflow(v.as_int(), y, &r) && TARVO_GROUP_RANGE, d.set_int(r))
    TARVO_BARE_GROUP(Sub, !__builtin_sub_overflow(v.as_int(), y, &r) && TARVO_GROUP_RANGE, d.set_int(r))
    TARVO_BARE_GROUP(Mul, !__builtin_mul_overflow(v.as_int(), y, &r) && TARVO_GROUP_RANGE, d.set_int(r))
    TARVO_BARE_GROUP(Eq, true, d.set_bool(x == y))
    TARVO_BARE_GROUP(Lt, true, d.set_bool(x < y))
    TARVO_BARE_GROUP(Lte, true, d.set_bool(x <= y))
    TARVO_BARE_GROUP(Gt, true, d.set_bool(x > y))
    TARVO_BARE_GROUP(Gte, true, d.set_bool(x >= y))
#undef TARVO_BARE_GROUP
// A bare branch counts four instructions and goes on as the JumpIfFalse would.
#define TARVO_BARE_BRANCH(name, op)                                                  \
    bare_branch_##name : {                                                           \
        const VmValue& v = R[in->b];                                                 \
        if (v.is_int()) [[likely]] {                                                 \
            const bool holds = v.as_int() op static_cast<int64_t>(in->wide);         \
            in = ip + 2;                                                             \
            ip += 3;                                                                 \
            if (holds) NEXT();                                                       \
            goto op_Jump;                                                            \
        }                                                                            \
        goto op_Move;                                                                \
    }
    TARVO_BRANCHED(TARVO_BARE_BRANCH)
#undef TARVO_BARE_BRANCH
#undef TARVO_GROUP
#undef TARVO_GROUP_RANGE
#undef TARVO_PLAIN
#undef TARVO_FUSED
#undef TARVO_FOLLOW
#undef TARVO_INT_FAST
#undef TARVO_RANGE
op_Div:
op_AddDec:
op_SubDec:
op_MulDec:
op_DivDec:
op_BitAnd:
op_BitOr:
op_BitXor:
op_Shl:
op_Shr:
    CHECK(BINARY(static_cast<OpCode>(in->opcode)));
    NEXT();
op_JumpIfTrue:
op_JumpIfFalse: {
    const VmValue& cond = R[in->a];
    if (!cond.is_bool()) [[unlikely]]
        FAIL("Kondisi bukan nilai kebenaran: " + vm_value_debug(cond));
    if (cond.as_bool() != (in->opcode == static_cast<uint8_t>(OpCode::JumpIfTrue))) NEXT();
}
op_Jump: {
    const uint64_t target =
        static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(PC()) + in->imm)));
    if (in->offset() < 0) count_backward_jump(vm, st, target);
    SYNC();
    // A target at or past the end (or below the start) ends the chunk.
    ip = st.code + std::min(target, st.code_size);
    block = ip;
    NEXT();
}
op_Call: {
    const uint16_t callee = in->index16();
    if (callee >= chunk_count) [[unlikely]]
        FAIL(fmt::format("Call: chunk index {} tidak valid", callee));
    if (st.depth >= kVmMaxCallDepth) [[unlikely]]
        FAIL(kVmCallDepthMessage);
    ++vm.call_count;
    if (vm.call_count >= 10 && vm.tier == JitTier::Tier0Interpreter) vm.tier = JitTier::Tier1Baseline;
    const uint64_t return_pc = PC();
    const uint32_t kind = in->c > 0 ? static_cast<uint32_t>(R[in->b].tag()) : 0;
    record_call(vm, st.prep->sites[return_pc - 1], st.chunk, return_pc, kind, callee);
    if (fp == frames_end) [[unlikely]] {
        const size_t used = static_cast<size_t>(fp - frames);
        vm.frames.resize(used * 2);
        frames = vm.frames.data();
        fp = frames + used;
        frames_end = frames + vm.frames.size();
    }
    *fp++ = CallFrame{st.prep, ip, vm.window, st.depth, in->a};
    const size_t caller = vm.window;
    const size_t window = caller + st.prep->window;
    PreparedChunk& target = prepared[callee];
    reserve_window(vm, window, target.window);
    const VmValue* from = vm.registers.data() + caller;
    R = vm.registers.data() + window;
    if (in->c == 1) [[likely]] {
        R[0].copy_from(from[in->b]);
    } else {
        for (uint32_t i = 0; i < in->c; ++i) R[i].copy_from(from[static_cast<uint8_t>(in->b + i)]);
    }
    vm.window = window;
    ++st.depth;
    enter_chunk(st, target);
    SYNC();
    ip = st.code;
    block = ip;
    NEXT();
}
op_TailCall: {
    const uint16_t callee = in->index16();
    if (callee >= chunk_count) FAIL(fmt::format("TailCall: chunk index {} tidak valid", callee));
    // The interpreter has no tail calls: each one is a call level there.
    if (st.depth >= kVmMaxCallDepth) FAIL(kVmCallDepthMessage);
    ++st.depth;
    std::vector<VmValue> args;
    args.reserve(in->b);
    for (uint32_t i = 0; i < in->b; ++i) args.push_back(R[static_cast<uint8_t>(in->a + i)]);
    R = reserve_window(vm, vm.window, prepared[callee].window);
    for (uint32_t i = 0; i < in->b; ++i) R[i] = std::move(args[i]);
    enter_chunk(st, prepared[callee]);
    SYNC();
    ip = st.code;
    block = ip;
    NEXT();
}
op_CallNative: {
    const uint16_t id = in->index16();
    auto native = vm.native_table.find(id);
    if (native == vm.native_table.end()) FAIL(fmt::format("Native function id {} tidak terdaftar", id));
    std::vector<VmValue> args;
    args.reserve(in->c);
    for (uint32_t i = 0; i < in->c; ++i) args.push_back(R[static_cast<uint8_t>(in->b + i)]);
    const NativeFn fn = native->second;
    Result<VmValue, std::string> result = (*fn)(std::move(args));
    if (!result.is_ok()) FAIL(result.release_error());
    R[in->a] = result.release_value();
    NEXT();
}
op_ArrayNew: {
    std::vector<VmValue> items;
    // Only a hint: a capacity the program could never fill is not reserved.
    items.reserve(static_cast<size_t>(std::min<uint64_t>(in->wide, 4096)));
    R[in->a] = VmValue::array(std::move(items));
    NEXT();
}
op_ArrayGet: {
    const VmValue& target = R[in->b];
    const VmValue& index = R[in->c];
    if (target.is_array() && index.is_int()) {
        const auto& items = target.as_array();
        if (index.as_int() >= 0 && static_cast<uint64_t>(index.as_int()) < items.size()) {
            R[in->a] = VmValue(items[static_cast<size_t>(index.as_int())]);
            NEXT();
        }
    }
    CHECK(vm_read_op(OpCode::ArrayGet, R[in->a], target, index));
    NEXT();
}
op_MapGet:
op_ArrayLen:
op_VecDot:
op_VecAdd:
op_VecScale:
    CHECK(vm_read_op(static_cast<OpCode>(in->opcode), R[in->a], R[in->b], R[in->c]));
    NEXT();
op_ArraySet:
op_MapSet:
    CHECK(vm_store_op(static_cast<OpCode>(in->opcode), R[in->a], R[in->b], R[in->c]));
    NEXT();
op_ArrayPush:
    CHECK(vm_store_op(OpCode::ArrayPush, R[in->a], VmValue(), R[in->b]));
    NEXT();
op_MapNew:
    R[in->a] = VmValue::map();
    NEXT();
op_Return: {
    if (fp == frames) FINISH(R[in->a]);
    SYNC();
    ip = leave_call(vm, st, *--fp, R[in->a]);
    block = ip;
    R = vm.registers.data() + vm.window;
    NEXT();
}
op_Print: {
    std::string text;
    CHECK(vm_append_language_display(text, R[in->a]));
    const bool line = (in->b & 1) != 0;
    vm.printed_bytes += text.size() + (line ? 1 : 0);
    if (line) emit_output_line(std::move(text));
    else emit_output_text(std::move(text));
    NEXT();
}
op_Halt:
    FINISH(R[0]);
op_GuardType: {
    const uint32_t actual = static_cast<uint32_t>(R[in->a].tag());
    if (actual != in->imm) vm_guard_bailout(vm, st.chunk, PC(), GuardFailure{in->imm, actual});
    NEXT();
}
op_OsrEntry:
    vm.tier = JitTier::Tier2OptimizingOsr;
    ++vm.osr_entries;
    SYNC();
    ip = st.code + std::min(in->wide, st.code_size);
    block = ip;
    NEXT();
#undef NEXT
#undef SYNC
#undef FINISH
#undef FAIL
#undef CHECK
#undef PC
#undef BINARY
}

}  // namespace tarvo
