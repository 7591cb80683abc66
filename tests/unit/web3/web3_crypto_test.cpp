// Keccak-256 against published digests and, over many lengths around the
// 136-byte rate, against an independent implementation; BLAKE3's published
// digests; the EVM's 64-bit arithmetic on full words.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../child_process.hpp"
#include "kripto/blake3.hpp"
#include "kripto/pure_crypto.hpp"
#include "web3/crypto.hpp"
#include "web3/evm.hpp"

using namespace tarvo;

// Output is lower-case hex with a "0x" prefix, hence the prefix on each expected digest.
TEST(Keccak256, PublishedDigests) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
        {"abc", "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"},
        {"The quick brown fox jumps over the lazy dog",
         "4d741b6f1eb29cb2a9b9911c82f56fa8d73b04959d3d9d222895df6c0b28aa15"},
    };
    for (const auto& [input, digest] : cases)
        EXPECT_EQ(web3::web3_keccak256_hex(kripto::as_bytes(input)), "0x" + digest) << input;
}

// A non-zero exit from the import means the independent implementation is missing, so the test is
// skipped.
TEST(Keccak256, MatchesIndependentImplementationAcrossBlockBoundaries) {
    if (testing_support::run_child({"/usr/bin/python3", "-c", "import Cryptodome.Hash.keccak"}).status != 0)
        GTEST_SKIP() << "python3-pycryptodome is not installed";
    // A fixed seed makes every run hash the same inputs.
    std::mt19937 rng(46);
    std::vector<std::vector<uint8_t>> inputs;
    // 135, 136 and 137 straddle the first 136-byte block, 271 to 273 the second, and 408 is
    // exactly three blocks; each length appears four times. Random lengths from 0 to 600 then fill
    // the list up to 2000 inputs.
    for (size_t len : {0, 1, 135, 136, 137, 271, 272, 273, 408})
        for (int k = 0; k < 4; ++k) inputs.emplace_back(len);
    while (inputs.size() < 2000) inputs.emplace_back(rng() % 601);
    // Bytes are filled only after all lengths are chosen, drawing from the same seeded stream.
    for (auto& input : inputs)
        for (auto& b : input) b = static_cast<uint8_t>(rng());
    // The process id in the folder name keeps concurrent runs from sharing files.
    const auto dir = std::filesystem::temp_directory_path() / ("keccak_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream in(dir / "in.txt");
        for (const auto& input : inputs) in << kripto::hex_encode_lower(input) << "\n";
    }
    const std::string script =
        "import sys\nfrom Cryptodome.Hash import keccak\n"
        "for line in open(sys.argv[1]):\n"
        "    h = keccak.new(digest_bits=256); h.update(bytes.fromhex(line.strip())); print(h.hexdigest())\n";
    // The temporary stream is flushed and closed at the end of this statement.
    std::ofstream(dir / "k.py") << script;
    const testing_support::ChildRun python =
        testing_support::run_child({"/usr/bin/python3", (dir / "k.py").string(), (dir / "in.txt").string()});
    ASSERT_EQ(python.status, 0);
    std::istringstream out(python.out);
    std::string expected;
    for (const auto& input : inputs) {
        // This is an ASSERT so that a short python output stops the loop instead of comparing
        // against a stale line.
        ASSERT_TRUE(std::getline(out, expected));
        // On failure, only the input length is printed, which points at the block boundary
        // involved.
        EXPECT_EQ(web3::web3_keccak256_hex(input), "0x" + expected) << input.size();
    }
    std::filesystem::remove_all(dir);
}

TEST(Blake3, PublishedDigests) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
        {"abc", "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85"},
    };
    // Unlike the Keccak helper, the result here is plain lower-case hex with no prefix.
    for (const auto& [input, digest] : cases)
        EXPECT_EQ(kripto::hex_encode_lower(kripto::blake3_hash_words(kripto::as_bytes(input), kripto::kBlake3Iv, 0)),
                  digest)
            << input;
}

// The sum of two all-ones words keeps only its low 64 bits: 0xFF..FF + 0xFF..FF wraps to
// UINT64_MAX - 1, and the first 24 bytes of the returned word stay zero.
TEST(Evm, ArithmeticUsesTheLowSixtyFourBitsOfFullWords) {
    // PUSH32 ff..ff twice, ADD, PUSH1 0, MSTORE, PUSH1 32, PUSH1 0, RETURN
    std::vector<uint8_t> code = {0x7f};
    code.insert(code.end(), 32, 0xff);
    code.push_back(0x7f);
    code.insert(code.end(), 32, 0xff);
    code.insert(code.end(), {0x01, 0x60, 0x00, 0x52, 0x60, 0x20, 0x60, 0x00, 0xf3});
    web3::EvmState state(1000);
    // The braces give an empty environment, so there is no call data.
    const web3::EvmOutcome outcome = web3::evm_run(state, code, {});
    ASSERT_EQ(outcome.status, web3::EvmStatus::Success);
    EXPECT_EQ(outcome.gas_used, 24u);
    ASSERT_EQ(outcome.return_data.size(), 32u);
    web3::EvmWord word;
    std::copy(outcome.return_data.begin(), outcome.return_data.end(), word.bytes.begin());
    EXPECT_EQ(word.low64(), UINT64_MAX - 1);
    EXPECT_EQ(std::count(word.bytes.begin(), word.bytes.begin() + 24, 0), 24);
}

// Loading at offset 1 of aa bb cc yields bb cc followed by zeros. The SSTORE/SLOAD pair
// round-trips that word, and CALLDATASIZE pushes 3 above it.
TEST(Evm, StorageAndCallDataReadFullWords) {
    // CALLDATALOAD 1 (past the end zero-fills), SSTORE under key 7, SLOAD 7 back, CALLDATASIZE
    const std::vector<uint8_t> code = {0x60, 0x01, 0x35, 0x60, 0x07, 0x55, 0x60, 0x07, 0x54, 0x36};
    web3::EvmState state(1000);
    const web3::EvmOutcome outcome = web3::evm_run(state, code, web3::EvmEnvironment{{0xaa, 0xbb, 0xcc}});
    ASSERT_EQ(outcome.status, web3::EvmStatus::Success);
    // SSTORE pops both key and value, so only the loaded word and the size remain; index 0 is the
    // bottom of the stack.
    ASSERT_EQ(state.stack.size(), 2u);
    EXPECT_EQ(state.stack[0].bytes[0], 0xbb);
    EXPECT_EQ(state.stack[0].bytes[1], 0xcc);
    EXPECT_EQ(state.stack[0].bytes[2], 0x00);
    EXPECT_EQ(state.stack[1].low64(), 3u);
}
