// Markup stripping and the sharing of a table's width among its columns.
#include <gtest/gtest.h>

#include "office/strip_markup.hpp"

using namespace tarvo::office;

TEST(StripMarkup, Stages) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"**Nama** dan *umur*", "Nama dan umur"},
        {"[Beranda](index.html)", "Beranda"},
        {"![ Peta ](p.png)", "[Gambar: Peta]"},
        {"![ ](p.png)", ""},
        {"![x] lalu [a](b)", "![x] lalu [a](b)"},
        {"lihat <https://contoh.id> ya", "lihat https://contoh.id ya"},
        {"<b>a</b><br/>b", "a b"},
        {"<B>a</B>", "<B>a</B>"},
        {"_a_", "_a_"},
        {"***a**", "*a"},
        {"a * b *c*", "a * b c"},
        {"a *b *c", "a *b *c"},
        {"`kode` ~~coret~~ __tebal__ ***keduanya***", "kode coret tebal keduanya"},
        {"<kbd>K</kbd><mark>M</mark><br>x<br />y", "KM x y"},
        {"*\u00e9\u00e9*", "\u00e9\u00e9"},
        {"[a](b) dan [c](d)", "a dan c"},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_inline_markup(c.in), c.out) << c.in;
}

TEST(TableColumnWidths, WeightsMinimumsAndCorrection) {
    EXPECT_EQ(compute_table_column_widths({}, {}, 480), std::vector<float>{480});
    EXPECT_EQ(compute_table_column_widths({"Satu"}, {{"x"}}, 480), std::vector<float>{480});

    const auto two = compute_table_column_widths({"No", "Nama"}, {}, 480);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_FLOAT_EQ(two[0], 165);
    EXPECT_FLOAT_EQ(two[1], 315);

    const auto three = compute_table_column_widths({"ab", std::string(12, 'x'), std::string(45, 'y')}, {}, 480);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_NEAR(three[0], 40.69f, 0.01f);
    EXPECT_NEAR(three[1], 138.73f, 0.01f);
    EXPECT_NEAR(three[2], 300.58f, 0.01f);

    const auto twelve = compute_table_column_widths(std::vector<std::string>(12, "a"), {}, 200);
    ASSERT_EQ(twelve.size(), 12u);
    for (size_t c = 0; c < 11; ++c) EXPECT_FLOAT_EQ(twelve[c], 25);
    EXPECT_FLOAT_EQ(twelve[11], -75);

    // "**Total**" counts 5 characters, like a missing header cell (4): both weigh 42.
    const auto counted = compute_table_column_widths({"**Total**"}, {{"a", "b"}}, 168);
    ASSERT_EQ(counted.size(), 2u);
    EXPECT_FLOAT_EQ(counted[0], 84);
    EXPECT_FLOAT_EQ(counted[1], 84);
    // A body cell longer than its header decides the column; the short column
    // is raised to its minimum 25 and the widest one gives the 3 back.
    const auto body = compute_table_column_widths({"a", "b"}, {{std::string(20, 'z')}}, 132);
    EXPECT_FLOAT_EQ(body[0], 107);
    EXPECT_FLOAT_EQ(body[1], 25);
}
