// The run loop of the register VM, its calls and output, and the tier
// bookkeeping: back-jump counting, call-site caches, guards and
// on-stack-replacement entries.  The common Int cases of the arithmetic and
// comparison opcodes are done in the loop; vm_ops.cpp does the rest.
#include "compiler/vm.hpp"

#include <algorithm>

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

// Fills in what the loop keeps per chunk.  Counts of chunks seen before are
// kept: a machine's statistics outlive its runs.
void prepare(Vm& vm) {
    vm.prepared.resize(vm.chunks.size());
    for (size_t i = 0; i < vm.chunks.size(); ++i) {
        const Chunk& chunk = vm.chunks[i];
        PreparedChunk& p = vm.prepared[i];
        p.window = scanned_window(chunk);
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

void record_call(Vm& vm, CallSiteCache*& slot, uint64_t chunk, uint64_t return_pc, uint32_t kind, uint16_t callee) {
    if (!slot) {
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

Result<VmValue, std::string> vm_run(Vm& vm, size_t entry) {
    vm.frames.clear();
    vm.window = 0;
    prepare(vm);
    if (vm.registers.empty()) vm.registers.resize(256);
    if (entry >= vm.chunks.size()) return vm.registers[0];

    uint64_t executed = vm.executed_instructions;
    size_t ci = 0;
    const Instruction* code = nullptr;
    uint64_t code_size = 0;
    PreparedChunk* prep = nullptr;
    VmValue* R = nullptr;
    uint64_t pc = 0;

    auto enter = [&](size_t index) {
        ci = index;
        code = vm.chunks[index].code.data();
        code_size = vm.chunks[index].code.size();
        prep = &vm.prepared[index];
    };
    // Makes room for a window of `size` registers at `start`.
    auto reserve_window = [&](size_t start, size_t size) {
        if (vm.registers.size() < start + size) vm.registers.resize(std::max(start + size, vm.registers.size() * 2));
        R = vm.registers.data() + vm.window;
    };
    auto finish = [&](VmValue v) -> Result<VmValue, std::string> {
        vm.executed_instructions = executed;
        return v;
    };
    auto fail = [&](std::string text) -> Result<VmValue, std::string> {
        vm.executed_instructions = executed;
        return Err(std::move(text));
    };
    // Leaves the running call, giving `v` to the caller's destination.
    auto leave = [&](VmValue v) {
        CallFrame frame = vm.frames.back();
        vm.frames.pop_back();
        vm.window = frame.window;
        R = vm.registers.data() + vm.window;
        enter(frame.chunk_index);
        pc = frame.return_pc;
        R[frame.dest_register] = std::move(v);
    };

    enter(entry);
    reserve_window(0, prep->window);

    for (;;) {
        if (pc >= code_size) {
            if (vm.frames.empty()) return finish(R[0]);
            leave(VmValue());
            continue;
        }
        ++executed;
        const Instruction ins = code[pc++];
        switch (static_cast<OpCode>(ins.opcode)) {
            case OpCode::LoadConst: {
                const uint16_t idx = ins.const_index();
                const std::vector<VmValue>& pool = vm.chunks[ci].constants;
                if (idx >= pool.size()) return fail(fmt::format("LoadConst: konstanta {} tidak ada", idx));
                R[ins.a] = pool[idx];
                break;
            }
            case OpCode::Move: R[ins.a] = R[ins.b]; break;
            case OpCode::Add:
            case OpCode::Sub:
            case OpCode::Mul: {
                const VmValue& x = R[ins.b];
                const VmValue& y = R[ins.c];
                if (x.is_int() && y.is_int()) {
                    int64_t r;
                    const bool overflow = ins.opcode == static_cast<uint8_t>(OpCode::Add)
                                              ? __builtin_add_overflow(x.as_int(), y.as_int(), &r)
                                          : ins.opcode == static_cast<uint8_t>(OpCode::Sub)
                                              ? __builtin_sub_overflow(x.as_int(), y.as_int(), &r)
                                              : __builtin_mul_overflow(x.as_int(), y.as_int(), &r);
                    if (!overflow && r >= -kVmIntLimit && r <= kVmIntLimit) {
                        R[ins.a].set_int(r);
                        break;
                    }
                }
                if (VmOpError e = vm_binary_op(static_cast<OpCode>(ins.opcode), R[ins.a], x, y, ins.imm))
                    return fail(std::move(*e));
                break;
            }
            case OpCode::Mod: {
                const VmValue& x = R[ins.b];
                const VmValue& y = R[ins.c];
                if (x.is_int() && y.is_int() && y.as_int() > 0) {
                    R[ins.a].set_int(x.as_int() % y.as_int());
                    break;
                }
                if (VmOpError e = vm_binary_op(OpCode::Mod, R[ins.a], x, y, ins.imm)) return fail(std::move(*e));
                break;
            }
            case OpCode::Lt:
            case OpCode::Lte:
            case OpCode::Gt:
            case OpCode::Gte:
            case OpCode::Eq: {
                const VmValue& x = R[ins.b];
                const VmValue& y = R[ins.c];
                if (x.is_int() && y.is_int()) {
                    const int64_t l = x.as_int(), r = y.as_int();
                    bool holds;
                    switch (static_cast<OpCode>(ins.opcode)) {
                        case OpCode::Lt: holds = l < r; break;
                        case OpCode::Lte: holds = l <= r; break;
                        case OpCode::Gt: holds = l > r; break;
                        case OpCode::Gte: holds = l >= r; break;
                        default: holds = l == r; break;
                    }
                    R[ins.a].set_bool(holds);
                    break;
                }
                if (VmOpError e = vm_binary_op(static_cast<OpCode>(ins.opcode), R[ins.a], x, y, ins.imm))
                    return fail(std::move(*e));
                break;
            }
            case OpCode::Div:
            case OpCode::AddDec:
            case OpCode::SubDec:
            case OpCode::MulDec:
            case OpCode::DivDec:
            case OpCode::BitAnd:
            case OpCode::BitOr:
            case OpCode::BitXor:
            case OpCode::Shl:
            case OpCode::Shr:
                if (VmOpError e = vm_binary_op(static_cast<OpCode>(ins.opcode), R[ins.a], R[ins.b], R[ins.c], ins.imm))
                    return fail(std::move(*e));
                break;
            case OpCode::Jump:
            case OpCode::JumpIfTrue:
            case OpCode::JumpIfFalse: {
                if (ins.opcode != static_cast<uint8_t>(OpCode::Jump)) {
                    const VmValue& cond = R[ins.a];
                    if (!cond.is_bool()) return fail("Kondisi bukan nilai kebenaran: " + vm_value_debug(cond));
                    if (cond.as_bool() != (ins.opcode == static_cast<uint8_t>(OpCode::JumpIfTrue))) break;
                }
                pc = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(pc) + ins.imm)));
                if (ins.offset() < 0) {
                    if (pc < prep->back_jumps.size()) {
                        uint32_t& count = prep->back_jumps[pc];
                        ++count;
                        if (count >= vm.promotion_threshold && !prep->promoted[pc]) {
                            prep->promoted[pc] = 1;
                            if (!vm_loop_promoted(vm, ci, pc)) promote(vm, ci, pc);
                        }
                    } else {
                        vm_count_back_jump(vm, ci, pc);
                    }
                }
                break;
            }
            case OpCode::Call: {
                const uint16_t callee = ins.index16();
                if (callee >= vm.chunks.size()) return fail(fmt::format("Call: chunk index {} tidak valid", callee));
                if (vm.frames.size() >= kVmMaxCallDepth) return fail(kVmCallDepthMessage);
                ++vm.call_count;
                if (vm.call_count >= 10 && vm.tier == JitTier::Tier0Interpreter) vm.tier = JitTier::Tier1Baseline;
                const uint32_t kind = ins.c > 0 ? static_cast<uint32_t>(R[ins.b].tag()) : 0;
                record_call(vm, prep->sites[pc - 1], ci, pc, kind, callee);
                vm.frames.push_back(CallFrame{ci, pc, ins.a, vm.window});
                const size_t caller = vm.window;
                const size_t window = caller + prep->window;
                reserve_window(window, vm.prepared[callee].window);
                VmValue* from = vm.registers.data() + caller;
                VmValue* to = vm.registers.data() + window;
                for (uint32_t i = 0; i < ins.c; ++i) to[i] = from[static_cast<uint8_t>(ins.b + i)];
                vm.window = window;
                R = to;
                enter(callee);
                pc = 0;
                break;
            }
            case OpCode::TailCall: {
                const uint16_t callee = ins.index16();
                if (callee >= vm.chunks.size()) return fail(fmt::format("TailCall: chunk index {} tidak valid", callee));
                std::vector<VmValue> args;
                args.reserve(ins.b);
                for (uint32_t i = 0; i < ins.b; ++i) args.push_back(R[static_cast<uint8_t>(ins.a + i)]);
                reserve_window(vm.window, vm.prepared[callee].window);
                for (uint32_t i = 0; i < ins.b; ++i) R[i] = std::move(args[i]);
                enter(callee);
                pc = 0;
                break;
            }
            case OpCode::CallNative: {
                const uint16_t id = ins.index16();
                auto native = vm.native_table.find(id);
                if (native == vm.native_table.end()) return fail(fmt::format("Native function id {} tidak terdaftar", id));
                std::vector<VmValue> args;
                args.reserve(ins.c);
                for (uint32_t i = 0; i < ins.c; ++i) args.push_back(R[static_cast<uint8_t>(ins.b + i)]);
                NativeFn fn = native->second;
                Result<VmValue, std::string> result = (*fn)(std::move(args));
                if (!result.is_ok()) return fail(result.release_error());
                R = vm.registers.data() + vm.window;
                R[ins.a] = result.release_value();
                break;
            }
            case OpCode::ArrayNew: {
                std::vector<VmValue> items;
                // Only a hint: a capacity the program could never fill is not
                // reserved.
                items.reserve(static_cast<size_t>(std::min<uint64_t>(ins.wide, 4096)));
                R[ins.a] = VmValue::array(std::move(items));
                break;
            }
            case OpCode::ArrayGet: {
                const VmValue& target = R[ins.b];
                const VmValue& index = R[ins.c];
                if (target.is_array() && index.is_int()) {
                    const auto& items = target.as_array();
                    if (index.as_int() >= 0 && static_cast<uint64_t>(index.as_int()) < items.size()) {
                        R[ins.a] = VmValue(items[static_cast<size_t>(index.as_int())]);
                        break;
                    }
                }
                if (VmOpError e = vm_read_op(OpCode::ArrayGet, R[ins.a], target, index)) return fail(std::move(*e));
                break;
            }
            case OpCode::MapGet:
            case OpCode::ArrayLen:
            case OpCode::VecDot:
            case OpCode::VecAdd:
            case OpCode::VecScale:
                if (VmOpError e = vm_read_op(static_cast<OpCode>(ins.opcode), R[ins.a], R[ins.b], R[ins.c]))
                    return fail(std::move(*e));
                break;
            case OpCode::ArraySet:
            case OpCode::MapSet:
                if (VmOpError e = vm_store_op(static_cast<OpCode>(ins.opcode), R[ins.a], R[ins.b], R[ins.c]))
                    return fail(std::move(*e));
                break;
            case OpCode::ArrayPush:
                if (VmOpError e = vm_store_op(OpCode::ArrayPush, R[ins.a], VmValue(), R[ins.b]))
                    return fail(std::move(*e));
                break;
            case OpCode::MapNew: R[ins.a] = VmValue::map(); break;
            case OpCode::Return: {
                VmValue v = R[ins.a];
                if (vm.frames.empty()) return finish(std::move(v));
                leave(std::move(v));
                break;
            }
            case OpCode::Print: {
                std::string text;
                if (VmOpError e = vm_append_language_display(text, R[ins.a])) return fail(std::move(*e));
                const bool line = (ins.b & 1) != 0;
                vm.printed_bytes += text.size() + (line ? 1 : 0);
                if (line) emit_output_line(std::move(text));
                else emit_output_text(std::move(text));
                break;
            }
            case OpCode::Halt: return finish(R[0]);
            case OpCode::GuardType: {
                const uint32_t actual = static_cast<uint32_t>(R[ins.a].tag());
                if (actual != ins.imm) vm_guard_bailout(vm, ci, pc, GuardFailure{ins.imm, actual});
                break;
            }
            case OpCode::OsrEntry:
                vm.tier = JitTier::Tier2OptimizingOsr;
                ++vm.osr_entries;
                pc = ins.wide;
                break;
            default: return fail(fmt::format("Opcode tidak dikenal: {}", ins.opcode));
        }
    }
}

}  // namespace tarvo
