// The QR encoder: versions, codewords and the fixed patterns of the matrix.
#include <gtest/gtest.h>

#include "office/qrcode.hpp"

using namespace tarvo::office;

// Each pair is either the last length a version holds or the first length that needs the next
// version, so every capacity boundary of versions 1 to 6 is checked on both sides.
TEST(QrCode, VersionsByLength) {
    const struct {
        size_t n;
        uint32_t version;
    } cases[] = {{0, 1}, {14, 1}, {15, 2}, {26, 2}, {27, 3}, {42, 3}, {43, 4}, {62, 4}, {63, 5}, {84, 5}, {85, 6},
                 {106, 6}};
    for (const auto& c : cases) {
        auto symbol = qr_encode_bytes(std::string(c.n, 'a'));
        ASSERT_TRUE(symbol.is_ok()) << c.n;
        EXPECT_EQ(symbol.value().version, c.version) << c.n;
        EXPECT_EQ(symbol.value().size, 4 * c.version + 17);
        EXPECT_EQ(symbol.value().modules.size(), symbol.value().size);
        // These are the total codewords, data plus error correction, for versions 1 to 6 in order.
        EXPECT_EQ(qr_final_codewords(std::string(c.n, 'a'), c.version).size(),
                  (std::vector<size_t>{26, 44, 70, 100, 134, 172}[c.version - 1]));
    }
    // 106 bytes is the largest length that fits, so 107 must fail, with a message that names the
    // length.
    auto too_long = qr_encode_bytes(std::string(107, 'a'));
    ASSERT_TRUE(too_long.is_err());
    EXPECT_EQ(too_long.error(), "Panjang data (107 byte) melebihi kapasitas maksimum QR Code Versi 6");
}

TEST(QrCode, Codewords) {
    // Empty data: mode 0100, count 0, terminator, then the pad bytes; then the
    // ten error-correction bytes of version 1-M.
    const std::vector<uint8_t> empty = qr_final_codewords("", 1);
    const std::vector<uint8_t> data = {0x40, 0x00, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11,
                                       0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    EXPECT_EQ(std::vector<uint8_t>(empty.begin(), empty.begin() + 16), data);
    EXPECT_EQ(qr_final_codewords("HELLO WORLD", 1).size(), 26u);
    const std::vector<uint8_t> hello = qr_final_codewords("HELLO WORLD", 1);
    // Worked: the count 11 gives 0x40 | (11 >> 4) = 0x40 and then 0xB_, whose low nibble is the
    // top of 'H' (0x48), so 0xB4. After 'D' (0x44) comes 0x40, which is its low nibble plus the
    // 0000 terminator, and then the pad bytes.
    EXPECT_EQ(std::vector<uint8_t>(hello.begin(), hello.begin() + 16),
              (std::vector<uint8_t>{0x40, 0xB4, 0x84, 0x54, 0xC4, 0xC4, 0xF2, 0x05, 0x74, 0xF5, 0x24, 0xC4, 0x40,
                                    0xEC, 0x11, 0xEC}));
}

namespace {

// Multiplication in GF(256) mod 0x11D, bit by bit.
uint8_t gf_mul(uint8_t a, uint8_t b) {
    uint32_t product = 0;
    // Carry-less product: each set bit of y XORs in a shifted copy of x, with no reduction yet.
    for (uint32_t x = a, y = b; y != 0; y >>= 1, x <<= 1) {
        if (y & 1) product ^= x;
    }
    // Two bytes multiply to at most 15 bits. Each set high bit is cleared by XORing the modulus
    // aligned under it; working from the top down leaves already cleared bits untouched. Example:
    // 0x80 * 2 = 0x100, and 0x100 ^ 0x11D = 0x1D.
    for (int bit = 15; bit >= 8; --bit)
        if (product & (1u << bit)) product ^= 0x11Du << (bit - 8);
    return static_cast<uint8_t>(product);
}

}  // namespace

TEST(QrCode, BlocksAreCodewordsOfTheReedSolomonCode) {
    // Every block, data then its error-correction bytes, is a multiple of the
    // generator: it vanishes at a^0 ... a^(e-1).
    const struct {
        uint32_t version, blocks, ec;
        size_t n;
    } cases[] = {{1, 1, 10, 11}, {2, 1, 16, 26}, {3, 1, 26, 27}, {4, 2, 18, 62}, {5, 2, 24, 84}, {6, 4, 16, 106}};
    for (const auto& c : cases) {
        std::string data;
        for (size_t i = 0; i < c.n; ++i) data += static_cast<char>(i * 37 + 11);
        const std::vector<uint8_t> all = qr_final_codewords(data, c.version);
        const size_t data_len = all.size() - c.blocks * c.ec;
        const size_t block_len = data_len / c.blocks;
        for (uint32_t b = 0; b < c.blocks; ++b) {
            std::vector<uint8_t> block;
            // Codewords are interleaved column-wise: byte i of block b sits at i * blocks + b,
            // both in the data run and in the error-correction run that follows it.
            for (size_t i = 0; i < block_len; ++i) block.push_back(all[i * c.blocks + b]);
            for (size_t i = 0; i < c.ec; ++i) block.push_back(all[data_len + i * c.blocks + b]);
            uint8_t root = 1;
            for (uint32_t k = 0; k < c.ec; ++k, root = gf_mul(root, 2)) {
                uint8_t value = 0;
                // Horner's rule, with the block's first byte as the highest coefficient. A zero at
                // every root 2^k means the generator divides the block.
                for (uint8_t coefficient : block) value = gf_mul(value, root) ^ coefficient;
                EXPECT_EQ(value, 0) << "version " << c.version << " block " << b << " root " << k;
            }
        }
        // Blocks are cut from the data codewords in order: block one starts with the mode and count.
        EXPECT_EQ(all[0], 0x40 | (c.n >> 4));
    }
}

TEST(QrCode, FunctionPatterns) {
    for (size_t n : {0, 20, 40, 60, 80, 100}) {
        const QrSymbol s = qr_encode_bytes(std::string(n, 'z')).value();
        const auto& m = s.modules;
        const uint32_t size = s.size;
        // The fixed dark module sits at row 4 * version + 9 in column 8, for example row 13 for
        // version 1.
        EXPECT_TRUE(m[4 * s.version + 9][8]) << "dark module";
        for (uint32_t i = 8; i + 8 < size; ++i) {
            // The timing patterns on row 6 and column 6, between the finders, alternate and are
            // dark on even indices.
            EXPECT_EQ(m[6][i], i % 2 == 0);
            EXPECT_EQ(m[i][6], i % 2 == 0);
        }
        for (auto [r, c] : {std::pair<uint32_t, uint32_t>{0, 0}, {0, size - 7}, {size - 7, 0}}) {
            for (uint32_t k = 0; k < 7; ++k) {
                EXPECT_TRUE(m[r][c + k] && m[r + 6][c + k] && m[r + k][c] && m[r + k][c + 6]);
                // k % 5 runs over columns c + 1 to c + 5, the top row of the light ring inside
                // each finder.
                EXPECT_FALSE(m[r + 1][c + 1 + k % 5]);
            }
            EXPECT_TRUE(m[r + 3][c + 3]);
        }
        // Format bits of level M with mask 0 (0x5412), first copy around the top-left finder.
        const uint32_t format = 0x5412;
        for (int i = 0; i <= 5; ++i) EXPECT_EQ(m[i][8], ((format >> i) & 1) != 0);
        EXPECT_EQ(m[8][size - 1], (format & 1) != 0);
        // Bit 0 also sits at the right end of row 8, and bit 14 at the bottom of column 8, as part
        // of the second copy.
        EXPECT_EQ(m[size - 1][8], ((format >> 14) & 1) != 0);
        if (s.version > 1) {
            const uint32_t a = size - 7;
            // From version 2 on, an alignment pattern is centred at (size - 7, size - 7), with a
            // dark centre, a dark outer corner two modules away and a light ring one module away.
            EXPECT_TRUE(m[a][a] && m[a - 2][a - 2] && !m[a - 1][a]);
        }
    }
}
