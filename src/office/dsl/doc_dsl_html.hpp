// The document model as the HTML fragment the office editor edits: title,
// contents block, the elements and the footnotes.
#pragma once

#include <string>

#include "office/dsl/doc_dsl.hpp"

namespace tarvo::office {

std::string doc_dsl_render_html(const DocDslDocument& document);

}  // namespace tarvo::office
