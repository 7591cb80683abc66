// BLAKE3 with a 32-byte output, in its hash, keyed-hash and derive-key modes
// (the mode is the key words and base flags the caller passes).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tarvo::kripto {

using Blake3Key = std::array<uint32_t, 8>;

inline constexpr Blake3Key kBlake3Iv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                        0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

enum Blake3Flag : uint32_t {
    kBlake3ChunkStart = 1,
    kBlake3ChunkEnd = 2,
    kBlake3Parent = 4,
    kBlake3Root = 8,
    kBlake3KeyedHash = 16,
    kBlake3DeriveKeyContext = 32,
    kBlake3DeriveKeyMaterial = 64,
};

// `base_flags` are ORed into every compression: 0 with the IV for a plain hash.
std::array<uint8_t, 32> blake3_hash_words(std::span<const uint8_t> input, const Blake3Key& key, uint32_t base_flags);

}  // namespace tarvo::kripto
