// Tables drawn into a PDF document: a header row and body rows of wrapped,
// inline-formatted cell text (bold, italic, code, links), fixed column widths,
// zebra stripes, borders, and a page break before a row would end below
// y = 75 that repeats the header at the top of the new page.
#pragma once

#include <string>
#include <vector>

#include "office/document_model.hpp"
#include "office/pdf_model.hpp"

namespace tarvo::office {

// Draws on the last page of the document from its top edge y and returns the
// y of the bottom of the last row (of the header when there are no rows).
// Columns without a width are 80 wide; without an alignment, left aligned.
float pdf_add_table(PdfDocument& doc, const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows, float x, float y,
                    const std::vector<float>& widths, const std::vector<ColumnAlignment>& alignments);
float pdf_add_table_default_alignment(PdfDocument& doc, const std::vector<std::string>& header,
                                      const std::vector<std::vector<std::string>>& rows, float x, float y,
                                      const std::vector<float>& widths);

// The wrapped lines of each cell of a row.
std::vector<std::vector<RichTextLine>> pdf_table_wrap_header_cells(const std::vector<std::string>& cells,
                                                                   const std::vector<float>& widths);
std::vector<std::vector<RichTextLine>> pdf_table_wrap_body_cells(const std::vector<std::string>& cells,
                                                                 const std::vector<float>& widths);

// Draws the header row with its top at `top`; returns the y of its bottom.
float pdf_table_draw_header(PdfPage& page, const std::vector<std::string>& header, const std::vector<float>& widths,
                            float x, float top, float total_width, const std::vector<ColumnAlignment>& alignments);

}  // namespace tarvo::office
