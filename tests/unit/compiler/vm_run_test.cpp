// The VM's run loop on hand-built chunks: calls in register windows, the
// ends of a run, the refusals that keep any instruction stream safe, and the
// tier bookkeeping (loop promotion, call-site caches, guards, OSR entries).
#include <gtest/gtest.h>

#include "compiler/vm.hpp"

namespace tarvo {
namespace {

// Runs hand-assembled chunks through vm_run and checks the result, the error text and the VM's
// counters. op packs an opcode with registers a, b, c, a signed immediate and a 64-bit wide
// operand. machine puts the chunks in a fresh VM at Tier1Baseline, with chunk 0 as the entry. Jump
// offsets count from the next instruction. LoadConst's pool index is b plus c times 256. Call
// takes its destination from a, the first argument register from b, the argument count from c and
// the chunk from the immediate's low 16 bits.
Instruction op(OpCode code, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, int32_t imm = 0, uint64_t wide = 0) {
    // The immediate is stored as uint32_t, so a negative offset such as -7 keeps its
    // two's-complement bits.
    return Instruction{static_cast<uint8_t>(code), a, b, c, static_cast<uint32_t>(imm), wide};
}

Chunk chunk(std::vector<Instruction> code, std::vector<VmValue> constants = {}) {
    Chunk c;
    for (const Instruction& ins : code) chunk_emit(c, ins, 1);
    c.constants = std::move(constants);
    return c;
}

Vm machine(std::vector<Chunk> chunks) {
    Vm vm = vm_new();
    vm.chunks = std::move(chunks);
    vm.tier = JitTier::Tier1Baseline;
    return vm;
}

std::string run(Vm& vm) {
    auto r = vm_run(vm, 0);
    // Errors become "!" and the message, so either outcome compares as one string.
    return r.is_ok() ? vm_value_debug(r.value()) : "!" + r.error();
}

// fib(n) with each call in its own window: a callee no longer overwrites the
// registers of its caller.
Chunk fib_chunk() {
    // R0 holds n, constant 0 is 2 and constant 1 is 1. JumpIfFalse with offset 1 skips the Return
    // when n < 2 is false. The two calls put their results in R5 and R6, which the callee's window
    // cannot overwrite.
    return chunk(
        {
            op(OpCode::LoadConst, 1, 0), op(OpCode::Lt, 2, 0, 1), op(OpCode::JumpIfFalse, 2, 0, 0, 1),
            op(OpCode::Return, 0),                                                      // n < 2
            op(OpCode::LoadConst, 3, 1), op(OpCode::Sub, 4, 0, 3), op(OpCode::Call, 5, 4, 1, 1),  // fib(n-1)
            op(OpCode::LoadConst, 3, 0), op(OpCode::Sub, 4, 0, 3), op(OpCode::Call, 6, 4, 1, 1),  // fib(n-2)
            op(OpCode::Add, 7, 5, 6), op(OpCode::Return, 7),
        },
        {VmValue::integer(2), VmValue::integer(1)});
}

TEST(VmRun, CallsRunInRegisterWindows) {
    Vm vm = machine({chunk({op(OpCode::LoadConst, 0, 0), op(OpCode::Call, 1, 0, 1, 1), op(OpCode::Return, 1)},
                           {VmValue::integer(10)}),
                     fib_chunk()});
    EXPECT_EQ(run(vm), "Int(55)");
    // fib(10) makes 177 calls, counting the one from chunk 0: C(n) = 1 + C(n-1) + C(n-2) with C(0)
    // = C(1) = 1. Each call is also an inline-cache hit.
    EXPECT_EQ(vm.call_count, 177u);
    EXPECT_EQ(vm_ic_hits(vm), 177u);
}

TEST(VmRun, EndsOfARun) {
    struct Case {
        const char* name;
        std::vector<Chunk> chunks;
        std::string expected;
    };
    std::vector<Case> cases;
    cases.push_back({"Return before other instructions",
                     {chunk({op(OpCode::LoadConst, 0, 0), op(OpCode::Return, 0), op(OpCode::Halt)}, {VmValue::integer(7)})},
                     "Int(7)"});
    cases.push_back({"off the end of a called chunk gives Nil",
                     {chunk({op(OpCode::LoadConst, 1, 0), op(OpCode::Call, 1, 0, 0, 1), op(OpCode::Return, 1)},
                            {VmValue::integer(1)}),
                      chunk({})},
                     "Nil"});
    // A jump outside the chunk ends it as falling off the end does, so the result is R0 from the
    // first LoadConst.
    cases.push_back({"a jump past the end ends the chunk",
                     {chunk({op(OpCode::LoadConst, 0, 0), op(OpCode::Jump, 0, 0, 0, 100), op(OpCode::LoadConst, 0, 1)},
                            {VmValue::integer(1), VmValue::integer(2)})},
                     "Int(1)"});
    cases.push_back({"a jump below the start ends the chunk",
                     {chunk({op(OpCode::LoadConst, 0, 0), op(OpCode::Jump, 0, 0, 0, -100), op(OpCode::LoadConst, 0, 1)},
                            {VmValue::integer(1), VmValue::integer(2)})},
                     "Int(1)"});
    cases.push_back({"Call beyond the chunks",
                     {chunk({op(OpCode::Call, 0, 0, 0, 1)})},
                     "!Call: chunk index 1 tidak valid"});
    // 65536 + 3 has 3 in its low 16 bits, so the error names chunk 3.
    cases.push_back({"chunk index in the low 16 bits", {chunk({op(OpCode::Call, 0, 0, 0, 65536 + 3)})},
                     "!Call: chunk index 3 tidak valid"});
    cases.push_back({"TailCall beyond the chunks", {chunk({op(OpCode::TailCall, 0, 0, 0, 9)})},
                     "!TailCall: chunk index 9 tidak valid"});
    cases.push_back({"no natives", {chunk({op(OpCode::CallNative, 0, 0, 0, 4)})}, "!Native function id 4 tidak terdaftar"});
    // b = 0x34 and c = 0x12 form the pool index 0x1234 = 4660.
    cases.push_back({"LoadConst past the pool", {chunk({op(OpCode::LoadConst, 0, 0x34, 0x12)})},
                     "!LoadConst: konstanta 4660 tidak ada"});
    cases.push_back({"LoadConst past the pool after a Move",
                     {chunk({op(OpCode::Move, 1, 0), op(OpCode::LoadConst, 0, 1), op(OpCode::Add, 2, 1, 0)})},
                     "!LoadConst: konstanta 1 tidak ada"});
    cases.push_back({"opcode above 42", {chunk({Instruction{43}, Instruction{200}})}, "!Opcode tidak dikenal: 43"});
    cases.push_back({"a condition that is no truth value",
                     {chunk({op(OpCode::JumpIfFalse, 0, 0, 0, 1)})},
                     "!Kondisi bukan nilai kebenaran: Nil"});
    cases.push_back({"a huge ArrayNew is only a hint",
                     {chunk({op(OpCode::ArrayNew, 0, 0, 0, 0, UINT64_MAX), op(OpCode::ArrayLen, 0, 0)})}, "Int(0)"});
    for (Case& c : cases) {
        Vm vm = machine(std::move(c.chunks));
        EXPECT_EQ(run(vm), c.expected) << c.name;
    }
    Vm empty = vm_new();
    // A VM with no chunks returns Nil without executing anything.
    EXPECT_EQ(run(empty), "Nil");
    EXPECT_EQ(empty.executed_instructions, 0u);
}

TEST(VmRun, ArgumentsWrapAndAreCopiedBeforeTheCall) {
    // Call with b = 255 and c = 2 passes R255 and R0 as the callee's R0, R1.
    Vm vm = machine({chunk({op(OpCode::LoadConst, 255, 0), op(OpCode::LoadConst, 0, 1), op(OpCode::Call, 1, 255, 2, 1),
                            op(OpCode::Return, 1)},
                           {VmValue::string("a"), VmValue::string("b")}),
                     chunk({op(OpCode::Add, 2, 0, 1), op(OpCode::Return, 2)})});
    // The callee adds its R0 and R1, "a" + "b".
    EXPECT_EQ(run(vm), "String(\"ab\")");
}

TEST(VmRun, DeepRecursionEndsWithAnErrorAndTailCallsCountAsCalls) {
    Vm calls = machine({chunk({op(OpCode::Call, 0, 0, 0, 1)}), chunk({op(OpCode::Call, 0, 0, 0, 1)})});
    // Two chunks call each other without end until the depth limit stops the run. TailCall counts
    // toward the same limit.
    EXPECT_EQ(run(calls), std::string("!") + kVmCallDepthMessage);
    Vm tails = machine({chunk({op(OpCode::TailCall, 0, 0, 0, 1)}), chunk({op(OpCode::TailCall, 0, 0, 0, 1)})});
    EXPECT_EQ(run(tails), std::string("!") + kVmCallDepthMessage);
}

TEST(VmRun, CombinedInstructionsMeanWhatTheirPartsMean) {
    // `Move; LoadConst; Add` and `Move; LoadConst; Lt` run as groups when their
    // values are numbers, one by one otherwise; a jump may land inside a group.
    // A group whose temporaries (R3, R4 below) nothing else names leaves them
    // unwritten: a temporary named again, or R0 (the run's result), is written.
    const std::vector<VmValue> pool = {VmValue::integer(2), VmValue::string("x"), VmValue::floating(0.5)};
    struct Case {
        const char* name;
        std::vector<Instruction> code;
        std::string expected;
        uint64_t executed;
    };
    // executed_instructions counts every instruction of a group, so grouping never changes it. In
    // the jump case the Move is skipped, leaving R0 = 2, and 2 < 0.5 is false after five
    // instructions. In "a temporary read again", R2 = 2 + 2 and R6 = R2 + R3 = 6. With Halt the
    // result is R0, set to 2 by the Move.
    const Case cases[] = {
        {"ints, over a text in the destination",
         {op(OpCode::LoadConst, 5, 0), op(OpCode::LoadConst, 2, 1), op(OpCode::Move, 0, 5), op(OpCode::LoadConst, 1, 0),
          op(OpCode::Add, 2, 0, 1), op(OpCode::Return, 2)},
         "Int(4)", 6},
        {"a float operand",
         {op(OpCode::LoadConst, 5, 2), op(OpCode::Move, 0, 5), op(OpCode::LoadConst, 1, 0), op(OpCode::Mul, 2, 0, 1),
          op(OpCode::Return, 2)},
         "Float(1.0)", 5},
        {"a text operand",
         {op(OpCode::LoadConst, 5, 1), op(OpCode::Move, 0, 5), op(OpCode::LoadConst, 1, 0), op(OpCode::Add, 2, 0, 1),
          op(OpCode::Return, 2)},
         "String(\"x2\")", 5},
        {"a jump into the group",
         {op(OpCode::LoadConst, 0, 0), op(OpCode::Jump, 0, 0, 0, 1), op(OpCode::Move, 0, 5), op(OpCode::LoadConst, 1, 2),
          op(OpCode::Lt, 2, 0, 1), op(OpCode::Return, 2)},
         "Bool(false)", 5},
        {"unread temporaries, over a text in the destination",
         {op(OpCode::LoadConst, 2, 1), op(OpCode::LoadConst, 5, 0), op(OpCode::Move, 3, 5), op(OpCode::LoadConst, 4, 0),
          op(OpCode::Sub, 2, 3, 4), op(OpCode::Return, 2)},
         "Int(0)", 6},
        {"unread temporaries, a float operand",
         {op(OpCode::LoadConst, 5, 2), op(OpCode::Move, 3, 5), op(OpCode::LoadConst, 4, 0), op(OpCode::Gte, 2, 3, 4),
          op(OpCode::Return, 2)},
         "Bool(false)", 5},
        {"a temporary read again",
         {op(OpCode::LoadConst, 5, 0), op(OpCode::Move, 3, 5), op(OpCode::LoadConst, 4, 0), op(OpCode::Add, 2, 3, 4),
          op(OpCode::Add, 6, 2, 3), op(OpCode::Return, 6)},
         "Int(6)", 6},
        {"the result register as a temporary",
         {op(OpCode::LoadConst, 5, 0), op(OpCode::Move, 0, 5), op(OpCode::LoadConst, 4, 0), op(OpCode::Mul, 2, 0, 4),
          op(OpCode::Halt)},
         "Int(2)", 5},
    };
    for (const Case& c : cases) {
        Vm vm = machine({chunk(c.code, pool)});
        EXPECT_EQ(run(vm), c.expected) << c.name;
        EXPECT_EQ(vm.executed_instructions, c.executed) << c.name;
    }
}

TEST(VmRun, ComparisonsDecideTheirJumpAsTheirPartsWould) {
    // `Move; LoadConst; Lt; JumpIfFalse` on registers nothing else names is
    // decided in one step for Ints, one by one otherwise.
    const std::vector<VmValue> pool = {VmValue::integer(0), VmValue::integer(3), VmValue::integer(1),
                                       VmValue::floating(0.5)};
    // From Int 0 the loop adds 1 until 3, giving Int(3). From constant 3, the Float 0.5, it runs
    // 0.5, 1.5, 2.5, 3.5. Either way it executes 1 + 3 × 7 + 4 for the last test + 1 for Return =
    // 27.
    for (const auto& [start, expected] : {std::pair{0, "Int(3)"}, std::pair{3, "Float(3.5)"}}) {
        Vm vm = machine({chunk({op(OpCode::LoadConst, 1, static_cast<uint8_t>(start)), op(OpCode::Move, 3, 1),
                                op(OpCode::LoadConst, 4, 1), op(OpCode::Lt, 5, 3, 4), op(OpCode::JumpIfFalse, 5, 0, 0, 3),
                                op(OpCode::LoadConst, 6, 2), op(OpCode::Add, 1, 1, 6), op(OpCode::Jump, 0, 0, 0, -7),
                                op(OpCode::Return, 1)},
                               pool)});
        EXPECT_EQ(run(vm), expected);
        EXPECT_EQ(vm.executed_instructions, 27u) << expected;
    }
}

// A loop whose backward jump is taken `times` times.
Chunk counting_loop(int64_t times) {
    // The JumpIfTrue at pc 5 goes back to the Add at pc 3 (6 - 3). R0 grows by 1 while below times
    // + 1, so the jump is taken exactly times times and the result is times + 1.
    return chunk({op(OpCode::LoadConst, 0, 0), op(OpCode::LoadConst, 1, 1), op(OpCode::LoadConst, 2, 2),
                  op(OpCode::Add, 0, 0, 1), op(OpCode::Lt, 3, 0, 2), op(OpCode::JumpIfTrue, 3, 0, 0, -3)},
                 {VmValue::integer(0), VmValue::integer(1), VmValue::integer(times + 1)});
}

TEST(VmTiers, LoopsArePromotedOnTheirTwentyFifthBackwardJump) {
    struct Case {
        int64_t jumps;
        JitTier tier;
        uint32_t osr;
    };
    const Case cases[] = {{24, JitTier::Tier1Baseline, 0}, {25, JitTier::Tier2OptimizingOsr, 1},
                          {100, JitTier::Tier2OptimizingOsr, 1}};
    for (const Case& c : cases) {
        Vm vm = machine({counting_loop(c.jumps)});
        EXPECT_EQ(run(vm), vm_value_debug(VmValue::integer(c.jumps + 1)));
        EXPECT_EQ(vm.tier, c.tier) << c.jumps;
        EXPECT_EQ(vm.osr_entries, c.osr) << c.jumps;
        // Back jumps are counted per chunk and target pc, here chunk 0, pc 3.
        EXPECT_EQ(vm_back_jump_count(vm, 0, 3), static_cast<uint32_t>(c.jumps));
    }
    // A loop promoted in one run is not promoted again in the next.
    Vm vm = machine({counting_loop(30)});
    run(vm);
    run(vm);
    // A second run takes 30 more back jumps but adds no OSR entry.
    EXPECT_EQ(vm.osr_entries, 1u);
    EXPECT_TRUE(vm_loop_promoted(vm, 0, 3));
    // Two loops, two promotions; targets outside a chunk count too.
    Vm other = vm_new();
    for (int i = 0; i < 25; ++i) vm_count_back_jump(other, 7, 1000);
    EXPECT_EQ(other.osr_entries, 1u);
    // Once the target is promoted, a further count returns false.
    EXPECT_FALSE(vm_count_back_jump(other, 7, 1000));
}

TEST(VmTiers, CallSiteCachesCountKindsUpToFour) {
    // Calls from one site with first arguments of five kinds.
    std::vector<VmValue> kinds = {VmValue::integer(1), VmValue::floating(1), VmValue::string("s"), VmValue::boolean(true),
                                  VmValue::array()};
    // Three sites, each with its own cache.
    Vm vm = vm_new();
    // Each call passes R0 to the empty chunk 1 and writes R9.
    vm.chunks = {chunk({op(OpCode::Call, 9, 0, 1, 1), op(OpCode::Call, 9, 0, 1, 1), op(OpCode::Call, 9, 0, 1, 1)},
                       {}),
                 chunk({})};
    vm.registers[0] = VmValue::integer(1);
    run(vm);
    ASSERT_EQ(vm.call_site_caches.size(), 3u);  // three sites, three caches
    EXPECT_EQ(vm_ic_hits(vm), 3u);
    // Cache keys put the chunk index in the high 16 bits and the pc in the low, so the call at pc
    // 1 of chunk 0 is key 1.
    const uint32_t site = (0u << 16) | 1u;
    EXPECT_EQ(vm.call_site_caches.at(site).entries.at(0).type_tag, static_cast<uint32_t>(VmTag::Int));

    Vm poly = vm_new();
    poly.chunks = {chunk({op(OpCode::Call, 9, 0, 1, 1)}), chunk({})};
    for (const VmValue& k : kinds) {
        poly.registers[0] = k;
        run(poly);
    }
    // All five kinds reach the same site, so the cache keeps four entries, is marked megamorphic
    // and counts 4 hits over 5 calls.
    const CallSiteCache& cache = poly.call_site_caches.at(1);
    EXPECT_EQ(cache.entries.size(), 4u);
    EXPECT_TRUE(cache.megamorphic);
    EXPECT_EQ(vm_ic_hits(poly), 4u);
    EXPECT_EQ(poly.call_count, 5u);
}

TEST(VmTiers, GuardsRecordBailOutsAndOsrEntriesJump) {
    Vm vm = machine({chunk({op(OpCode::LoadConst, 0, 0), op(OpCode::GuardType, 0, 0, 0, static_cast<int32_t>(VmTag::Int)),
                            op(OpCode::GuardType, 0, 0, 0, static_cast<int32_t>(VmTag::Float)), op(OpCode::Halt)},
                           {VmValue::integer(5)})});
    EXPECT_EQ(run(vm), "Int(5)");
    // The Int guard passes. The Float guard fails on Int(5), logging one bail-out and dropping to
    // the interpreter tier, while the run goes on to Halt.
    ASSERT_EQ(vm.deopt_log.size(), 1u);
    EXPECT_EQ(vm.tier, JitTier::Tier0Interpreter);
    // The logged pc is 3, the instruction after the failing guard at pc 2, and the snapshot holds
    // R0.
    EXPECT_EQ(vm.deopt_log[0].pc, 3u);
    EXPECT_EQ(vm.deopt_log[0].reason.expected, static_cast<uint32_t>(VmTag::Float));
    EXPECT_EQ(vm.deopt_log[0].reason.actual, static_cast<uint32_t>(VmTag::Int));
    ASSERT_EQ(vm.deopt_log[0].snapshot.size(), 1u);
    EXPECT_EQ(vm.deopt_log[0].snapshot[0].first, 0);

    // Ten calls raise the bailed-out tier again.
    std::vector<Instruction> calls(10, op(OpCode::Call, 1, 0, 0, 1));
    Vm again = machine({chunk(calls), chunk({})});
    // From the interpreter tier, ten calls to the empty chunk raise the tier back to
    // Tier1Baseline.
    again.tier = JitTier::Tier0Interpreter;
    run(again);
    EXPECT_EQ(again.tier, JitTier::Tier1Baseline);

    // OsrEntry's wide operand 2 is the target pc. The jump skips the Halt, loads 3 into R0 and
    // falls off the end, counting one OSR entry and moving to Tier2OptimizingOsr.
    Vm osr = machine({chunk({op(OpCode::OsrEntry, 0, 0, 0, 0, 2), op(OpCode::Halt), op(OpCode::LoadConst, 0, 0)},
                            {VmValue::integer(3)})});
    EXPECT_EQ(run(osr), "Int(3)");
    EXPECT_EQ(osr.osr_entries, 1u);
    EXPECT_EQ(osr.tier, JitTier::Tier2OptimizingOsr);
}

}  // namespace
}  // namespace tarvo
