/*
 * Renders a deck as a standalone HTML slide show. deck_render_html_viewer picks one of four colour
 * sets by the deck's theme and hands it to viewer_style for the stylesheet. It then writes one
 * canvas per slide, whose body slide_content builds from the slide's layout, and ends with a
 * button bar and a script. Only the canvas carrying the active class is displayed. The script
 * moves that class between canvases found by their 1-based ids and keeps the counter in step. Text
 * taken from the deck passes through docx_xml_escape before it enters the markup.
 */
#include "office/pptx/slide_viewer.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "office/inline_runs.hpp"

namespace tarvo::office {

namespace {

// Colour set of one theme. canvas is a full CSS background value (a gradient). accent colours the
// h1 text, the h2 underline and the buttons. card fills the KPI cards.
struct ViewerTheme {
    std::string_view canvas;
    std::string_view accent;
    std::string_view card;
};

// Indexed by SlideTheme.
constexpr std::array<ViewerTheme, 4> kViewerThemes{{
    {"linear-gradient(135deg, #0f172a 0%, #1e293b 100%)", "#38bdf8", "rgba(30, 41, 59, 0.7)"},
    {"linear-gradient(135deg, #030712 0%, #0f172a 100%)", "#60a5fa", "rgba(15, 23, 42, 0.8)"},
    {"linear-gradient(135deg, #064e3b 0%, #022c22 100%)", "#34d399", "rgba(6, 78, 59, 0.7)"},
    {"linear-gradient(135deg, #1c1917 0%, #292524 100%)", "#fbbf24", "rgba(41, 37, 36, 0.8)"},
}};

// Fills three placeholders of the stylesheet: {0} the canvas background, {1} the accent, {2} the
// card fill. Doubled braces are fmt's escape for literal CSS braces. Canvases are hidden by
// default; only one with .active is shown, as a flex column with a short fade-in.
std::string viewer_style(const ViewerTheme& theme) {
    return fmt::format(R"(
* {{ box-sizing: border-box; }}
body {{ margin: 0; background: #020617; color: white; font-family: 'Segoe UI', -apple-system, sans-serif; overflow: hidden; display: flex; flex-direction: column; height: 100vh; }}
.slide-viewport {{ flex: 1; display: flex; align-items: center; justify-content: center; padding: 20px; }}
.slide-canvas {{ width: 1280px; height: 720px; background: {0}; border-radius: 16px; box-shadow: 0 25px 50px -12px rgba(0,0,0,0.6); padding: 60px 80px; display: none; flex-direction: column; justify-content: center; position: relative; border: 1px solid #334155; }}
.slide-canvas.active {{ display: flex; animation: fadeIn 0.3s ease; }}
@keyframes fadeIn {{ from {{ opacity: 0; transform: scale(0.98); }} to {{ opacity: 1; transform: scale(1); }} }}
h1 {{ font-size: 3.5rem; color: {1}; margin: 0 0 16px 0; line-height: 1.2; font-weight: 800; }}
h2 {{ font-size: 2.2rem; color: #f8fafc; margin: 0 0 24px 0; border-bottom: 2px solid {1}; padding-bottom: 12px; }}
p.subtitle {{ font-size: 1.8rem; color: #94a3b8; line-height: 1.4; margin: 0; }}
ul {{ font-size: 1.6rem; line-height: 1.8; color: #e2e8f0; margin: 0; padding-left: 30px; }}
.two-col {{ display: grid; grid-template-columns: 1fr 1fr; gap: 40px; }}
.kpi-grid {{ display: grid; grid-template-columns: repeat(auto-fit, minmax(240px, 1fr)); gap: 24px; margin-top: 20px; }}
.kpi-card {{ background: {2}; border: 1px solid #334155; border-radius: 12px; padding: 24px; }}
.kpi-label {{ font-size: 1.1rem; color: #94a3b8; text-transform: uppercase; letter-spacing: 1px; margin-bottom: 8px; }}
.kpi-val {{ font-size: 2.5rem; font-weight: 800; color: #f8fafc; margin-bottom: 8px; }}
.kpi-sub {{ font-size: 1.0rem; color: #34d399; }}
.controls {{ height: 60px; background: #020617; border-top: 1px solid #1e293b; display: flex; justify-content: space-between; align-items: center; padding: 0 30px; }}
.nav-btn {{ background: {1}; color: #020617; border: none; padding: 8px 18px; font-size: 14px; font-weight: bold; border-radius: 6px; cursor: pointer; }}
.nav-btn:hover {{ opacity: 0.9; }}
.slide-counter {{ font-size: 14px; color: #94a3b8; font-weight: 500; }}
)",
                       theme.canvas, theme.accent, theme.card);
}

// Writes one ul with an li per item, so an empty vector still gives an empty ul.
void bullet_list(std::string& out, const std::vector<std::string>& items) {
    out += "<ul>";
    for (const std::string& item : items) out += "<li>" + docx_xml_escape(item) + "</li>";
    out += "</ul>";
}

// Title slides get an h1 and an optional subtitle and stop there. Every other layout gets an h2
// title followed by its layout's body, which for SectionHeader and Blank is nothing.
void slide_content(std::string& out, const PptxSlide& slide) {
    const std::string title = docx_xml_escape(slide.title);
    if (slide.layout == SlideLayout::TitleSlide) {
        out += "<h1>" + title + "</h1>";
        if (slide.subtitle) out += "<p class='subtitle'>" + docx_xml_escape(*slide.subtitle) + "</p>";
        return;
    }
    out += "<h2>" + title + "</h2>";
    switch (slide.layout) {
        case SlideLayout::TitleAndContent: bullet_list(out, slide.bullets); break;
        case SlideLayout::TwoColumns:
            out += "<div class='two-col'>";
            bullet_list(out, slide.bullets);
            // Without right bullets the grid's second column stays empty, and the left list still
            // keeps only half the width.
            if (slide.right_bullets) bullet_list(out, *slide.right_bullets);
            out += "</div>";
            break;
        case SlideLayout::KpiDashboard:
            // A dashboard without metrics shows only its title. The break comes before the grid
            // wrapper is opened, so no empty div is left.
            if (!slide.kpi_metrics) break;
            out += "<div class='kpi-grid'>";
            // The inline colour on kpi-sub overrides the class's green, so a card with is_positive
            // false shows its subtext in red.
            for (const MetricKpiCard& card : *slide.kpi_metrics)
                out += fmt::format(
                    "<div class='kpi-card'><div class='kpi-label'>{}</div><div class='kpi-val'>{}</div>"
                    "<div class='kpi-sub' style='{}'>{}</div></div>",
                    docx_xml_escape(card.label), docx_xml_escape(card.value),
                    card.is_positive ? "color:#34d399;" : "color:#f87171;", docx_xml_escape(card.subtext));
            out += "</div>";
            break;
        case SlideLayout::TitleSlide:
        case SlideLayout::SectionHeader:
        case SlideLayout::Blank: break;
    }
}

}  // namespace

std::string deck_render_html_viewer(const PptxPresentation& deck) {
    // The theme enum value is used directly as the index into the four colour sets.
    const ViewerTheme& theme = kViewerThemes[static_cast<size_t>(deck.theme)];
    const size_t total = deck.slides.size();
    std::string out = "<!DOCTYPE html><html><head><meta charset='utf-8'>";
    out += "<title>" + docx_xml_escape(deck.title) + " - Presentasi VivazErarev</title>";
    out += "<style>" + viewer_style(theme) + "</style></head><body>";
    out += "<div class='slide-viewport'>";
    // Slides are numbered from 1 so that the ids slide-1 to slide-N match the counter shown to the
    // viewer. Only slide 1 starts active.
    for (size_t k = 1; k <= total; ++k) {
        out += fmt::format("<div class='slide-canvas{}' id='slide-{}'>", k == 1 ? " active" : "", k);
        slide_content(out, deck.slides[k - 1]);
        out += "</div>";
    }
    out += "</div>";
    // {0} is the slide total, used both in the counter and as the script's upper bound. showSlide
    // ignores any index outside 1..total, so next on the last slide and previous on the first do
    // nothing. Right arrow and space go forward, left arrow goes back. With no slides total is 0,
    // and every call returns early.
    out += fmt::format(R"(<div class='controls'>
  <button class='nav-btn' onclick='prevSlide()'>◀ Sebelumnya</button>
  <div class='slide-counter'><span id='curr-idx'>1</span> / {0}</div>
  <button class='nav-btn' onclick='nextSlide()'>Berikutnya ▶</button>
</div><script>
  let current = 1;
  const total = {0};
  function showSlide(idx) {{
    if (idx < 1 || idx > total) return;
    document.querySelectorAll('.slide-canvas').forEach(function (el) {{ el.classList.remove('active'); }});
    document.getElementById('slide-' + idx).classList.add('active');
    document.getElementById('curr-idx').textContent = idx;
    current = idx;
  }}
  function nextSlide() {{ showSlide(current + 1); }}
  function prevSlide() {{ showSlide(current - 1); }}
  window.addEventListener('keydown', function (e) {{
    if (e.key === 'ArrowRight' || e.key === ' ') nextSlide();
    else if (e.key === 'ArrowLeft') prevSlide();
  }});
</script>)",
                       total);
    return out + "</body></html>";
}

}  // namespace tarvo::office
