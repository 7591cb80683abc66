// Table layout.  Row indexes count body rows over the whole table, so the
// stripes continue across a page break.
#include "office/pdf_table.hpp"

#include <algorithm>

#include "office/document_operations.hpp"
#include "office/inline_runs.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

// Header and body colours and the bottom limit are fixed for every table; only column widths and
// alignments come from the caller.
constexpr PdfRgb kHeaderFill = {0.92f, 0.95f, 0.98f};
constexpr PdfRgb kHeaderLine = {0.22f, 0.42f, 0.72f};
constexpr PdfRgb kHeaderText = {0.05f, 0.2f, 0.45f};
constexpr PdfRgb kBodyLine = {0.8f, 0.85f, 0.9f};
constexpr PdfRgb kBodyText = {0.15f, 0.2f, 0.25f};
constexpr PdfRgb kEvenFill = {1.0f, 1.0f, 1.0f};
constexpr PdfRgb kOddFill = {0.97f, 0.98f, 0.99f};
// pdf_add_table starts a new page before any row whose bottom would fall below this y.
constexpr float kBottomMargin = 75.0f;

// How one kind of row looks and is spaced.
struct RowStyle {
    // Painted over the whole row width before any text.
    PdfRgb fill;
    // Used both for the row's border rectangle and for the vertical lines between columns.
    PdfRgb outline;
    // Stroke width of the column separators only; the border rectangle uses the writer's fixed
    // rectangle stroke.
    float separator_width;
    float line_height;   // per wrapped line
    float padding;       // added to the lines' height
    float first_baseline;  // below the row's top
    // Only body rows draw underlines; the header style turns them off even when a run asks for
    // one.
    bool underlines;
};

// The header is taller per line than a body row (11.5 against 11) and has more padding (10 against
// 8).
constexpr RowStyle kHeaderStyle = {kHeaderFill, kHeaderLine, 0.75f, 11.5f, 10.0f, 10.5f, false};

// Only the fill depends on the index: even indexes are white and odd ones get the faint stripe, so
// row 0 is white and row 1 tinted.
RowStyle body_style(size_t index) {
    return {index % 2 == 0 ? kEvenFill : kOddFill, kBodyLine, 0.5f, 11.0f, 8.0f, 9.5f, true};
}

// Missing widths fall back to 80, so a row with more cells than widths still advances a full
// column per extra cell.
float column_width(const std::vector<float>& widths, size_t c) { return c < widths.size() ? widths[c] : 80.0f; }

// Leaves 5 points of padding on each side and never wraps narrower than 15: width 100 gives 90,
// width 20 gives 15, a missing width gives 70 (80 less 10).
float text_width(const std::vector<float>& widths, size_t c) {
    return c < widths.size() ? std::max(widths[c] - 10.0f, 15.0f) : 70.0f;
}

float segment_width(const RichTextSegment& segment) {
    return pdf_measure_text_width(segment.text, segment.font_size, segment.bold, segment.monospace);
}

// Starts at 1, so a row whose cells are all empty still gets the height of one line.
size_t line_count(const std::vector<std::vector<RichTextLine>>& cells) {
    size_t lines = 1;
    for (const auto& cell : cells) lines = std::max(lines, cell.size());
    return lines;
}

// The tallest cell sets the height. For example, a header cell that wraps to 3 lines gives 3 ×
// 11.5 + 10 = 44.5 points.
float row_height(const RowStyle& style, const std::vector<std::vector<RichTextLine>>& cells) {
    return static_cast<float>(line_count(cells)) * style.line_height + style.padding;
}

void draw_row(PdfPage& page, const std::vector<std::vector<RichTextLine>>& cells, const RowStyle& style,
              const std::vector<float>& widths, const std::vector<ColumnAlignment>& alignments, float x, float top,
              float height, float total_width) {
    // Fill first and outline second, both over the same box from top - height up to top, so the
    // border is drawn over the fill and the text comes after both.
    pdf_page_add_rect(page.elements, x, top - height, total_width, height, true, style.fill);
    pdf_page_add_rect(page.elements, x, top - height, total_width, height, false, style.outline);
    float cx = x;
    for (size_t c = 0; c < cells.size(); ++c) {
        // No separator before the first column; the border rectangle already draws the left edge.
        if (c > 0) pdf_page_add_line(page.elements, cx, top - height, cx, top, style.separator_width, style.outline);
        const float cw = column_width(widths, c);
        const ColumnAlignment align = c < alignments.size() ? alignments[c] : ColumnAlignment::Left;
        for (size_t j = 0; j < cells[c].size(); ++j) {
            const RichTextLine& line = cells[c][j];
            float lw = 0;
            for (const RichTextSegment& segment : line) lw += segment_width(segment);
            // Free space inside the 5-point padding; clamped at 0, so text wider than its column
            // starts at the left padding whatever the alignment. Example: cw 100 and line width 60
            // give room 30, so centred text starts at cx + 20 and right-aligned text at cx + 35.
            const float room = std::max(std::max(cw - 10.0f, 0.0f) - lw, 0.0f);
            float sx = cx + 5.0f;
            if (align == ColumnAlignment::Center) sx = cx + 5.0f + room * 0.5f;
            else if (align == ColumnAlignment::Right) sx = cx + 5.0f + room;
            const float baseline = top - style.first_baseline - style.line_height * static_cast<float>(j);
            for (const RichTextSegment& segment : line) {
                // Empty segments add nothing and get no link or underline.
                if (segment.text.empty()) continue;
                pdf_page_add_styled_text(page.elements, segment.text, sx, baseline, segment.font_size, segment.bold,
                                         segment.italic, segment.monospace, segment.color_rgb);
                // Each segment starts where the previous one ended, so the leading space that
                // joins segments is measured as part of the text.
                const float ex = sx + segment_width(segment);
                if (segment.link_url) {
                    // A link that is empty or only white space after trimming gets no annotation.
                    // The box runs from 2 points below the baseline to 1 point above the font
                    // size.
                    const std::string_view target = trim_white_space(*segment.link_url);
                    if (!target.empty())
                        page.links.push_back(PdfLinkAnnotation{
                            {sx, baseline - 2.0f, ex, baseline + segment.font_size + 1.0f}, std::string(target)});
                }
                if (style.underlines && segment.underline)
                    pdf_page_add_line(page.elements, sx, baseline - 1.5f, ex, baseline - 1.5f, 0.6f,
                                      segment.color_rgb);
                sx = ex;
            }
        }
        // Advances by column_width, which is the same fallback the separators and the padding use.
        cx += cw;
    }
}

// Sums only the given widths; this total is the width of the filled and outlined row box.
float total_width_of(const std::vector<float>& widths) {
    float total = 0;
    for (float w : widths) total += w;
    return total;
}

// Gives one wrapped list per cell in cell order, each wrapped to that column's text_width; runs_of
// turns the raw cell string into styled runs.
template <typename RunsOf>
std::vector<std::vector<RichTextLine>> wrap_cells(const std::vector<std::string>& cells,
                                                  const std::vector<float>& widths, float base_size, PdfRgb color,
                                                  RunsOf runs_of) {
    std::vector<std::vector<RichTextLine>> wrapped;
    for (size_t c = 0; c < cells.size(); ++c)
        wrapped.push_back(pdf_wrap_rich_text(runs_of(cells[c]), text_width(widths, c), base_size, color));
    return wrapped;
}

}  // namespace

std::vector<std::vector<RichTextLine>> pdf_table_wrap_header_cells(const std::vector<std::string>& cells,
                                                                   const std::vector<float>& widths) {
    // When a cell is empty, or parses to no runs, it still gets one default run of its own text,
    // and every run is made bold. Header text is 9 points.
    return wrap_cells(cells, widths, 9.0f, kHeaderText, [](const std::string& cell) {
        std::vector<TextRun> runs;
        if (!cell.empty()) runs = parse_inline_runs(cell, InlineFormat{});
        if (runs.empty()) runs.push_back(docx_default_run(cell));
        for (TextRun& run : runs) run.style.bold = true;
        return runs;
    });
}

std::vector<std::vector<RichTextLine>> pdf_table_wrap_body_cells(const std::vector<std::string>& cells,
                                                                 const std::vector<float>& widths) {
    return wrap_cells(cells, widths, 8.5f, kBodyText, [](const std::string& cell) {
        // An empty body cell becomes no runs and so no lines; line_count still gives its row one
        // line. Body text is 8.5 points.
        return cell.empty() ? std::vector<TextRun>{} : parse_inline_runs(cell, InlineFormat{});
    });
}

float pdf_table_draw_header(PdfPage& page, const std::vector<std::string>& header, const std::vector<float>& widths,
                            float x, float top, float total_width, const std::vector<ColumnAlignment>& alignments) {
    // Wraps and measures again on each call, so a header repeated after a page break has the same
    // height as the first one.
    const auto cells = pdf_table_wrap_header_cells(header, widths);
    const float height = row_height(kHeaderStyle, cells);
    draw_row(page, cells, kHeaderStyle, widths, alignments, x, top, height, total_width);
    return top - height;
}

float pdf_add_table(PdfDocument& doc, const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows, float x, float y,
                    const std::vector<float>& widths, const std::vector<ColumnAlignment>& alignments) {
    const float total = total_width_of(widths);
    // The header is drawn at y on whatever page is current, with no space check before it.
    float current = pdf_table_draw_header(pdf_current_page(doc), header, widths, x, y, total, alignments);
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto cells = pdf_table_wrap_body_cells(rows[r], widths);
        const RowStyle style = body_style(r);
        const float height = row_height(style, cells);
        // Rows are never split: the whole row moves to the new page, which starts with the header
        // at the page's content top. That header comes first, so current is its bottom when the
        // row is drawn.
        if (current - height < kBottomMargin) {
            PdfPage& page = pdf_add_page(doc);
            current = pdf_table_draw_header(page, header, widths, x, doc.page_size.content_top(), total, alignments);
        }
        // Draws on pdf_current_page, which after pdf_add_page is the page just added.
        draw_row(pdf_current_page(doc), cells, style, widths, alignments, x, current, height, total);
        current -= height;
    }
    return current;
}

float pdf_add_table_default_alignment(PdfDocument& doc, const std::vector<std::string>& header,
                                      const std::vector<std::vector<std::string>>& rows, float x, float y,
                                      const std::vector<float>& widths) {
    // With no alignments given, every column takes draw_row's left-aligned fallback.
    return pdf_add_table(doc, header, rows, x, y, widths, {});
}

}  // namespace tarvo::office
