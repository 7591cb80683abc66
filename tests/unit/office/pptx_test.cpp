// The PPTX package writer and the slide-show page: the parts and shapes each
// layout gives, the theme colours, escaping and the empty deck.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include "office/ooxml_validate.hpp"
#include "office/pptx/pptx_writer.hpp"
#include "office/pptx/slide_viewer.hpp"
#include "office/zip.hpp"

namespace tarvo::office {
namespace {

// If the package cannot be listed, the helper records a failure and returns no entries. Later
// lookups then read "<missing>" instead of failing on a bad result.
std::vector<ZipEntry> entries_of(const PptxPresentation& deck) {
    auto entries = zip_list_entries(pptx_write_package(deck));
    EXPECT_TRUE(entries.is_ok());
    return entries.is_ok() ? std::move(entries).value() : std::vector<ZipEntry>{};
}

// A missing part becomes the text "<missing>", so find-based checks fail cleanly rather than
// throw.
std::string part(const std::vector<ZipEntry>& entries, std::string_view name) {
    return zip_entry_text(entries, name).value_or("<missing>");
}

// The shapes of a slide as "id:name" in order.
std::vector<std::string> shapes_of(const std::string& slide) {
    // The pattern matches only self-closing cNvPr tags whose name is ASCII letters and digits. It
    // is static so it is compiled once. FindAndConsume moves rest past each match, so the shapes
    // come out in document order.
    static const re2::RE2 shape(R"re(<p:cNvPr id="(\d+)" name="([A-Za-z0-9]+)"/>)re");
    std::vector<std::string> out;
    re2::StringPiece rest(slide);
    std::string id;
    std::string name;
    while (re2::RE2::FindAndConsume(&rest, shape, &id, &name)) out.push_back(id + ":" + name);
    return out;
}

// The search resumes after the whole needle, so matches never overlap: "aa" in "aaa" counts 1.
size_t count(const std::string& text, std::string_view needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

// For a given n this yields the fields "L<n>", "<n>" and "s<n>", plus the positive flag. Tests
// look for "L4" to see whether the fourth card was written.
MetricKpiCard card(int n, bool positive = true) {
    return {"L" + std::to_string(n), std::to_string(n), "s" + std::to_string(n), positive};
}

// A title slide whose subtitle is reset gets three shapes, and a one-slide package has 16 entries.
// Setting the subtitle to an empty string makes it present, which adds shape 5. Each entries_of
// call writes the package again.
TEST(PptxWriter, NewDeckAndTitleSlide) {
    PptxPresentation deck = pptx_presentation_new("Judul");
    EXPECT_EQ(deck.author, "Tarvo Office Suite");
    EXPECT_EQ(deck.theme, SlideTheme::DarkModern);
    EXPECT_TRUE(deck.slides.empty());
    PptxSlide title = pptx_slide_title("Halo", "");
    title.subtitle.reset();
    deck.slides.push_back(title);
    const auto entries = entries_of(deck);
    ASSERT_EQ(entries.size(), 16u);
    EXPECT_EQ(shapes_of(part(entries, "ppt/slides/slide1.xml")),
              (std::vector<std::string>{"2:Background", "3:TopBar", "4:Title"}));
    const std::string theme = part(entries, "ppt/theme/theme1.xml");
    for (std::string_view colour : {"0F172A", "38BDF8", "1E293B"}) EXPECT_NE(theme.find(colour), std::string::npos);
    // A present but empty subtitle still gets its shape.
    deck.slides[0].subtitle = "";
    EXPECT_EQ(shapes_of(part(entries_of(deck), "ppt/slides/slide1.xml")).back(), "5:Subtitle");
}

// Five metrics yield only three card backgrounds, so "L4" never appears. x 8192000 is the offset
// of the third card. An empty metric list and a reset one both leave just the header.
TEST(PptxWriter, ShapesByLayout) {
    PptxPresentation deck = pptx_presentation_new("D");
    std::vector<MetricKpiCard> five;
    for (int n = 1; n <= 5; ++n) five.push_back(card(n, n % 2 == 1));
    deck.slides = {
        pptx_slide_new_custom("KPI", five),
        pptx_slide_new_custom("KPI kosong", {}),
        pptx_slide_two_columns("Dua", {"kiri"}, {"kanan"}),
        pptx_slide_bullets("Tanpa poin", {}),
    };
    PptxSlide no_metrics = pptx_slide_new_custom("Tanpa", {});
    no_metrics.kpi_metrics.reset();
    deck.slides.push_back(no_metrics);
    const auto entries = entries_of(deck);
    const std::string kpi = part(entries, "ppt/slides/slide1.xml");
    EXPECT_EQ(shapes_of(kpi), (std::vector<std::string>{"2:Background", "3:TopBar", "4:Header", "5:CardBg0",
                                                        "6:CardBg1", "7:CardBg2"}));
    EXPECT_NE(kpi.find(R"(<a:off x="8192000" y="1700000"/>)"), std::string::npos);
    EXPECT_EQ(kpi.find("L4"), std::string::npos);
    for (const char* name : {"ppt/slides/slide2.xml", "ppt/slides/slide5.xml"})
        EXPECT_EQ(shapes_of(part(entries, name)), (std::vector<std::string>{"2:Background", "3:TopBar", "4:Header"}));
    // Only the left column's text is written; the right column's "kanan" is absent.
    const std::string two = part(entries, "ppt/slides/slide3.xml");
    EXPECT_NE(two.find("<a:t>kiri</a:t>"), std::string::npos);
    EXPECT_EQ(two.find("kanan"), std::string::npos);
    EXPECT_NE(two.find("<a:buChar char=\"\u2022\"/>"), std::string::npos);
    // ECMA-376 asks a text body for one paragraph at least.
    const std::string empty = part(entries, "ppt/slides/slide4.xml");
    EXPECT_NE(empty.find("<a:lstStyle/>\n          <a:p/>\n        </p:txBody>"), std::string::npos);
}

// Parts are compared by index, which relies on the writer keeping the same entry order.
// docProps/core.xml is left out of the comparison. Every other part must be byte-identical after
// adding notes and flipping is_positive.
TEST(PptxWriter, NotesAndTrendChangeNothing) {
    PptxPresentation deck = pptx_presentation_new("D");
    deck.slides = {pptx_slide_new_custom("K", {card(1, true)})};
    const auto plain = entries_of(deck);
    deck.slides[0].notes = "catatan";
    (*deck.slides[0].kpi_metrics)[0].is_positive = false;
    const auto changed = entries_of(deck);
    ASSERT_EQ(plain.size(), changed.size());
    for (size_t i = 0; i < plain.size(); ++i)
        if (plain[i].path != "docProps/core.xml") EXPECT_EQ(plain[i].bytes, changed[i].bytes) << plain[i].path;
}

// The fill list must hold the theme's three colours in the order 030712, 0F172A, 334155.
TEST(PptxWriter, ThemeRows) {
    PptxPresentation deck = pptx_presentation_new("D");
    deck.theme = SlideTheme::ExecutiveNavy;
    const std::string theme = part(entries_of(deck), "ppt/theme/theme1.xml");
    for (std::string_view row : {"<a:dk2>\n        <a:srgbClr val=\"0F172A\"/>",
                                 "<a:accent1>\n        <a:srgbClr val=\"60A5FA\"/>",
                                 "<a:hlink>\n        <a:srgbClr val=\"60A5FA\"/>",
                                 "<a:fillStyleLst>\n        <a:solidFill>\n          <a:srgbClr val=\"030712\"/>"})
        EXPECT_NE(theme.find(row), std::string::npos) << row;
    const std::size_t fills = theme.find("<a:fillStyleLst>");
    const std::string fill_list = theme.substr(fills, theme.find("</a:fillStyleLst>") - fills);
    EXPECT_LT(fill_list.find("030712"), fill_list.find("0F172A"));
    EXPECT_LT(fill_list.find("0F172A"), fill_list.find("334155"));
}

// Titles in core.xml escape all five XML characters. Text that is already escaped gets escaped
// again, so "&amp;" becomes "&amp;amp;". The control byte 0x01 and U+FFFF (bytes EF BF BF) are
// dropped from the author, leaving "xyz".
TEST(PptxWriter, TextsAreEscapedAndFiltered) {
    PptxPresentation deck = pptx_presentation_new("A & <B> \"c\" 'd'");
    deck.author = std::string("x\x01y\xEF\xBF\xBFz", 7);
    deck.slides = {pptx_slide_bullets("&<>", {"&amp;"})};
    const auto entries = entries_of(deck);
    const std::string slide = part(entries, "ppt/slides/slide1.xml");
    EXPECT_NE(slide.find("<a:t>&amp;&lt;&gt;</a:t>"), std::string::npos);
    EXPECT_NE(slide.find("<a:t>&amp;amp;</a:t>"), std::string::npos);
    const std::string core = part(entries, "docProps/core.xml");
    EXPECT_NE(core.find("<dc:title>A &amp; &lt;B&gt; &quot;c&quot; &apos;d&apos;</dc:title>"), std::string::npos);
    EXPECT_NE(core.find("<dc:creator>xyz</dc:creator>"), std::string::npos);
}

// An empty deck and a two-slide deck must both pass. The namespaces are listed in the order
// content types, relationships, PresentationML.
TEST(PptxWriter, PassesThePresentationValidator) {
    for (size_t slides : {0u, 2u}) {
        PptxPresentation deck = pptx_presentation_new("D");
        for (size_t i = 0; i < slides; ++i) deck.slides.push_back(pptx_slide_bullets("S", {"a"}));
        const auto report = openxml_validate_pptx(entries_of(deck));
        EXPECT_TRUE(report.valid);
        EXPECT_EQ(report.schema_namespaces,
                  (std::vector<std::string>{std::string(kContentTypesNs),
                                            "http://schemas.openxmlformats.org/package/2006/relationships",
                                            std::string(kPresentationMlNs)}));
        EXPECT_TRUE(report.has_content_types && report.has_rels && report.primary_part_found);
    }
}

// Only the first slide canvas has the "active" class. Empty bullets give an empty list, and a
// reset right column leaves only the left list. Unlike the package, the viewer shows all five KPI
// cards. Only card 2 is negative, so exactly one value is red. The counter shows 1 of 4.
TEST(SlideViewer, PageByLayout) {
    PptxPresentation deck = pptx_presentation_new("Dek <1>");
    deck.theme = SlideTheme::RaverazadGold;
    std::vector<MetricKpiCard> five;
    for (int n = 1; n <= 5; ++n) five.push_back(card(n, n != 2));
    PptxSlide two = pptx_slide_two_columns("Dua", {"a"}, {});
    two.right_bullets.reset();
    deck.slides = {pptx_slide_title("<b>", "sub"), pptx_slide_bullets("Kosong", {}), two,
                   pptx_slide_new_custom("KPI", five)};
    const std::string page = deck_render_html_viewer(deck);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Dek &lt;1&gt; - Presentasi "
                                 "VivazErarev</title><style>"));
    EXPECT_TRUE(page.ends_with("</script></body></html>"));
    EXPECT_NE(page.find("</div></div><div class='controls'>\n  <button class='nav-btn' onclick='prevSlide()'>"), std::string::npos);
    EXPECT_NE(page.find("<div class='slide-canvas active' id='slide-1'><h1>&lt;b&gt;</h1><p class='subtitle'>sub</p>"
                        "</div><div class='slide-canvas' id='slide-2'><h2>Kosong</h2><ul></ul></div>"
                        "<div class='slide-canvas' id='slide-3'><h2>Dua</h2><div class='two-col'><ul><li>a</li></ul>"
                        "</div></div>"),
              std::string::npos);
    EXPECT_EQ(count(page, "class='kpi-card'"), 5u);
    EXPECT_EQ(count(page, "style='color:#f87171;'"), 1u);
    EXPECT_NE(page.find("h1 { font-size: 3.5rem; color: #fbbf24;"), std::string::npos);
    EXPECT_NE(page.find("border-bottom: 2px solid #fbbf24;"), std::string::npos);
    EXPECT_NE(page.find(".nav-btn { background: #fbbf24;"), std::string::npos);
    EXPECT_NE(page.find("<span id='curr-idx'>1</span> / 4</div>"), std::string::npos);
}

// With no slides the viewport is empty, yet the counter still starts at 1 and the script's total
// is 0.
TEST(SlideViewer, EmptyDeck) {
    const std::string page = deck_render_html_viewer(pptx_presentation_new("K"));
    EXPECT_NE(page.find("<div class='slide-viewport'></div>"), std::string::npos);
    EXPECT_NE(page.find("<span id='curr-idx'>1</span> / 0</div>"), std::string::npos);
    EXPECT_NE(page.find("const total = 0;"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::office
