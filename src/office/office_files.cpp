/*
 * Thin operations over the office models and the file system. Markdown reaches PDF through the
 * office document model, a worksheet is found by a linear name scan, and a PDF file is read whole
 * before its text is extracted. Both folder listings share kept_entries, which walks a directory
 * iterator with a non-throwing increment and keeps the paths a predicate accepts.
 */
#include "office/office_files.hpp"

#include <system_error>
#include <utility>

#include "base/file_io.hpp"
#include "office/document_pdf.hpp"
#include "office/markdown_to_document.hpp"
#include "office/pdf_extract.hpp"

namespace tarvo::office {

PdfDocument markdown_to_pdf(const MarkdownDocument& markdown) {
    // Going through the document model gives the PDF the same title rule and block mapping as the
    // document output.
    return docx_document_to_pdf(markdown_to_docx_document(markdown));
}

void pptx_presentation_add_slide(PptxPresentation& deck, PptxSlide slide) { deck.slides.push_back(std::move(slide)); }

Worksheet* xlsx_workbook_sheet_by_name(XlsxWorkbook& workbook, std::string_view name) {
    // With duplicate names the first sheet in workbook order wins.
    for (Worksheet& sheet : workbook.sheets)
        if (sheet.name == name) return &sheet;
    return nullptr;
}

Result<std::string, std::string> read_pdf_text_file(const std::string& path) {
    std::string bytes;
    int error = 0;
    if (!read_file_bytes(path, bytes, error)) return Err("Gagal membaca berkas PDF: " + os_error_text(error));
    // The extractor's result, success or failure, is returned unchanged.
    return pdf_extract_text(bytes);
}

namespace {

// Entries that cannot be read end the walk's current step only, not the walk.
template <typename Keep>
std::vector<std::filesystem::path> kept_entries(std::filesystem::directory_iterator listing, Keep keep) {
    std::vector<std::filesystem::path> kept;
    std::error_code ec;
    // increment(ec) sets `ec` instead of throwing; on an error the loop stops and the paths kept
    // so far are returned.
    for (auto it = std::filesystem::begin(listing); it != std::filesystem::end(listing); it.increment(ec)) {
        if (ec) break;
        if (keep(it->path())) kept.push_back(it->path());
    }
    return kept;
}

}  // namespace

std::vector<std::filesystem::path> list_subfolders(std::filesystem::directory_iterator listing) {
    return kept_entries(std::move(listing), [](const std::filesystem::path& path) {
        std::error_code ec;
        // The error_code overload makes an unreadable path count as no folder instead of throwing.
        return std::filesystem::is_directory(path, ec);
    });
}

std::vector<std::filesystem::path> list_markdown_files(std::filesystem::directory_iterator listing) {
    // extension() includes the dot and compares case-sensitively, so "notes.MD" is not kept.
    return kept_entries(std::move(listing),
                        [](const std::filesystem::path& path) { return path.extension() == ".md"; });
}

}  // namespace tarvo::office
