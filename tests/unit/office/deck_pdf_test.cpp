// Decks printed as PDF slides: the page per slide, what each layout draws and
// where, the card widths, the theme colours and the empty deck.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "office/deck_pdf.hpp"
#include "office/pptx/pptx_writer.hpp"

namespace tarvo::office {
namespace {

// These are the dark theme's background, accent bar and card panel colours; the theme test maps
// each one to its gold counterpart.
constexpr PdfRgb kDarkBackground = {0.06f, 0.09f, 0.15f};
constexpr PdfRgb kDarkAccent = {0.22f, 0.65f, 0.95f};
constexpr PdfRgb kDarkPanel = {0.11f, 0.16f, 0.25f};

// Both getters throw if the index is out of range or the element there is of another kind, so a
// shifted element order fails instead of reading the wrong element.
const PdfText& slide_text_at(const PdfPage& page, size_t index) { return std::get<PdfText>(page.elements.at(index)); }
const PdfRectangle& slide_rect_at(const PdfPage& page, size_t index) {
    return std::get<PdfRectangle>(page.elements.at(index));
}

std::vector<const PdfText*> slide_texts(const PdfPage& page) {
    std::vector<const PdfText*> out;
    for (const PdfElement& e : page.elements)
        if (const auto* t = std::get_if<PdfText>(&e)) out.push_back(t);
    return out;
}

// Returns the first text element with exactly this string, or null when the page draws no such
// text.
const PdfText* slide_text_named(const PdfPage& page, std::string_view text) {
    for (const PdfText* t : slide_texts(page))
        if (t->text == text) return t;
    return nullptr;
}

// Wraps the slide alone in a deck titled Dek with the given theme and prints it.
PdfDocument one_slide(PptxSlide slide, SlideTheme theme = SlideTheme::DarkModern) {
    PptxPresentation deck = pptx_presentation_new("Dek");
    deck.theme = theme;
    deck.slides.push_back(std::move(slide));
    return pptx_to_pdf(deck);
}

// Builds a card with value 12 and trend naik, with the positive flag chosen by the caller.
MetricKpiCard deck_metric(std::string label, bool positive) { return {std::move(label), "12", "naik", positive}; }

// Even with no slides there is one page, with nothing drawn on it, sized 842 by 595 points.
TEST(DeckPdf, EmptyDeckKeepsOneEmptyLandscapePage) {
    const PdfDocument doc = pptx_to_pdf(pptx_presentation_new("Kosong"));
    EXPECT_EQ(doc.title, "Kosong");
    EXPECT_EQ(doc.author, "Tarvo Office Deck Engine");
    EXPECT_EQ(doc.organization, "Zozadaziv Ozederediv");
    EXPECT_EQ(doc.page_size.kind, PageSize::Kind::Custom);
    EXPECT_EQ(doc.page_size.width(), 842.0f);
    EXPECT_EQ(doc.page_size.height(), 595.0f);
    EXPECT_TRUE(doc.enable_auto_header_footer);
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_TRUE(doc.pages[0].elements.empty());
}

TEST(DeckPdf, EverySlideGetsBackgroundBarAndNumberedFooter) {
    PptxPresentation deck = pptx_presentation_new("Rapat");
    deck.slides = {pptx_slide_title("A", "b"), pptx_slide_bullets("B", {"x"}), pptx_slide_two_columns("C", {}, {})};
    const PdfDocument doc = pptx_to_pdf(deck);
    ASSERT_EQ(doc.pages.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const PdfPage& page = doc.pages[i];
        // Each layout starts with the full-page background and the accent bar, whose 6 points from
        // y 589 reach the page height of 595. Each ends with two footer texts: the plain 8-point
        // deck title at x 60 and the bold counter at x 702.
        const PdfRectangle& background = slide_rect_at(page, 0);
        EXPECT_TRUE(background.fill);
        EXPECT_EQ(background.w, 842.0f);
        EXPECT_EQ(background.h, 595.0f);
        EXPECT_EQ(background.color_rgb, kDarkBackground);
        const PdfRectangle& bar = slide_rect_at(page, 1);
        EXPECT_EQ(bar.y, 589.0f);
        EXPECT_EQ(bar.h, 6.0f);
        EXPECT_EQ(bar.color_rgb, kDarkAccent);
        const size_t n = page.elements.size();
        const PdfText& title = slide_text_at(page, n - 2);
        EXPECT_EQ(title.text, "Rapat");
        EXPECT_EQ(title.x, 60.0f);
        EXPECT_EQ(title.font_size, 8.0f);
        EXPECT_FALSE(title.bold);
        const PdfText& number = slide_text_at(page, n - 1);
        EXPECT_EQ(number.text, "Slide " + std::to_string(i + 1) + " dari 3");
        EXPECT_EQ(number.x, 702.0f);
        EXPECT_EQ(number.y, 30.0f);
        EXPECT_TRUE(number.bold);
        EXPECT_EQ(number.color_rgb, (PdfRgb{0.45f, 0.55f, 0.65f}));
    }
}

TEST(DeckPdf, TitleSlideCentresButNeverLeftOfTheMargin) {
    const PdfPage short_title = one_slide(pptx_slide_title("Hai", "Sub")).pages[0];
    const PdfText& title = slide_text_at(short_title, 2);
    EXPECT_EQ(title.text, "Hai");
    EXPECT_EQ(title.font_size, 28.0f);
    EXPECT_EQ(title.y, 320.0f);
    // The title is centred on the 842-point page from its measured 28-point bold width. The rule
    // is 240 points wide and centred too, since (842 - 240) / 2 = 301.
    EXPECT_EQ(title.x, (842 - pdf_measure_text_width("Hai", 28, true, false)) / 2);
    const PdfLine& rule = std::get<PdfLine>(short_title.elements.at(3));
    EXPECT_EQ(rule.x1, 301.0f);
    EXPECT_EQ(rule.x2, 541.0f);
    EXPECT_EQ(rule.width, 2.0f);
    const PdfText& subtitle = slide_text_at(short_title, 4);
    EXPECT_EQ(subtitle.text, "Sub");
    EXPECT_EQ(subtitle.y, 265.0f);
    EXPECT_FALSE(subtitle.bold);
    EXPECT_EQ(subtitle.color_rgb, (PdfRgb{0.80f, 0.85f, 0.92f}));

    // Sixty W are wider than the 722 points between the 60-point margins, so centring would start
    // left of 60 and the title is held at the margin. The subtitle is removed, and bullets on a
    // title slide are not drawn.
    PptxSlide wide = pptx_slide_title(std::string(60, 'W'), "");
    wide.subtitle.reset();
    wide.bullets = {"tidak digambar"};
    const PdfPage page = one_slide(wide).pages[0];
    ASSERT_GT(pdf_measure_text_width(wide.title, 28, true, false), 722.0f);
    EXPECT_EQ(slide_text_at(page, 2).x, 60.0f);
    EXPECT_EQ(page.elements.size(), 6u);  // background, bar, title, rule, two footer texts
    EXPECT_EQ(slide_text_named(page, "tidak digambar"), nullptr);
}

TEST(DeckPdf, KpiCardsAreCappedAt200PointsWide) {
    struct Case {
        size_t cards;
        float width;
        std::vector<float> lefts;
    };
    // Cards are at most 200 points wide with 20-point gaps from x 60. Three would get (722 - 40) /
    // 3, so they are capped at 200 and start at 60, 280 and 500. Four share (722 - 60) / 4 = 165.5
    // each, and their lefts step by 185.5.
    const Case cases[] = {
        {1, 200, {60}},
        {2, 200, {60, 280}},
        {3, 200, {60, 280, 500}},
        {4, 165.5f, {60, 245.5f, 431, 616.5f}},
    };
    for (const Case& c : cases) {
        std::vector<MetricKpiCard> cards;
        for (size_t j = 0; j < c.cards; ++j) cards.push_back(deck_metric("L" + std::to_string(j), j % 2 == 0));
        const PdfPage page = one_slide(pptx_slide_new_custom("KPI", cards)).pages[0];
        // background, bar, header title and rule, then five elements per card
        for (size_t j = 0; j < c.cards; ++j) {
            // Index 4 is the first card element; each card then draws fill, outline, label, value
            // and trend, in that order.
            const size_t at = 4 + 5 * j;
            const PdfRectangle& fill = slide_rect_at(page, at);
            const PdfRectangle& outline = slide_rect_at(page, at + 1);
            EXPECT_EQ(fill.x, c.lefts[j]) << c.cards << " kartu, kartu " << j;
            EXPECT_EQ(fill.w, c.width) << c.cards;
            EXPECT_EQ(fill.y, 330.0f);
            EXPECT_EQ(fill.h, 130.0f);
            EXPECT_TRUE(fill.fill);
            EXPECT_EQ(fill.color_rgb, kDarkPanel);
            EXPECT_FALSE(outline.fill);
            EXPECT_EQ(outline.x, fill.x);
            EXPECT_EQ(outline.color_rgb, (PdfRgb{0.25f, 0.40f, 0.60f}));
            EXPECT_EQ(slide_text_at(page, at + 2).x, c.lefts[j] + 16);
            EXPECT_EQ(slide_text_at(page, at + 2).font_size, 8.5f);
            EXPECT_EQ(slide_text_at(page, at + 3).y, 392.0f);
            // Even-numbered cards were made positive, so the trend colour alternates with j.
            EXPECT_EQ(slide_text_at(page, at + 4).color_rgb,
                      j % 2 == 0 ? (PdfRgb{0.20f, 0.85f, 0.45f}) : (PdfRgb{0.90f, 0.30f, 0.30f}));
        }
    }
    // With an empty card list, or none at all, the slide keeps only its six fixed elements and the
    // bullets are not drawn. The header title sits at y 520, and its rule ends 60 points short of
    // the right edge, at 782.
    PptxSlide without = pptx_slide_new_custom("Tanpa", {});
    without.bullets = {"tidak digambar"};
    EXPECT_EQ(one_slide(without).pages[0].elements.size(), 6u);
    without.kpi_metrics.reset();
    const PdfPage bare = one_slide(without).pages[0];
    ASSERT_EQ(bare.elements.size(), 6u);  // background, bar, title, rule, footer
    EXPECT_EQ(slide_text_at(bare, 2).text, "Tanpa");
    EXPECT_EQ(slide_text_at(bare, 2).y, 520.0f);
    EXPECT_EQ(std::get<PdfLine>(bare.elements.at(3)).x2, 782.0f);
}

TEST(DeckPdf, TwoColumnsDrawBothPanelsEvenWithoutARightColumn) {
    PptxSlide slide = pptx_slide_two_columns("Dua", {"kiri 1", "kiri 2"}, {"kanan"});
    const PdfPage page = one_slide(slide).pages[0];
    // Element 4 is the left panel at the margin, and its bullets start 32 points inside it.
    // Bullets step down 28 points: the second left one is at 412, while the first right one is at
    // 440.
    EXPECT_EQ(slide_rect_at(page, 4).x, 60.0f);
    EXPECT_EQ(slide_rect_at(page, 4).w, 346.0f);
    EXPECT_EQ(slide_rect_at(page, 5).color_rgb, (PdfRgb{0.20f, 0.30f, 0.45f}));
    EXPECT_EQ(slide_text_named(page, "kiri 2")->x, 92.0f);
    EXPECT_EQ(slide_text_named(page, "kiri 2")->y, 412.0f);
    EXPECT_EQ(slide_text_named(page, "kiri 2")->font_size, 10.0f);
    EXPECT_EQ(slide_text_named(page, "kanan")->x, 468.0f);
    EXPECT_EQ(slide_text_named(page, "kanan")->y, 440.0f);

    // Without right bullets, four 380-high rectangles still appear, so both panels are drawn while
    // no right text is.
    slide.right_bullets.reset();
    const PdfPage left_only = one_slide(slide).pages[0];
    size_t panels = 0;
    for (const PdfElement& e : left_only.elements)
        if (const auto* r = std::get_if<PdfRectangle>(&e); r && r->h == 380) ++panels;
    EXPECT_EQ(panels, 4u);
    EXPECT_EQ(slide_text_named(left_only, "kanan"), nullptr);
}

TEST(DeckPdf, BulletsRunDownWithoutClippingOrPaging) {
    // All three layouts draw the list the same way: text at x 90 and markers at x 70 in 12-point
    // bold.
    for (SlideLayout layout : {SlideLayout::TitleAndContent, SlideLayout::SectionHeader, SlideLayout::Blank}) {
        std::vector<std::string> bullets;
        for (int k = 0; k < 20; ++k) bullets.push_back("poin " + std::to_string(k));
        PptxSlide slide = pptx_slide_bullets("Daftar", bullets);
        slide.layout = layout;
        const PdfDocument doc = one_slide(slide);
        ASSERT_EQ(doc.pages.size(), 1u);
        const PdfPage& page = doc.pages[0];
        // Lines step down 28 points from 460, so poin 14 lands at 460 - 14 × 28 = 68. Poin 19
        // lands at -72, below the page, yet no second page is made.
        EXPECT_EQ(slide_text_named(page, "poin 0")->y, 460.0f);
        EXPECT_EQ(slide_text_named(page, "poin 0")->x, 90.0f);
        EXPECT_EQ(slide_text_named(page, "poin 14")->y, 68.0f);
        EXPECT_EQ(slide_text_named(page, "poin 19")->y, -72.0f);
        const PdfText* marker = slide_text_named(page, "\u2022");
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->x, 70.0f);
        EXPECT_EQ(marker->font_size, 12.0f);
        EXPECT_TRUE(marker->bold);
    }
}

TEST(DeckPdf, ThemesChangeOnlyTheThemeColours) {
    PptxSlide slide = pptx_slide_new_custom("KPI", {deck_metric("a", true), deck_metric("b", false)});
    const PdfPage dark = one_slide(slide, SlideTheme::DarkModern).pages[0];
    const PdfPage gold = one_slide(slide, SlideTheme::RaverazadGold).pages[0];
    ASSERT_EQ(dark.elements.size(), gold.elements.size());
    // The dark and gold pages must match element by element in kind, text and position. A colour
    // equal to a dark role colour must become the gold colour of the same role, and any other
    // colour must stay unchanged.
    const PdfRgb dark_roles[] = {kDarkBackground, kDarkAccent, kDarkPanel};
    const PdfRgb gold_roles[] = {{0.10f, 0.08f, 0.04f}, {0.95f, 0.75f, 0.20f}, {0.18f, 0.15f, 0.08f}};
    // std::visit needs every element kind to carry color_rgb for this lambda to compile.
    auto colour_of = [](const PdfElement& e) { return std::visit([](const auto& x) { return x.color_rgb; }, e); };
    for (size_t i = 0; i < dark.elements.size(); ++i) {
        const PdfRgb d = colour_of(dark.elements[i]);
        const PdfRgb g = colour_of(gold.elements[i]);
        size_t role = 0;
        while (role < 3 && dark_roles[role] != d) ++role;
        EXPECT_EQ(g, role < 3 ? gold_roles[role] : d) << "elemen " << i;
        ASSERT_EQ(gold.elements[i].index(), dark.elements[i].index());
        if (const auto* t = std::get_if<PdfText>(&gold.elements[i])) {
            const auto& other = std::get<PdfText>(dark.elements[i]);
            EXPECT_EQ(t->text, other.text);
            EXPECT_EQ(t->x, other.x);
            EXPECT_EQ(t->y, other.y);
        }
    }
}

}  // namespace
}  // namespace tarvo::office
