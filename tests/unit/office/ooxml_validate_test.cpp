// The three package validators over hand-made archives: which issues each
// reports, which namespaces it records and the presence flags.
#include <gtest/gtest.h>

#include "office/ooxml_validate.hpp"

namespace tarvo::office {
namespace {

// Taken from the header under test, so the expected namespace list follows whatever the validators
// record for the content-types part.
const std::string kCt = std::string(kContentTypesNs);
const std::string kRels = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string kDocxType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const std::string kPptxType = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
const std::string kXlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

enum Kind { Docx, Pptx, Xlsx };

// Sends a case to the validator for its package kind; the final return covers a Kind value outside
// the three named ones.
OpenXmlValidationReport validate(Kind kind, const std::vector<ZipEntry>& entries) {
    switch (kind) {
        case Docx: return openxml_validate_docx(entries);
        case Pptx: return openxml_validate_pptx(entries);
        case Xlsx: return openxml_validate_xlsx(entries);
    }
    return {};
}

// Content-types part with a single Override for the main part's content type; with_ns false drops
// the default namespace, which the docx validator reports while, per the cases, the pptx and xlsx
// validators do not.
std::string types(const std::string& main_type, bool with_ns = true) {
    return "<Types" + (with_ns ? " xmlns=\"" + kCt + "\"" : std::string()) + "><Override ContentType=\"" + main_type +
           "\"/></Types>";
}
// Holds the officeDocument relationship type but is never closed, and the sound cases still pass,
// so the validators accept parts that are not well-formed XML.
const std::string kGoodRels = "<Relationships xmlns=\"" + kRels + "\"><Relationship Type=\".../officeDocument\"/>";
// Namespaced but with no relationship at all; among the cases, only the docx validator reports the
// missing officeDocument relation for it.
const std::string kBareRels = "<Relationships xmlns=\"" + kRels + "\"/>";
// The body must appear as a bare <w:body>: the body_attr case shows that one carrying an attribute
// is reported as missing.
const std::string kDocument = "<w:document xmlns:w=\"" + std::string(kWordprocessingMlNs) + "\"><w:body></w:body>";
const std::string kWorkbook = "<workbook xmlns=\"" + std::string(kSpreadsheetMlNs) + "\"><sheets></sheets>";
const std::string kPresentation = "<p:presentation xmlns:p=\"" + std::string(kPresentationMlNs) + "\"/>";

// A three-part docx at the archive root; the document is taken by value so a case can swap only
// the main part.
std::vector<ZipEntry> docx(std::string document = kDocument) {
    return {{"[Content_Types].xml", types(kDocxType)}, {"_rels/.rels", kGoodRels}, {"word/document.xml", document}};
}

TEST(OoxmlValidate, Cases) {
    // namespaces is the expected count of recorded schema namespaces and main_found the expected
    // primary_part_found flag.
    struct Case {
        const char* what;
        Kind kind;
        std::vector<ZipEntry> entries;
        std::vector<std::string> issues;
        size_t namespaces;
        bool main_found;
    };
    const std::string body_attr = "<w:document xmlns:w=\"" + std::string(kWordprocessingMlNs) + "\"><w:body a=\"1\">";
    // A sound package records three namespaces (content types, relationships, main part) and each
    // part whose namespace is missing drops one, e.g. 2 for unnamespaced content types. Paths lose
    // a leading slash and have backslashes turned to slashes, but letter case is kept, so
    // XL/workbook.xml is not found. A main part with a non-UTF-8 byte also counts as not found. A
    // namespace that appears only inside a comment is still recorded.
    const Case cases[] = {
        {"docx sound", Docx, docx(), {}, 3, true},
        {"docx without content types", Docx,
         {{"_rels/.rels", kGoodRels}, {"word/document.xml", kDocument}},
         {"[Content_Types].xml tidak ditemukan pada root arsip"}, 2, true},
        {"content types without namespace", Docx,
         {{"[Content_Types].xml", types(kDocxType, false)}, {"_rels/.rels", kGoodRels}, {"word/document.xml", kDocument}},
         {"Namespace [Content_Types].xml tidak sesuai standar OpenXML"}, 2, true},
        {"pptx content types without namespace", Pptx,
         {{"[Content_Types].xml", types(kPptxType, false)}, {"_rels/.rels", kBareRels},
          {"ppt/presentation.xml", kPresentation}},
         {}, 2, true},
        {"xlsx content types without namespace", Xlsx,
         {{"[Content_Types].xml", types(kXlsxType, false)}, {"_rels/.rels", kBareRels}, {"xl/workbook.xml", kWorkbook}},
         {}, 2, true},
        {"docx rels without officeDocument", Docx,
         {{"[Content_Types].xml", types(kDocxType)}, {"_rels/.rels", kBareRels}, {"word/document.xml", kDocument}},
         {"Relasi target officeDocument tidak ditemukan pada _rels/.rels"}, 3, true},
        {"pptx rels without officeDocument", Pptx,
         {{"[Content_Types].xml", types(kPptxType)}, {"_rels/.rels", kBareRels}, {"ppt/presentation.xml", kPresentation}},
         {}, 3, true},
        {"docx rels without namespace", Docx,
         {{"[Content_Types].xml", types(kDocxType)}, {"_rels/.rels", "<Relationships>officeDocument"},
          {"word/document.xml", kDocument}},
         {"Namespace _rels/.rels tidak valid"}, 2, true},
        {"body with attributes", Docx, docx(body_attr),
         {"Elemen wajib <w:body> tidak ditemukan pada word/document.xml"}, 3, true},
        {"sheets with attributes", Xlsx,
         {{"[Content_Types].xml", types(kXlsxType)}, {"_rels/.rels", kBareRels},
          {"xl/workbook.xml", "<workbook xmlns=\"" + std::string(kSpreadsheetMlNs) + "\"><sheets a=\"1\">"}},
         {"Elemen wajib <sheets> tidak ditemukan pada xl/workbook.xml"}, 3, true},
        {"no main namespace, still searched for the body", Docx, docx("<w:document><w:body>"),
         {"Namespace w:document wordprocessingml tidak valid"}, 2, true},
        {"no main namespace nor body", Docx, docx("<w:document>"),
         {"Namespace w:document wordprocessingml tidak valid",
          "Elemen wajib <w:body> tidak ditemukan pada word/document.xml"},
         2, true},
        {"pptx without presentation namespace", Pptx,
         {{"[Content_Types].xml", types(kPptxType)}, {"_rels/.rels", kBareRels}, {"ppt/presentation.xml", "<p/>"}},
         {"Namespace presentationml tidak valid pada ppt/presentation.xml"}, 2, true},
        {"wrong content type", Pptx,
         {{"[Content_Types].xml", types(kDocxType)}, {"_rels/.rels", kBareRels}, {"ppt/presentation.xml", kPresentation}},
         {"ContentType presentationml.presentation.main+xml tidak ditemukan di [Content_Types].xml"}, 3, true},
        {"backslashes and a leading slash", Pptx,
         {{"/[Content_Types].xml", types(kPptxType)}, {"_rels\\.rels", kBareRels}, {"ppt\\presentation.xml", kPresentation}},
         {}, 3, true},
        {"letter case differs", Xlsx,
         {{"[Content_Types].xml", types(kXlsxType)}, {"_rels/.rels", kBareRels}, {"XL/workbook.xml", kWorkbook}},
         {"Bagian buku kerja xl/workbook.xml tidak ditemukan"}, 2, false},
        {"main part not UTF-8", Pptx,
         {{"[Content_Types].xml", types(kPptxType)}, {"_rels/.rels", kBareRels},
          {"ppt/presentation.xml", kPresentation + "\xFF"}},
         {"Bagian presentasi ppt/presentation.xml tidak ditemukan"}, 2, false},
        {"namespace inside a comment", Xlsx,
         {{"[Content_Types].xml", types(kXlsxType)}, {"_rels/.rels", kBareRels},
          {"xl/workbook.xml", "<!-- " + std::string(kSpreadsheetMlNs) + " --><workbook><sheets>"}},
         {}, 3, true},
        {"only unrelated entries", Docx,
         {{"a.txt", "x"}, {"b/c.xml", "<c/>"}},
         {"[Content_Types].xml tidak ditemukan pada root arsip", "_rels/.rels tidak ditemukan pada root arsip",
          "Bagian utama dokumen word/document.xml tidak ditemukan"},
         0, false},
    };
    // Each archive is built entry by entry, written as a stored zip and listed back, so paths pass
    // through the zip round trip before validation.
    for (const Case& c : cases) {
        // Each case is a real archive, read back as the validation command reads one.
        ZipArchiveWriter writer;
        for (const ZipEntry& e : c.entries) zip_writer_add_file(writer, e.path, e.bytes);
        const auto entries = zip_list_entries(zip_write_stored(writer));
        // A listing failure stops the whole test here, since the remaining checks would read an
        // empty value.
        ASSERT_TRUE(entries.is_ok()) << c.what;
        const OpenXmlValidationReport report = validate(c.kind, entries.value());
        EXPECT_EQ(report.issues, c.issues) << c.what;
        // valid must be exactly the absence of issues, never set on its own.
        EXPECT_EQ(report.valid, c.issues.empty()) << c.what;
        EXPECT_EQ(report.schema_namespaces.size(), c.namespaces) << c.what;
        EXPECT_EQ(report.primary_part_found, c.main_found) << c.what;
        // total_entries counts every listed entry, related or not: 2 for the "only unrelated
        // entries" case.
        EXPECT_EQ(report.total_entries, c.entries.size()) << c.what;
    }
}

TEST(OoxmlValidate, FixedTextsAndFlags) {
    const auto docx_report = openxml_validate_docx(docx());
    EXPECT_EQ(docx_report.doc_type, "WordprocessingML (.docx)");
    EXPECT_EQ(docx_report.primary_part_path, "word/document.xml");
    EXPECT_EQ(docx_report.compliance_standard, "ISO/IEC 29500-1:2016 / ECMA-376 4th Edition");
    // Namespaces are recorded in part order: content types, then relationships, then the main
    // part.
    EXPECT_EQ(docx_report.schema_namespaces,
              (std::vector<std::string>{kCt, kRels, std::string(kWordprocessingMlNs)}));
    // An archive holding only relationships: has_rels is set while the other two flags stay false.
    const auto pptx_report = openxml_validate_pptx({{"_rels/.rels", kBareRels}});
    EXPECT_EQ(pptx_report.doc_type, "PresentationML (.pptx)");
    EXPECT_EQ(pptx_report.primary_part_path, "ppt/presentation.xml");
    EXPECT_EQ(pptx_report.compliance_standard, "ISO/IEC 29500-1:2016 / ECMA-376 (PresentationML)");
    EXPECT_FALSE(pptx_report.has_content_types);
    EXPECT_TRUE(pptx_report.has_rels);
    EXPECT_FALSE(pptx_report.primary_part_found);
    // An empty archive still yields three issues.
    const auto xlsx_report = openxml_validate_xlsx({});
    EXPECT_EQ(xlsx_report.doc_type, "SpreadsheetML (.xlsx)");
    EXPECT_EQ(xlsx_report.primary_part_path, "xl/workbook.xml");
    EXPECT_EQ(xlsx_report.compliance_standard, "ISO/IEC 29500-1:2016 / ECMA-376 (SpreadsheetML)");
    EXPECT_EQ(xlsx_report.issues.size(), 3u);
}

}  // namespace
}  // namespace tarvo::office
