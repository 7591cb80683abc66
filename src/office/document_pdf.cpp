// Document-to-PDF layout.
#include "office/document_pdf.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "office/code_listing.hpp"
#include "office/diagram_pages.hpp"
#include "office/inline_runs.hpp"
#include "office/markdown_to_document.hpp"
#include "office/office_text.hpp"
#include "office/pdf_table.hpp"
#include "office/strip_markup.hpp"

namespace tarvo::office {

namespace {

// Heading ink and rule colour, shared by headings and the table of contents header.
constexpr PdfRgb kDocHeadingInk = {0.05f, 0.15f, 0.35f};
constexpr PdfRgb kDocRule = {0.1f, 0.4f, 0.8f};

// Exact, case-sensitive prefix test against the listed strings; a heading that matches is laid out
// as a chapter start.
bool doc_is_chapter(std::string_view plain) {
    for (std::string_view p : {"Bab ", "BAB ", "Bagian ", "BAGIAN ", "Lampiran ", "LAMPIRAN ", "Prakata", "PENGANTAR"})
        if (plain.starts_with(p)) return true;
    return false;
}

// The layout state of one pass.
class DocPass {
public:
    // The pages made by pdf_document_new are cleared, so the first page is created lazily by els()
    // or new_page(). The y cursor is measured up from the page bottom and starts 70 points below
    // the top.
    DocPass(const DocxDocument& src, const std::optional<HeadingPageMap>& map)
        : src_(src), map_(map), pdf_(pdf_document_new(src.title)) {
        pdf_.pages.clear();
        pdf_.author = src.author;
        pdf_.organization = src.organization;
        if (src.watermark) pdf_.watermark_text = src.watermark->text;
        h_ = pdf_.page_size.height();
        y_ = h_ - 70;
    }

    // Elements are laid out in order, with a page break before any element that starts below 90
    // points, and signatures after the body. The returned map gives, for each heading's element
    // index, the 1-based page it landed on.
    std::pair<PdfDocument, HeadingPageMap> run() {
        for (size_t i = 0; i < src_.elements.size(); ++i) {
            if (y_ < 90) new_page();
            std::visit([&](const auto& e) { draw(i, e); }, src_.elements[i]);
        }
        signatures();
        return {std::move(pdf_), std::move(out_map_)};
    }

private:
    void new_page() {
        pdf_.pages.emplace_back();
        y_ = h_ - 70;
    }
    // All drawing goes through here, so the first draw creates page one when no page exists yet,
    // and drawing always lands on the last page.
    std::vector<PdfElement>& els() {
        if (pdf_.pages.empty()) pdf_.pages.emplace_back();
        return pdf_.pages.back().elements;
    }
    // Starts a new page when the cursor has dropped below limit points from the page bottom.
    void need(float limit) {
        if (y_ < limit) new_page();
    }

    // Segments are drawn left to right, with x advanced by each measured width. A link gets a
    // clickable box from 2 points below the baseline to the font size plus link_extra above it. An
    // underline is drawn only when both the caller and the segment ask for one, and empty segments
    // add nothing.
    void styled_line(const RichTextLine& line, float x, float y, bool underline, float link_extra) {
        for (const auto& s : line) {
            if (s.text.empty()) continue;
            pdf_page_add_styled_text(els(), s.text, x, y, s.font_size, s.bold, s.italic, s.monospace, s.color_rgb);
            const float w = pdf_measure_text_width(s.text, s.font_size, s.bold, s.monospace);
            if (s.link_url) pdf_page_add_link(pdf_.pages.back(), x, y - 2, x + w, y + s.font_size + link_extra, *s.link_url);
            if (underline && s.underline) pdf_page_add_line(els(), x, y - 1.5f, x + w, y - 1.5f, 0.6f, s.color_rgb);
            x += w;
        }
    }

    // A chapter heading that is not the first element starts a fresh page unless the cursor is
    // still near the top, then adds another page if the count is even, so chapters begin on odd
    // pages. From page 2, for example, the break makes 3 pages, and the chapter starts on page 3.
    void draw(size_t i, const DocxHeading& e) {
        const std::string plain = strip_inline_markup(e.text);
        if (i > 0 && doc_is_chapter(plain)) {
            if (y_ < h_ - 75) new_page();
            if (pdf_.pages.size() % 2 == 0) new_page();
            y_ = h_ - 70;
        }
        // The bookmark takes a 0-based page index and the map a 1-based number; with no page yet,
        // both refer to the first page.
        const size_t pages = pdf_.pages.size();
        pdf_add_bookmark(pdf_, plain, pages == 0 ? 0 : pages - 1, y_, e.level);
        out_map_[i] = pages == 0 ? 1 : pages;
        // Levels 1, 2 and 3 use sizes 16, 13.5 and 11.5 with line steps of 22, 18 and 16; any
        // deeper level uses 10.5 and 14.
        const float size = e.level == 1 ? 16 : e.level == 2 ? 13.5f : e.level == 3 ? 11.5f : 10.5f;
        const float spacing = e.level == 1 ? 22 : e.level == 2 ? 18 : e.level == 3 ? 16 : 14;
        y_ -= 8;
        for (const auto& line : pdf_wrap_text_lines(plain, 480, size, true)) {
            if (line.empty()) continue;
            need(80);
            y_ -= spacing;
            pdf_page_add_text(els(), line, 50, y_, size, true, kDocHeadingInk);
        }
        // Only top-level headings get a rule, spanning the 480-point text width from x 50 to 530.
        if (e.level == 1) {
            y_ -= 4;
            pdf_page_add_line(els(), 50, y_, 530, y_, 1.2f, kDocRule);
        }
        y_ -= 6;
    }

    // A paragraph of whitespace only leaves a 6-point gap and draws nothing.
    void draw(size_t, const DocxParagraph& e) {
        std::string joined;
        for (const auto& r : e.runs) joined += r.text;
        if (trim_white_space(joined).empty()) {
            y_ -= 6;
            return;
        }
        // Right-to-left paragraphs lose run styling: the joined text goes through
        // strip_inline_markup and is drawn plain at 10 points, right-aligned at x 530.
        if (e.is_rtl) {
            for (const auto& line : pdf_wrap_text_lines(strip_inline_markup(joined), 480, 10, false)) {
                if (line.empty()) {
                    y_ -= 4;
                    continue;
                }
                need(80);
                y_ -= 14;
                pdf_page_add_text_right(els(), line, 530, y_, 10, false);
            }
        } else {
            for (const auto& line : pdf_wrap_rich_text(e.runs, 480, 10, {0.15f, 0.2f, 0.25f})) {
                if (line.empty()) {
                    y_ -= 4;
                    continue;
                }
                need(80);
                y_ -= 14;
                styled_line(line, 50, y_, true, 1);
            }
        }
        y_ -= 4;
    }

    // Without a header row, labels "Kolom 1", "Kolom 2" and so on are made, one for each cell of
    // the first row and never fewer than one.
    void draw(size_t, const DocxTable& e) {
        if (e.rows.empty()) return;
        std::vector<std::string> header;
        if (e.has_header) {
            header = e.rows[0];
        } else {
            for (size_t c = 0; c < std::max<size_t>(e.rows[0].size(), 1); ++c)
                header.push_back("Kolom " + std::to_string(c + 1));
        }
        const std::vector<std::vector<std::string>> body =
            e.has_header && e.rows.size() > 1 ? std::vector<std::vector<std::string>>(e.rows.begin() + 1, e.rows.end())
                                              : e.rows;
        const auto widths = compute_table_column_widths(header, body, 480);
        y_ -= 14;
        // Makes sure a page exists before pdf_add_table draws on the document directly; the
        // table's returned bottom becomes the new cursor.
        els();
        y_ = pdf_add_table(pdf_, header, body, 50, y_, widths, e.alignments) - 14;
    }

    void draw(size_t, const DocxPageBreak&) { new_page(); }

    void draw(size_t, const DocxDivider&) {
        y_ -= 8;
        need(80);
        pdf_page_add_line(els(), 50, y_, 530, y_, 0.8f, {0.8f, 0.85f, 0.9f});
        y_ -= 12;
    }

    // offset moves the text right from x 50, and the wrap width shrinks by it but never below 100.
    // The marker sits marker_dx points left of the text, beside the first wrapped line only. A
    // bullet at indent 2, for example, has offset 40, so its text is at x 90, its marker at 80 and
    // its width is 440.
    void list_item(const std::vector<TextRun>& runs, float offset, const std::string& marker, float marker_dx) {
        const float x = 50 + offset;
        // Counts every wrapped line, empty ones included, so an empty first line means no marker
        // is drawn.
        size_t number = 0;
        for (const auto& line : pdf_wrap_rich_text(runs, std::max(480 - offset, 100.0f), 9.5f, {0.2f, 0.25f, 0.3f})) {
            ++number;
            if (line.empty()) continue;
            need(80);
            y_ -= 13.5f;
            if (number == 1) pdf_page_add_text(els(), marker, x - marker_dx, y_, 9.5f, true, {0.15f, 0.35f, 0.7f});
            styled_line(line, x, y_, true, 1);
        }
        y_ -= 2;
    }
    void draw(size_t, const DocxBulletItem& e) {
        list_item(e.runs, static_cast<float>(e.indent_level) * 12 + 16, "\u2022", 10);
    }
    void draw(size_t, const DocxNumberedItem& e) {
        list_item(e.runs, static_cast<float>(e.indent_level) * 12 + 18, std::to_string(e.number) + ".", 14);
    }

    void draw(size_t, const DocxCallout& e) {
        const std::string title = strip_inline_markup(e.title);
        std::vector<RichTextLine> body;
        // A title starting with "KODE" and longer than three characters shows the body as
        // highlighted code, one source line at a time; any other callout has its inline markup
        // parsed and is wrapped at 456 points.
        if (e.title.size() > 3 && e.title.starts_with("KODE")) {
            size_t start = 0;
            // Splits on '\n' and drops a trailing '\r' only when a newline follows it; an empty
            // text still gets one empty row, so the box has a body.
            while (start < e.text.size()) {
                size_t end = e.text.find('\n', start);
                const size_t next = end == std::string::npos ? e.text.size() : end + 1;
                if (end == std::string::npos) end = e.text.size();
                std::string_view line(e.text.data() + start, end - start);
                if (line.ends_with('\r') && end < e.text.size()) line.remove_suffix(1);
                for (auto& l : code_wrap_segments(code_highlight_line(line, 8.5f), 456)) body.push_back(std::move(l));
                start = next;
            }
            if (body.empty()) body.emplace_back();
        } else {
            body = pdf_wrap_rich_text(parse_inline_runs(e.text, {}), 456, 8.5f, {0.15f, 0.2f, 0.25f});
        }
        // Grey is the default. border_color is matched by substring, so "#3b82f6" or any value
        // containing "blue" gives the blue scheme, which is checked before purple.
        PdfRgb accent{0.35f, 0.4f, 0.48f}, bg{0.96f, 0.97f, 0.98f};
        const auto has = [&](std::string_view s) { return e.border_color.find(s) != std::string::npos; };
        if (has("3b82f6") || has("blue")) {
            accent = {0.15f, 0.45f, 0.85f}, bg = {0.94f, 0.97f, 1.0f};
        } else if (has("8b5cf6") || has("purple")) {
            accent = {0.45f, 0.25f, 0.85f}, bg = {0.97f, 0.95f, 1.0f};
        }
        constexpr PdfRgb kFrame = {0.85f, 0.88f, 0.9f};
        y_ -= 8;
        need(85);
        // An 18-point title band is drawn first, then a 12-point band for each body line, each
        // with a left accent bar and a right frame line. The closing line is drawn only after the
        // last band, so it ends up on the page where the callout finishes.
        float t = y_;
        pdf_page_add_rect(els(), 50, t - 18, 480, 18, true, bg);
        pdf_page_add_line(els(), 50, t - 18, 50, t, 3.5f, accent);
        pdf_page_add_line(els(), 50, t, 530, t, 0.5f, kFrame);
        pdf_page_add_line(els(), 530, t - 18, 530, t, 0.5f, kFrame);
        pdf_page_add_text(els(), title, 60, t - 12, 9, true, {0.1f, 0.25f, 0.45f});
        y_ = t - 18;
        for (const auto& line : body) {
            need(80);
            t = y_;
            pdf_page_add_rect(els(), 50, t - 12, 480, 12, true, bg);
            pdf_page_add_line(els(), 50, t - 12, 50, t, 3.5f, accent);
            pdf_page_add_line(els(), 530, t - 12, 530, t, 0.5f, kFrame);
            styled_line(line, 60, t - 9, false, 0);
            y_ = t - 12;
        }
        pdf_page_add_line(els(), 50, y_, 530, y_, 0.5f, kFrame);
        y_ -= 8;
    }

    void draw(size_t, const DocxDiagram& e) {
        y_ -= 8;
        els();
        // The diagram drawer places itself at the cursor and returns its bottom, which becomes the
        // new cursor.
        y_ = pdf_draw_mermaid_diagram(pdf_, e.raw_mermaid, 50, y_, 480) - 12;
    }

    void draw(size_t, const DocxFootnote& e) {
        y_ -= 8;
        need(70);
        pdf_page_add_line(els(), 50, y_, 170, y_, 0.5f, {0.7f, 0.75f, 0.8f});
        y_ -= 10;
        // The label shares a baseline with the first text line, which is indented to x 70.
        pdf_page_add_text(els(), "[" + e.label + "]", 50, y_, 7.5f, true, {0.15f, 0.35f, 0.7f});
        for (const auto& line : pdf_wrap_text_lines(strip_inline_markup(e.text), 456, 7.5f, false)) {
            need(70);
            pdf_page_add_text(els(), line, 70, y_, 7.5f, false, {0.35f, 0.4f, 0.45f});
            y_ -= 10;
        }
        y_ -= 4;
    }

    // Lists headings of levels 1 to 3, skipping a first-element level-1 heading whose plain text
    // equals the title. With no entries, nothing is drawn and no page is added.
    void draw(size_t, const DocxTableOfContents&) {
        struct Entry {
            size_t index;
            uint8_t level;
            std::string text;
        };
        std::vector<Entry> entries;
        const std::string title = strip_inline_markup(src_.title);
        for (size_t i = 0; i < src_.elements.size(); ++i) {
            const auto* h = std::get_if<DocxHeading>(&src_.elements[i]);
            if (!h || h->level > 3) continue;
            std::string plain = strip_inline_markup(h->text);
            if (i == 0 && h->level == 1 && plain == title) continue;
            entries.push_back({i, h->level, std::move(plain)});
        }
        if (entries.empty()) return;
        // The table starts on a new page unless the cursor is still at most 5 points below the top
        // starting position.
        need(h_ - 75);
        y_ -= 8;
        pdf_page_add_text(els(), "DAFTAR ISI", 50, y_, 16, true, kDocHeadingInk);
        y_ -= 8;
        pdf_page_add_line(els(), 50, y_, 530, y_, 1.2f, kDocRule);
        y_ -= 22;
        // Without a map, or with an empty one, every entry shows page 1; a heading missing from
        // the map also shows page 1.
        const bool numbered = map_ && !map_->empty();
        for (const auto& en : entries) {
            // An overflowing table continues on a new page under a smaller continuation header.
            if (y_ < 80) {
                new_page();
                pdf_page_add_text(els(), "DAFTAR ISI (Lanjutan)", 50, h_ - 78, 12, true, kDocHeadingInk);
                pdf_page_add_line(els(), 50, h_ - 84, 530, h_ - 84, 0.8f, {0.3f, 0.5f, 0.7f});
                y_ = h_ - 102;
            }
            // Level 3 is the default: indent 28, size 8, step 15; levels 1 and 2 override it.
            float indent = 28, size = 8, spacing = 15;
            bool bold = false;
            PdfRgb color{0.3f, 0.35f, 0.45f};
            if (en.level == 1) {
                indent = 0, size = 9.5f, spacing = 18, bold = true, color = {0.08f, 0.12f, 0.22f};
            } else if (en.level == 2) {
                indent = 14, size = 8.5f, spacing = 16, color = {0.18f, 0.22f, 0.3f};
            }
            uint64_t page = 1;
            if (numbered) {
                const auto it = map_->find(en.index);
                if (it != map_->end()) page = it->second;
            }
            const std::string number = std::to_string(page);
            const float nw = pdf_measure_text_width(number, size, bold, false);
            // Leaves 35 points for the dot leader and gaps around the page number, but never less
            // than 60 points for the text.
            const float available = std::max(480 - indent - nw - 35, 60.0f);
            std::string text = en.text;
            float tw = pdf_measure_text_width(text, size, bold, false);
            // Drops whole characters and measures again with "..." appended until the text fits,
            // stopping once the encoded text is 5 bytes or less.
            if (tw > available) {
                std::u32string chars = decode_chars(text);
                while (tw > available && encode_chars(chars).size() > 5) {
                    chars.pop_back();
                    tw = pdf_measure_text_width(encode_chars(chars) + "...", size, bold, false);
                }
                text = encode_chars(chars) + "...";
                tw = pdf_measure_text_width(text, size, bold, false);
            }
            pdf_page_add_text(els(), text, 50 + indent, y_, size, bold, color);
            // A dot every 6.5 points fills the gap from 8 points after the text to 8 points before
            // the number.
            for (float x = 50 + indent + tw + 8; x < 530 - nw - 8; x += 6.5f)
                pdf_page_add_text(els(), ".", x, y_, 7.5f, false, {0.55f, 0.6f, 0.65f});
            pdf_page_add_text(els(), number, 530 - nw, y_, size, true, {0.1f, 0.35f, 0.7f});
            y_ -= spacing;
        }
        // A drawn table is always followed by a page break, so the body resumes on a fresh page.
        new_page();
    }

    void draw(size_t, const DocxEquation& e) {
        y_ -= 8;
        need(70);
        const float size = e.is_block ? 11 : 9.5f;
        pdf_page_add_text(els(), "  [Formula: " + e.latex_math + "]", 50, y_, size, true, {0.08f, 0.22f, 0.45f});
        y_ -= size + 8;
    }

    // Nothing is drawn when there are no signatures. The first signature keeps 120 points of room,
    // covering the separator rule, and later ones keep 80.
    void signatures() {
        if (src_.digital_signatures.empty()) return;
        need(120);
        y_ -= 20;
        pdf_page_add_line(els(), 50, y_, 530, y_, 0.8f, {0.7f, 0.8f, 0.7f});
        y_ -= 18;
        bool first = true;
        for (const auto& s : src_.digital_signatures) {
            // A list starting near the bottom would otherwise run off the page.
            if (!first) need(80);
            first = false;
            pdf_page_add_text(els(), "TERTANDA SECARA ELEKTRONIK (TTE) - " + s.signer_name + " (" + s.signer_role + ")",
                              50, y_, 9, true, {0.05f, 0.5f, 0.3f});
            y_ -= 12;
            // Cut by characters so a multi-byte character is never split.
            const std::u32string hex = decode_chars(s.signature_hex);
            // Keeps the first 24 characters; a shorter value is shown whole.
            const std::string seal = encode_chars(std::u32string_view(hex).substr(0, 24));
            pdf_page_add_text(els(), "Segel SHA256: " + seal + " | " + s.timestamp, 50, y_, 7.5f, false,
                              {0.3f, 0.4f, 0.35f});
            y_ -= 16;
        }
    }

    const DocxDocument& src_;
    const std::optional<HeadingPageMap>& map_;
    PdfDocument pdf_;
    HeadingPageMap out_map_;
    float h_ = 0;
    float y_ = 0;
};

}  // namespace

std::pair<PdfDocument, HeadingPageMap> docx_render_pdf_pass(const DocxDocument& doc,
                                                            const std::optional<HeadingPageMap>& page_map) {
    return DocPass(doc, page_map).run();
}

// Two passes run only when the body has a table of contents. The first pass shows page 1
// everywhere and records where headings land; the second prints those pages, and they hold as long
// as both passes place headings on the same pages.
PdfDocument docx_document_to_pdf(const DocxDocument& doc) {
    const bool toc = std::any_of(doc.elements.begin(), doc.elements.end(), [](const DocxElement& e) {
        return std::holds_alternative<DocxTableOfContents>(e);
    });
    if (!toc) return docx_render_pdf_pass(doc, std::nullopt).first;
    const HeadingPageMap first = docx_render_pdf_pass(doc, std::nullopt).second;
    return docx_render_pdf_pass(doc, first).first;
}

// Adds a table of contents when the converted body has none. It goes before the first heading
// after element 0; failing that, after a leading level-1 heading, or else at the start. For [H1,
// paragraph, H2] it is inserted at index 2, before the H2.
PdfDocument markdown_to_pdf_with_toc(const MarkdownDocument& markdown) {
    DocxDocument doc = markdown_to_docx_document(markdown);
    const bool toc = std::any_of(doc.elements.begin(), doc.elements.end(), [](const DocxElement& e) {
        return std::holds_alternative<DocxTableOfContents>(e);
    });
    if (!toc) {
        size_t p = 0;
        bool found = false;
        for (size_t i = 1; i < doc.elements.size() && !found; ++i) {
            if (std::holds_alternative<DocxHeading>(doc.elements[i])) p = i, found = true;
        }
        if (!found) {
            const auto* h = doc.elements.empty() ? nullptr : std::get_if<DocxHeading>(&doc.elements[0]);
            p = h && h->level == 1 ? 1 : 0;
        }
        doc.elements.insert(doc.elements.begin() + static_cast<std::ptrdiff_t>(p), DocxTableOfContents{});
    }
    return docx_document_to_pdf(doc);
}

}  // namespace tarvo::office
