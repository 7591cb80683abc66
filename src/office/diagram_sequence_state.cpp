// Sequence and state diagram drawing.
#include "office/diagram_sequence_state.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "office/diagram_layout.hpp"

namespace tarvo::office {

namespace {

constexpr PdfRgb kSeqInk = {0.2f, 0.22f, 0.28f};
constexpr PdfRgb kSeqBoxFill = {0.925f, 0.925f, 1.0f};
constexpr PdfRgb kSeqBoxOutline = {0.576f, 0.439f, 0.859f};
constexpr PdfRgb kSeqName = {0.2f, 0.2f, 0.2f};
constexpr PdfRgb kSeqArrow = {0.28f, 0.3f, 0.35f};

void seq_box(std::vector<PdfElement>& els, float x, float y, float w, float h, float radius) {
    els.emplace_back(PdfRoundedRectangle{x, y, w, h, radius, true, kSeqBoxFill});
    els.emplace_back(PdfRoundedRectangle{x, y, w, h, radius, false, kSeqBoxOutline});
}

void seq_participant_row(std::vector<PdfElement>& els, const SequenceDiagram& d,
                         const std::unordered_map<std::string, float>& centre, float r, float bw) {
    for (const auto& p : d.participants) {
        const float cx = centre.at(p.id);
        seq_box(els, cx - bw / 2, r - 20, bw, 20, 4);
        float size = 8.5f;
        float tw = pdf_measure_text_width(p.label, size, true, false);
        if (tw > bw - 6) {
            size = std::max(8.5f * (bw - 6) / tw, 6.8f);
            tw = pdf_measure_text_width(p.label, size, true, false);
        }
        pdf_page_add_text(els, p.label, std::max(cx - tw / 2, cx - bw / 2 + 2), r - 13.5f, size, true, kSeqName);
    }
}

}  // namespace

float pdf_draw_sequence_diagram(PdfDocument& doc, const SequenceDiagram& d, float left_x, float top_y, float width,
                                float page_height) {
    if (d.participants.empty()) return top_y;
    const float m = static_cast<float>(d.messages.size());
    float y = diagram_start_y(doc, top_y, 24 * m + 46 + (d.title ? 52.0f : 30.0f), page_height);
    auto& els = doc.pages.back().elements;
    if (d.title) y = diagram_draw_title(els, *d.title, left_x, y, width);
    const float y0 = y;
    const float colw = width / static_cast<float>(d.participants.size());
    // There is one column per participant, centred mid-column. Boxes are 12 narrower than the
    // column, kept within 45..110. A repeated id keeps the first column's centre.
    const float bw = std::max(std::min(colw - 12, 110.0f), 45.0f);
    std::unordered_map<std::string, float> centre;
    for (size_t i = 0; i < d.participants.size(); ++i)
        centre.try_emplace(d.participants[i].id, left_x + (static_cast<float>(i) + 0.5f) * colw);
    seq_participant_row(els, d, centre, y0, bw);
    for (const auto& p : d.participants) {
        const float cx = centre.at(p.id);
        // Lifelines are dashes 4 long every 7, from the bottom of the top boxes down to y0 - 34 -
        // 24m. The last dash is cut off at that bottom.
        const float bottom = y0 - 34 - 24 * m;
        for (float yy = y0 - 20; yy > bottom; yy -= 7)
            pdf_page_add_line(els, cx, yy, cx, std::max(yy - 4, bottom), 0.8f, {0.7f, 0.75f, 0.82f});
    }
    for (size_t k = 0; k < d.messages.size(); ++k) {
        const auto& msg = d.messages[k];
        const auto f = centre.find(msg.from), t = centre.find(msg.to);
        // A message that names an unknown participant is skipped, but it still keeps its row slot,
        // because the row position comes from k.
        if (f == centre.end() || t == centre.end()) continue;
        const float xf = f->second, xt = t->second;
        // Message k lies 42 + 24k below the top, so the first message is 22 below the top boxes.
        const float line = y0 - 42 - 24 * static_cast<float>(k);
        if (!msg.text.empty()) {
            const float tw = pdf_measure_text_width(msg.text, 8, false, false);
            // The label is centred over the line and pushed to stay 4 inside both edges of the
            // band.
            float x = std::max((xf + xt) / 2 - tw / 2, left_x + 4);
            x = std::min(x, left_x + width - tw - 4);
            pdf_page_add_text(els, msg.text, x, line + 3, 8, false, kSeqInk);
        }
        const bool dotted = msg.kind == MessageKind::DottedArrow || msg.kind == MessageKind::DottedLine;
        if (dotted) {
            // Dashes are 4 long every 7, starting from the left end whichever way the message
            // points.
            const float b = std::max(xf, xt);
            for (float xx = std::min(xf, xt); xx < b; xx += 7)
                pdf_page_add_line(els, xx, line, std::min(xx + 4, b), line, 1, kSeqArrow);
        } else {
            pdf_page_add_line(els, xf, line, xt, line, 1, kSeqArrow);
        }
        const bool head = msg.kind == MessageKind::SolidArrow || msg.kind == MessageKind::DottedArrow;
        // The head is an arrow 8 long that ends at the target. A message to its own participant
        // gets no head.
        if (head && xt != xf) pdf_page_add_arrow(els, xt > xf ? xt - 8 : xt + 8, line, xt, line, 1, kSeqArrow);
    }
    // The bottom row's boxes have their tops 4 below where the lifelines end. The returned y is 12
    // below those 20-tall boxes.
    const float yb = y0 - 38 - 24 * m;
    seq_participant_row(els, d, centre, yb, bw);
    return yb - 32;
}

float pdf_draw_state_diagram(PdfDocument& doc, const StateDiagram& d, float left_x, float top_y, float width,
                             float page_height) {
    if (d.states.empty()) return top_y;
    const float n = static_cast<float>(d.states.size());
    // The estimate is 44 per state plus two more slots for the start and end marks, plus 34 with a
    // title or 12 without.
    float y = diagram_start_y(doc, top_y, 44 * (n + 2) + (d.title ? 34.0f : 12.0f), page_height);
    auto& els = doc.pages.back().elements;
    if (d.title) y = diagram_draw_title(els, *d.title, left_x, y, width);
    const float cx = left_x + width / 2;
    std::unordered_map<std::string, std::pair<float, float>> point;
    // The start dot is registered under "[*]", so transitions from it begin there. A transition to
    // "[*]" goes to the end mark at ye instead.
    els.emplace_back(PdfRoundedRectangle{cx - 6, y - 16, 12, 12, 6, true, kSeqInk});
    point["[*]"] = {cx, y - 10};
    y -= 36;
    // States stack 44 apart in one centred column of boxes 140 wide. Each state records its box
    // centre, and a repeated name keeps the later position.
    for (const auto& name : d.states) {
        seq_box(els, cx - 70, y - 24, 140, 24, 6);
        const float tw = pdf_measure_text_width(name, 9, true, false);
        pdf_page_add_text(els, name, cx - tw / 2, y - 16, 9, true, kSeqName);
        point[name] = {cx, y - 12};
        y -= 44;
    }
    const float ye = y - 10;
    els.emplace_back(PdfRoundedRectangle{cx - 8, ye - 8, 16, 16, 8, false, kSeqInk});
    els.emplace_back(PdfRoundedRectangle{cx - 4.5f, ye - 4.5f, 9, 9, 4.5f, true, kSeqInk});
    constexpr PdfRgb kLabel = {0.35f, 0.38f, 0.45f};
    for (const auto& t : d.transitions) {
        const auto s = point.find(t.from);
        if (s == point.end()) continue;
        std::pair<float, float> target{cx, ye};
        if (t.to != "[*]") {
            const auto it = point.find(t.to);
            if (it == point.end()) continue;
            target = it->second;
        }
        const auto [sx, sy] = s->second;
        const auto [tx, ty] = target;
        // A lower target gets a straight arrow from 12 below the source's centre to 12 above the
        // target's centre, clearing the 24-tall boxes. A target at the same height or above is
        // joined along the boxes' right edge, 70 from the centre.
        if (sy > ty) {
            pdf_page_add_arrow(els, sx, sy - 12, tx, ty + 12, 1.2f, kSeqArrow);
            if (t.label) pdf_page_add_text(els, *t.label, (sx + tx) / 2 + 8, (sy + ty) / 2 - 3, 7.5f, false, kLabel);
        } else {
            pdf_page_add_arrow(els, sx + 70, sy, tx + 70, ty, 1.0f, kSeqArrow);
            if (t.label) pdf_page_add_text(els, *t.label, sx + 76, (sy + ty) / 2, 7.5f, false, kLabel);
        }
    }
    return y - 34;
}

}  // namespace tarvo::office
