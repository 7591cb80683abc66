// Structural checks of Office Open XML packages already split into their
// entries: the content types, the package relationships and the main part
// are looked up by name and searched for fixed texts.  No XML is parsed; every
// problem becomes an Indonesian issue line, nothing fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "office/zip.hpp"

namespace tarvo::office {

// The transitional namespace URIs the package writers declare and the
// validators look for.
inline constexpr std::string_view kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view kWordprocessingMlNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kPresentationMlNs = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kSpreadsheetMlNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

struct OpenXmlValidationReport {
    std::string doc_type;
    std::string primary_part_path;
    std::vector<std::string> schema_namespaces;  // in the order of the checks
    std::vector<std::string> issues;             // in the order of the checks
    std::string compliance_standard;
    uint64_t total_entries = 0;
    bool valid = false;  // exactly when `issues` is empty
    bool has_content_types = false;
    bool has_rels = false;
    bool primary_part_found = false;
};

OpenXmlValidationReport openxml_validate_docx(const std::vector<ZipEntry>& entries);
OpenXmlValidationReport openxml_validate_pptx(const std::vector<ZipEntry>& entries);
OpenXmlValidationReport openxml_validate_xlsx(const std::vector<ZipEntry>& entries);

}  // namespace tarvo::office
