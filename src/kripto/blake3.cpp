/*
 * Computes a 32-byte BLAKE3-style digest of a byte span. The input is cut into 1024-byte chunks
 * and each chunk into 64-byte blocks. chunk_value chains compress over one chunk's blocks,
 * starting from the caller's key words. blake3_hash_words then pairs the resulting chaining values
 * level by level into parent compressions until one root is left. Every compression gets the
 * caller's base flags, so the key words and the flags together choose the mode, and the root's
 * eight words are written out little-endian.
 */
#include "kripto/blake3.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace tarvo::kripto {

namespace {

// Input of at most this many bytes is a single chunk and is hashed with no parent nodes.
constexpr size_t kChunkLen = 1024;
constexpr size_t kBlockLen = 64;
constexpr uint8_t kMessagePermutation[16] = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

// One quarter-round on four state words. It adds the message words x and y and rotates by 16, 12,
// 8 and 7. It updates s in place, so the order of the calls within a round matters.
void mix(uint32_t s[16], int a, int b, int c, int d, uint32_t x, uint32_t y) {
    s[a] = s[a] + s[b] + x;
    s[d] = std::rotr(s[d] ^ s[a], 16);
    s[c] = s[c] + s[d];
    s[b] = std::rotr(s[b] ^ s[c], 12);
    s[a] = s[a] + s[b] + y;
    s[d] = std::rotr(s[d] ^ s[a], 8);
    s[c] = s[c] + s[d];
    s[b] = std::rotr(s[b] ^ s[c], 7);
}

// The first eight words of the compression output, which are the chaining
// value and, for the root, the digest.
Blake3Key compress(const Blake3Key& cv, const uint8_t block[kBlockLen], uint64_t counter, uint32_t block_len,
                   uint32_t flags) {
    // Message words are read little-endian, so the result does not depend on the host byte order.
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
               uint32_t{block[4 * i + 3]} << 24;
    // The state holds the chaining value, the first four IV words, the 64-bit counter split into
    // low then high, the block length and the flags, so each of these changes the output.
    uint32_t s[16] = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
                      kBlake3Iv[0], kBlake3Iv[1], kBlake3Iv[2], kBlake3Iv[3],
                      static_cast<uint32_t>(counter), static_cast<uint32_t>(counter >> 32), block_len, flags};
    // Each of the seven rounds does four column mixes, then four diagonal mixes, then reorders the
    // message words by kMessagePermutation for the next round.
    for (int round = 0; round < 7; ++round) {
        mix(s, 0, 4, 8, 12, m[0], m[1]);
        mix(s, 1, 5, 9, 13, m[2], m[3]);
        mix(s, 2, 6, 10, 14, m[4], m[5]);
        mix(s, 3, 7, 11, 15, m[6], m[7]);
        mix(s, 0, 5, 10, 15, m[8], m[9]);
        mix(s, 1, 6, 11, 12, m[10], m[11]);
        mix(s, 2, 7, 8, 13, m[12], m[13]);
        mix(s, 3, 4, 9, 14, m[14], m[15]);
        uint32_t permuted[16];
        for (int i = 0; i < 16; ++i) permuted[i] = m[kMessagePermutation[i]];
        std::memcpy(m, permuted, sizeof m);
    }
    Blake3Key out;
    // The two state halves are XORed together, and only these eight words are kept.
    for (int i = 0; i < 8; ++i) out[i] = s[i] ^ s[i + 8];
    return out;
}

Blake3Key chunk_value(std::span<const uint8_t> chunk, uint64_t index, const Blake3Key& key, uint32_t flags) {
    Blake3Key cv = key;
    // An empty chunk still gets one all-zero block of length 0, so empty input has a defined
    // digest. For example, 130 bytes give 3 blocks of 64, 64 and 2 bytes.
    const size_t blocks = chunk.empty() ? 1 : (chunk.size() + kBlockLen - 1) / kBlockLen;
    for (size_t b = 0; b < blocks; ++b) {
        // The block is zero-filled so that a short last block is padded with zeros, while its true
        // length goes in block_len.
        uint8_t block[kBlockLen] = {};
        const size_t len = std::min(kBlockLen, chunk.size() - b * kBlockLen);
        if (len != 0) std::memcpy(block, chunk.data() + b * kBlockLen, len);
        uint32_t f = flags;
        // These flags mark the first and last block of the chunk, so a one-block chunk carries
        // both.
        if (b == 0) f |= kBlake3ChunkStart;
        if (b + 1 == blocks) f |= kBlake3ChunkEnd;
        // Every block of a chunk uses the chunk's index as its counter.
        cv = compress(cv, block, index, static_cast<uint32_t>(len), f);
    }
    return cv;
}

}  // namespace

std::array<uint8_t, 32> blake3_hash_words(std::span<const uint8_t> input, const Blake3Key& key, uint32_t base_flags) {
    Blake3Key root;
    // A single chunk is its own root, so the root flag goes on its compressions instead of on a
    // parent.
    if (input.size() <= kChunkLen) {
        root = chunk_value(input, 0, key, base_flags | kBlake3Root);
    } else {
        std::vector<Blake3Key> level;
        level.reserve((input.size() + kChunkLen - 1) / kChunkLen);
        // For example, 2500 bytes give chunks 0, 1 and 2 of 1024, 1024 and 452 bytes.
        for (size_t off = 0, i = 0; off < input.size(); off += kChunkLen, ++i)
            level.push_back(chunk_value(input.subspan(off, std::min(kChunkLen, input.size() - off)), i, key,
                                        base_flags));
        while (level.size() > 1) {
            // Only the last merge, of the final two values, carries the root flag.
            const uint32_t flags = base_flags | kBlake3Parent | (level.size() == 2 ? kBlake3Root : 0u);
            std::vector<Blake3Key> next;
            next.reserve((level.size() + 1) / 2);
            // Neighbours are paired left with right. The parent block is the left value's 32 bytes
            // followed by the right value's, each word little-endian. Parents use the key words,
            // counter 0 and the full 64-byte length.
            for (size_t i = 0; i + 1 < level.size(); i += 2) {
                uint8_t block[kBlockLen];
                for (int w = 0; w < 8; ++w)
                    for (int b = 0; b < 4; ++b) {
                        block[4 * w + b] = static_cast<uint8_t>(level[i][w] >> (8 * b));
                        block[32 + 4 * w + b] = static_cast<uint8_t>(level[i + 1][w] >> (8 * b));
                    }
                next.push_back(compress(key, block, 0, kBlockLen, flags));
            }
            // An odd value left over moves up a level unchanged. For example, 3 chunks give
            // [p(c0,c1), c2] and then the root p(p01, c2).
            if (level.size() % 2 != 0) next.push_back(level.back());
            level = std::move(next);
        }
        root = level[0];
    }
    std::array<uint8_t, 32> out;
    // The root words are emitted low byte first, so word 0 fills bytes 0 to 3.
    for (int w = 0; w < 8; ++w)
        for (int b = 0; b < 4; ++b) out[4 * w + b] = static_cast<uint8_t>(root[w] >> (8 * b));
    return out;
}

}  // namespace tarvo::kripto
