// The DOCX package writer.  The body markup has no line breaks; the small
// fixed parts are lines joined by LF with children indented by two spaces.
// Every text goes through the XML 1.0 filter and docx_xml_escape, attribute
// values included, and alignment and colour values are checked against what
// WordprocessingML accepts, so no document gives an invalid part.
#include "office/docx.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "office/inline_runs.hpp"
#include "office/omml.hpp"
#include "office/xml_text.hpp"
#include "office/zip.hpp"

namespace tarvo::office {

namespace {

// WordprocessingML namespace, declared as the w prefix on document.xml, styles.xml and
// numbering.xml.
constexpr std::string_view kDocxMainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kDocxOfficeRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Total table width in twips, shared out across the columns of each table by DocxBody.
constexpr int kDocxTableWidthTwips = 9000;
// The w:jc values passed through unchanged; "justify" is translated separately, and anything
// outside this list is dropped.
constexpr std::array<std::string_view, 12> kDocxJustifications{
    "start", "center", "end", "both", "mediumKashida", "distribute", "numTab", "highKashida", "lowKashida",
    "thaiDistribute", "left", "right"};

// Characters XML 1.0 cannot hold are filtered out first, and the rest is escaped; the result is
// usable as element text and attribute values alike.
std::string docx_escaped(std::string_view text) { return docx_xml_escape(xml_allowed_text(text)); }

// "#abc" and "abc123" as six hex digits; absent for anything else.
std::optional<std::string> docx_colour(std::string_view value) {
    while (value.starts_with('#')) value.remove_prefix(1);
    // Every leading '#' has been stripped, so "##abc" becomes "aabbcc". Letter case is kept, so
    // "#AbC" gives "AAbbCC". An empty value passes this check but fits neither length, so it
    // yields no colour.
    const bool hex = std::all_of(value.begin(), value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!hex) return std::nullopt;
    if (value.size() == 6) return std::string(value);
    if (value.size() == 3) return std::string{value[0], value[0], value[1], value[1], value[2], value[2]};
    return std::nullopt;
}

// "justify" maps to "both"; "left" is handled by the paragraph writer before it gets here. An
// unknown value returns nothing, and no w:jc is written.
std::optional<std::string_view> docx_justification(std::string_view align) {
    if (align == "justify") return "both";
    for (const std::string_view jc : kDocxJustifications) {
        if (jc == align) return jc;
    }
    return std::nullopt;
}

// A text as w:t pieces: white space at either edge kept, line feeds as
// breaks and tabs as tab stops.
void docx_append_text(std::string& out, std::string_view text) {
    // For "a\tb\n" this writes <w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/>; the empty piece after the
    // final line feed writes nothing.
    size_t start = 0;
    while (true) {
        const size_t cut = text.find_first_of("\n\t", start);
        // When no cut is found, npos as the length takes the rest of the text.
        const std::string_view piece = text.substr(start, cut == std::string_view::npos ? cut : cut - start);
        if (!piece.empty()) {
            // xml:space="preserve" goes only on pieces that start or end with white space; those
            // are exactly the pieces whose edge spaces could otherwise be collapsed.
            const bool edge = std::isspace(static_cast<unsigned char>(piece.front())) != 0 ||
                              std::isspace(static_cast<unsigned char>(piece.back())) != 0;
            out += edge ? R"(<w:t xml:space="preserve">)" : "<w:t>";
            out += docx_escaped(piece);
            out += "</w:t>";
        }
        if (cut == std::string_view::npos) return;
        out += text[cut] == '\n' ? "<w:br/>" : "<w:tab/>";
        start = cut + 1;
    }
}

// A run with its properties; `cell` runs get neither right-to-left mark nor size.
void docx_append_run(std::string& out, const TextRun& run, bool paragraph_rtl, bool cell) {
    // Run properties are gathered first so that w:rPr is written only when at least one applies.
    const TextStyle& st = run.style;
    std::string props;
    if (!cell && (st.is_rtl || paragraph_rtl)) props += "<w:rtl/>";
    if (st.bold) props += "<w:b/>";
    if (st.italic) props += "<w:i/>";
    if (st.underline) props += R"(<w:u w:val="single"/>)";
    if (st.strikethrough) props += "<w:strike/>";
    // Sizes are in half-points, truncated: 10.5 pt gives 21 and 10.7 pt also gives 21. A zero or
    // negative size writes no w:sz.
    if (!cell && st.font_size_pt > 0) {
        props += fmt::format(R"(<w:sz w:val="{}"/>)", static_cast<uint32_t>(std::trunc(st.font_size_pt * 2)));
    }
    // A colour that docx_colour rejects is left out silently, and the run keeps its other
    // properties.
    if (st.color_hex) {
        if (const auto colour = docx_colour(*st.color_hex)) props += fmt::format(R"(<w:color w:val="{}"/>)", *colour);
    }
    if (!st.font_family.empty()) {
        // The family is escaped once and used for the ASCII, high-ANSI and complex-script fonts.
        const std::string family = docx_escaped(st.font_family);
        props += fmt::format(R"(<w:rFonts w:ascii="{0}" w:hAnsi="{0}" w:cs="{0}"/>)", family);
    }
    out += "<w:r>";
    if (!props.empty()) out += "<w:rPr>" + props + "</w:rPr>";
    docx_append_text(out, run.text);
    out += "</w:r>";
}

// Each run inherits the paragraph's right-to-left flag, so a right-to-left paragraph marks every
// run w:rtl.
void docx_append_runs(std::string& out, const std::vector<TextRun>& runs, bool rtl) {
    for (const TextRun& run : runs) docx_append_run(out, run, rtl, false);
}

// A bordered paragraph of a bold label and a plain text: callouts and diagrams.
void docx_append_labelled(std::string& out, std::string_view border, std::string_view label, std::string_view text) {
    // The border markup is inserted raw, so callers pass fixed markup only. The label and text go
    // through docx_append_text in two runs, the first one bold.
    out += "<w:p><w:pPr><w:pBdr>";
    out += border;
    out += "</w:pBdr></w:pPr><w:r><w:rPr><w:b/></w:rPr>";
    docx_append_text(out, label);
    out += "</w:r><w:r>";
    docx_append_text(out, text);
    out += "</w:r></w:p>";
}

// A thick left rule shared by callouts and diagrams.
constexpr std::string_view kDocxCalloutBorder =
    R"(<w:left w:val="single" w:sz="24" w:space="15" w:color="0284C7"/>)";

// Visitor over DocxElement that appends each element's body markup to the referenced string, which
// must outlive the visitor.
struct DocxBody {
    std::string& out;

    // Levels are clamped to 1..9, matching the nine heading styles in styles.xml: level 0 becomes
    // Heading1 and level 12 becomes Heading9.
    void operator()(const DocxHeading& e) const {
        out += fmt::format(R"(<w:p><w:pPr><w:pStyle w:val="Heading{}"/></w:pPr><w:r>)",
                           std::clamp<int>(e.level, 1, 9));
        docx_append_text(out, e.text);
        out += "</w:r></w:p>";
    }
    void operator()(const DocxParagraph& e) const {
        std::string props;
        if (e.is_rtl) props += "<w:bidi/>";
        // "left" writes no w:jc in a left-to-right paragraph, because left is the default there.
        // In a right-to-left paragraph it writes jc="right".
        if (e.align == "left") {
            if (e.is_rtl) props += R"(<w:jc w:val="right"/>)";
        } else if (const auto jc = docx_justification(e.align)) {
            props += fmt::format(R"(<w:jc w:val="{}"/>)", *jc);
        }
        out += "<w:p>";
        if (!props.empty()) out += "<w:pPr>" + props + "</w:pPr>";
        docx_append_runs(out, e.runs, e.is_rtl);
        out += "</w:p>";
    }
    void operator()(const DocxTable& e) const {
        out += "<w:tbl><w:tblPr><w:tblBorders>";
        for (const std::string_view side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
            out += fmt::format(R"(<w:{} w:val="single" w:sz="4" w:space="0" w:color="auto"/>)", side);
        }
        out += "</w:tblBorders></w:tblPr><w:tblGrid>";
        // The grid uses the widest row. Shorter rows simply emit fewer cells, and empty cells
        // beyond them are not added.
        size_t columns = 0;
        for (const auto& row : e.rows) columns = std::max(columns, row.size());
        for (size_t i = 0; i < columns; ++i) {
            // The remainder goes one twip each to the first columns. With 7 columns, 9000/7 is
            // 1285 remainder 5, so five columns of 1286 and two of 1285 sum to 9000. With no rows,
            // columns stays 0 and this line never runs.
            const size_t width = kDocxTableWidthTwips / columns + (i < kDocxTableWidthTwips % columns ? 1 : 0);
            out += fmt::format(R"(<w:gridCol w:w="{}"/>)", width);
        }
        out += "</w:tblGrid>";
        for (const auto& row : e.rows) {
            out += "<w:tr>";
            for (size_t i = 0; i < row.size(); ++i) {
                out += "<w:tc><w:p>";
                // Columns without a given alignment fall back to Left, which writes no w:pPr.
                const ColumnAlignment a = i < e.alignments.size() ? e.alignments[i] : ColumnAlignment::Left;
                if (a == ColumnAlignment::Center) out += R"(<w:pPr><w:jc w:val="center"/></w:pPr>)";
                if (a == ColumnAlignment::Right) out += R"(<w:pPr><w:jc w:val="right"/></w:pPr>)";
                // Cell text is parsed as inline markup. Its runs are written in cell mode, so no
                // right-to-left mark or size is applied.
                if (!row[i].empty()) {
                    for (const TextRun& run : parse_inline_runs(row[i], InlineFormat{})) {
                        docx_append_run(out, run, false, true);
                    }
                }
                out += "</w:p></w:tc>";
            }
            out += "</w:tr>";
        }
        out += "</w:tbl>";
    }
    void operator()(const DocxPageBreak&) const { out += R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)"; }
    void operator()(const DocxDivider&) const {
        out += R"(<w:p><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="CBD5E1"/></w:pBdr></w:pPr></w:p>)";
    }
    // numId 1 is the bullet list defined in numbering.xml, which describes levels 0 through 8.
    void operator()(const DocxBulletItem& e) const {
        out += fmt::format(R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="{}"/><w:numId w:val="1"/></w:numPr></w:pPr>)",
                           e.indent_level);
        docx_append_runs(out, e.runs, false);
        out += "</w:p>";
    }
    void operator()(const DocxNumberedItem& e) const {
        // numId 2 shows no number of its own, so the number is written here as a bold run. The
        // indent equals the numbering level's indent: level 1 gives left 1080 and hanging 360.
        out += fmt::format(
            R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="{}"/><w:numId w:val="2"/></w:numPr><w:ind w:left="{}" w:hanging="360"/></w:pPr><w:r><w:rPr><w:b/><w:color w:val="0369A1"/></w:rPr>)",
            e.indent_level, e.indent_level * 360 + 720);
        docx_append_text(out, fmt::format("{}. ", e.number));
        out += "</w:r>";
        docx_append_runs(out, e.runs, false);
        out += "</w:p>";
    }
    void operator()(const DocxCallout& e) const {
        // The title with ": " appended becomes the bold label.
        docx_append_labelled(out, kDocxCalloutBorder, e.title + ": ", e.text);
    }
    void operator()(const DocxDiagram& e) const {
        // The diagram source is shown as plain text after a fixed label, not drawn.
        docx_append_labelled(out, kDocxCalloutBorder, "[DIAGRAM ARSITEKTUR MERMAID]: ", e.raw_mermaid);
    }
    // The bracketed label is a bold superscript, and the text follows at 9 pt (18 half-points).
    void operator()(const DocxFootnote& e) const {
        out += R"(<w:p><w:pPr><w:pBdr><w:top w:val="single" w:sz="4" w:space="1" w:color="CBD5E1"/></w:pBdr></w:pPr><w:r><w:rPr><w:vertAlign w:val="superscript"/><w:b/><w:color w:val="0369A1"/></w:rPr>)";
        docx_append_text(out, "[" + e.label + "] ");
        out += R"(</w:r><w:r><w:rPr><w:sz w:val="18"/><w:color w:val="475569"/></w:rPr>)";
        docx_append_text(out, e.text);
        out += "</w:r></w:p>";
    }
    void operator()(const DocxTableOfContents&) const {
        // Only a heading paragraph with fixed text is written; no entries or page numbers follow
        // it in the DOCX.
        out += R"(<w:p><w:pPr><w:pStyle w:val="TOCHeading"/><w:jc w:val="left"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val="32"/><w:color w:val="0F172A"/></w:rPr><w:t>DAFTAR ISI</w:t></w:r></w:p>)";
    }
    void operator()(const DocxEquation& e) const {
        // The LaTeX is filtered to XML-allowed characters before conversion. Block equations sit
        // centred in m:oMathPara, while inline ones get a paragraph of their own.
        const std::string math = latex_to_omml(xml_allowed_text(e.latex_math));
        if (e.is_block) {
            out += R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><m:oMathPara><m:oMath>)" + math +
                   "</m:oMath></m:oMathPara></w:p>";
        } else {
            out += "<w:p><m:oMath>" + math + "</m:oMath></w:p>";
        }
    }
};

std::string docx_content_types() {
    // Default types cover .rels and .xml parts, and each main part gets an explicit override. A
    // part added to the package needs an entry here too.
    return fmt::format(
        "{}\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "\n  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "\n  <Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "\n  <Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "\n  <Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "\n  <Override PartName=\"/word/numbering.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>"
        "\n  <Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "\n  <Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        "\n</Types>",
        kXmlDeclaration);
}

std::string docx_package_rels() {
    // Package relationships point to the main document and the two property parts; Type values are
    // built from the namespace bases passed as arguments.
    return fmt::format(
        "{0}\n<Relationships xmlns=\"{1}\">"
        "\n  <Relationship Id=\"rId1\" Type=\"{2}/officeDocument\" Target=\"word/document.xml\"/>"
        "\n  <Relationship Id=\"rId2\" Type=\"{1}/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
        "\n  <Relationship Id=\"rId3\" Type=\"{2}/extended-properties\" Target=\"docProps/app.xml\"/>"
        "\n</Relationships>",
        kXmlDeclaration, kPackageRelsNs, kDocxOfficeRels);
}

std::string docx_document_rels() {
    // The relationships from document.xml to its styles and numbering parts.
    return fmt::format(
        "{0}\n<Relationships xmlns=\"{1}\">"
        "\n  <Relationship Id=\"rId1\" Type=\"{2}/styles\" Target=\"styles.xml\"/>"
        "\n  <Relationship Id=\"rId2\" Type=\"{2}/numbering\" Target=\"numbering.xml\"/>"
        "\n</Relationships>",
        kXmlDeclaration, kPackageRelsNs, kDocxOfficeRels);
}

// Normal, the nine heading levels (bold, with their outline levels, named
// so that word processors treat them as their own headings) and TOCHeading.
std::string docx_styles() {
    std::string out = fmt::format(
        "{}\n<w:styles xmlns:w=\"{}\">"
        "\n  <w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>",
        kXmlDeclaration, kDocxMainNs);
    for (int level = 1; level <= 9; ++level) {
        // The font size falls by 3 half-points per level, from 36 (18 pt) at level 1 to 24 at
        // level 5. Levels 6 to 9 are held at the 22 floor. The outline level is the zero-based
        // level.
        out += fmt::format(
            "\n  <w:style w:type=\"paragraph\" w:styleId=\"Heading{0}\"><w:name w:val=\"heading {0}\"/>"
            "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
            "<w:pPr><w:keepNext/><w:outlineLvl w:val=\"{1}\"/></w:pPr>"
            "<w:rPr><w:b/><w:sz w:val=\"{2}\"/></w:rPr></w:style>",
            level, level - 1, std::max(22, 36 - 3 * (level - 1)));
    }
    // TOCHeading is based on Heading1 but uses outline level 9, beyond the 0..8 of the headings.
    out +=
        "\n  <w:style w:type=\"paragraph\" w:styleId=\"TOCHeading\"><w:name w:val=\"TOC Heading\"/>"
        "<w:basedOn w:val=\"Heading1\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
        "<w:pPr><w:outlineLvl w:val=\"9\"/></w:pPr></w:style>"
        "\n</w:styles>";
    return out;
}

// numId 1 bullets every level; numId 2 writes no number, because numbered
// paragraphs carry their own.
std::string docx_numbering() {
    std::string bullets;
    std::string plain;
    for (int level = 0; level < 9; ++level) {
        // The indent grows by 360 twips per level from 720; numbered paragraphs repeat the same
        // formula for their w:ind.
        const int indent = 720 + 360 * level;
        bullets += fmt::format(
            "<w:lvl w:ilvl=\"{}\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\u2022\"/>"
            "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"{}\" w:hanging=\"360\"/></w:pPr></w:lvl>",
            level, indent);
        plain += fmt::format(
            "<w:lvl w:ilvl=\"{}\"><w:start w:val=\"1\"/><w:numFmt w:val=\"none\"/><w:lvlText w:val=\"\"/>"
            "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"{}\" w:hanging=\"360\"/></w:pPr></w:lvl>",
            level, indent);
    }
    // abstractNum 0 (bullets) backs numId 1 and abstractNum 1 (no text) backs numId 2, the ids
    // DocxBody refers to.
    return fmt::format(
        "{}\n<w:numbering xmlns:w=\"{}\">"
        "\n  <w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"hybridMultilevel\"/>{}</w:abstractNum>"
        "\n  <w:abstractNum w:abstractNumId=\"1\"><w:multiLevelType w:val=\"hybridMultilevel\"/>{}</w:abstractNum>"
        "\n  <w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
        "\n  <w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
        "\n</w:numbering>",
        kXmlDeclaration, kDocxMainNs, bullets, plain);
}

std::string docx_core(const DocxDocument& doc) {
    // One stamp is used for both created and modified, so the two always match.
    const std::string stamp = package_timestamp();
    return fmt::format(
        "{}\n<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "\n  <dc:title>{}</dc:title>"
        "\n  <dc:creator>{}</dc:creator>"
        "\n  <cp:lastModifiedBy>{}</cp:lastModifiedBy>"
        "\n  <dcterms:created xsi:type=\"dcterms:W3CDTF\">{}</dcterms:created>"
        "\n  <dcterms:modified xsi:type=\"dcterms:W3CDTF\">{}</dcterms:modified>"
        "\n</cp:coreProperties>",
        kXmlDeclaration, docx_escaped(doc.title), docx_escaped(doc.author), docx_escaped(doc.author), stamp, stamp);
}

std::string docx_app() {
    // Application and company come from shared constants; the company is escaped like any text.
    return fmt::format(
        "{}\n<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        "\n  <Application>{}</Application>"
        "\n  <AppVersion>2.0.0</AppVersion>"
        "\n  <Company>{}</Company>"
        "\n</Properties>",
        kXmlDeclaration, kPackageApplication, docx_escaped(kDefaultOrganization));
}

}  // namespace

std::string docx_document_xml(const DocxDocument& doc) {
    std::string out = fmt::format(
        "{}<w:document xmlns:w=\"{}\" xmlns:r=\"{}\" "
        "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><w:body>",
        kXmlDeclaration, kDocxMainNs, kDocxOfficeRels);
    // Elements are written in document order, each through its DocxBody overload.
    for (const DocxElement& element : doc.elements) std::visit(DocxBody{out}, element);
    out += "</w:body></w:document>";
    return out;
}

std::string docx_write_package(const DocxDocument& doc) {
    // The parts are added in a fixed order, starting with [Content_Types].xml, and the archive is
    // written without compression.
    ZipArchiveWriter zip;
    zip_writer_add_file(zip, "[Content_Types].xml", docx_content_types());
    zip_writer_add_file(zip, "_rels/.rels", docx_package_rels());
    zip_writer_add_file(zip, "word/document.xml", docx_document_xml(doc));
    zip_writer_add_file(zip, "word/_rels/document.xml.rels", docx_document_rels());
    zip_writer_add_file(zip, "word/styles.xml", docx_styles());
    zip_writer_add_file(zip, "word/numbering.xml", docx_numbering());
    zip_writer_add_file(zip, "docProps/core.xml", docx_core(doc));
    zip_writer_add_file(zip, "docProps/app.xml", docx_app());
    return zip_write_stored(zip);
}

bool docx_save_to_file(const DocxDocument& doc, const std::string& path, int& err) {
    // write_file_bytes reports success and sets err on failure.
    return write_file_bytes(path, docx_write_package(doc), err);
}

}  // namespace tarvo::office
