/*
 * Runs straight-line EVM bytecode against an EvmState that the caller builds with a gas limit.
 * Each step charges gas and looks up in kPops how many words the byte pops. It then pushes an
 * immediate or executes one table opcode. Arithmetic goes through from_u64 and low64, so only a
 * word's last eight bytes take part. A run ends at STOP, RETURN, REVERT, the end of code or the
 * first failure, and reports status, gas used and, on success, return data.
 */
#include "web3/evm.hpp"

#include <algorithm>
#include <cstring>

namespace tarvo::web3 {

EvmWord EvmWord::from_u64(uint64_t n) {
    EvmWord w;
    // Big-endian: byte 31 gets the lowest eight bits and bytes 0 to 23 stay zero; 258 gives bytes
    // 30 and 31 the values 1 and 2.
    for (int i = 0; i < 8; ++i) w.bytes[31 - i] = static_cast<uint8_t>(n >> (8 * i));
    return w;
}

uint64_t EvmWord::low64() const {
    uint64_t n = 0;
    // The upper 24 bytes are ignored, so any word reads as its low 64 bits only.
    for (int i = 24; i < 32; ++i) n = (n << 8) | bytes[i];
    return n;
}

namespace {

// The opcode table: name, byte, words taken from the stack.  PUSH1..PUSH32
// are decoded apart, as a range.
#define TARVO_EVM_OPCODES(X) \
    X(STOP, 0x00, 0)         \
    X(ADD, 0x01, 2)          \
    X(MUL, 0x02, 2)          \
    X(SUB, 0x03, 2)          \
    X(DIV, 0x04, 2)          \
    X(CALLDATALOAD, 0x35, 1) \
    X(CALLDATASIZE, 0x36, 0) \
    X(POP, 0x50, 1)          \
    X(MLOAD, 0x51, 1)        \
    X(MSTORE, 0x52, 2)       \
    X(SLOAD, 0x54, 1)        \
    X(SSTORE, 0x55, 2)       \
    X(RETURN, 0xF3, 2)       \
    X(REVERT, 0xFD, 0)

enum Opcode : uint8_t {
#define TARVO_EVM_ENUM(name, byte, pops) name = byte,
    TARVO_EVM_OPCODES(TARVO_EVM_ENUM)
#undef TARVO_EVM_ENUM
};

constexpr uint8_t kPush1 = 0x60;
constexpr uint8_t kPush32 = 0x7F;
constexpr uint64_t kGasPerInstruction = 3;

// Words an opcode takes, or -1 for a byte outside the table.
constexpr std::array<int8_t, 256> kPops = [] {
    std::array<int8_t, 256> t{};
    // Every byte starts at -1 and only table bytes and the 32 PUSH bytes are overwritten, so any
    // other byte, a jump included, is InvalidOpcode.
    t.fill(-1);
#define TARVO_EVM_POPS(name, byte, pops) t[byte] = pops;
    TARVO_EVM_OPCODES(TARVO_EVM_POPS)
#undef TARVO_EVM_POPS
    for (int b = kPush1; b <= kPush32; ++b) t[b] = 0;
    return t;
}();

// Whether [offset, offset + length) lies within `size` bytes, without wrap-around.
bool within(uint64_t offset, uint64_t length, size_t size) { return offset <= size && length <= size - offset; }

}  // namespace

EvmOutcome evm_run(EvmState& state, std::span<const uint8_t> code, const EvmEnvironment& env) {
    // The starting gas is kept so that stop can report gas_used as the difference.
    const uint64_t gas_limit = state.gas_remaining;
    EvmOutcome outcome;
    auto stop = [&](EvmStatus status) {
        outcome.status = status;
        outcome.gas_used = gas_limit - state.gas_remaining;
        // Only Success keeps return data.
        if (status != EvmStatus::Success) outcome.return_data.clear();
        return outcome;
    };
    // pop does no check of its own; the pops test before each opcode ensures enough words are
    // there.
    auto pop = [&] {
        const EvmWord w = state.stack.back();
        state.stack.pop_back();
        return w;
    };
    while (state.pc < code.size()) {
        // Gas is charged before the byte is decoded, so a failing instruction is paid for too.
        // With a limit of 10, three instructions use 9 and the fourth stops with OutOfGas and
        // gas_used 9.
        if (state.gas_remaining < kGasPerInstruction) return stop(EvmStatus::OutOfGas);
        state.gas_remaining -= kGasPerInstruction;
        const uint8_t op = code[state.pc++];
        const int8_t pops = kPops[op];
        if (pops < 0) {
            outcome.invalid_opcode = op;
            return stop(EvmStatus::InvalidOpcode);
        }
        // Stack underflow is a Fault, checked once per opcode from its kPops count.
        if (state.stack.size() < static_cast<size_t>(pops)) return stop(EvmStatus::Fault);
        if (op >= kPush1 && op <= kPush32) {
            const size_t n = op - kPush1 + 1u;
            // A push whose immediate runs past the end of the code is a Fault rather than being
            // zero-padded.
            if (code.size() - state.pc < n) return stop(EvmStatus::Fault);
            EvmWord w;
            // The n immediate bytes land right-aligned, so PUSH1 0x05 pushes the word 5.
            std::copy_n(code.begin() + static_cast<ptrdiff_t>(state.pc), n, w.bytes.end() - static_cast<ptrdiff_t>(n));
            state.pc += n;
            state.stack.push_back(w);
            continue;
        }
        switch (static_cast<Opcode>(op)) {
            case STOP: return stop(EvmStatus::Success);
            case ADD: {
                // a is the top word and b the one below it; the result wraps modulo 2^64.
                const uint64_t a = pop().low64(), b = pop().low64();
                state.stack.push_back(EvmWord::from_u64(a + b));
                break;
            }
            case MUL: {
                const uint64_t a = pop().low64(), b = pop().low64();
                state.stack.push_back(EvmWord::from_u64(a * b));
                break;
            }
            case SUB: {
                const uint64_t a = pop().low64(), b = pop().low64();
                // SUB takes top minus second: pushing 3 and then 10 leaves 7.
                state.stack.push_back(EvmWord::from_u64(a - b));
                break;
            }
            case DIV: {
                const uint64_t a = pop().low64(), b = pop().low64();
                // Division by zero yields 0 rather than a fault.
                state.stack.push_back(EvmWord::from_u64(b == 0 ? 0 : a / b));
                break;
            }
            case CALLDATALOAD: {
                const uint64_t offset = pop().low64();
                EvmWord w;
                // Call data reads as if zero-padded. With 10 bytes and offset 4, bytes 4 to 9 fill
                // the word's first six bytes and the rest stay zero. An offset at or past the end
                // gives the zero word.
                if (offset < env.call_data.size()) {
                    const size_t n = std::min<size_t>(32, env.call_data.size() - offset);
                    std::copy_n(env.call_data.begin() + static_cast<ptrdiff_t>(offset), n, w.bytes.begin());
                }
                state.stack.push_back(w);
                break;
            }
            case CALLDATASIZE: state.stack.push_back(EvmWord::from_u64(env.call_data.size())); break;
            case POP: state.stack.pop_back(); break;
            case MLOAD: {
                const uint64_t offset = pop().low64();
                // Regions ending past kEvmMemoryLimit fault. Below it, a read not wholly inside
                // current memory returns the zero word without growing memory.
                if (!within(offset, 32, kEvmMemoryLimit)) return stop(EvmStatus::Fault);
                EvmWord w;
                if (within(offset, 32, state.memory.size()))
                    std::copy_n(state.memory.begin() + static_cast<ptrdiff_t>(offset), 32, w.bytes.begin());
                state.stack.push_back(w);
                break;
            }
            case MSTORE: {
                const uint64_t offset = pop().low64();
                const EvmWord value = pop();
                if (!within(offset, 32, kEvmMemoryLimit)) return stop(EvmStatus::Fault);
                // Memory grows to end exactly at offset + 32; the limit check above keeps that sum
                // from overflowing.
                if (state.memory.size() < offset + 32) state.memory.resize(offset + 32);
                std::copy(value.bytes.begin(), value.bytes.end(), state.memory.begin() + static_cast<ptrdiff_t>(offset));
                break;
            }
            case SLOAD: {
                const EvmWord key = pop();
                const auto found = state.storage.find(key);
                // A missing key reads as the zero word.
                state.stack.push_back(found == state.storage.end() ? EvmWord{} : found->second);
                break;
            }
            case SSTORE: {
                const EvmWord key = pop();
                state.storage[key] = pop();
                break;
            }
            case RETURN: {
                // An out-of-range region is not a fault: the run still succeeds, with empty return
                // data.
                const uint64_t offset = pop().low64(), length = pop().low64();
                if (within(offset, length, state.memory.size()))
                    outcome.return_data.assign(state.memory.begin() + static_cast<ptrdiff_t>(offset),
                                               state.memory.begin() + static_cast<ptrdiff_t>(offset + length));
                return stop(EvmStatus::Success);
            }
            case REVERT: return stop(EvmStatus::Reverted);
        }
    }
    // Running off the end of the code counts as STOP.
    return stop(EvmStatus::Success);
}

}  // namespace tarvo::web3
