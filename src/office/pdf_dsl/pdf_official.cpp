/*
 * Lays out a PDF-language document as pages of the PDF writer's model, and masks personal data in
 * its paragraphs. A visitor builds each page's element list and remembers where each redaction box
 * was added. When the page is done, every text drawn before a box is cut into the pieces the box
 * does not touch, so covered characters never reach the file. The title's bookmark is named from
 * those same pieces. The redaction pass rewrites paragraph text and may append boxes that the
 * layout then honours.
 */
#include "office/pdf_dsl/pdf_official.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>

#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "office/pdf_dsl/pdf_svg.hpp"
#include "office/personal_data.hpp"

namespace tarvo::office {

namespace {

constexpr std::array<std::pair<std::string_view, PageSize::Kind>, 2> kOfficialPageSizes{{
    {"LETTER", PageSize::Kind::Letter},
    {"LEGAL", PageSize::Kind::Legal},
}};

// Names match case-insensitively; anything but LETTER or LEGAL, empty text included, gives A4, so
// "legal" gives Legal and "A5" gives A4.
PageSize official_page_size(std::string_view text) {
    const std::string upper = utf8_to_upper(text);
    for (const auto& [name, kind] : kOfficialPageSizes)
        if (upper == name) return PageSize{kind};
    return PageSize{PageSize::Kind::A4};
}

struct OfficialStyle {
    bool bold = false;
    bool italic = false;
    bool monospace = false;
};

constexpr OfficialStyle kBold{.bold = true};

// The vertical reach of any glyph of the standard fonts around the baseline,
// in em: what a box must miss for a character to stay.
constexpr float kGlyphDescent = 0.225f;
constexpr float kGlyphAscent = 0.931f;

// A redaction box and its place in the page's element list: it covers the
// texts drawn before it.
struct CoveringBox {
    // Position in elements when the box was recorded, before its rectangle; only elements at lower
    // indices are cut by this box.
    size_t index;
    // Edges are normalised so that left <= right and bottom <= top even for a negative width or
    // height: x 100 with w -20 gives left 80 and right 100.
    float left, bottom, right, top;
};

// Visitor over a page's placed elements that appends drawing elements; boxes stay in increasing
// index order, which boxes_over and official_page_elements rely on.
struct OfficialPageBuilder {
    std::vector<PdfElement> elements;
    std::vector<CoveringBox> boxes;

    void text(std::string_view text, float size, float x, float y, OfficialStyle style, PdfRgb colour) {
        pdf_page_add_styled_text(elements, text, x, y, size, style.bold, style.italic, style.monospace, colour);
    }
    void line(float x1, float y1, float x2, float y2, float width, PdfRgb colour) {
        pdf_page_add_line(elements, x1, y1, x2, y2, width, colour);
    }
    void rounded(float x, float y, float w, float h, float radius, bool fill, PdfRgb colour) {
        elements.emplace_back(PdfRoundedRectangle{x, y, w, h, radius, fill, colour});
    }

    void operator()(const PdfDslParagraph&) {}
    void operator()(const PdfDslNote&) {}
    void operator()(const PdfDslRedactionBox& b) {
        // The index is taken before the rectangle and label are appended, so the box's own label
        // falls after it and is never cut by it.
        boxes.push_back({elements.size(), std::min(b.x, b.x + b.w), std::min(b.y, b.y + b.h), std::max(b.x, b.x + b.w),
                         std::max(b.y, b.y + b.h)});
        pdf_page_add_rect(elements, b.x, b.y, b.w, b.h, true, {0.05f, 0.05f, 0.05f});
        if (!b.label.empty())
            text(b.label, 8, b.x + 8, b.y + 0.3f * b.h, {.bold = true, .monospace = true}, {0.9f, 0.9f, 0.9f});
    }
    void operator()(const PdfDslStamp& s) {
        const PdfStampKind kind = pdf_stamp_kind_from_text(s.type);
        const PdfRgb colour = pdf_stamp_kind_pdf_colour(kind);
        // Double frame: an outer 140 by 48 outline and an inner one inset by 3; an empty label
        // shows the kind's own label.
        rounded(s.x, s.y, 140, 48, 4, false, colour);
        rounded(s.x + 3, s.y + 3, 134, 42, 2, false, colour);
        text(s.label.empty() ? pdf_stamp_kind_label(kind) : s.label, 14, s.x + 12, s.y + 18, kBold, colour);
    }
    void operator()(const PdfDslPqcSignature& s) {
        const float x = s.x, y = s.y;
        rounded(x, y, 190, 75, 5, true, {0.96f, 0.97f, 0.99f});
        rounded(x, y, 190, 75, 5, false, {0.09f, 0.2f, 0.42f});
        rounded(x + 2, y + 2, 186, 71, 4, false, {0.8f, 0.85f, 0.92f});
        text("[TTE PASCA-KUANTUM]", 8, x + 8, y + 61, kBold, {0.09f, 0.2f, 0.42f});
        line(x + 8, y + 57, x + 182, y + 57, 0.5f, {0.75f, 0.8f, 0.88f});
        text(s.signer, 9.5f, x + 8, y + 45, kBold, {0.08f, 0.12f, 0.18f});
        text(s.role, 8, x + 8, y + 33, {}, {0.35f, 0.4f, 0.48f});
        text(s.algorithm, 7, x + 8, y + 21, {.monospace = true}, {0.15f, 0.55f, 0.25f});
        text(s.timestamp, 7, x + 8, y + 8, {.italic = true}, {0.5f, 0.55f, 0.6f});
    }
};

float official_glyph_width(char32_t c, const PdfText& text) {
    return text.monospace ? 0.6f * text.font_size : pdf_char_width_em(c, text.bold) * text.font_size;
}

// The text as the pieces that lie outside every box drawn over it, each
// placed where its first character was; the characters are measured as the
// writer will set them (sanitised, on one line).
std::vector<PdfText> uncovered_pieces(const PdfText& text, std::span<const CoveringBox> over) {
    const float bottom = text.y - kGlyphDescent * text.font_size;
    const float top = text.y + kGlyphAscent * text.font_size;
    std::vector<const CoveringBox*> across;
    for (const CoveringBox& box : over)
        if (box.bottom <= top && bottom <= box.top) across.push_back(&box);
    // When no box meets the text's vertical band, the text is kept whole and unsanitised.
    if (across.empty()) return {text};
    std::vector<PdfText> out;
    const std::string clean = pdf_replace_symbols_with_tags(text.text);
    PdfText piece = text;
    piece.text.clear();
    float x = text.x;
    // Walks the sanitised text one UTF-8 character at a time, advancing x by each glyph width; a
    // character touching any crossing box horizontally (touching edges count) ends the current
    // piece. Example: monospace 10 pt "ABCDE" at x 50 under a box from 62 to 70. A spans 50-56; B
    // spans 56-62 and touches 62; C and D are covered; E spans 74-80. The result is "A" at 50 and
    // "E" at 74.
    for (size_t i = 0; i < clean.size();) {
        const Utf8Char c = utf8_decode(clean, i);
        i += c.length;
        const char32_t shown = c.code_point == U'\n' ? U' ' : c.code_point;
        const float right = x + official_glyph_width(shown, text);
        const bool covered =
            std::ranges::any_of(across, [&](const CoveringBox* box) { return box->left <= right && x <= box->right; });
        if (covered) {
            if (!piece.text.empty()) out.emplace_back(piece);
            piece.text.clear();
        } else {
            if (piece.text.empty()) piece.x = x;
            utf8_append(piece.text, shown);
        }
        x = right;
    }
    if (!piece.text.empty()) out.emplace_back(std::move(piece));
    return out;
}

// The boxes drawn after the element at `index`: those that cover it.
std::span<const CoveringBox> boxes_over(const OfficialPageBuilder& page, size_t index) {
    // Boxes with an index above the element's were drawn after it; because boxes are in index
    // order, the first such box starts the run that covers it.
    const auto first = std::ranges::find_if(page.boxes, [&](const CoveringBox& box) { return box.index > index; });
    return {first, page.boxes.end()};
}

// The page title as the page shows it, for its outline entry: what a box
// leaves out of the page must not stay in the file's outline.
std::string shown_title(const OfficialPageBuilder& page, size_t index) {
    std::string shown;
    for (const PdfText& piece : uncovered_pieces(std::get<PdfText>(page.elements[index]), boxes_over(page, index))) {
        if (!shown.empty()) shown += ' ';
        shown += piece.text;
    }
    return shown;
}

std::vector<PdfElement> official_page_elements(OfficialPageBuilder&& page) {
    if (page.boxes.empty()) return std::move(page.elements);
    std::vector<PdfElement> out;
    out.reserve(page.elements.size());
    auto first_over = page.boxes.begin();
    for (size_t i = 0; i < page.elements.size(); ++i) {
        while (first_over != page.boxes.end() && first_over->index <= i) ++first_over;
        const auto* text = std::get_if<PdfText>(&page.elements[i]);
        // Texts with later boxes are replaced by their uncovered pieces, which may be none; other
        // elements, and texts after the last box such as the footer, are moved unchanged.
        if (text != nullptr && first_over != page.boxes.end())
            for (PdfText& piece : uncovered_pieces(*text, std::span(first_over, page.boxes.end())))
                out.emplace_back(std::move(piece));
        else
            out.push_back(std::move(page.elements[i]));
    }
    return out;
}

}  // namespace

PdfDocument pdf_document_render_signed(const PdfDslDocument& document) {
    PdfDocument pdf = pdf_document_new(document.title);
    pdf.author = document.author;
    pdf.organization = document.organization;
    pdf.page_size = official_page_size(document.page_size);
    if (document.watermark) pdf.watermark_text = *document.watermark;
    pdf.pages.clear();
    const float right = pdf.page_size.width() - 50;
    const float top = pdf.page_size.height() - 60;
    const std::string total = std::to_string(document.pages.size());
    for (size_t k = 0; k < document.pages.size(); ++k) {
        const PdfDslPage& dsl = document.pages[k];
        OfficialPageBuilder page;
        // A page watermark wins over the document one; it is drawn first, so any later box can cut
        // it.
        if (const auto& mark = dsl.watermark ? dsl.watermark : document.watermark)
            page.text(*mark, 42, 120, 420, kBold, {0.88f, 0.88f, 0.9f});
        float y = top;
        if (!dsl.heading.empty()) {
            page.text(dsl.heading, 8.5f, 50, top, kBold, {0.4f, 0.45f, 0.5f});
            page.line(50, top - 8, right, top - 8, 0.75f, {0.75f, 0.8f, 0.85f});
            y = top - 25;
        }
        std::optional<size_t> title_at;
        if (!dsl.title.empty()) {
            title_at = page.elements.size();
            page.text(dsl.title, 14, 50, y, kBold, {0.08f, 0.12f, 0.18f});
            y -= 28;
        }
        const float mark_y = y;
        for (const std::string& paragraph : dsl.paragraphs) {
            // Lines wrap to the width between the 50 pt margins at 10 pt, and each line steps down
            // 14.5; a blank line still takes its step, and paragraphs are 10 apart.
            for (const std::string& line : pdf_wrap_text_lines(paragraph, right - 50, 10, false)) {
                if (!line.empty()) page.text(line, 10, 50, y, {}, {0.15f, 0.18f, 0.22f});
                y -= 14.5f;
            }
            y -= 10;
        }
        for (const PdfDslElement& element : dsl.elements) std::visit(page, element);
        // The bookmark is added after the elements, so every box on the page is known when the
        // title's visible part is computed.
        if (title_at) pdf_add_bookmark(pdf, shown_title(page, *title_at), k, mark_y, 1);
        page.line(50, 50, right, 50, 0.5f, {0.8f, 0.85f, 0.9f});
        // The footer uses the DSL page's own number and the count of pages, e.g. Halaman 3 dari 5;
        // it is drawn after every box, so it is never cut.
        page.text("TarvoPDF Raverazad Workbench \u2022 Halaman " + std::to_string(dsl.number) + " dari " + total, 8, 50,
                  35, {}, {0.45f, 0.5f, 0.55f});
        page.text("STANDAR ISO 32000-1 / UU PDP", 8, right - 140, 35, kBold, {0.2f, 0.45f, 0.3f});
        pdf.pages.push_back(PdfPage{official_page_elements(std::move(page)), {}});
    }
    return pdf;
}

uint64_t pdf_redact_pdp(PdfDslDocument& document) {
    uint64_t changed = 0;
    for (PdfDslPage& page : document.pages) {
        for (std::string& paragraph : page.paragraphs) {
            // A paragraph counts only when masking changed it; masked paragraph elements are
            // rewritten too but are not counted.
            std::string masked = mask_personal_data(paragraph);
            if (masked == paragraph) continue;
            paragraph = std::move(masked);
            ++changed;
        }
        bool has_box = false;
        for (PdfDslElement& element : page.elements) {
            if (auto* paragraph = std::get_if<PdfDslParagraph>(&element))
                paragraph->text = mask_personal_data(paragraph->text);
            else if (std::holds_alternative<PdfDslRedactionBox>(element))
                has_box = true;
        }
        // changed is the running total over all pages, so once any page has changed, this page and
        // every later page lacking a box get the automatic 495 by 24 box at (50, 350).
        if (changed > 0 && !has_box)
            pdf_dsl_page_add_redaction_box(page, 50, 350, 495, 24, "UU PDP NO. 27/2022 - SENSOR OTOMATIS");
    }
    document.security_pdp = true;
    return changed;
}

}  // namespace tarvo::office
