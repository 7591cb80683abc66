/*
 * Checks a package already split into entries against one of three fixed kind tables.
 * ooxml_validate looks up [Content_Types].xml, _rels/.rels and the kind's primary part by name,
 * and in each part found runs substring searches: a namespace check that records the namespaces it
 * finds and a required-text check. OoxmlCheck appends findings to the report it holds, and the
 * kind's empty or non-empty texts decide which checks can raise issues. The report's summary
 * fields are filled last, after all checks.
 */
#include "office/ooxml_validate.hpp"

#include "office/xml_text.hpp"

namespace tarvo::office {

namespace {

// One package kind: its fixed texts, and which checks report.  An empty issue
// text means the check records what it finds but never reports; an empty
// required text means the check is not made.
struct OoxmlKind {
    // Copied into the report as its document type.
    std::string_view doc_type;
    // Empty for the pptx and xlsx kinds, where a missing content-types namespace is not reported.
    std::string_view content_types_ns_issue;
    std::string_view main_content_type;
    std::string_view main_content_type_issue;
    // Empty for pptx and xlsx, so only docx reports a missing relationships namespace.
    std::string_view rels_ns_issue;
    // Only when this is non-empty is "officeDocument" searched for in the relationships at all,
    // which only the docx kind does.
    std::string_view office_document_issue;
    std::string_view primary_part;
    std::string_view primary_missing_issue;
    std::string_view main_ns;
    std::string_view main_ns_issue;
    // Searched as literal text, angle brackets included, so it must appear exactly as written in
    // the part.
    std::string_view required_element;
    std::string_view required_element_issue;
    std::string_view standard;
};

constexpr OoxmlKind kDocxKind{
    "WordprocessingML (.docx)",
    "Namespace [Content_Types].xml tidak sesuai standar OpenXML",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
    "ContentType wordprocessingml.document.main+xml tidak ditemukan di [Content_Types].xml",
    "Namespace _rels/.rels tidak valid",
    "Relasi target officeDocument tidak ditemukan pada _rels/.rels",
    "word/document.xml",
    "Bagian utama dokumen word/document.xml tidak ditemukan",
    kWordprocessingMlNs,
    "Namespace w:document wordprocessingml tidak valid",
    "<w:body>",
    "Elemen wajib <w:body> tidak ditemukan pada word/document.xml",
    "ISO/IEC 29500-1:2016 / ECMA-376 4th Edition",
};

// Presentation kind: only the main content type, a missing primary part and its namespace can
// raise issues; no element is required.
constexpr OoxmlKind kPptxKind{
    "PresentationML (.pptx)",
    "",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
    "ContentType presentationml.presentation.main+xml tidak ditemukan di [Content_Types].xml",
    "",
    "",
    "ppt/presentation.xml",
    "Bagian presentasi ppt/presentation.xml tidak ditemukan",
    kPresentationMlNs,
    "Namespace presentationml tidak valid pada ppt/presentation.xml",
    "",
    "",
    "ISO/IEC 29500-1:2016 / ECMA-376 (PresentationML)",
};

// Spreadsheet kind: like the presentation kind, but it also requires "<sheets>" in the workbook
// part.
constexpr OoxmlKind kXlsxKind{
    "SpreadsheetML (.xlsx)",
    "",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
    "ContentType spreadsheetml.sheet.main+xml tidak ditemukan di [Content_Types].xml",
    "",
    "",
    "xl/workbook.xml",
    "Bagian buku kerja xl/workbook.xml tidak ditemukan",
    kSpreadsheetMlNs,
    "Namespace spreadsheetml tidak valid pada xl/workbook.xml",
    "<sheets>",
    "Elemen wajib <sheets> tidak ditemukan pada xl/workbook.xml",
    "ISO/IEC 29500-1:2016 / ECMA-376 (SpreadsheetML)",
};

// Holds a reference to the report it fills, so it must not outlive that report.
class OoxmlCheck {
public:
    explicit OoxmlCheck(OpenXmlValidationReport& report) : report_(report) {}

    // Records the namespace when the text holds it, else reports the issue
    // (when the kind has one).
    void namespace_in(std::string_view text, std::string_view ns, std::string_view issue) {
        // A found namespace is appended to schema_namespaces in check order; a missing one with an
        // empty issue text leaves no trace.
        if (text.find(ns) != std::string_view::npos) report_.schema_namespaces.emplace_back(ns);
        else issue_unless_empty(issue);
    }
    void require(std::string_view text, std::string_view needle, std::string_view issue) {
        // An empty needle skips the search, as for the presentation kind's required element.
        if (!needle.empty() && text.find(needle) == std::string_view::npos) issue_unless_empty(issue);
    }
    void issue_unless_empty(std::string_view issue) {
        if (!issue.empty()) report_.issues.emplace_back(issue);
    }

private:
    OpenXmlValidationReport& report_;
};

OpenXmlValidationReport ooxml_validate(const std::vector<ZipEntry>& entries, const OoxmlKind& kind) {
    OpenXmlValidationReport report;
    OoxmlCheck check(report);
    const auto content_types = zip_entry_text(entries, "[Content_Types].xml");
    if (!content_types) {
        // The missing-entry texts are fixed, so every kind reports a missing [Content_Types].xml
        // or _rels/.rels.
        check.issue_unless_empty("[Content_Types].xml tidak ditemukan pada root arsip");
    } else {
        check.namespace_in(*content_types, kContentTypesNs, kind.content_types_ns_issue);
        check.require(*content_types, kind.main_content_type, kind.main_content_type_issue);
    }
    const auto rels = zip_entry_text(entries, "_rels/.rels");
    if (!rels) {
        check.issue_unless_empty("_rels/.rels tidak ditemukan pada root arsip");
    } else {
        check.namespace_in(*rels, kPackageRelsNs, kind.rels_ns_issue);
        // The guard is on the issue text because the needle is fixed; without an issue the search
        // is skipped.
        if (!kind.office_document_issue.empty()) check.require(*rels, "officeDocument", kind.office_document_issue);
    }
    const auto main = zip_entry_text(entries, kind.primary_part);
    if (!main) {
        // The namespace and required-element checks of the main part run only when that part
        // exists.
        check.issue_unless_empty(kind.primary_missing_issue);
    } else {
        check.namespace_in(*main, kind.main_ns, kind.main_ns_issue);
        check.require(*main, kind.required_element, kind.required_element_issue);
    }
    report.doc_type = kind.doc_type;
    report.primary_part_path = kind.primary_part;
    report.compliance_standard = kind.standard;
    report.total_entries = entries.size();
    // Set after every check has run, so it reflects all issues; found namespaces play no part in
    // validity.
    report.valid = report.issues.empty();
    report.has_content_types = content_types.has_value();
    report.has_rels = rels.has_value();
    report.primary_part_found = main.has_value();
    return report;
}

}  // namespace

// Each public entry point only picks its kind table.
OpenXmlValidationReport openxml_validate_docx(const std::vector<ZipEntry>& entries) {
    return ooxml_validate(entries, kDocxKind);
}
OpenXmlValidationReport openxml_validate_pptx(const std::vector<ZipEntry>& entries) {
    return ooxml_validate(entries, kPptxKind);
}
OpenXmlValidationReport openxml_validate_xlsx(const std::vector<ZipEntry>& entries) {
    return ooxml_validate(entries, kXlsxKind);
}

}  // namespace tarvo::office
