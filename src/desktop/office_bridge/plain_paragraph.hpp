// A paragraph of one run in the document model's default text style.
#pragma once

#include <string>
#include <string_view>

#include "office/document_append.hpp"

namespace tarvo::desktop {

inline void office_add_plain_paragraph(office::DocxDocument& document, std::string_view text) {
    office::TextRun run;
    run.text = std::string(text);
    run.style.font_size_pt = 11.0F;
    run.style.font_family = "Calibri";
    office::docx_add_paragraph_runs(document, {std::move(run)});
}

}  // namespace tarvo::desktop
