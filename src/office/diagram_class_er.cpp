// Class diagram parsing; class and ER box grids.
#include "office/diagram_class_er.hpp"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "office/diagram/diagram_lines.hpp"
#include "office/diagram_layout.hpp"
#include "office/office_text.hpp"
#include "office/strip_markup.hpp"

namespace tarvo::office {

namespace {

// A member counts as a method when the raw line holds both '(' and ')' anywhere in it. Markup is
// stripped from the stored text only.
ClassMember class_member(std::string_view line) {
    return {strip_inline_markup(line),
            line.find('(') != std::string_view::npos && line.find(')') != std::string_view::npos};
}

// top is the box's upper edge and h extends downward from it. Arrows anchor at the bottom centre
// of the source box and the top centre of the target box.
struct GridBox {
    float x = 0, top = 0, w = 0, h = 0;
};

// The grid both kinds share; `draw_box` draws item i with its upper edge at top.
struct GridSpec {
    // estimate is the height reserved before the heading is drawn. Each box then makes its own
    // page-break check in grid_draw.
    size_t items = 0;
    float estimate = 0;
    std::function<float(size_t)> box_height;
    std::function<const std::string&(size_t)> name;
    std::function<float(std::vector<PdfElement>&, float)> heading;  // returns the y below it
    std::function<void(std::vector<PdfElement>&, size_t, float x, float top, float w, float h)> draw_box;
};

// A single item takes the full width; two or more are laid out in two columns of (width - 16) / 2
// with a 16-unit gap. With width 400, columns are 192 wide and the second starts at left_x + 208.
// Every box's position is written into placed under its name, so a repeated name keeps only the
// last position.
float grid_draw(PdfDocument& doc, const GridSpec& spec, float left_x, float top_y, float width, float page_height,
                std::unordered_map<std::string, GridBox>& placed) {
    float y = diagram_start_y(doc, top_y, spec.estimate, page_height);
    y = spec.heading(doc.pages.back().elements, y);
    const bool two = spec.items > 1;
    const float cw = two ? (width - 16) / 2 : width;
    float rowmax = 0;
    for (size_t i = 0; i < spec.items; ++i) {
        const size_t col = two ? i % 2 : 0;
        // At the start of each new row, y drops by the tallest box of the previous row plus 16.
        if (i > 0 && col == 0) {
            y -= rowmax + 16;
            rowmax = 0;
        }
        const float hb = spec.box_height(i);
        float top = y;
        // A box whose bottom would fall below 75 goes to a new page, with its top at page_height -
        // 70.
        if (y - hb < 75) {
            pdf_add_page(doc);
            top = page_height - 70;
        }
        const float x = left_x + static_cast<float>(col) * (cw + 16);
        spec.draw_box(doc.pages.back().elements, i, x, top, cw, hb);
        placed[spec.name(i)] = {x, top, cw, hb};
        rowmax = std::max(rowmax, hb);
        // Carrying the top forward puts a right-column box level with its left neighbour,
        // including after a page break.
        y = top;
    }
    // Leaves 14 units under the tallest box of the last row.
    return y - rowmax - 14;
}

void grid_arrow(std::vector<PdfElement>& els, const GridBox& f, const GridBox& t, PdfRgb color) {
    pdf_page_add_arrow(els, f.x + f.w / 2, f.top - f.h, t.x + t.w / 2, t.top, 1.2f, color);
}

}  // namespace

std::optional<ClassDiagram> diagram_parse_class(std::string_view text) {
    const auto lines = diagram_body_lines(text, "classDiagram");
    if (!lines) return std::nullopt;
    ClassDiagram out;
    UniqueNames names;
    std::unordered_map<std::string, DiagramClass> classes;
    std::optional<std::string> open;
    // Adds the class on first sight and sets its name only then. names keeps first-seen order,
    // which later fixes the output order, while the map holds the data.
    const auto ensure = [&](std::string_view name) -> DiagramClass& {
        if (names.add(name)) classes[std::string(name)].name = name;
        return classes[std::string(name)];
    };
    for (std::string_view line : *lines) {
        // A lone "}" closes the open class block, whether or not one is open.
        if (line == "}") {
            open.reset();
            continue;
        }
        // Only lines of six or more characters are tried as a title. Shorter ones go on to the
        // member, class and relation checks.
        if (line.size() >= 6) {
            if (auto title = diagram_title(line, false)) {
                out.title = std::move(title);
                continue;
            }
        }
        // Inside an open block, every line up to "}" is a member of that class, even lines that
        // look like relations.
        if (open) {
            classes[*open].members.push_back(class_member(line));
            continue;
        }
        if (line.starts_with("class ")) {
            std::string_view name = strip_leading_repeats(line, "class");
            // For "class NAME {", trailing braces and space are removed and the block is opened.
            // Without a brace, the class is only declared.
            if (line.ends_with('{')) {
                while (!name.empty() && name.back() == '{') name.remove_suffix(1);
                name = trim_white_space(name);
                ensure(name);
                open = std::string(name);
            } else {
                ensure(trim_white_space(name));
            }
            continue;
        }
        bool related = false;
        // Tokens are tried in this order and the first that splits the line wins. "--" comes last
        // because each other token contains it. Only the two ends are stored, not the kind of
        // link.
        for (std::string_view arrow : {"<|--", "*--", "o--", "-->", "--|>", "--"}) {
            const auto pieces = first_two_pieces(line, arrow);
            if (!pieces) continue;
            const std::string from(trim_white_space(pieces->first)), to(trim_white_space(pieces->second));
            ensure(from);
            ensure(to);
            out.relations.push_back({from, to});
            related = true;
            break;
        }
        if (related) continue;
        // For "NAME : MEMBER", the member is added only when both sides are non-empty, and the
        // class is created if it is unseen.
        if (const auto parts = split_first(line, ":")) {
            const auto name = trim_white_space(parts->first), member = trim_white_space(parts->second);
            if (!name.empty() && !member.empty()) ensure(name).members.push_back(class_member(member));
        }
    }
    // Moves each class out of the map in first-seen order, so the map is not used after this.
    for (const auto& name : names.names()) out.classes.push_back(std::move(classes[name]));
    return out;
}

float pdf_draw_class_diagram(PdfDocument& doc, const ClassDiagram& d, float left_x, float top_y, float width,
                             float page_height) {
    if (d.classes.empty()) return top_y;
    constexpr PdfRgb kOutline = {0.576f, 0.439f, 0.859f};
    // Adds 22 units for a title, plus 40 per class and 12 per member. The total is capped at 300,
    // so large diagrams rely on grid_draw's per-box page breaks.
    float estimate = d.title ? 42 : 20;
    for (const auto& c : d.classes) estimate += 12.0f * static_cast<float>(c.members.size()) + 40;
    GridSpec spec;
    spec.items = d.classes.size();
    spec.estimate = std::min(estimate, 300.0f);
    // Uses 12 per member with a minimum of one row, plus 26 for the 20-unit name band and padding:
    // 3 members give 62, and none gives 38.
    spec.box_height = [&](size_t i) {
        return std::max(12.0f * static_cast<float>(d.classes[i].members.size()), 12.0f) + 6 + 20;
    };
    spec.name = [&](size_t i) -> const std::string& { return d.classes[i].name; };
    spec.heading = [&](std::vector<PdfElement>& els, float y) {
        return d.title ? diagram_draw_title(els, *d.title, left_x, y, width) : y;
    };
    spec.draw_box = [&](std::vector<PdfElement>& els, size_t i, float x, float top, float w, float h) {
        const auto& c = d.classes[i];
        // Drawing order is white body, then tinted 20-unit header, then outline on top, then
        // divider.
        els.emplace_back(PdfRoundedRectangle{x, top - h, w, h, 4, true, {1, 1, 1}});
        els.emplace_back(PdfRoundedRectangle{x, top - 20, w, 20, 4, true, {0.925f, 0.925f, 1.0f}});
        els.emplace_back(PdfRoundedRectangle{x, top - h, w, h, 4, false, kOutline});
        pdf_page_add_line(els, x, top - 20, x + w, top - 20, 1, kOutline);
        const float tw = pdf_measure_text_width(c.name, 9, true, false);
        pdf_page_add_text(els, c.name, x + (w - tw) / 2, top - 14, 9, true, {0.2f, 0.2f, 0.2f});
        for (size_t j = 0; j < c.members.size(); ++j) {
            const auto& m = c.members[j];
            // Member rows start 31 units below the top, 12 apart, matching the 12 per member in
            // box_height.
            pdf_page_add_styled_text(els, m.text, x + 8, top - 31 - 12 * static_cast<float>(j), 8, false, false, true,
                                     m.is_method ? PdfRgb{0.1f, 0.35f, 0.55f} : PdfRgb{0.2f, 0.22f, 0.26f});
        }
    };
    std::unordered_map<std::string, GridBox> placed;
    const float y_end = grid_draw(doc, spec, left_x, top_y, width, page_height, placed);
    auto& els = doc.pages.back().elements;
    // Arrows are added after the grid so that placed already holds every box.
    for (const auto& r : d.relations) {
        const auto f = placed.find(r.from), t = placed.find(r.to);
        if (f != placed.end() && t != placed.end()) grid_arrow(els, f->second, t->second, {0.28f, 0.3f, 0.35f});
    }
    return y_end;
}

float pdf_draw_er_diagram(PdfDocument& doc, const ErDiagram& d, float left_x, float top_y, float width,
                          float page_height) {
    if (d.entities.empty()) return top_y;
    constexpr PdfRgb kOutline = {0.18f, 0.35f, 0.65f};
    float estimate = 42;
    // Uses 42 for the banner, plus 40 per entity and 13 per attribute, capped at 320.
    for (const auto& e : d.entities) estimate += 13.0f * static_cast<float>(e.attributes.size()) + 40;
    GridSpec spec;
    spec.items = d.entities.size();
    spec.estimate = std::min(estimate, 320.0f);
    spec.box_height = [&](size_t i) {
        // Uses 13 per attribute with an 18-unit minimum, plus 30 for the 22-unit header and
        // padding: 2 attributes give 56, and none gives 48.
        return std::max(13.0f * static_cast<float>(d.entities[i].attributes.size()), 18.0f) + 8 + 22;
    };
    spec.name = [&](size_t i) -> const std::string& { return d.entities[i].name; };
    spec.heading = [&](std::vector<PdfElement>& els, float y) {
        const std::string banner = d.title ? "DIAGRAM ENTITAS-RELASI: " + *d.title
                                           : "DIAGRAM ENTITAS-RELASI BASIS DATA (ER DIAGRAM)";
        pdf_page_add_rect(els, left_x, y - 22, width, 22, true, {0.92f, 0.95f, 0.99f});
        pdf_page_add_rect(els, left_x, y - 22, width, 22, false, {0.18f, 0.42f, 0.76f});
        pdf_page_add_line(els, left_x, y - 22, left_x, y, 3.5f, {0.1f, 0.45f, 0.9f});
        pdf_page_add_text(els, banner, left_x + 12, y - 15, 9.5f, true, {0.08f, 0.22f, 0.48f});
        // Boxes start 36 below y, 14 units under the 22-unit banner.
        return y - 36;
    };
    spec.draw_box = [&](std::vector<PdfElement>& els, size_t i, float x, float top, float w, float h) {
        const auto& e = d.entities[i];
        pdf_page_add_rect(els, x, top - 22, w, 22, true, {0.1f, 0.22f, 0.45f});
        pdf_page_add_rect(els, x, top - h, w, h, false, kOutline);
        const std::string header = "[TABEL] " + e.name;
        const float tw = pdf_measure_text_width(header, 9, true, false);
        pdf_page_add_text(els, header, x + (w - tw) / 2, top - 14.5f, 9, true, {1, 1, 1});
        // The light body fill covers only the area under the dark 22-unit header.
        pdf_page_add_rect(els, x, top - h, w, h - 22, true, {0.98f, 0.99f, 1.0f});
        pdf_page_add_line(els, x, top - 22, x + w, top - 22, 1, kOutline);
        for (size_t j = 0; j < e.attributes.size(); ++j) {
            const auto& a = e.attributes[j];
            const float ya = top - 33 - 13 * static_cast<float>(j);
            pdf_page_add_styled_text(els, a.type_name, x + 6, ya, 7.5f, false, true, true, {0.25f, 0.45f, 0.55f});
            pdf_page_add_text(els, a.name, x + 60, ya, 8, true, {0.12f, 0.16f, 0.22f});
            for (size_t k = 0; k < a.keys.size(); ++k) {
                // Key badges are laid right to left from x + w - 24, 22 units apart. PK is amber,
                // FK is blue, and any other key is green.
                const float xk = x + w - 24 - 22 * static_cast<float>(k);
                pdf_page_add_rect(els, xk, ya - 2, 18, 9, true, {0.92f, 0.94f, 0.98f});
                const PdfRgb color = a.keys[k] == "PK"   ? PdfRgb{0.85f, 0.6f, 0.1f}
                                     : a.keys[k] == "FK" ? PdfRgb{0.15f, 0.45f, 0.85f}
                                                         : PdfRgb{0.1f, 0.6f, 0.35f};
                pdf_page_add_text(els, a.keys[k], xk + 2, ya, 6.5f, true, color);
            }
        }
    };
    std::unordered_map<std::string, GridBox> placed;
    const float y_end = grid_draw(doc, spec, left_x, top_y, width, page_height, placed);
    auto& els = doc.pages.back().elements;
    for (const auto& r : d.relationships) {
        const auto f = placed.find(r.from), t = placed.find(r.to);
        if (f == placed.end() || t == placed.end()) continue;
        grid_arrow(els, f->second, t->second, {0.15f, 0.45f, 0.8f});
        if (r.label.empty()) continue;
        // The label sits midway between the arrow's ends, over a 44 by 10 white patch so the arrow
        // line does not run through the text.
        const float mx = (f->second.x + f->second.w / 2 + t->second.x + t->second.w / 2) / 2;
        const float my = (f->second.top - f->second.h + t->second.top) / 2;
        pdf_page_add_rect(els, mx - 22, my - 5, 44, 10, true, {1, 1, 1});
        pdf_page_add_text(els, r.label, mx - 18, my - 2, 7, false, {0.2f, 0.3f, 0.4f});
    }
    return y_end;
}

}  // namespace tarvo::office
