// The register VM: its state, the run of a program's chunks and the
// bookkeeping of its tiers (loop promotion, call-site caches, type guards).
//
// Each call runs in a window of registers on one register stack: R0 is the
// window's first register (the first argument), the window is as large as
// the callee's chunk needs, and a call's arguments are copied into the new
// window, so a callee never overwrites its caller's registers.  TailCall
// reuses the running window.  Calls nest at most kVmMaxCallDepth deep.
//
// The tiers are bookkeeping: every tier runs the same loop, the caches never
// redirect a call and a failed guard only records the event.  What they give
// is the statistics the `jit` command reports.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "compiler/bytecode.hpp"

namespace tarvo {

enum class JitTier : uint8_t { Tier0Interpreter = 0, Tier1Baseline = 1, Tier2OptimizingOsr = 2 };
const char* jit_tier_name(JitTier tier);

struct CacheEntry {
    uint64_t hits = 1;
    uint32_t type_tag = 0;
    uint16_t target_chunk = 0;
};

struct CallSiteCache {
    std::vector<CacheEntry> entries;
    uint64_t limit = 4;
    uint32_t site = 0;
    bool megamorphic = false;
};

// The one reason a guard fails: a register of another kind than demanded.
struct GuardFailure {
    uint32_t expected = 0;
    uint32_t actual = 0;
};

struct DeoptRecord {
    std::vector<std::pair<uint8_t, VmValue>> snapshot;  // R0..R63 that are not Nil
    GuardFailure reason;
    uint64_t chunk_index = 0;
    uint64_t pc = 0;
};

struct PreparedChunk;

// What a return needs of its caller, kept on the frame so that going back
// reads no table.
struct CallFrame {
    PreparedChunk* caller = nullptr;
    const Instruction* return_ip = nullptr;  // in the caller's prepared code
    size_t window = 0;  // where the caller's window starts on the register stack
    size_t depth = 0;   // the caller's call depth
    uint8_t dest_register = 0;
};

using NativeFn = std::shared_ptr<const std::function<Result<VmValue, std::string>(std::vector<VmValue>)>>;

// Deeper calls end the run with kVmCallDepthMessage.  Kept below the depth
// the interpreter reaches on the driver's thread: a program the machine runs
// must also run there.
inline constexpr size_t kVmMaxCallDepth = 3000;
inline constexpr const char* kVmCallDepthMessage = "Kedalaman panggilan VM maksimum terlampaui";

// What the run loop keeps per chunk, derived from its code when a run starts.
struct PreparedChunk {
    // The code as the loop runs it: opcodes above the last one marked
    // invalid, and one instruction past the end that ends the chunk, so that
    // the loop never tests the program counter against the length.
    std::vector<Instruction> code;
    uint32_t window = 1;                   // registers of one call's window
    std::vector<uint32_t> back_jumps;      // counts by target index (0..code size)
    std::vector<uint8_t> promoted;         // whether the loop at that target is promoted
    std::vector<CallSiteCache*> sites;     // the cache of each Call, once looked up
    const VmValue* pool = nullptr;         // the chunk's constants
    size_t index = 0;                      // the chunk's own index
};

struct Vm {
    // The register stack; the running call's window starts at `window`.
    std::vector<VmValue> registers;
    std::unordered_map<uint16_t, NativeFn> native_table;
    std::unordered_map<uint32_t, CallSiteCache> call_site_caches;
    uint64_t executed_instructions = 0;
    uint64_t call_count = 0;
    // Backward jumps and promoted loops by (chunk, target).  Targets inside a
    // chunk are counted in its PreparedChunk; these maps hold the others.
    std::map<std::pair<uint64_t, uint64_t>, uint32_t> back_jump_counts;
    std::map<std::pair<uint64_t, uint64_t>, JitTier> promoted_loops;
    uint32_t promotion_threshold = 25;
    std::vector<Chunk> chunks;
    // Room for the frames of the calls in progress (the loop keeps the count).
    std::vector<CallFrame> frames;
    std::vector<DeoptRecord> deopt_log;
    uint32_t osr_entries = 0;
    JitTier tier = JitTier::Tier0Interpreter;
    // Bytes that Print wrote, over all runs (the pipeline's fallback drops as
    // many bytes of the interpreter's output).
    uint64_t printed_bytes = 0;

    std::vector<PreparedChunk> prepared;
    size_t window = 0;
};

Vm vm_new();
// Runs from instruction 0 of chunk `entry`: the finishing value, or the
// error text of the operation that failed.
Result<VmValue, std::string> vm_run(Vm& vm, size_t entry);

// One taken backward jump to (chunk, target); true when it promoted the loop.
bool vm_count_back_jump(Vm& vm, uint64_t chunk, uint64_t target);
uint32_t vm_back_jump_count(const Vm& vm, uint64_t chunk, uint64_t target);
bool vm_loop_promoted(const Vm& vm, uint64_t chunk, uint64_t target);
// Records a failed guard (tier back to Tier0Interpreter, snapshot of R0..R63
// of the running window) and gives the record appended to deopt_log.
DeoptRecord vm_guard_bailout(Vm& vm, uint64_t chunk, uint64_t pc, GuardFailure reason);
// The sum of the hits of every call-site cache entry.
uint64_t vm_ic_hits(const Vm& vm);

}  // namespace tarvo
