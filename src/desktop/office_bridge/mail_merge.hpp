// Mail merge: one letter per record, each a copy of the template document
// with the record's placeholders filled.
#pragma once

#include <vector>

#include "office/document_model.hpp"
#include "office/document_operations.hpp"

namespace tarvo::desktop {

std::vector<office::DocxDocument> mailmerge_fill_records(const office::DocxDocument& template_document,
                                                         const std::vector<office::TemplateMap>& records);

}  // namespace tarvo::desktop
