// The DOCX body markup and package.
#include <gtest/gtest.h>

#include "office/docx.hpp"
#include "office/zip.hpp"

using namespace tarvo::office;

namespace {

// Wraps one element in a fresh DocxDocument, renders the full document XML and returns only the
// text between the opening "<w:body>" (8 characters, hence the +8) and the last "</w:body>", so
// each case compares body markup without the fixed XML header and namespaces.
std::string docx_body_of(DocxElement element) {
    DocxDocument doc;
    doc.elements.push_back(std::move(element));
    const std::string xml = docx_document_xml(doc);
    const size_t open = xml.find("<w:body>") + 8;
    return xml.substr(open, xml.rfind("</w:body>") - open);
}

// Builds a TextRun whose style defaults to an empty TextStyle, so plain runs need no style
// argument.
TextRun docx_run(std::string text, TextStyle style = {}) { return {std::move(text), std::move(style)}; }

// Each case pairs one element with its exact body XML. Heading level 12 is clamped to Heading9; an
// RTL paragraph gets <w:bidi/>, its "left" becomes "right" and its runs get <w:rtl/>; "justify"
// becomes "both"; an unknown alignment writes no <w:pPr>; empty text is escaped to nothing inside
// the tags.
TEST(Docx, ElementForms) {
    // 10.5 pt is written as sz 21 (half-points: 10.5 × 2), the colour loses its "#", and the quote
    // in the family name is escaped in all three rFonts attributes.
    TextStyle rich;
    rich.bold = true;
    rich.font_size_pt = 10.5f;
    rich.color_hex = "#0284c7";
    rich.font_family = "A\"B";
    // A colour that is not hex ("red") writes no <w:color>, while the three-digit "#abc" is
    // widened to "aabbcc".
    TextStyle bad_colour;
    bad_colour.color_hex = "red";
    TextStyle short_colour;
    short_colour.color_hex = "#abc";
    const std::string tcell = R"(<w:tc><w:p>)";
    // The cases cover text runs in which "\n" becomes <w:br/>, "\t" becomes <w:tab/> and the
    // control byte \x01 is dropped. A trailing space turns on xml:space="preserve". A numbered
    // item at level 1 indents 1080 with a 360 hanging indent. A callout's "#fff" colour is not
    // used, and its border keeps 0284C7. In the table, only the header row is bold, "**a**" loses
    // its stars, the one alignment applies only to the first column, the grid takes the widest row
    // (three columns of 3000), and the shorter row is not padded.
    const struct {
        DocxElement element;
        std::string xml;
    } cases[] = {
        {DocxHeading{2, "A & B"}, R"(<w:p><w:pPr><w:pStyle w:val="Heading2"/></w:pPr><w:r><w:t>A &amp; B</w:t></w:r></w:p>)"},
        {DocxHeading{12, "x"}, R"(<w:p><w:pPr><w:pStyle w:val="Heading9"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>)"},
        {DocxParagraph{{docx_run("a")}, "left", false}, "<w:p><w:r><w:t>a</w:t></w:r></w:p>"},
        {DocxParagraph{{}, "left", false}, "<w:p></w:p>"},
        {DocxParagraph{{docx_run("a")}, "left", true},
         R"(<w:p><w:pPr><w:bidi/><w:jc w:val="right"/></w:pPr><w:r><w:rPr><w:rtl/></w:rPr><w:t>a</w:t></w:r></w:p>)"},
        {DocxParagraph{{}, "center", true}, R"(<w:p><w:pPr><w:bidi/><w:jc w:val="center"/></w:pPr></w:p>)"},
        {DocxParagraph{{}, "justify", false}, R"(<w:p><w:pPr><w:jc w:val="both"/></w:pPr></w:p>)"},
        {DocxParagraph{{}, "x\"y", false}, "<w:p></w:p>"},
        {DocxParagraph{{docx_run("a ", rich)}, "left", false},
         R"(<w:p><w:r><w:rPr><w:b/><w:sz w:val="21"/><w:color w:val="0284c7"/><w:rFonts w:ascii="A&quot;B" w:hAnsi="A&quot;B" w:cs="A&quot;B"/></w:rPr><w:t xml:space="preserve">a </w:t></w:r></w:p>)"},
        {DocxParagraph{{docx_run("a", bad_colour), docx_run("b", short_colour)}, "left", false},
         R"(<w:p><w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:color w:val="aabbcc"/></w:rPr><w:t>b</w:t></w:r></w:p>)"},
        {DocxParagraph{{docx_run("x\ny\tz\x01")}, "left", false},
         "<w:p><w:r><w:t>x</w:t><w:br/><w:t>y</w:t><w:tab/><w:t>z</w:t></w:r></w:p>"},
        {DocxPageBreak{}, R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)"},
        {DocxBulletItem{{docx_run("b")}, 2},
         R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="2"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>b</w:t></w:r></w:p>)"},
        {DocxNumberedItem{3, {docx_run("n")}, 1},
         R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="1"/><w:numId w:val="2"/></w:numPr><w:ind w:left="1080" w:hanging="360"/></w:pPr><w:r><w:rPr><w:b/><w:color w:val="0369A1"/></w:rPr><w:t xml:space="preserve">3. </w:t></w:r><w:r><w:t>n</w:t></w:r></w:p>)"},
        {DocxCallout{"KODE (PY)", "a\nb", "#fff"},
         R"(<w:p><w:pPr><w:pBdr><w:left w:val="single" w:sz="24" w:space="15" w:color="0284C7"/></w:pBdr></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">KODE (PY): </w:t></w:r><w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r></w:p>)"},
        {DocxFootnote{"1", "<n>"},
         R"(<w:p><w:pPr><w:pBdr><w:top w:val="single" w:sz="4" w:space="1" w:color="CBD5E1"/></w:pBdr></w:pPr><w:r><w:rPr><w:vertAlign w:val="superscript"/><w:b/><w:color w:val="0369A1"/></w:rPr><w:t xml:space="preserve">[1] </w:t></w:r><w:r><w:rPr><w:sz w:val="18"/><w:color w:val="475569"/></w:rPr><w:t>&lt;n&gt;</w:t></w:r></w:p>)"},
        {DocxEquation{"x^2", false},
         "<w:p><m:oMath><m:r><m:t>x</m:t></m:r><m:sSup><m:e></m:e><m:sup><m:r><m:t>2</m:t></m:r></m:sup></m:sSup></m:oMath></w:p>"},
        {DocxEquation{"", true}, R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><m:oMathPara><m:oMath></m:oMath></m:oMathPara></w:p>)"},
        {DocxTable{{{"**a**", ""}, {"1", "2", "3"}}, true, {ColumnAlignment::Right}},
         R"(<w:tbl><w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)"
         R"(<w:tr><w:tc><w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:rPr><w:b/><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/></w:rPr><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p></w:p></w:tc></w:tr>)"
         R"(<w:tr><w:tc><w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/></w:rPr><w:t>1</w:t></w:r></w:p></w:tc>)"
         R"(<w:tc><w:p><w:r><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/></w:rPr><w:t>2</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/></w:rPr><w:t>3</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"},
    };
    // Compares whole strings, so any extra attribute or reordered tag fails the case.
    for (const auto& c : cases) EXPECT_EQ(docx_body_of(c.element), c.xml);
}

// A new document's package must list these eight parts in exactly this order.
TEST(Docx, PackageHoldsEveryPart) {
    DocxDocument doc = docx_document_new("A & B");
    const auto listed = zip_list_entries(docx_write_package(doc));
    ASSERT_TRUE(listed.is_ok());
    const std::vector<ZipEntry>& entries = listed.value();
    std::vector<std::string> paths;
    for (const ZipEntry& e : entries) paths.push_back(e.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                               "word/_rels/document.xml.rels", "word/styles.xml",
                                               "word/numbering.xml", "docProps/core.xml", "docProps/app.xml"}));
    // The title reaches core.xml with "&" escaped.
    EXPECT_NE(zip_entry_text(entries, "docProps/core.xml")->find("<dc:title>A &amp; B</dc:title>"),
              std::string::npos);
    // styles.xml defines heading styles down to level 9, matching the clamp in the heading case
    // above.
    EXPECT_NE(zip_entry_text(entries, "word/styles.xml")->find(R"(<w:name w:val="heading 9"/>)"), std::string::npos);
    EXPECT_NE(zip_entry_text(entries, "docProps/app.xml")->find(std::string(kDefaultOrganization)),
              std::string::npos);
    // A document with no elements still writes a complete document.xml with an empty body.
    EXPECT_EQ(*zip_entry_text(entries, "word/document.xml"),
              R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"><w:body></w:body></w:document>)");

    // Saving into a directory that does not exist must return false and report a non-zero error
    // code through err.
    int err = 0;
    EXPECT_FALSE(docx_save_to_file(doc, ::testing::TempDir() + "/tidak-ada/x.docx", err));
    EXPECT_NE(err, 0);
}

}  // namespace
