// Slide decks printed as PDF pages.
#include "office/deck_pdf.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "office/pdf_text.hpp"

namespace tarvo::office {

namespace {

// The page is 842 x 595 points, wider than it is tall, and y grows upward: the accent band sits at
// 589–595 and the footer at 30.
constexpr float kSlideWidth = 842;
constexpr float kSlideHeight = 595;

// There is one colour row per theme: the page background, the accent for titles and markers, the
// panel fill, and body text.
struct ThemeColors {
    PdfRgb background;
    PdfRgb accent;
    PdfRgb panel;
    PdfRgb text;
};

// Indexed by SlideTheme.
constexpr ThemeColors kThemeColors[] = {
    {{0.06f, 0.09f, 0.15f}, {0.22f, 0.65f, 0.95f}, {0.11f, 0.16f, 0.25f}, {0.95f, 0.98f, 1.00f}},
    {{0.04f, 0.10f, 0.22f}, {0.35f, 0.65f, 1.00f}, {0.08f, 0.18f, 0.35f}, {0.95f, 0.98f, 1.00f}},
    {{0.03f, 0.14f, 0.10f}, {0.20f, 0.85f, 0.55f}, {0.06f, 0.22f, 0.16f}, {0.95f, 1.00f, 0.98f}},
    {{0.10f, 0.08f, 0.04f}, {0.95f, 0.75f, 0.20f}, {0.18f, 0.15f, 0.08f}, {1.00f, 0.98f, 0.92f}},
};

constexpr PdfRgb kTitleRuleColor = {0.25f, 0.35f, 0.50f};
constexpr PdfRgb kPanelOutlineColor = {0.20f, 0.30f, 0.45f};
constexpr PdfRgb kKpiOutlineColor = {0.25f, 0.40f, 0.60f};
constexpr PdfRgb kKpiLabelColor = {0.70f, 0.75f, 0.85f};
constexpr PdfRgb kKpiPositiveColor = {0.20f, 0.85f, 0.45f};
constexpr PdfRgb kKpiNegativeColor = {0.90f, 0.30f, 0.30f};
constexpr PdfRgb kSubtitleColor = {0.80f, 0.85f, 0.92f};
constexpr PdfRgb kFooterColor = {0.45f, 0.55f, 0.65f};

// Centred on the slide, but never starting left of the content margin.
float centred_x(std::string_view text, float size, bool bold) {
    // Example: a title 300 points wide starts at (842 - 300) / 2 = 271; any text 722 points or
    // wider starts at 60.
    return std::max((kSlideWidth - pdf_measure_text_width(text, size, bold, false)) / 2, 60.0f);
}

// Each painter call appends to the page's element list, so the order of calls is the drawing
// order; the painter holds references, and the page and theme must outlive it.
struct SlidePainter {
    std::vector<PdfElement>& out;
    const ThemeColors& theme;

    void title_slide(const PptxSlide& slide) {
        // The title baseline is at 320, and the rule under it runs from 301 to 541, which is 240
        // points centred on 421, half the slide width.
        pdf_page_add_text(out, slide.title, centred_x(slide.title, 28, true), 320, 28, true, theme.accent);
        pdf_page_add_line(out, 301, 295, 541, 295, 2, theme.accent);
        if (slide.subtitle)
            pdf_page_add_text(out, *slide.subtitle, centred_x(*slide.subtitle, 13, false), 265, 13, false,
                              kSubtitleColor);
    }

    void content_header(const PptxSlide& slide) {
        pdf_page_add_text(out, slide.title, 60, 520, 18, true, theme.accent);
        pdf_page_add_line(out, 60, 505, 782, 505, 1, kTitleRuleColor);
    }

    void panel(float x) {
        pdf_page_add_rect(out, x, 100, 346, 380, true, theme.panel);
        pdf_page_add_rect(out, x, 100, 346, 380, false, kPanelOutlineColor);
    }

    // The items step 28 points down from `top`; with top 440, the tenth item sits at 188.
    void bullet_list(const std::vector<std::string>& items, float marker_x, float text_x, float top,
                     float marker_size, float text_size) {
        float y = top;
        for (const std::string& item : items) {
            pdf_page_add_text(out, "\u2022", marker_x, y, marker_size, true, theme.accent);
            pdf_page_add_text(out, item, text_x, y, text_size, false, theme.text);
            y -= 28;
        }
    }

    // The panels span 60–406 and 436–782 with a 30-point gap, matching the header rule's 60–782.
    void two_columns(const PptxSlide& slide) {
        panel(60);
        bullet_list(slide.bullets, 76, 92, 440, 11, 10);
        // The right panel is drawn even when the slide has no right bullets.
        panel(436);
        if (slide.right_bullets) bullet_list(*slide.right_bullets, 452, 468, 440, 11, 10);
    }

    void kpi_cards(const std::vector<MetricKpiCard>& cards) {
        const auto m = static_cast<float>(cards.size());
        // The cards share 722 points with 20-point gaps and are capped at 200 points. With 3
        // cards, (722 - 40) / 3 ≈ 227 is capped to 200; with 4 cards, (722 - 60) / 4 = 165.5. Only
        // layout calls this, and only with at least one card.
        const float width = std::min((722 - (m - 1) * 20) / m, 200.0f);
        float x = 60;
        for (const MetricKpiCard& card : cards) {
            pdf_page_add_rect(out, x, 330, width, 130, true, theme.panel);
            pdf_page_add_rect(out, x, 330, width, 130, false, kKpiOutlineColor);
            pdf_page_add_text(out, card.label, x + 16, 432, 8.5f, true, kKpiLabelColor);
            pdf_page_add_text(out, card.value, x + 16, 392, 22, true, theme.accent);
            pdf_page_add_text(out, card.subtext, x + 16, 350, 8, false,
                              card.is_positive ? kKpiPositiveColor : kKpiNegativeColor);
            x += width + 20;
        }
    }

    void layout(const PptxSlide& slide) {
        switch (slide.layout) {
        case SlideLayout::TitleSlide: return title_slide(slide);
        // Every layout except TitleSlide gets the title and rule of content_header first.
        case SlideLayout::TwoColumns: content_header(slide); return two_columns(slide);
        case SlideLayout::KpiDashboard:
            content_header(slide);
            if (slide.kpi_metrics && !slide.kpi_metrics->empty()) kpi_cards(*slide.kpi_metrics);
            return;
        case SlideLayout::TitleAndContent:
        case SlideLayout::SectionHeader:
        case SlideLayout::Blank: content_header(slide); return bullet_list(slide.bullets, 70, 90, 460, 12, 11);
        }
    }
};

}  // namespace

PdfDocument pptx_to_pdf(const PptxPresentation& deck) {
    PdfDocument doc = pdf_document_new(deck.title);
    doc.author = "Tarvo Office Deck Engine";
    doc.organization = "Zozadaziv Ozederediv";
    doc.page_size = PageSize::custom(kSlideWidth, kSlideHeight);
    // The theme value indexes kThemeColors directly, so it must be one of the four rows.
    const ThemeColors& theme = kThemeColors[static_cast<size_t>(deck.theme)];
    const size_t n = deck.slides.size();
    for (size_t i = 0; i < n; ++i) {
        // pdf_document_new already provides one page, so slide 0 paints onto it and each later
        // slide adds a page.
        PdfPage& page = i == 0 ? pdf_current_page(doc) : pdf_add_page(doc);
        SlidePainter painter{page.elements, theme};
        // The background is added before anything else so that every later element paints over it.
        pdf_page_add_rect(page.elements, 0, 0, kSlideWidth, kSlideHeight, true, theme.background);
        pdf_page_add_rect(page.elements, 0, 589, kSlideWidth, 6, true, theme.accent);
        painter.layout(deck.slides[i]);
        pdf_page_add_text(page.elements, deck.title, 60, 30, 8, false, kFooterColor);
        // The footer numbers slides from 1 and shows the total, so the third slide of five shows 3
        // and 5.
        pdf_page_add_text(page.elements, fmt::format("Slide {} dari {}", i + 1, n), 702, 30, 8, true, kFooterColor);
    }
    return doc;
}

}  // namespace tarvo::office
