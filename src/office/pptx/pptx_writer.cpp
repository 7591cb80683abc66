// Texts taken from the deck lose the characters XML 1.0 forbids and are then
// escaped; colours, numbers and part names are written as they are.
#include "office/pptx/pptx_writer.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "office/inline_runs.hpp"
#include "office/ooxml_validate.hpp"
#include "office/xml_text.hpp"
#include "office/zip.hpp"

namespace tarvo::office {

namespace {

// The p, a and r prefixes that every presentation part uses, pasted inside the root element's
// opening tag right after its name.
constexpr std::string_view kPmlNamespaces =
    R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
// Only the theme and table style roots take this namespace alone, as their sole a: prefix.
constexpr std::string_view kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Background fills the full-slide Background shape and the first fill styles; accent colours the
// top bar, card outlines, card values and subtitles; surface fills the KPI cards and the theme's
// dk2 slot.
struct PptxPalette {
    std::string_view background;
    std::string_view accent;
    std::string_view surface;
};

// Indexed by SlideTheme.
constexpr std::array<PptxPalette, 4> kPptxPalettes{{
    {"0F172A", "38BDF8", "1E293B"},
    {"030712", "60A5FA", "0F172A"},
    {"022C22", "34D399", "064E3B"},
    {"1C1917", "FBBF24", "292524"},
}};

// kWhite is used for titles, kBodyGrey for bullets and card subtext, kLabelGrey for card labels.
constexpr std::string_view kWhite = "FFFFFF";
constexpr std::string_view kBodyGrey = "E2E8F0";
constexpr std::string_view kLabelGrey = "94A3B8";

struct ContentTypeRow {
    std::string_view part;
    std::string_view type;
};

// One override for each fixed part that pptx_write_package adds; a new fixed part there needs its
// own row here, or it gets only the generic xml default type.
constexpr ContentTypeRow kContentTypeRows[] = {
    {"/ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"},
    {"/ppt/slideMasters/slideMaster1.xml",
     "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"},
    {"/ppt/slideLayouts/slideLayout1.xml",
     "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"},
    {"/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
    {"/ppt/tableStyles.xml", "application/vnd.openxmlformats-officedocument.presentationml.tableStyles+xml"},
    {"/ppt/presProps.xml", "application/vnd.openxmlformats-officedocument.presentationml.presProps+xml"},
    {"/ppt/viewProps.xml", "application/vnd.openxmlformats-officedocument.presentationml.viewProps+xml"},
    {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
    {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
};
constexpr std::string_view kSlideContentType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

// Fields go into the XML unescaped, so they must hold no characters that need escaping.
struct RelationshipRow {
    std::string id;
    std::string type;  // the full URI
    std::string target;
};

// Rows are written in the order given; ids are not checked for uniqueness, so each caller must
// keep them distinct within one part.
std::string relationships_part(const std::vector<RelationshipRow>& rows) {
    std::string out = fmt::format("{}\n<Relationships xmlns=\"{}\">", kXmlDeclaration, kPackageRelsNs);
    for (const RelationshipRow& row : rows)
        out += fmt::format("\n  <Relationship Id=\"{}\" Type=\"{}\" Target=\"{}\"/>", row.id, row.type, row.target);
    return out + "\n</Relationships>";
}

// Appends the name to the shared relationship-type base, so "slide" gives the base ending in
// /slide.
std::string office_rel(std::string_view name) { return std::string(kOfficeRel) + std::string(name); }

// Every string that comes from the deck (titles, bullets, card texts, author) goes through here
// before being placed in element text.
std::string pptx_text(std::string_view text) { return docx_xml_escape(xml_allowed_text(text)); }

// Appends one line at the nesting depth (two spaces a level).
void line(std::string& out, int depth, std::string_view text) {
    // Each element starts a new line, so a part is the declaration, the root on the next line, and
    // its close added after a newline by the caller.
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += text;
}

// The slide count must match the number of slide parts pptx_write_package writes: one override per
// slide, numbered from 1.
std::string content_types_part(size_t slides) {
    std::string out = fmt::format("{}\n<Types xmlns=\"{}\">", kXmlDeclaration, kContentTypesNs);
    line(out, 1,
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)");
    line(out, 1, R"(<Default Extension="xml" ContentType="application/xml"/>)");
    for (const ContentTypeRow& row : kContentTypeRows)
        line(out, 1, fmt::format(R"(<Override PartName="{}" ContentType="{}"/>)", row.part, row.type));
    for (size_t k = 1; k <= slides; ++k)
        line(out, 1, fmt::format(R"(<Override PartName="/ppt/slides/slide{}.xml" ContentType="{}"/>)", k,
                                 kSlideContentType));
    return out + "\n</Types>";
}

std::string presentation_part(size_t slides) {
    std::string out = fmt::format("{}\n<p:presentation {}>", kXmlDeclaration, kPmlNamespaces);
    line(out, 1, "<p:sldMasterIdLst>");
    // rIdMaster1 must match the row with that id in presentation_rels_part.
    line(out, 2, R"(<p:sldMasterId id="2147483648" r:id="rIdMaster1"/>)");
    line(out, 1, "</p:sldMasterIdLst>");
    line(out, 1, "<p:sldIdLst>");
    // Slide k gets id 255 + k (256, 257, …) and r:id rIdk, matching row k of
    // presentation_rels_part that points to slides/slidek.xml.
    for (size_t k = 1; k <= slides; ++k) line(out, 2, fmt::format(R"(<p:sldId id="{}" r:id="rId{}"/>)", 255 + k, k));
    line(out, 1, "</p:sldIdLst>");
    // EMU at 914400 per inch: 13.333 by 7.5 inches, the 16:9 size that all shape coordinates below
    // are laid out in.
    line(out, 1, R"(<p:sldSz cx="12192000" cy="6858000" type="screen16x9"/>)");
    line(out, 1, R"(<p:notesSz cx="6858000" cy="9144000"/>)");
    return out + "\n</p:presentation>";
}

std::string presentation_rels_part(size_t slides) {
    // The fixed parts get named ids, so they cannot clash with the numbered rId1 to rIdN that the
    // slide rows add.
    std::vector<RelationshipRow> rows{
        {"rIdMaster1", office_rel("slideMaster"), "slideMasters/slideMaster1.xml"},
        {"rIdPresProps", office_rel("presProps"), "presProps.xml"},
        {"rIdViewProps", office_rel("viewProps"), "viewProps.xml"},
        {"rIdTableStyles", office_rel("tableStyles"), "tableStyles.xml"},
    };
    for (size_t k = 1; k <= slides; ++k)
        rows.push_back({fmt::format("rId{}", k), office_rel("slide"), fmt::format("slides/slide{}.xml", k)});
    return relationships_part(rows);
}

void solid_fill(std::string& out, int depth, std::string_view colour) {
    line(out, depth, "<a:solidFill>");
    line(out, depth + 1, fmt::format(R"(<a:srgbClr val="{}"/>)", colour));
    line(out, depth, "</a:solidFill>");
}

// The colour scheme keeps system colours for dk1 and lt1, takes dk2, accent1 and hlink from the
// palette and fixes the rest; both font slots use one Latin face; every format list has three
// entries.
std::string theme_part(const PptxPalette& palette) {
    std::string out = fmt::format("{}\n<a:theme xmlns:a=\"{}\" name=\"Office Theme\">", kXmlDeclaration, kDrawingNs);
    line(out, 1, "<a:themeElements>");
    line(out, 2, R"(<a:clrScheme name="Office">)");
    line(out, 3, "<a:dk1>");
    line(out, 4, R"(<a:sysClr val="windowText" lastClr="000000"/>)");
    line(out, 3, "</a:dk1>");
    line(out, 3, "<a:lt1>");
    line(out, 4, R"(<a:sysClr val="window" lastClr="FFFFFF"/>)");
    line(out, 3, "</a:lt1>");
    // The order follows the schema's fixed sequence of colour scheme children after lt1;
    // reordering these rows would give a scheme the schema rejects.
    const std::pair<std::string_view, std::string_view> colours[] = {
        {"dk2", palette.surface}, {"lt2", "F8FAFC"},   {"accent1", palette.accent}, {"accent2", "34D399"},
        {"accent3", "FBBF24"},    {"accent4", "F87171"}, {"accent5", "A855F7"},     {"accent6", "64748B"},
        {"hlink", palette.accent}, {"folHlink", "818CF8"},
    };
    for (const auto& [slot, colour] : colours) {
        line(out, 3, fmt::format("<a:{}>", slot));
        line(out, 4, fmt::format(R"(<a:srgbClr val="{}"/>)", colour));
        line(out, 3, fmt::format("</a:{}>", slot));
    }
    line(out, 2, "</a:clrScheme>");
    line(out, 2, R"(<a:fontScheme name="Office">)");
    for (std::string_view font : {"majorFont", "minorFont"}) {
        line(out, 3, fmt::format("<a:{}>", font));
        line(out, 4, R"(<a:latin typeface="Segoe UI"/>)");
        line(out, 4, R"(<a:ea typeface=""/>)");
        line(out, 4, R"(<a:cs typeface=""/>)");
        line(out, 3, fmt::format("</a:{}>", font));
    }
    line(out, 2, "</a:fontScheme>");
    line(out, 2, R"(<a:fmtScheme name="Office">)");
    line(out, 3, "<a:fillStyleLst>");
    for (std::string_view colour : {palette.background, palette.surface, std::string_view("334155")})
        solid_fill(out, 4, colour);
    line(out, 3, "</a:fillStyleLst>");
    line(out, 3, "<a:lnStyleLst>");
    // Widths in EMU at 12700 per point: 9525 is 0.75 pt, 25400 is 2 pt, 38100 is 3 pt.
    const std::pair<std::string_view, std::string_view> lines[] = {
        {"9525", "334155"}, {"25400", palette.accent}, {"38100", palette.accent}};
    for (const auto& [width, colour] : lines) {
        line(out, 4, fmt::format(R"(<a:ln w="{}">)", width));
        solid_fill(out, 5, colour);
        line(out, 4, "</a:ln>");
    }
    line(out, 3, "</a:lnStyleLst>");
    line(out, 3, "<a:effectStyleLst>");
    // Three empty effect styles, keeping the same count as the fill, line and background lists.
    for (int i = 0; i < 3; ++i) {
        line(out, 4, "<a:effectStyle>");
        line(out, 5, "<a:effectLst/>");
        line(out, 4, "</a:effectStyle>");
    }
    line(out, 3, "</a:effectStyleLst>");
    line(out, 3, "<a:bgFillStyleLst>");
    for (std::string_view colour : {palette.background, palette.surface, std::string_view("020617")})
        solid_fill(out, 4, colour);
    line(out, 3, "</a:bgFillStyleLst>");
    line(out, 2, "</a:fmtScheme>");
    line(out, 1, "</a:themeElements>");
    line(out, 1, "<a:objectDefaults/>");
    line(out, 1, "<a:extraClrSchemeLst/>");
    return out + "\n</a:theme>";
}

// The group header every shape tree starts with, at the tree's depth + 1.
void group_header(std::string& out, int depth) {
    line(out, depth, "<p:nvGrpSpPr>");
    line(out, depth + 1, R"(<p:cNvPr id="1" name=""/>)");
    line(out, depth + 1, "<p:cNvGrpSpPr/>");
    line(out, depth + 1, "<p:nvPr/>");
    line(out, depth, "</p:nvGrpSpPr>");
    line(out, depth, "<p:grpSpPr/>");
}

// Before and after are appended verbatim after the closing p:cSld, so each must carry its own
// newline and indentation; the master passes its colour map and layout list, the layout its colour
// map override and nothing.
std::string empty_tree_part(std::string_view root_open, std::string_view root_close, std::string_view before,
                            std::string_view after) {
    std::string out = fmt::format("{}\n{}", kXmlDeclaration, root_open);
    line(out, 1, "<p:cSld>");
    line(out, 2, "<p:spTree>");
    group_header(out, 3);
    line(out, 2, "</p:spTree>");
    line(out, 1, "</p:cSld>");
    out += before;
    out += after;
    return out + "\n" + std::string(root_close);
}

std::string slide_master_part() {
    return empty_tree_part(
        fmt::format("<p:sldMaster {}>", kPmlNamespaces), "</p:sldMaster>",
        "\n  <p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
        "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
        "folHlink=\"folHlink\"/>",
        "\n  <p:sldLayoutIdLst>\n    <p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>\n  </p:sldLayoutIdLst>");
}

std::string slide_layout_part() {
    return empty_tree_part(fmt::format("<p:sldLayout {} type=\"blank\" preserve=\"1\">", kPmlNamespaces),
                           "</p:sldLayout>", "\n  <p:clrMapOvr>\n    <a:masterClrMapping/>\n  </p:clrMapOvr>", "");
}

std::string table_styles_part() {
    // The doubled braces are format's escape and come out as single braces around the identifier.
    return fmt::format("{}\n<a:tblStyleLst xmlns:a=\"{}\" def=\"{{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}}\"/>",
                       kXmlDeclaration, kDrawingNs);
}

std::string pres_props_part() { return fmt::format("{}\n<p:presentationPr {}/>", kXmlDeclaration, kPmlNamespaces); }

std::string view_props_part() {
    std::string out = fmt::format("{}\n<p:viewPr {}>", kXmlDeclaration, kPmlNamespaces);
    line(out, 1, "<p:normalViewPr>");
    line(out, 2, R"(<p:restoredLeft sz="15621"/>)");
    line(out, 2, R"(<p:restoredTop sz="94660"/>)");
    line(out, 1, "</p:normalViewPr>");
    line(out, 1, "<p:slideViewPr>");
    line(out, 2, "<p:cSldViewPr>");
    line(out, 3, R"(<p:cViewPr varScale="1">)");
    line(out, 4, "<p:scale>");
    line(out, 5, R"(<a:sx n="100" d="100"/>)");
    line(out, 5, R"(<a:sy n="100" d="100"/>)");
    line(out, 4, "</p:scale>");
    line(out, 4, R"(<p:origin x="0" y="0"/>)");
    line(out, 3, "</p:cViewPr>");
    line(out, 2, "</p:cSldViewPr>");
    line(out, 1, "</p:slideViewPr>");
    return out + "\n</p:viewPr>";
}

// Plain writes no paragraph properties, Centered a centred alignment, Bullet a hanging indent of
// 280000 EMU with a bullet character.
enum class ParagraphKind : uint8_t { Plain, Centered, Bullet };

// One paragraph of a shape's text and its one run.
struct ShapeParagraph {
    ParagraphKind kind;
    // Hundredths of a point as the run's sz, so 2800 is 28 pt.
    int size;
    bool bold;
    std::string_view colour;
    std::string text;  // escaped
};

// Position and size in EMU on the 12192000 by 6858000 slide.
struct ShapeRow {
    std::string name;
    int64_t x, y, cx, cy;
    bool rounded;                         // a card: rounded corners and an accent outline
    std::optional<std::string_view> fill;  // none: no fill
    std::optional<std::string_view> body;  // the a:bodyPr element; none: no text body
    std::vector<ShapeParagraph> paragraphs{};
};


// The shape id comes from the caller and must be unique on the slide; the text body, fills and
// outline are all chosen from the row's fields.
void write_shape(std::string& out, const ShapeRow& shape, int id, const PptxPalette& palette) {
    constexpr int d = 3;  // p:sld > p:cSld > p:spTree > p:sp
    line(out, d, "<p:sp>");
    line(out, d + 1, "<p:nvSpPr>");
    line(out, d + 2, fmt::format(R"(<p:cNvPr id="{}" name="{}"/>)", id, shape.name));
    line(out, d + 2, "<p:cNvSpPr/>");
    line(out, d + 2, "<p:nvPr/>");
    line(out, d + 1, "</p:nvSpPr>");
    line(out, d + 1, "<p:spPr>");
    line(out, d + 2, "<a:xfrm>");
    line(out, d + 3, fmt::format(R"(<a:off x="{}" y="{}"/>)", shape.x, shape.y));
    line(out, d + 3, fmt::format(R"(<a:ext cx="{}" cy="{}"/>)", shape.cx, shape.cy));
    line(out, d + 2, "</a:xfrm>");
    line(out, d + 2, fmt::format(R"(<a:prstGeom prst="{}">)", shape.rounded ? "roundRect" : "rect"));
    // Only cards are rounded; they get one adjust guide and, further down, an accent outline that
    // plain rectangles lack.
    if (shape.rounded) {
        line(out, d + 3, "<a:avLst>");
        line(out, d + 4, R"(<a:gd name="adj" fmla="val 5000"/>)");
        line(out, d + 3, "</a:avLst>");
    } else {
        line(out, d + 3, "<a:avLst/>");
    }
    line(out, d + 2, "</a:prstGeom>");
    if (shape.fill) solid_fill(out, d + 2, *shape.fill);
    else line(out, d + 2, "<a:noFill/>");
    if (shape.rounded) {
        line(out, d + 2, R"(<a:ln w="25400">)");
        solid_fill(out, d + 3, palette.accent);
        line(out, d + 2, "</a:ln>");
    }
    line(out, d + 1, "</p:spPr>");
    // Without a body element the shape has no text at all; with one but no paragraphs, a single
    // empty paragraph is written because a text body needs at least one.
    if (shape.body) {
        line(out, d + 1, "<p:txBody>");
        line(out, d + 2, *shape.body);
        line(out, d + 2, "<a:lstStyle/>");
        if (shape.paragraphs.empty()) line(out, d + 2, "<a:p/>");
        for (const ShapeParagraph& p : shape.paragraphs) {
            line(out, d + 2, "<a:p>");
            if (p.kind == ParagraphKind::Centered) {
                line(out, d + 3, R"(<a:pPr algn="ctr"/>)");
            } else if (p.kind == ParagraphKind::Bullet) {
                line(out, d + 3, R"(<a:pPr marL="280000" indent="-280000">)");
                // U+2022, the bullet, as the bullet character.
                line(out, d + 4, "<a:buChar char=\"\u2022\"/>");
                line(out, d + 3, "</a:pPr>");
            }
            line(out, d + 3, "<a:r>");
            // Every run is tagged id-ID; bold adds b="1" and otherwise nothing.
            line(out, d + 4, fmt::format(R"(<a:rPr lang="id-ID" sz="{}"{}>)", p.size, p.bold ? R"( b="1")" : ""));
            solid_fill(out, d + 5, p.colour);
            line(out, d + 4, "</a:rPr>");
            // The text was escaped when the row was built, so it is concatenated here without
            // further escaping.
            line(out, d + 4, "<a:t>" + p.text + "</a:t>");
            line(out, d + 3, "</a:r>");
            line(out, d + 2, "</a:p>");
        }
        line(out, d + 1, "</p:txBody>");
    }
    line(out, d, "</p:sp>");
}

// The title at 28 pt bold white, in the same 800000 to 11392000 span as the top bar and starting
// at y 650000, just below the bar's bottom at 450000 + 60000 = 510000.
ShapeRow header_shape(const PptxSlide& slide) {
    return {"Header", 800000, 650000, 10592000, 800000, false, std::nullopt, "<a:bodyPr/>",
            {{ParagraphKind::Plain, 2800, true, kWhite, pptx_text(slide.title)}}};
}

// The shapes of a slide after its background and top bar.
std::vector<ShapeRow> slide_shapes(const PptxSlide& slide, const PptxPalette& palette) {
    std::vector<ShapeRow> shapes;
    // A layout value not listed here adds no shapes, leaving only the background and top bar.
    switch (slide.layout) {
        case SlideLayout::TitleSlide:
            shapes.push_back({"Title", 800000, 1600000, 10592000, 2200000, false, std::nullopt,
                              R"(<a:bodyPr anchor="ctr"/>)", {{ParagraphKind::Plain, 3600, true, kWhite, pptx_text(slide.title)}}});
            // The subtitle shape appears only when the slide has one.
            if (slide.subtitle)
                shapes.push_back({"Subtitle", 800000, 4000000, 10592000, 1200000, false, std::nullopt,
                                  R"(<a:bodyPr anchor="t"/>)",
                                  {{ParagraphKind::Plain, 2000, false, palette.accent, pptx_text(*slide.subtitle)}}});
            break;
        case SlideLayout::KpiDashboard:
            shapes.push_back(header_shape(slide));
            if (slide.kpi_metrics) {
                // At most three cards; later metrics are dropped.  Card k sits at x = 800000 +
                // 3696000k: 800000, 4496000 and 8192000, so with width 3200000 the third ends at
                // 11392000, the header's right edge, with 496000 between cards.
                for (size_t k = 0; k < slide.kpi_metrics->size() && k < 3; ++k) {
                    const MetricKpiCard& card = (*slide.kpi_metrics)[k];
                    shapes.push_back(
                        {fmt::format("CardBg{}", k), 800000 + 3696000 * static_cast<int64_t>(k), 1700000, 3200000,
                         4200000, true, palette.surface,
                         R"(<a:bodyPr anchor="ctr" lIns="200000" rIns="200000" tIns="200000" bIns="200000"/>)",
                         {{ParagraphKind::Centered, 1600, true, kLabelGrey, pptx_text(card.label)},
                          {ParagraphKind::Centered, 3800, true, palette.accent, pptx_text(card.value)},
                          {ParagraphKind::Centered, 1300, false, kBodyGrey, pptx_text(card.subtext)}}});
                }
            }
            break;
        case SlideLayout::TitleAndContent:
        // These four layouts render the same: header plus one bullet box; with no bullets the box
        // holds one empty paragraph.
        case SlideLayout::TwoColumns:
        case SlideLayout::SectionHeader:
        case SlideLayout::Blank: {
            shapes.push_back(header_shape(slide));
            ShapeRow content{"Content", 800000, 1700000, 10592000, 4500000, false, std::nullopt,
                             R"(<a:bodyPr anchor="t"/>)"};
            for (const std::string& bullet : slide.bullets)
                content.paragraphs.push_back({ParagraphKind::Bullet, 2000, false, kBodyGrey, pptx_text(bullet)});
            shapes.push_back(std::move(content));
            break;
        }
    }
    return shapes;
}

// Without a slide (an empty deck) only the background and the top bar.
std::string slide_part(const PptxSlide* slide, const PptxPalette& palette) {
    // Shapes are written in tree order, so the Background comes first and lies behind the rest.
    std::string out = fmt::format("{}\n<p:sld {}>", kXmlDeclaration, kPmlNamespaces);
    line(out, 1, "<p:cSld>");
    line(out, 2, "<p:spTree>");
    group_header(out, 3);
    std::vector<ShapeRow> shapes{
        {"Background", 0, 0, 12192000, 6858000, false, palette.background, std::nullopt},
        {"TopBar", 800000, 450000, 10592000, 60000, false, palette.accent, std::nullopt},
    };
    if (slide)
        for (ShapeRow& shape : slide_shapes(*slide, palette)) shapes.push_back(std::move(shape));
    // Ids follow list order from 2: Background 2, TopBar 3, then the layout's shapes from 4.
    int id = 2;
    for (const ShapeRow& shape : shapes) write_shape(out, shape, id++, palette);
    line(out, 2, "</p:spTree>");
    line(out, 1, "</p:cSld>");
    line(out, 1, "<p:clrMapOvr>");
    line(out, 2, "<a:masterClrMapping/>");
    line(out, 1, "</p:clrMapOvr>");
    return out + "\n</p:sld>";
}

std::string core_part(const PptxPresentation& deck) {
    std::string out(kXmlDeclaration);
    out += "\n<cp:coreProperties "
           R"(xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
           R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
           R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)";
    // Deck title and author pass through pptx_text; the creation time goes in unescaped.
    line(out, 1, "<dc:title>" + pptx_text(deck.title) + "</dc:title>");
    line(out, 1, "<dc:creator>" + pptx_text(deck.author) + "</dc:creator>");
    line(out, 1, R"(<dcterms:created xsi:type="dcterms:W3CDTF">)" + package_timestamp() + "</dcterms:created>");
    return out + "\n</cp:coreProperties>";
}

std::string app_part(size_t slides) {
    std::string out(kXmlDeclaration);
    out += "\n<Properties "
           R"(xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" )"
           R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)";
    line(out, 1, "<TotalTime>0</TotalTime>");
    // The same count as everywhere else, so an empty deck reports one slide.
    line(out, 1, fmt::format("<Slides>{}</Slides>", slides));
    line(out, 1, "<Company>Tarvo-Lang Zozadaziv Ozederediv</Company>");
    return out + "\n</Properties>";
}

}  // namespace

PptxPresentation pptx_presentation_new(std::string_view title) {
    // Author and theme get fixed defaults; the other fields stay default-constructed and the slide
    // list empty.
    PptxPresentation deck;
    deck.title = title;
    deck.author = "Tarvo Office Suite";
    deck.theme = SlideTheme::DarkModern;
    return deck;
}

std::string pptx_write_package(const PptxPresentation& deck) {
    // The theme's underlying value indexes the four palettes directly.
    const PptxPalette& palette = kPptxPalettes[static_cast<size_t>(deck.theme)];
    // An empty deck still yields one slide with only the background and top bar; this one count
    // feeds content types, presentation, its relationships and app properties so they agree.
    const size_t slides = deck.slides.empty() ? 1 : deck.slides.size();
    // Every slide's relationships are identical, only the layout, so they are built once.
    const std::string slide_rels =
        relationships_part({{"rId1", office_rel("slideLayout"), "../slideLayouts/slideLayout1.xml"}});
    ZipArchiveWriter zip;
    zip_writer_add_file(zip, "[Content_Types].xml", content_types_part(slides));
    zip_writer_add_file(zip, "_rels/.rels",
                        relationships_part({
                            {"rId1", office_rel("officeDocument"), "ppt/presentation.xml"},
                            {"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                             "docProps/core.xml"},
                            {"rId3", office_rel("extended-properties"), "docProps/app.xml"},
                        }));
    zip_writer_add_file(zip, "ppt/presentation.xml", presentation_part(slides));
    zip_writer_add_file(zip, "ppt/_rels/presentation.xml.rels", presentation_rels_part(slides));
    zip_writer_add_file(zip, "ppt/theme/theme1.xml", theme_part(palette));
    zip_writer_add_file(zip, "ppt/slideMasters/slideMaster1.xml", slide_master_part());
    zip_writer_add_file(zip, "ppt/slideMasters/_rels/slideMaster1.xml.rels",
                        relationships_part({
                            {"rId1", office_rel("slideLayout"), "../slideLayouts/slideLayout1.xml"},
                            {"rId2", office_rel("theme"), "../theme/theme1.xml"},
                        }));
    zip_writer_add_file(zip, "ppt/slideLayouts/slideLayout1.xml", slide_layout_part());
    zip_writer_add_file(zip, "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                        relationships_part({{"rId1", office_rel("slideMaster"), "../slideMasters/slideMaster1.xml"}}));
    zip_writer_add_file(zip, "ppt/tableStyles.xml", table_styles_part());
    zip_writer_add_file(zip, "ppt/presProps.xml", pres_props_part());
    zip_writer_add_file(zip, "ppt/viewProps.xml", view_props_part());
    for (size_t k = 1; k <= slides; ++k) {
        // Null only for an empty deck, which slide_part draws as a bare slide.
        const PptxSlide* slide = deck.slides.empty() ? nullptr : &deck.slides[k - 1];
        zip_writer_add_file(zip, fmt::format("ppt/slides/slide{}.xml", k), slide_part(slide, palette));
        zip_writer_add_file(zip, fmt::format("ppt/slides/_rels/slide{}.xml.rels", k), slide_rels);
    }
    zip_writer_add_file(zip, "docProps/core.xml", core_part(deck));
    zip_writer_add_file(zip, "docProps/app.xml", app_part(slides));
    // The archive's bytes, holding each part in the order added above.
    return zip_write_stored(zip);
}

}  // namespace tarvo::office
