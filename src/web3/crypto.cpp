/*
 * Computes Keccak-256 by absorbing the input in 136-byte blocks into a 25-lane state permuted by
 * keccak_f1600, then taking the first four lanes as the digest. The hex and checksum helpers build
 * on that digest. Address parsing strips prefixes, decodes hex strictly and demands exactly 20
 * bytes. parse_address_word turns the two fault kinds into the user-facing messages.
 */
#include "web3/crypto.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kripto/pure_crypto.hpp"
#include "stdlib/json_pure.hpp"

namespace tarvo::web3 {

namespace {

// Rate in bytes: 17 of the 25 eight-byte lanes take input, and absorb_block never touches the
// other 8.
constexpr size_t kRate = 136;

// One constant per round, so keccak_f1600 runs 24 rounds.
constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

// Rho offsets and pi destinations, following lane 1 around the pi cycle.
constexpr int kRho[24] = {1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 2, 14, 27, 41, 56, 8, 25, 43, 62, 18, 39, 61, 20, 44};
constexpr int kPi[24] = {10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4, 15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1};

// The loops are unrolled so that the state stays in registers.
void keccak_f1600(uint64_t a[25]) {
    for (uint64_t rc : kRoundConstants) {
        uint64_t c[5];
#pragma GCC unroll 5
        // Theta: c holds each column's parity, and each lane then takes the parity of the column
        // to its left and the rotated parity of the column to its right.
        for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
#pragma GCC unroll 5
        for (int x = 0; x < 5; ++x) {
            const uint64_t d = c[(x + 4) % 5] ^ std::rotl(c[(x + 1) % 5], 1);
#pragma GCC unroll 5
            for (int y = 0; y < 25; y += 5) a[y + x] ^= d;
        }
        // Rho and pi in one pass. Lane 0 is neither moved nor rotated, so the cycle starts from
        // lane 1. Each step puts the carried lane, rotated, where kPi says and picks up the lane
        // it displaces.
        uint64_t carried = a[1];
#pragma GCC unroll 24
        for (int i = 0; i < 24; ++i) {
            const int j = kPi[i];
            const uint64_t next = a[j];
            a[j] = std::rotl(carried, kRho[i]);
            carried = next;
        }
#pragma GCC unroll 5
        // Chi works row by row on a copy, since each new lane reads two neighbours that the loop
        // would otherwise already have overwritten.
        for (int y = 0; y < 25; y += 5) {
            const uint64_t row[5] = {a[y], a[y + 1], a[y + 2], a[y + 3], a[y + 4]};
#pragma GCC unroll 5
            for (int x = 0; x < 5; ++x) a[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
        }
        // Iota: only lane 0 takes the round constant.
        a[0] ^= rc;
    }
}

void absorb_block(uint64_t state[25], const uint8_t* block) {
    for (size_t i = 0; i < kRate / 8; ++i) {
        uint64_t lane;
        std::memcpy(&lane, block + 8 * i, 8);
        // Lanes are read little-endian whatever the host, so big-endian machines give the same
        // digest.
        if constexpr (std::endian::native == std::endian::big) lane = __builtin_bswap64(lane);
        state[i] ^= lane;
    }
    keccak_f1600(state);
}

std::string_view trimmed(std::string_view text) { return trim_pure_white_space(text); }

}  // namespace

Digest keccak256(std::span<const uint8_t> bytes) {
    uint64_t state[25] = {};
    size_t offset = 0;
    // Full blocks are absorbed straight from the input; offset never passes bytes.size(), so the
    // subtraction cannot wrap.
    for (; bytes.size() - offset >= kRate; offset += kRate) absorb_block(state, bytes.data() + offset);
    uint8_t last[kRate] = {};
    const size_t rest = bytes.size() - offset;
    if (rest != 0) std::memcpy(last, bytes.data() + offset, rest);
    // Padding puts 0x01 after the data and 0x80 in the block's last byte. With 135 leftover bytes
    // both land in byte 135, giving 0x81. An input of exactly 136 bytes gets a whole block of
    // padding alone.
    last[rest] ^= 0x01;
    last[kRate - 1] ^= 0x80;
    absorb_block(state, last);
    Digest out;
    // The digest is the first four lanes, 32 bytes, written back little-endian.
    for (size_t i = 0; i < 4; ++i) {
        uint64_t lane = state[i];
        if constexpr (std::endian::native == std::endian::big) lane = __builtin_bswap64(lane);
        std::memcpy(out.data() + 8 * i, &lane, 8);
    }
    return out;
}

std::string web3_keccak256_hex(std::span<const uint8_t> bytes) { return "0x" + kripto::hex_encode_lower(keccak256(bytes)); }

std::string web3_checksum_address(const Address& address) {
    const std::string digits = kripto::hex_encode_lower(address);
    // The digest is taken over the 40 lower-case ASCII digits, not the 20 bytes; only its first 40
    // hex digits are consulted.
    const std::string hashed = kripto::hex_encode_lower(keccak256(std::string_view(digits)));
    std::string out = "0x";
    out.reserve(42);
    for (size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        const bool high = hashed[i] >= '8';
        // Only letters change: digit 'a' under hashed digit '9' becomes 'A', while '0' to '9' stay
        // as they are.
        out.push_back(c >= 'a' && high ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return out;
}

std::string_view strip_hex_prefixes(std::string_view text) {
    text = trimmed(text);
    while (text.starts_with("0x")) text.remove_prefix(2);
    while (text.starts_with("0X")) text.remove_prefix(2);
    return text;
}

Result<Address, AddressFault> parse_address(std::string_view text) {
    auto bytes = kripto::hex_decode_strict(strip_hex_prefixes(text));
    if (!bytes.is_ok()) return Err(AddressFault{AddressFault::Kind::Hex, bytes.error()});
    // A well-formed hex text of the wrong size, say 19 or 32 bytes, fails here without decoder
    // text.
    if (bytes.value().size() != 20) return Err(AddressFault{AddressFault::Kind::Length, {}});
    Address a;
    std::copy(bytes.value().begin(), bytes.value().end(), a.begin());
    return a;
}

Result<Word, std::string> parse_address_word(std::string_view text) {
    auto address = parse_address(text);
    if (!address.is_ok()) {
        if (address.error().kind == AddressFault::Kind::Hex)
            return Err("Format hex address salah: " + address.error().hex_fault);
        return Err(std::string("Address harus sepanjang 20 byte (40 karakter hex)"));
    }
    Word w{};
    // Right-aligned: bytes 0 to 11 of the word stay zero and the address fills bytes 12 to 31.
    std::copy(address.value().begin(), address.value().end(), w.begin() + 12);
    return w;
}

}  // namespace tarvo::web3
