// Character positions in texts: whatever order the positions are asked in,
// and however ill-formed the bytes, each answer is the one a walk from the
// start gives; a loop over a long text of multi-byte characters stays linear
// forwards and backwards.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "runtime/text_length.hpp"

using namespace tarvo;

namespace {

// The byte position of every character, by the plain forward walk.
std::vector<size_t> walked_positions(const std::string& s) {
    std::vector<size_t> out;
    for (size_t pos = 0; pos < s.size(); pos += utf8_decode(s, pos).length) out.push_back(pos);
    return out;
}

}  // namespace

TEST(TextBytePosition, AgreesWithTheForwardWalkInAnyOrder) {
    std::mt19937 rng(5);
    // Well-formed characters of every width, runs of ASCII longer than a
    // word, stray continuation bytes, cut sequences, overlong forms and
    // surrogates.
    const std::vector<std::string> pieces = {
        "a", "teks ascii", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xBF\xBF", "\xE2\x82", "\xF0\x9F\x98",
        "\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xFF",
    };
    for (int round = 0; round < 200; ++round) {
        std::string s;
        const size_t parts = 1 + rng() % 40;
        for (size_t i = 0; i < parts; ++i) s += pieces[rng() % pieces.size()];
        const Value text = Value::text(s);
        const std::vector<size_t> expected = walked_positions(s);
        ASSERT_EQ(text_length(text), expected.size());
        for (int ask = 0; ask < 60; ++ask) {
            const size_t i = rng() % expected.size();
            ASSERT_EQ(text_byte_position(text, i), expected[i]) << "round " << round << ", character " << i;
        }
        for (size_t i = expected.size(); i-- > 0;) ASSERT_EQ(text_byte_position(text, i), expected[i]);
    }
}

TEST(TextBytePosition, ANewTextAtAnOldAddressIsNotReadThroughTheOldPositions) {
    // Same size, different cut: the first text's last position must not serve
    // the second, even when the second reuses the first one's memory.
    for (int round = 0; round < 50; ++round) {
        {
            const Value first = Value::text("\xC3\xA9\xC3\xA9\xC3\xA9xx");
            ASSERT_EQ(text_byte_position(first, 3), 6u);
        }
        const Value second = Value::text("xx\xC3\xA9\xC3\xA9\xC3\xA9");
        ASSERT_EQ(text_byte_position(second, 3), 4u);
    }
}

TEST(TextBytePosition, ScanningALongTextIsLinearBothWays) {
    std::string s;
    for (int i = 0; i < 200000; ++i) s += "\xC3\xA9";
    const Value text = Value::text(s);
    const auto start = std::chrono::steady_clock::now();
    size_t sum = 0;
    for (size_t i = 0; i < 200000; ++i) sum += text_byte_position(text, i);
    for (size_t i = 200000; i-- > 0;) sum += text_byte_position(text, i);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(sum, 2 * (199999ull * 200000ull));
    // A walk from the start for every character would take minutes.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}
