// Version-4 UUIDs: their textual form, the version and variant bits, and
// that new ones differ.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/uuid.hpp"

using namespace tarvo;

TEST(Uuid, FormVersionAndVariant) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string u = uuid_v4();
        ASSERT_EQ(u.size(), 36u) << u;
        for (size_t k = 0; k < u.size(); ++k) {
            // Positions 8, 13, 18 and 23 hold hyphens, giving 8-4-4-4-12 groups of lowercase hex.
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                EXPECT_EQ(u[k], '-') << u;
            } else {
                EXPECT_TRUE((u[k] >= '0' && u[k] <= '9') || (u[k] >= 'a' && u[k] <= 'f')) << u;
            }
        }
        // Index 14 is the version digit, 4; index 19 carries the variant, whose leading bits 10
        // allow only 8, 9, a or b.
        EXPECT_EQ(u[14], '4') << u;
        EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
        seen.insert(u);
    }
    // All 200 draws must be distinct.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, HexPrefixIsTheHyphenFreeStart) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string p = uuid_v4_hex_prefix(6);
        ASSERT_EQ(p.size(), 6u);
        EXPECT_EQ(p.find_first_not_of("0123456789abcdef"), std::string::npos) << p;
        seen.insert(p);
    }
    // Six hex digits are 24 random bits, so a few repeats among 50 are tolerated.
    EXPECT_GT(seen.size(), 45u);
    // The hyphen-free form has 32 digits, so longer requests are capped; its index 12 is the
    // version digit, which sat at 14 before two hyphens were dropped.
    EXPECT_EQ(uuid_v4_hex_prefix(40).size(), 32u);
    EXPECT_EQ(uuid_v4_hex_prefix(13)[12], '4');
}
