/*
 * Draws one deck slide as a standalone SVG string, written line by line by one SlideSvg.
 * slide_render_svg picks the canvas height from the aspect ratio and a palette from the theme. It
 * then calls head first, one layout method next and footer last. footer moves the accumulated text
 * out, so the object must not be drawn on after it. Every user text goes through svg_xml_escape
 * before it is embedded.
 */
#include "office/impress_dsl/impress_svg.hpp"

#include <charconv>

#include <fmt/format.h>

#include "office/inline_runs.hpp"
#include "office/xml_text.hpp"

namespace tarvo::office {

namespace {

// The eight colours a theme supplies. They are views of string literals, so the palette tables are
// constants with no allocation.
struct SlidePalette {
    std::string_view bg_start;
    std::string_view bg_end;
    std::string_view title;
    std::string_view secondary;
    std::string_view body;
    std::string_view panel_fill;
    std::string_view panel_stroke;
    std::string_view accent;
};

constexpr SlidePalette kNavyPalette{"#071b3b", "#0f2e5a", "#f8fafc", "#93c5fd",
                                    "#e0e7ff", "#13386b", "#1d4ed8", "#60a5fa"};

struct NamedPalette {
    std::string_view theme;
    SlidePalette palette;
};

// Themes matched by exact name. Any theme not listed here, including the default
// "theme-executive-navy", is drawn with kNavyPalette.
constexpr NamedPalette kSlidePalettes[] = {
    {"theme-raverazad-gold", {"#1c1917", "#292524", "#fef3c7", "#fde68a", "#f5f5f4", "#44403c", "#78716c", "#fbbf24"}},
    {"theme-dark-modern", {"#090d16", "#111827", "#f8fafc", "#94a3b8", "#e2e8f0", "#1e293b", "#334155", "#38bdf8"}},
    {"theme-emerald-fintech",
     {"#06231a", "#0f3d2e", "#ecfdf5", "#a7f3d0", "#d1fae5", "#134e3a", "#059669", "#34d399"}},
};

// A linear search over the table. The returned reference always points to static storage, which is
// why SlideSvg may keep it as a reference.
const SlidePalette& slide_palette(std::string_view theme) {
    for (const NamedPalette& row : kSlidePalettes)
        if (row.theme == theme) return row.palette;
    return kNavyPalette;
}

// The shortest decimal that reads back as the same double, never with an
// exponent.
std::string svg_number(double value) {
    // Fixed notation with no precision asked gives the shortest round-trip digits, for example
    // 270.0 as "270" and 800.0/3 as "266.6666666666667". Fixed output of the smallest doubles runs
    // to a few hundred characters, and that sets the buffer size.
    char digits[400];
    const auto printed = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    return std::string(digits, printed.ptr);
}

// The drawing state of one slide: the output, the canvas height and colours.
class SlideSvg {
public:
    // Holds the palette by reference, so the palette must outlive the object. Any palette from
    // slide_palette does.
    SlideSvg(double height, const SlidePalette& palette) : h_(height), pal_(palette) {}

    void line(std::string_view text) {
        out_ += "  ";
        out_ += text;
        out_ += '\n';
    }
    void comment(std::string_view text) { line(fmt::format("<!-- {} -->", text)); }
    void text(std::string_view attributes, std::string_view content) {
        line(fmt::format("<text {}>{}</text>", attributes, content));
    }

    // Opens the svg element at width 960 and height h_. It defines the "bgGrad" gradient and the
    // "cardShadow" filter that later elements reference by id. The watermark circle sits 100 above
    // the bottom edge.
    void head() {
        out_ += fmt::format(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 960 {}\" width=\"100%\" height=\"auto\" "
            "style=\"border-radius:8px; box-shadow:0 8px 24px rgba(0,0,0,0.3); font-family:-apple-system, "
            "BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif;\">\n",
            n(h_));
        line("<defs>");
        out_ += "    <linearGradient id=\"bgGrad\" x1=\"0%\" y1=\"0%\" x2=\"100%\" y2=\"100%\">\n";
        out_ += fmt::format("      <stop offset=\"0%\" stop-color=\"{}\" />\n", pal_.bg_start);
        out_ += fmt::format("      <stop offset=\"100%\" stop-color=\"{}\" />\n", pal_.bg_end);
        out_ += "    </linearGradient>\n";
        out_ += "    <filter id=\"cardShadow\" x=\"-10%\" y=\"-10%\" width=\"120%\" height=\"120%\">\n";
        out_ += "      <feDropShadow dx=\"0\" dy=\"4\" stdDeviation=\"6\" flood-color=\"black\" flood-opacity=\"0.25\"/>\n";
        out_ += "    </filter>\n";
        line("</defs>");
        comment("Background Canvas");
        line(fmt::format("<rect width=\"960\" height=\"{}\" fill=\"url(#bgGrad)\" rx=\"8\" />", n(h_)));
        comment("Raverazad Watermark Emblem");
        line(fmt::format("<circle cx=\"840\" cy=\"{}\" r=\"220\" fill=\"none\" stroke=\"{}\" stroke-opacity=\"0.04\" "
                         "stroke-width=\"60\" />",
                         n(h_ - 100), pal_.accent));
    }

    void title_slide(const ImpressDeck& deck, const ImpressSlide& slide) {
        // Everything is placed around the vertical middle. On a 540 canvas m is 270, which puts
        // the accent bar at 205..315, the title at 250, the subtitle at 295, the rule at 330 and
        // the author line at 355.
        const double m = h_ / 2;
        comment("Title Slide");
        line(fmt::format("<rect x=\"80\" y=\"{}\" width=\"6\" height=\"110\" fill=\"{}\" rx=\"3\" />", n(m - 65),
                         pal_.accent));
        text(fmt::format("x=\"105\" y=\"{}\" font-size=\"34\" font-weight=\"800\" fill=\"{}\" letter-spacing=\"-0.5\"",
                         n(m - 20), pal_.title),
             svg_xml_escape(slide.title));
        text(fmt::format("x=\"105\" y=\"{}\" font-size=\"18\" font-weight=\"400\" fill=\"{}\"", n(m + 25),
                         pal_.secondary),
             svg_xml_escape(slide.subtitle.value_or("")));
        line(fmt::format("<line x1=\"80\" y1=\"{0}\" x2=\"400\" y2=\"{0}\" stroke=\"{1}\" stroke-width=\"1.5\" />",
                         n(m + 60), pal_.panel_stroke));
        text(fmt::format("x=\"80\" y=\"{}\" font-size=\"13\" font-weight=\"600\" fill=\"{}\"", n(m + 85), pal_.accent),
             svg_xml_escape(deck.author) + " \u2022 TARVOIMPRESS LUMORADEK");
    }

    void header(const ImpressSlide& slide) {
        comment("Header");
        text(fmt::format("x=\"60\" y=\"70\" font-size=\"26\" font-weight=\"800\" fill=\"{}\"", pal_.title),
             svg_xml_escape(slide.title));
        text(fmt::format("x=\"60\" y=\"98\" font-size=\"15\" font-weight=\"400\" fill=\"{}\"", pal_.secondary),
             svg_xml_escape(slide.subtitle.value_or("")));
        line(fmt::format("<line x1=\"60\" y1=\"115\" x2=\"{}\" y2=\"115\" stroke=\"{}\" stroke-width=\"1\" />",
                         n(960.0 - 60), pal_.panel_stroke));
    }

    // Each content panel starts at y 145 and leaves 60 below it, so on a 540 canvas it is 335 high
    // and ends at 480, above the footer text at 515.
    void panel(double x, double width) {
        line(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" "
                         "stroke-width=\"1\" rx=\"8\" />",
                         n(x), n(145), n(width), n(h_ - 145 - 60), pal_.panel_fill, pal_.panel_stroke));
    }

    // One full-width panel from 60 to 900. Bullets are placed 40 apart starting at 190, with the
    // dot 5 above each baseline, and no count limit is applied.
    void bullets(const ImpressSlide& slide) {
        panel(60, 840);
        for (size_t i = 0; i < slide.bullets.size(); ++i) {
            const double y = static_cast<double>(i) * 40 + 190;
            line(fmt::format("<circle cx=\"95\" cy=\"{}\" r=\"4\" fill=\"{}\" />", n(y - 5), pal_.accent));
            text(fmt::format("x=\"115\" y=\"{}\" font-size=\"15\" fill=\"{}\"", n(y), pal_.body),
                 svg_xml_escape(slide.bullets[i]));
        }
    }

    void column(std::string_view name, double x, double heading_x, double item_x,
                const std::optional<std::string>& heading, const std::vector<std::string>& items) {
        // Two equal panels with 60 margins and a 30 gap fill the 960 width: (960 - 150) / 2 = 405
        // each. The heading falls back to the column's own name when the slide has none.
        const double width = (960.0 - 150) / 2;
        comment(name);
        panel(x, width);
        text(fmt::format("x=\"{}\" y=\"{}\" font-size=\"16\" font-weight=\"700\" fill=\"{}\"", n(heading_x), n(180),
                         pal_.accent),
             svg_xml_escape(heading.value_or(std::string(name))));
        for (size_t i = 0; i < items.size(); ++i) {
            const double y = static_cast<double>(i) * 32 + 215;
            line(fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"3.5\" fill=\"{}\" />", n(heading_x), n(y - 4),
                             pal_.accent));
            text(fmt::format("x=\"{}\" y=\"{}\" font-size=\"13\" fill=\"{}\"", n(item_x), n(y), pal_.body),
                 svg_xml_escape(items[i]));
        }
    }

    void two_columns(const ImpressSlide& slide) {
        // The right panel starts after the left panel (60 + 405) and the gap (30), at 495, so it
        // ends at 900 like the full-width panel.
        const double right = (960.0 - 150) / 2 + 60 + 30;
        column("Kolom Kiri", 60, 85, 98, slide.left_title, slide.left_bullets);
        column("Kolom Kanan", right, right + 25, right + 38, slide.right_title, slide.right_bullets);
    }

    void kpi_cards(const ImpressSlide& slide) {
        const size_t count = slide.kpi_cards.size();
        // An empty card list is treated as one slot only to keep the division defined; the loop
        // then draws nothing. With 3 cards the width is (840 - 40) / 3 ≈ 266.67, placing cards at
        // x 60, 346.67 and 633.33, and the last one ends at 900.
        const double shown = count == 0 ? 1 : static_cast<double>(count);
        const double width = (840 - 20 * (shown - 1)) / shown;
        for (size_t i = 0; i < count; ++i) {
            const ImpressKpiCard& card = slide.kpi_cards[i];
            const double x = (width + 20) * static_cast<double>(i) + 60;
            const std::string_view trend = card.positive ? "#22c55e" : "#ef4444";
            // Card geometry is fixed (y 150, height 240) and does not depend on the canvas height.
            // The trend badge text is a literal, so it is not escaped.
            comment(fmt::format("KPI Card {}", i));
            line(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" "
                             "stroke-width=\"1.5\" rx=\"10\" filter=\"url(#cardShadow)\" />",
                             n(x), n(150), n(width), n(240), pal_.panel_fill, pal_.panel_stroke));
            text(fmt::format("x=\"{}\" y=\"{}\" font-size=\"13\" font-weight=\"600\" fill=\"{}\"", n(x + 20), n(190),
                             pal_.secondary),
                 svg_xml_escape(card.label));
            text(fmt::format("x=\"{}\" y=\"{}\" font-size=\"36\" font-weight=\"900\" fill=\"{}\"", n(x + 20), n(245),
                             pal_.title),
                 svg_xml_escape(card.value));
            line(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"80\" height=\"20\" fill=\"{}\" fill-opacity=\"0.15\" "
                             "rx=\"4\" />",
                             n(x + 20), n(270), trend));
            text(fmt::format("x=\"{}\" y=\"{}\" font-size=\"10\" font-weight=\"700\" fill=\"{}\"", n(x + 26), n(284),
                             trend),
                 card.positive ? "\u25b2 Positif" : "\u25bc Perlu Perhatian");
            text(fmt::format("x=\"{}\" y=\"{}\" font-size=\"12\" font-weight=\"400\" fill=\"{}\"", n(x + 20), n(325),
                             pal_.body),
                 svg_xml_escape(card.subtext));
        }
    }

    // The footer shows a one-based slide number over the slide count. Moving out_ ends the
    // document, so this must be the last call on the object.
    std::string footer(uint64_t index, size_t total) {
        const double y = h_ - 25;
        comment("Footer");
        text(fmt::format("x=\"60\" y=\"{}\" font-size=\"11\" fill=\"{}\"", n(y), pal_.secondary),
             fmt::format("VivazErarev Suite \u2022 Slide {} / {}", index + 1, total));
        text(fmt::format("x=\"{}\" y=\"{}\" font-size=\"11\" text-anchor=\"end\" fill=\"{}\"", n(960.0 - 60), n(y),
                         pal_.secondary),
             "Kedaulatan Digital Indonesia");
        return std::move(out_) + "</svg>\n";
    }

private:
    static std::string n(double value) { return svg_number(value); }

    std::string out_;
    double h_;
    const SlidePalette& pal_;
};

}  // namespace

std::string svg_xml_escape(std::string_view text) { return docx_xml_escape(xml_allowed_text(text)); }

Result<std::string, std::string> slide_render_svg(const ImpressDeck& deck, uint64_t index) {
    // Also the result for an empty deck, since any index is then out of range.
    if (index >= deck.slides.size()) return Err(fmt::format("Slide indeks {} tidak ditemukan", index));
    const ImpressSlide& slide = deck.slides[index];
    // Only the exact text "4:3" gives the 720 height; every other ratio string is drawn 540 high.
    SlideSvg svg(deck.aspect_ratio == "4:3" ? 720 : 540, slide_palette(deck.theme));
    svg.head();
    // Layout names other than "title", "two-column" and "kpi", including unknown ones, fall back
    // to the bullet panel under a header.
    if (slide.layout == "title") {
        svg.title_slide(deck, slide);
    } else {
        svg.header(slide);
        if (slide.layout == "two-column") svg.two_columns(slide);
        else if (slide.layout == "kpi") svg.kpi_cards(slide);
        else svg.bullets(slide);
    }
    return svg.footer(index, deck.slides.size());
}

}  // namespace tarvo::office
