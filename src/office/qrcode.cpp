// The QR encoder: bit stream, Reed-Solomon error correction over GF(256),
// function patterns, the zigzag data placement, mask 0 and the format bits.
#include "office/qrcode.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

namespace tarvo::office {

namespace {

// capacity is the number of data bytes that fit after the byte-mode header. The data codewords are
// split evenly across blocks, and each block gets ec_per_block EC codewords. For version 1, 16
// codewords are 128 bits; the 4+8 header leaves 116 bits, so 14 whole bytes.
struct QrVersion {
    uint32_t capacity;  // data bytes
    uint32_t data_codewords;
    uint32_t ec_per_block;
    uint32_t blocks;
    uint32_t alignment;  // the second alignment centre; 0 for none
};

// Versions 1 to 6 in order; the index is version − 1.
constexpr QrVersion kVersions[6] = {
    {14, 16, 10, 1, 0}, {26, 28, 16, 1, 18}, {42, 44, 26, 1, 22},
    {62, 64, 18, 2, 26}, {84, 86, 24, 2, 30}, {106, 108, 16, 4, 34},
};

// GF(256) with the polynomial 0x11D and generator 2.
struct Galois {
    std::array<uint8_t, 256> exp{};
    std::array<uint8_t, 256> log{};

    // Builds exp by repeated doubling reduced by 0x11D, and log as its inverse for nonzero values.
    // log[0] is never set, and mul never reads it. exp[255] repeats exp[0] because a^255 = 1.
    Galois() {
        uint32_t x = 1;
        for (uint32_t i = 0; i < 255; ++i) {
            exp[i] = static_cast<uint8_t>(x);
            log[x] = static_cast<uint8_t>(i);
            x <<= 1;
            if (x & 0x100) x ^= 0x11D;
        }
        exp[255] = exp[0];
    }
    // Multiplies as a^((log a + log b) mod 255). Zero is handled first because it has no
    // logarithm.
    uint8_t mul(uint8_t a, uint8_t b) const {
        if (a == 0 || b == 0) return 0;
        return exp[(log[a] + log[b]) % 255];
    }
};

// The generator (x - a^0)...(x - a^(e-1)), leading coefficient first.
std::vector<uint8_t> generator(const Galois& gf, uint32_t e) {
    // Each round multiplies by (x + a^i), since subtraction equals addition in GF(2^8). The result
    // has e+1 coefficients with g[0] = 1; e = 1 gives {1, 1}.
    std::vector<uint8_t> g{1};
    for (uint32_t i = 0; i < e; ++i) {
        std::vector<uint8_t> next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            next[k] ^= g[k];
            next[k + 1] ^= gf.mul(g[k], gf.exp[i]);
        }
        g = std::move(next);
    }
    return g;
}

// Polynomial long division of the n data bytes, shifted by x^e, by g. rem[0] is the current
// leading term. Because g[0] is 1, only g[1..] is applied, and the e-byte remainder is the block's
// EC codewords.
std::vector<uint8_t> ec_codewords(const Galois& gf, const std::vector<uint8_t>& g, const uint8_t* data, size_t n) {
    std::vector<uint8_t> rem(g.size() - 1, 0);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t factor = data[i] ^ rem[0];
        rem.erase(rem.begin());
        rem.push_back(0);
        if (factor != 0)
            for (size_t k = 0; k < rem.size(); ++k) rem[k] ^= gf.mul(g[k + 1], factor);
    }
    return rem;
}

// Builds the byte-mode stream: the 0100 mode indicator, an 8-bit length (enough, since the largest
// capacity is 106), and the bytes. Then come a terminator of up to four zero bits, zero padding to
// a byte boundary, and the pad bytes EC and 11 alternating until data_codewords is reached. For
// example, 14 bytes in version 1 use 4+8+112 = 124 bits, leaving exactly 4 terminator bits and no
// pad bytes.
std::vector<uint8_t> data_codewords(std::string_view data, const QrVersion& v) {
    std::vector<bool> bits;
    auto put = [&bits](uint32_t value, int count) {
        for (int b = count - 1; b >= 0; --b) bits.push_back((value >> b) & 1);
    };
    put(0b0100, 4);
    put(static_cast<uint32_t>(data.size()), 8);
    for (char c : data) put(static_cast<unsigned char>(c), 8);
    const size_t capacity_bits = v.data_codewords * 8;
    // Through qr_encode_bytes the version is chosen so that header and data fit in capacity_bits.
    // The min then only shortens the terminator when fewer than four bits remain.
    put(0, static_cast<int>(std::min<size_t>(4, capacity_bits - bits.size())));
    while (bits.size() % 8 != 0) bits.push_back(false);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t b = 0;
        for (size_t k = 0; k < 8; ++k) b = static_cast<uint8_t>(b << 1 | bits[i + k]);
        bytes.push_back(b);
    }
    for (bool even = true; bytes.size() < v.data_codewords; even = !even) bytes.push_back(even ? 0xEC : 0x11);
    return bytes;
}

using Grid = std::vector<std::vector<bool>>;

// First clears a 9×9 area around the 7×7 pattern, clipped to the grid, as the light separator.
// Then it draws a dark outer ring, a light ring and a dark 3×3 core. Every cell is marked as
// function so that data placement skips it.
void qr_place_finder_pattern(Grid& modules, Grid& function, int top, int left, int size) {
    for (int r = top - 1; r <= top + 7; ++r)
        for (int c = left - 1; c <= left + 7; ++c)
            if (r >= 0 && r < size && c >= 0 && c < size) {
                modules[r][c] = false;
                function[r][c] = true;
            }
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            const bool ring = r == 0 || r == 6 || c == 0 || c == 6;
            const bool core = r >= 2 && r <= 4 && c >= 2 && c <= 4;
            modules[top + r][left + c] = ring || core;
            function[top + r][left + c] = true;
        }
    }
}

}  // namespace

// Expects a version from 1 to 6. Splits the data codewords into v.blocks equal blocks (version 6:
// 108 / 4 = 27 each) and computes each block's EC with one shared generator. Then it interleaves
// byte i of every block in turn, followed by EC byte i of every block.
std::vector<uint8_t> qr_final_codewords(std::string_view data, uint32_t version) {
    const QrVersion& v = kVersions[version - 1];
    const std::vector<uint8_t> bytes = data_codewords(data, v);
    const Galois gf;
    const std::vector<uint8_t> g = generator(gf, v.ec_per_block);
    const size_t block_len = v.data_codewords / v.blocks;
    std::vector<std::vector<uint8_t>> ec;
    for (size_t b = 0; b < v.blocks; ++b) ec.push_back(ec_codewords(gf, g, bytes.data() + b * block_len, block_len));
    std::vector<uint8_t> out;
    for (size_t i = 0; i < block_len; ++i)
        for (size_t b = 0; b < v.blocks; ++b) out.push_back(bytes[b * block_len + i]);
    for (size_t i = 0; i < v.ec_per_block; ++i)
        for (size_t b = 0; b < v.blocks; ++b) out.push_back(ec[b][i]);
    return out;
}

Result<QrSymbol, std::string> qr_encode_bytes(std::string_view data) {
    uint32_t version = 1;
    while (version <= 6 && data.size() > kVersions[version - 1].capacity) ++version;
    if (version > 6)
        return Err(fmt::format("Panjang data ({} byte) melebihi kapasitas maksimum QR Code Versi 6", data.size()));
    const QrVersion& v = kVersions[version - 1];
    // The side is 4 × version + 17: 21 for version 1, 41 for version 6.
    const int size = static_cast<int>(4 * version + 17);
    const std::vector<uint8_t> codewords = qr_final_codewords(data, version);

    Grid modules(size, std::vector<bool>(size, false));
    Grid function(size, std::vector<bool>(size, false));
    qr_place_finder_pattern(modules, function, 0, 0, size);
    qr_place_finder_pattern(modules, function, 0, size - 7, size);
    qr_place_finder_pattern(modules, function, size - 7, 0, size);
    // Timing patterns on row 6 and column 6 between the finders, dark on even indices. Cells
    // already claimed are left as they are.
    for (int i = 8; i <= size - 9; ++i) {
        for (auto [r, c] : {std::pair{6, i}, std::pair{i, 6}}) {
            if (function[r][c]) continue;
            modules[r][c] = i % 2 == 0;
            function[r][c] = true;
        }
    }
    // The always-dark module sits at row size − 8 beside the lower-left finder, e.g. row 13 in a
    // 21-module symbol.
    const int dark_row = static_cast<int>(4 * version + 9);
    modules[dark_row][8] = true;
    function[dark_row][8] = true;
    if (v.alignment != 0) {
        // The centres are all pairs from {6, alignment}. Three of the pairs fall inside finder
        // patterns and are skipped by the function check, so only (alignment, alignment) is drawn,
        // e.g. (18, 18) in version 2.
        const int centres[2] = {6, static_cast<int>(v.alignment)};
        for (int r : centres) {
            for (int c : centres) {
                if (function[r][c]) continue;
                for (int dr = -2; dr <= 2; ++dr) {
                    for (int dc = -2; dc <= 2; ++dc) {
                        // Cells at distance 1 form the light ring; the centre and the distance-2
                        // ring are dark.
                        modules[r + dr][c + dc] = std::max(std::abs(dr), std::abs(dc)) != 1;
                        function[r + dr][c + dc] = true;
                    }
                }
            }
        }
    }
    // Reserves both copies of the format area, around the top-left finder and in the strips by the
    // other two finders, so that data placement skips them. Their values are written last.
    for (int i = 0; i <= 8; ++i) function[8][i] = function[i][8] = true;
    for (int i = size - 8; i < size; ++i) function[8][i] = function[i][8] = true;

    const size_t total_bits = codewords.size() * 8;
    size_t bit = 0;
    bool upwards = true;
    // Zigzag placement walks two-column strips from the right edge, alternating upward and
    // downward. The strip that would cover the vertical timing column 6 shifts left by one to
    // columns 5 and 4, and all later strips stay aligned.
    for (int right = size - 1; right >= 1; right -= 2) {
        if (right == 6) right = 5;
        for (int step = 0; step < size; ++step) {
            const int row = upwards ? size - 1 - step : step;
            for (int col : {right, right - 1}) {
                if (function[row][col]) continue;
                bool dark = false;
                // Codeword bits are taken most significant first. Cells past the last codeword are
                // placed light before masking.
                if (bit < total_bits) dark = (codewords[bit / 8] >> (7 - bit % 8)) & 1;
                ++bit;
                // Mask 0 flips every module where row + col is even.
                modules[row][col] = dark != ((row + col) % 2 == 0);
            }
        }
        upwards = !upwards;
    }

    // Level M with mask 0: the five bits 00 000, BCH-extended and masked.
    constexpr uint32_t kFormat = 0x5412;
    auto format_bit = [](int i) { return ((kFormat >> i) & 1) != 0; };
    // First copy: bits 0–5 go down column 8, bit 6 skips the timing row to row 7, bits 7 and 8
    // take the corner, and bits 9–14 run leftwards along row 8, skipping column 6.
    for (int i = 0; i <= 5; ++i) modules[i][8] = format_bit(i);
    modules[7][8] = format_bit(6);
    modules[8][8] = format_bit(7);
    modules[8][7] = format_bit(8);
    for (int i = 9; i <= 14; ++i) modules[8][14 - i] = format_bit(i);
    // Second copy: bits 0–7 run leftwards along row 8 from the right edge, and bits 8–14 go down
    // column 8 to the bottom. This leaves the dark module at row size − 8 untouched.
    for (int i = 0; i <= 7; ++i) modules[8][size - 1 - i] = format_bit(i);
    for (int i = 8; i <= 14; ++i) modules[size - 15 + i][8] = format_bit(i);

    QrSymbol symbol;
    symbol.version = version;
    symbol.size = static_cast<uint32_t>(size);
    symbol.modules = std::move(modules);
    return symbol;
}

}  // namespace tarvo::office
