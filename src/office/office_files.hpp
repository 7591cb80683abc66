// Small operations of the office command on the document models and on
// files: Markdown laid out as PDF, a slide appended to a deck, a sheet found
// by name, the text of a PDF file, and the folders and Markdown files of a
// folder listing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "office/markdown.hpp"
#include "office/pdf_model.hpp"
#include "office/records/presentation_records.hpp"
#include "office/sheet.hpp"

namespace tarvo::office {

// The Markdown as a document without a table of contents of its own making,
// laid out: its first heading, or "Dokumen Markdown", is the title.
PdfDocument markdown_to_pdf(const MarkdownDocument& markdown);

void pptx_presentation_add_slide(PptxPresentation& deck, PptxSlide slide);
// The first sheet named exactly `name` (letter case counts), or nullptr.
Worksheet* xlsx_workbook_sheet_by_name(XlsxWorkbook& workbook, std::string_view name);
// The extracted text, or the failure text: "Gagal membaca berkas PDF: " and
// the system's error, or the extractor's own failure.
Result<std::string, std::string> read_pdf_text_file(const std::string& path);
// In listing order; an entry that cannot be read is skipped.  A folder is
// found by following links; a Markdown file is any entry whose extension is
// exactly "md".
std::vector<std::filesystem::path> list_subfolders(std::filesystem::directory_iterator listing);
std::vector<std::filesystem::path> list_markdown_files(std::filesystem::directory_iterator listing);

}  // namespace tarvo::office
