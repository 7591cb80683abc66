// Flowchart layout and drawing.
#include "office/diagram_flowchart.hpp"
#include "office/diagram_layout.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "office/pdf_text.hpp"
#include "office/strip_markup.hpp"

namespace tarvo::office {

namespace {

// w is the width shared by the whole row or column, not the label's measured width.
struct FlowBox {
    std::vector<std::string> lines;
    float w = 0;
    float h = 0;
};

// A placed box in page coordinates. (x, y) is the lower-left corner, because rows are placed
// downward by subtracting heights from the top.
struct FlowPlace {
    float x = 0, y = 0, w = 0, h = 0;
};

// Height comes from the line count: 26 for none or one, 38 for two, then 11.5 per line plus 24. So
// three lines give 58.5.
float flow_box_height(size_t k) {
    if (k <= 1) return 26;
    if (k == 2) return 38;
    return 11.5f * static_cast<float>(k) + 24;
}

float flow_width(std::string_view text) { return pdf_measure_text_width(text, 8, true, false); }

FlowBox flow_box(const std::string& label, float box_w, float wrap_w) {
    FlowBox b;
    b.lines = pdf_wrap_text_lines(label, wrap_w, 8, true);
    b.w = box_w;
    b.h = flow_box_height(b.lines.size());
    return b;
}

void flow_add_rounded(std::vector<PdfElement>& els, const FlowPlace& p, float radius, PdfRgb fill, PdfRgb outline) {
    els.emplace_back(PdfRoundedRectangle{p.x, p.y, p.w, p.h, radius, true, fill});
    els.emplace_back(PdfRoundedRectangle{p.x, p.y, p.w, p.h, radius, false, outline});
}

}  // namespace

// Draws the flowchart as rows (top-down) or columns (left-to-right) of boxes, one per level. Each
// level is the node's longest path from a start node. Nodes are placed first. Then come the
// subgraph frames, the nodes and the edges, in that order.
float pdf_draw_flowchart(PdfDocument& doc, const FlowchartDiagram& chart, float left_x, float top_y, float width,
                         float page_height) {
    if (chart.nodes.empty()) return top_y;

    // Nodes that no edge points to start at level 0. Each edge then lifts its target to one above
    // its source, so A->B->C settles at 0, 1, 2. The number of passes is capped at the node count,
    // so a cycle stops rising instead of looping forever. A source with no level yet counts as 0.
    std::unordered_map<std::string, unsigned> indegree;
    for (const auto& n : chart.nodes) indegree[n.id] = 0;
    for (const auto& e : chart.edges) ++indegree[e.to];
    std::unordered_map<std::string, unsigned> level;
    for (const auto& n : chart.nodes)
        if (indegree[n.id] == 0) level[n.id] = 0;
    for (size_t pass = 0; pass < chart.nodes.size(); ++pass) {
        for (const auto& e : chart.edges) {
            const auto from = level.find(e.from);
            const unsigned candidate = (from == level.end() ? 0 : from->second) + 1;
            const auto to = level.find(e.to);
            if (to == level.end() || to->second < candidate) level[e.to] = candidate;
        }
    }
    // Rows are keyed by level in ascending order, and each row lists its nodes in chart order.
    // try_emplace gives level 0 to any node the passes left without a level.
    std::map<unsigned, std::vector<const FlowNode*>> rows;
    unsigned top_level = 0;
    for (const auto& n : chart.nodes) {
        const unsigned lv = level.try_emplace(n.id, 0).first->second;
        rows[lv].push_back(&n);
        top_level = std::max(top_level, lv);
    }

    std::unordered_map<std::string, FlowBox> boxes;
    std::map<unsigned, std::pair<float, float>> row_size;  // width, height (top-down)
    float pitch = 0, box_w = 0;
    float v = 0;
    if (!chart.left_to_right) {
        const float band = width - 16;
        // In top-down mode, a lone box is its label's width plus 28, kept within 140..380 and
        // within the band. Two boxes each take half the band less 16, kept within 95..220. More
        // boxes split the band, at least 65 each, so a 384 band with 3 boxes gives 116. A row is
        // as tall as its tallest box.
        for (const auto& [lv, row] : rows) {
            const size_t n = row.size();
            float w = 0;
            if (n == 1) {
                w = std::min({band, 380.0f, std::max(flow_width(row[0]->label) + 28, 140.0f)});
            } else if (n == 2) {
                w = std::max(std::min(band * 0.5f - 16, 220.0f), 95.0f);
            } else {
                w = std::max(band / static_cast<float>(n) - 12, 65.0f);
            }
            float h = 26;
            for (const auto* node : row) {
                auto box = flow_box(node->label, w, w - 14);
                h = std::max(h, box.h);
                boxes[node->id] = std::move(box);
            }
            row_size[lv] = {w, h};
        }
        // The estimated height is 16 above and 16 below, 20 between levels, plus each row's
        // height. A level that holds no node counts as 26.
        v = 16 + 20.0f * static_cast<float>(top_level) + 16;
        for (unsigned lv = 0; lv <= top_level; ++lv) {
            const auto it = row_size.find(lv);
            v += it == row_size.end() ? 26 : it->second.second;
        }
    } else {
        // One column per level. The pitch is width divided by the number of levels, kept within
        // 75..150, and boxes are 14 narrower, at least 60. Width 450 over 3 levels gives pitch 150
        // and box width 136.
        pitch = std::max(std::min(width / static_cast<float>(top_level + 1), 150.0f), 75.0f);
        box_w = std::max(pitch - 14, 60.0f);
        float tallest = 0;
        for (const auto& [lv, row] : rows) {
            float column = 0;
            for (const auto* node : row) {
                auto box = flow_box(node->label, box_w, box_w - 12);
                column += box.h + 14;
                boxes[node->id] = std::move(box);
            }
            tallest = std::max(tallest, column);
        }
        v = std::max(60.0f, tallest) + 24;
    }

    const float y0 = diagram_start_y(doc, top_y, v, page_height);

    std::unordered_map<std::string, FlowPlace> place;
    if (!chart.left_to_right) {
        // Rows go down from 8 below the start. Each row is centred across the width, with 14
        // between boxes and 20 between rows.
        float t = y0 - 8;
        for (const auto& [lv, row] : rows) {
            const auto [w, h] = row_size[lv];
            const float n = static_cast<float>(row.size());
            const float xs = left_x + (width - (n * w + (n - 1) * 14)) / 2;
            for (size_t j = 0; j < row.size(); ++j)
                place[row[j]->id] = {xs + static_cast<float>(j) * (w + 14), t - h, w, h};
            t -= h + 20;
        }
    } else {
        const float cols = static_cast<float>(top_level + 1);
        const float xo = left_x + std::max(width - cols * pitch, 0.0f) / 2;
        for (const auto& [lv, row] : rows) {
            // Each column is centred vertically in v. The span is its box heights plus the 14-wide
            // gaps, and boxes stack downward from the top of that span. cx centres box_w within
            // the level's pitch.
            float total = 14.0f * static_cast<float>(row.size() - 1);
            for (const auto* node : row) total += boxes[node->id].h;
            float cursor = y0 - (v - total) / 2;
            const float cx = xo + static_cast<float>(lv) * pitch + (pitch - box_w) / 2;
            for (const auto* node : row) {
                const float h = boxes[node->id].h;
                cursor -= h;
                place[node->id] = {cx, cursor, box_w, h};
                cursor -= 14;
            }
        }
    }

    auto& els = doc.pages.back().elements;
    // Frames are added before the nodes so the nodes are drawn over them. Each frame encloses its
    // placed members and skips unknown ids; a subgraph with no placed member gets no frame. The
    // padding is 10 on each side, 8 below and 18 above, leaving room for the title.
    for (const auto& sg : chart.subgraphs) {
        bool any = false;
        float minx = 0, miny = 0, maxx = 0, maxy = 0;
        for (const auto& id : sg.node_ids) {
            const auto it = place.find(id);
            if (it == place.end()) continue;
            const auto& p = it->second;
            if (!any) {
                minx = p.x, miny = p.y, maxx = p.x + p.w, maxy = p.y + p.h;
                any = true;
            } else {
                minx = std::min(minx, p.x), miny = std::min(miny, p.y);
                maxx = std::max(maxx, p.x + p.w), maxy = std::max(maxy, p.y + p.h);
            }
        }
        if (!any) continue;
        const FlowPlace frame{std::max(minx - 10, left_x), miny - 8, std::min(maxx - minx + 20, width),
                              maxy - miny + 26};
        flow_add_rounded(els, frame, 6, {0.975f, 0.98f, 0.988f}, {0.78f, 0.82f, 0.88f});
        pdf_page_add_text(els, sg.title, frame.x + 8, frame.y + frame.h - 12, 8.5f, true, {0.18f, 0.24f, 0.35f});
    }

    for (const auto& node : chart.nodes) {
        const auto& p = place[node.id];
        PdfRgb label_color{};
        switch (node.shape) {
            case NodeShape::Rectangle:
                flow_add_rounded(els, p, 4.5f, {0.925f, 0.925f, 1}, {0.576f, 0.439f, 0.859f});
                label_color = {0.18f, 0.18f, 0.22f};
                break;
            case NodeShape::Rounded:
                // The radius is half the height, capped at 12, so a one-line box of height 26 gets
                // 12.
                flow_add_rounded(els, p, std::min(p.h / 2, 12.0f), {0.91f, 0.96f, 0.92f}, {0.3f, 0.69f, 0.31f});
                label_color = {0.12f, 0.32f, 0.16f};
                break;
            case NodeShape::Diamond: {
                const std::vector<std::pair<float, float>> pts = {
                    {p.x + p.w / 2, p.y + p.h}, {p.x + p.w, p.y + p.h / 2}, {p.x + p.w / 2, p.y}, {p.x, p.y + p.h / 2}};
                els.emplace_back(PdfPolygon{pts, true, {1, 0.97f, 0.88f}});
                els.emplace_back(PdfPolygon{pts, false, {0.95f, 0.65f, 0.15f}});
                label_color = {0.2f, 0.2f, 0.2f};
                break;
            }
        }
        const auto& lines = boxes[node.id].lines;
        const float k = static_cast<float>(std::max<size_t>(lines.size(), 1));
        // This is the first line's baseline, chosen to centre the text block in the box. Lines are
        // 10.5 apart, and 2.8 lowers the baseline so the glyphs sit centred. Three lines in a box
        // centred at c land at c+7.7, c-2.8 and c-13.3.
        const float b = p.y + p.h / 2 + (k - 1) * 10.5f / 2 - 2.8f;
        for (size_t i = 0; i < lines.size(); ++i) {
            const float lw = flow_width(lines[i]);
            // Each line is centred, but a line wider than the box starts 3 inside the box's left
            // edge.
            pdf_page_add_text(els, lines[i], std::max(p.x + p.w / 2 - lw / 2, p.x + 3),
                              b - 10.5f * static_cast<float>(i), 8, true, label_color);
        }
    }

    constexpr PdfRgb kStroke = {0.28f, 0.3f, 0.35f};
    for (const auto& e : chart.edges) {
        const auto f = place.find(e.from), t = place.find(e.to);
        if (f == place.end() || t == place.end()) continue;
        const auto& [fx, fy, fw, fh] = f->second;
        const auto& [tx, ty, tw, th] = t->second;
        float x1, y1, x2, y2;
        // In left-to-right charts, and for boxes in the same row (tops within 5), the edge runs
        // from the source's right side to the target's left side. Otherwise a lower target is
        // joined from the source's bottom to the target's top. A higher target is joined from the
        // source's top to the target's bottom.
        if (chart.left_to_right || std::abs(fy - ty) < 5) {
            x1 = fx + fw, y1 = fy + fh / 2, x2 = tx, y2 = ty + th / 2;
        } else if (fy > ty) {
            x1 = fx + fw / 2, y1 = fy, x2 = tx + tw / 2, y2 = ty + th;
        } else {
            x1 = fx + fw / 2, y1 = fy + fh, x2 = tx + tw / 2, y2 = ty;
        }
        if (e.arrow) {
            pdf_page_add_arrow(els, x1, y1, x2, y2, 1.2f, kStroke);
        } else {
            pdf_page_add_line(els, x1, y1, x2, y2, 1.2f, kStroke);
        }
        // The label sits on a white box 8 wider than the text and 13 tall, centred on the edge's
        // midpoint.
        if (e.label) {
            const std::string text = strip_inline_markup(*e.label);
            const float lw = pdf_measure_text_width(text, 7.5f, true, false);
            const float mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
            const FlowPlace box{mx - (lw + 8) / 2, my - 6.5f, lw + 8, 13};
            flow_add_rounded(els, box, 2.5f, {1, 1, 1}, {0.8f, 0.84f, 0.88f});
            pdf_page_add_text(els, text, box.x + 4, my - 3.5f, 7.5f, true, {0.25f, 0.28f, 0.35f});
        }
    }
    return y0 - v;
}

}  // namespace tarvo::office
