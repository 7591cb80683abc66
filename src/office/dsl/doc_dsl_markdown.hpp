// Markdown read into the document model, so that it is shown, converted and
// edited like a text of the document language.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "office/dsl/doc_dsl.hpp"

namespace tarvo::office {

// Titled "Draf Disertasi Akademis" when no title is given; the first
// level-1 heading replaces either.
DocDslDocument doc_dsl_import_markdown(std::string_view markdown, const std::optional<std::string>& title);

}  // namespace tarvo::office
