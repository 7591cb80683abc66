// The defaults of a new office document.
#include "office/document_model.hpp"

namespace tarvo::office {

DocxDocument docx_document_new(std::string_view title) {
    DocxDocument doc;
    doc.title = title;
    doc.author = kDefaultAuthor;
    doc.organization = kDefaultOrganization;
    return doc;
}

}  // namespace tarvo::office
