// The slide SVG renderer: one whole drawing, then the canvas, palette, layout
// and escaping rules as tables of the lines they give.
#include <gtest/gtest.h>

#include "office/impress_dsl/impress_svg.hpp"

namespace tarvo::office {
namespace {

// Builds a deck titled "D" by "A". The default theme "x" has no palette of its own, so the
// fallback colours apply, the same ones the Palettes cases expect for unknown names.
ImpressDeck deck_of(std::vector<ImpressSlide> slides, std::string theme = "x", std::string ratio = "16:9") {
    ImpressDeck deck{.title = "D", .author = "A", .theme = std::move(theme), .aspect_ratio = std::move(ratio)};
    deck.slides = std::move(slides);
    return deck;
}

// Renders one slide and fails the test on an error result. It then returns an empty string, so
// later has() checks fail instead of reading a missing value.
std::string svg_of(const ImpressDeck& deck, uint64_t index = 0) {
    auto svg = slide_render_svg(deck, index);
    EXPECT_TRUE(svg.is_ok()) << svg.error();
    return svg.is_ok() ? std::move(svg).value() : std::string();
}

// Matches a fragment anywhere in the drawing, so cases need not spell out whole lines.
bool has(const std::string& svg, std::string_view line) { return svg.find(line) != std::string::npos; }

// A content slide titled "T" with no subtitle and no notes.
ImpressSlide content(std::vector<std::string> bullets) {
    return impress_content_slide_new("T", std::nullopt, std::move(bullets), std::nullopt);
}

// Gives the whole drawing for one bullet on 16:9 with the fallback palette: a 960 by 540 canvas,
// gradient, watermark circle, a header whose subtitle text is empty, divider, bullet panel, first
// bullet at cy 185, and a footer numbering the slide "1 / 1".
TEST(SlideSvg, WholeContentSlide) {
    EXPECT_EQ(svg_of(deck_of({content({"a"})})),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 960 540\" width=\"100%\" height=\"auto\" "
              "style=\"border-radius:8px; box-shadow:0 8px 24px rgba(0,0,0,0.3); font-family:-apple-system, "
              "BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif;\">\n"
              "  <defs>\n"
              "    <linearGradient id=\"bgGrad\" x1=\"0%\" y1=\"0%\" x2=\"100%\" y2=\"100%\">\n"
              "      <stop offset=\"0%\" stop-color=\"#071b3b\" />\n"
              "      <stop offset=\"100%\" stop-color=\"#0f2e5a\" />\n"
              "    </linearGradient>\n"
              "    <filter id=\"cardShadow\" x=\"-10%\" y=\"-10%\" width=\"120%\" height=\"120%\">\n"
              "      <feDropShadow dx=\"0\" dy=\"4\" stdDeviation=\"6\" flood-color=\"black\" flood-opacity=\"0.25\"/>\n"
              "    </filter>\n"
              "  </defs>\n"
              "  <!-- Background Canvas -->\n"
              "  <rect width=\"960\" height=\"540\" fill=\"url(#bgGrad)\" rx=\"8\" />\n"
              "  <!-- Raverazad Watermark Emblem -->\n"
              "  <circle cx=\"840\" cy=\"440\" r=\"220\" fill=\"none\" stroke=\"#60a5fa\" stroke-opacity=\"0.04\" "
              "stroke-width=\"60\" />\n"
              "  <!-- Header -->\n"
              "  <text x=\"60\" y=\"70\" font-size=\"26\" font-weight=\"800\" fill=\"#f8fafc\">T</text>\n"
              "  <text x=\"60\" y=\"98\" font-size=\"15\" font-weight=\"400\" fill=\"#93c5fd\"></text>\n"
              "  <line x1=\"60\" y1=\"115\" x2=\"900\" y2=\"115\" stroke=\"#1d4ed8\" stroke-width=\"1\" />\n"
              "  <rect x=\"60\" y=\"145\" width=\"840\" height=\"335\" fill=\"#13386b\" stroke=\"#1d4ed8\" "
              "stroke-width=\"1\" rx=\"8\" />\n"
              "  <circle cx=\"95\" cy=\"185\" r=\"4\" fill=\"#60a5fa\" />\n"
              "  <text x=\"115\" y=\"190\" font-size=\"15\" fill=\"#e0e7ff\">a</text>\n"
              "  <!-- Footer -->\n"
              "  <text x=\"60\" y=\"515\" font-size=\"11\" fill=\"#93c5fd\">VivazErarev Suite \u2022 Slide 1 / 1</text>\n"
              "  <text x=\"900\" y=\"515\" font-size=\"11\" text-anchor=\"end\" fill=\"#93c5fd\">Kedaulatan Digital "
              "Indonesia</text>\n"
              "</svg>\n");
}

// Only the exact "4:3" switches to a 720 high canvas. A trailing space, the slash form or an empty
// ratio keep 540.
TEST(SlideSvg, CanvasHeight) {
    struct Case {
        std::string ratio;
        std::vector<std::string_view> lines;
    };
    // For 4:3 every height-based coordinate grows by 180 (720 - 540): the watermark cy goes from
    // 440 to 620, the panel height from 335 to 515 and the footer y from 515 to 695.
    const Case cases[] = {
        {"4:3",
         {"viewBox=\"0 0 960 720\"", "<rect width=\"960\" height=\"720\"", "<circle cx=\"840\" cy=\"620\"",
          "width=\"840\" height=\"515\"", "<text x=\"60\" y=\"695\""}},
        {"4:3 ", {"viewBox=\"0 0 960 540\"", "width=\"840\" height=\"335\"", "<text x=\"60\" y=\"515\""}},
        {"4/3", {"viewBox=\"0 0 960 540\""}},
        {"", {"viewBox=\"0 0 960 540\""}},
    };
    for (const Case& c : cases) {
        const std::string svg = svg_of(deck_of({content({})}, "x", c.ratio));
        for (std::string_view line : c.lines) EXPECT_TRUE(has(svg, line)) << c.ratio << ": " << line;
    }
}

// Theme names match only exactly: "Theme-Dark-Modern" with capitals gets the fallback colours,
// like an unknown or empty name.
TEST(SlideSvg, Palettes) {
    struct Case {
        std::string theme;
        std::string_view start, title, accent;
    };
    const Case cases[] = {
        {"theme-executive-navy", "#071b3b", "#f8fafc", "#60a5fa"},
        {"theme-unknown", "#071b3b", "#f8fafc", "#60a5fa"},
        {"", "#071b3b", "#f8fafc", "#60a5fa"},
        {"Theme-Dark-Modern", "#071b3b", "#f8fafc", "#60a5fa"},
        {"theme-dark-modern", "#090d16", "#f8fafc", "#38bdf8"},
        {"theme-raverazad-gold", "#1c1917", "#fef3c7", "#fbbf24"},
        {"theme-emerald-fintech", "#06231a", "#ecfdf5", "#34d399"},
    };
    for (const Case& c : cases) {
        const std::string svg = svg_of(deck_of({content({})}, c.theme));
        // Checks three palette roles: gradient start, title fill, and the accent used by the
        // watermark stroke.
        EXPECT_TRUE(has(svg, "<stop offset=\"0%\" stop-color=\"" + std::string(c.start) + "\" />")) << c.theme;
        EXPECT_TRUE(has(svg, std::string("font-weight=\"800\" fill=\"") + std::string(c.title) + "\">T<")) << c.theme;
        EXPECT_TRUE(has(svg, std::string("stroke=\"") + std::string(c.accent) + "\" stroke-opacity")) << c.theme;
    }
}

// On a title slide the block moves down 90 for 4:3 (205 to 295 and so on), which is half of the
// 180 extra height. This keeps the block centred on the taller canvas.
TEST(SlideSvg, TitleSlide) {
    for (const auto& [ratio, ys] : std::vector<std::pair<std::string, std::vector<int>>>{
             {"16:9", {205, 250, 295, 330, 355}}, {"4:3", {295, 340, 385, 420, 445}}}) {
        ImpressDeck deck = deck_of({impress_title_slide_new("J", std::nullopt, std::nullopt)}, "x", ratio);
        // With the author emptied, the byline text at ys[4] starts directly with its space and
        // bullet.
        deck.author = "";
        const std::string svg = svg_of(deck);
        EXPECT_TRUE(has(svg, "<!-- Title Slide -->")) << ratio;
        EXPECT_FALSE(has(svg, "<!-- Header -->")) << ratio;
        EXPECT_TRUE(has(svg, "<rect x=\"80\" y=\"" + std::to_string(ys[0]) + "\" width=\"6\"")) << ratio;
        EXPECT_TRUE(has(svg, "<text x=\"105\" y=\"" + std::to_string(ys[1]) + "\" font-size=\"34\"")) << ratio;
        EXPECT_TRUE(has(svg, "<text x=\"105\" y=\"" + std::to_string(ys[2]) +
                                 "\" font-size=\"18\" font-weight=\"400\" fill=\"#93c5fd\"></text>"))
            << ratio;
        EXPECT_TRUE(has(svg, "<line x1=\"80\" y1=\"" + std::to_string(ys[3]) + "\" x2=\"400\" y2=\"" +
                                 std::to_string(ys[3]) + "\""))
            << ratio;
        EXPECT_TRUE(has(svg, "<text x=\"80\" y=\"" + std::to_string(ys[4]) +
                                 "\" font-size=\"13\" font-weight=\"600\" fill=\"#60a5fa\"> \u2022 TARVOIMPRESS "
                                 "LUMORADEK</text>"))
            << ratio;
    }
}

TEST(SlideSvg, LayoutsAndNumbers) {
    // Three cards share 840 with 20 gaps: width (840 - 2 * 20) / 3 = 266.67. The x values step by
    // 286.67, so they are 60, 346.67 and 633.33.
    std::vector<ImpressKpiCard> three{{"a", "1", "s", true}, {"b", "2", "t", false}, {"c", "3", "u", true}};
    // The layout "Title" with a capital is not the title layout, so the slide renders as content
    // with its bullets. The second bullet sits at cy 225, 40 below the first at 185.
    ImpressSlide capital = impress_title_slide_new("T", std::nullopt, std::nullopt);
    capital.layout = "Title";
    capital.bullets = {"p", "q"};
    // Forty-three cards leave no room: (840 - 42 * 20) / 43 = 0, so each card is 0 wide.
    std::vector<ImpressKpiCard> many(43, ImpressKpiCard{"l", "v", "s", true});
    const ImpressDeck deck = deck_of({
        impress_kpi_slide_new("K", std::nullopt, three, std::nullopt),
        impress_kpi_slide_new("K", std::nullopt, {}, std::nullopt),
        capital,
        impress_two_column_slide_new("D", std::nullopt, std::nullopt, {"l1", "l2"}, "<R>", {"r1"}, std::nullopt),
        impress_kpi_slide_new("K", std::nullopt, many, std::nullopt),
    });
    const std::string kpi = svg_of(deck, 0);
    // Card 2 has positive false, so it gets the red badge text, 26 right of its card's x. The
    // green badge rectangle at x 80 belongs to the first card, 20 inside its left edge.
    for (std::string_view line :
         {"<rect x=\"60\" y=\"150\" width=\"266.6666666666667\" height=\"240\"",
          "<rect x=\"346.6666666666667\" y=\"150\" width=\"266.6666666666667\"", "<rect x=\"633.3333333333334\" y=\"150\"",
          "<!-- KPI Card 2 -->", "<text x=\"372.6666666666667\" y=\"284\" font-size=\"10\" font-weight=\"700\" "
                                 "fill=\"#ef4444\">\u25bc Perlu Perhatian</text>",
          "<rect x=\"80\" y=\"270\" width=\"80\" height=\"20\" fill=\"#22c55e\" fill-opacity=\"0.15\" rx=\"4\" />"})
        EXPECT_TRUE(has(kpi, line)) << line;
    // A kpi slide without cards still draws the header but no card sections.
    const std::string no_cards = svg_of(deck, 1);
    EXPECT_TRUE(has(no_cards, "<!-- Header -->"));
    EXPECT_FALSE(has(no_cards, "KPI Card"));
    const std::string as_content = svg_of(deck, 2);
    EXPECT_TRUE(has(as_content, "<circle cx=\"95\" cy=\"225\" r=\"4\" fill=\"#60a5fa\" />\n"
                                "  <text x=\"115\" y=\"230\" font-size=\"15\" fill=\"#e0e7ff\">q</text>"));
    // Each column is (840 - 30) / 2 = 405 wide, so the right one starts at 60 + 405 + 30 = 495. A
    // missing left title shows "Kolom Kiri", and the right title "<R>" is escaped. Bullets step by
    // 32 (211, 243) with text 13 right of the dot.
    const std::string two = svg_of(deck, 3);
    for (std::string_view line :
         {"<!-- Kolom Kiri -->\n  <rect x=\"60\" y=\"145\" width=\"405\" height=\"335\"",
          "<text x=\"85\" y=\"180\" font-size=\"16\" font-weight=\"700\" fill=\"#60a5fa\">Kolom Kiri</text>",
          "<circle cx=\"85\" cy=\"243\" r=\"3.5\" fill=\"#60a5fa\" />\n  <text x=\"98\" y=\"247\" font-size=\"13\" "
          "fill=\"#e0e7ff\">l2</text>",
          "<!-- Kolom Kanan -->\n  <rect x=\"495\" y=\"145\" width=\"405\"",
          "<text x=\"520\" y=\"180\" font-size=\"16\" font-weight=\"700\" fill=\"#60a5fa\">&lt;R&gt;</text>",
          "<circle cx=\"520\" cy=\"211\" r=\"3.5\" fill=\"#60a5fa\" />\n  <text x=\"533\" y=\"215\""})
        EXPECT_TRUE(has(two, line)) << line;
    // With 43 cards the width is 0, and the footer counts all five slides.
    EXPECT_TRUE(has(svg_of(deck, 4), "<rect x=\"60\" y=\"150\" width=\"0\" height=\"240\""));
    EXPECT_TRUE(has(svg_of(deck, 4), "Slide 5 / 5</text>"));
}

// &, <, >, " and ' become entities, and an "&amp;" already in the text is escaped again. The \x01
// control byte does not appear before </text>. Index 3 of three slides and index 0 of an empty
// deck both give the not-found error.
TEST(SlideSvg, EscapingAndIndexErrors) {
    ImpressDeck deck = deck_of({content({"&amp; 'x'"}), content({}), content({})});
    deck.slides[0].title = "A & <B> \"c\"\x01";
    const std::string svg = svg_of(deck);
    EXPECT_TRUE(has(svg, ">A &amp; &lt;B&gt; &quot;c&quot;</text>"));
    EXPECT_TRUE(has(svg, ">&amp;amp; &apos;x&apos;</text>"));
    EXPECT_TRUE(has(svg_of(deck, 2), "VivazErarev Suite \u2022 Slide 3 / 3</text>"));
    auto missing = slide_render_svg(deck, 3);
    ASSERT_FALSE(missing.is_ok());
    EXPECT_EQ(missing.error(), "Slide indeks 3 tidak ditemukan");
    EXPECT_EQ(slide_render_svg(deck_of({}), 0).error(), "Slide indeks 0 tidak ditemukan");
}

}  // namespace
}  // namespace tarvo::office
