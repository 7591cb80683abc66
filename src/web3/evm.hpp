// A small EVM: straight-line bytecode (no jumps) over 32-byte words whose
// arithmetic uses the low 64 bits, a flat 3 gas per instruction, and fresh
// stack, memory and storage for every run.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace tarvo::web3 {

// A 32-byte big-endian word; numbers are read from and written to its last
// eight bytes.
struct EvmWord {
    std::array<uint8_t, 32> bytes{};

    static EvmWord from_u64(uint64_t n);
    uint64_t low64() const;
    auto operator<=>(const EvmWord&) const = default;
};

// The memory never grows beyond this: an MSTORE or MLOAD whose region would
// end past it stops the run with a Fault instead of allocating.
inline constexpr uint64_t kEvmMemoryLimit = uint64_t{16} << 20;

struct EvmState {
    std::vector<EvmWord> stack;
    std::vector<uint8_t> memory;
    std::map<EvmWord, EvmWord> storage;
    size_t pc = 0;
    uint64_t gas_remaining = 0;

    explicit EvmState(uint64_t gas_limit) : gas_remaining(gas_limit) { stack.reserve(1024); }
};

struct EvmEnvironment {
    std::vector<uint8_t> call_data;
};

enum class EvmStatus : uint8_t { Success, Reverted, OutOfGas, InvalidOpcode, Fault };

struct EvmOutcome {
    std::vector<uint8_t> return_data;
    uint64_t gas_used = 0;
    EvmStatus status = EvmStatus::Success;
    uint8_t invalid_opcode = 0;  // with InvalidOpcode
};

EvmOutcome evm_run(EvmState& state, std::span<const uint8_t> code, const EvmEnvironment& env);

}  // namespace tarvo::web3
