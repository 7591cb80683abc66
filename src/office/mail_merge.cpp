/*
 * Turns CSV text into records keyed by column name, then for each record fills a Markdown
 * template, converts it through the parsed block list and the document model into a PDF,
 * optionally stamps a QR code on it, and adds the PDF bytes to an in-memory ZIP writer.
 * parse_csv_records produces the records that mail_merge_batch_print consumes, and the anonymous
 * helpers do the field cutting and the stamping. The timing covers the whole batch, including
 * writing the archive.
 */
#include "office/mail_merge.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "office/document_operations.hpp"
#include "office/document_pdf.hpp"
#include "office/markdown.hpp"
#include "office/markdown_to_document.hpp"
#include "office/office_text.hpp"
#include "office/pdf_writer.hpp"
#include "office/qr_render.hpp"
#include "office/qrcode.hpp"
#include "office/zip.hpp"

namespace tarvo::office {

namespace {

// Example: a field reading "  \" a \"  " becomes " a "; runs of quotes go from both ends, but
// white space inside them stays.
std::string_view trim_field(std::string_view piece) {
    piece = trim_white_space(piece);
    while (!piece.empty() && piece.front() == '"') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == '"') piece.remove_suffix(1);
    return piece;
}

// Keeps empty pieces, so n commas always give n + 1 pieces: "a,,b," gives "a", "", "b" and "".
std::vector<std::string_view> split_commas(std::string_view line) {
    std::vector<std::string_view> pieces;
    for (size_t from = 0;;) {
        const size_t comma = line.find(',', from);
        pieces.push_back(line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) return pieces;
        from = comma + 1;
    }
}

constexpr PdfRgb kCaptionColour{0.3f, 0.4f, 0.5f};

// Does nothing when the column is missing or empty, or when encoding fails; otherwise it draws the
// symbol and a small caption on the document's current page.
void stamp_qr(PdfDocument& pdf, const CsvRecord& record, const std::string& column) {
    const auto found = record.find(column);
    if (found == record.end() || found->second.empty()) return;
    auto symbol = qr_encode_bytes(found->second);
    if (!symbol.is_ok()) return;
    qr_draw_on_pdf(symbol.value(), pdf, 50, 120, 50);
    pdf_page_add_styled_text(pdf_current_page(pdf).elements, "Pindai Verifikasi", 50, 60, 7, false, false, false,
                             kCaptionColour);
}

}  // namespace

std::vector<CsvRecord> parse_csv_records(std::string_view text) {
    std::vector<std::string_view> lines;
    // The <= test reads a final line that has no line feed; for "a\nb" the cuts are "a" (0..1) and
    // "b" (2..3), then from becomes 4 and the loop ends.
    for (size_t from = 0; from <= text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_white_space(line);
        if (!line.empty()) lines.push_back(line);
        from = end + 1;
    }
    std::vector<CsvRecord> records;
    if (lines.empty()) return records;
    std::vector<std::string> columns;
    for (std::string_view piece : split_commas(lines.front())) columns.emplace_back(trim_field(piece));
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> pieces = split_commas(lines[i]);
        CsvRecord record;
        // Pieces past the header's count are dropped; duplicate header names write the same key,
        // and the later column wins.
        for (size_t c = 0; c < columns.size(); ++c)
            record[columns[c]] = c < pieces.size() ? std::string(trim_field(pieces[c])) : std::string();
        records.push_back(std::move(record));
    }
    return records;
}

BatchPrintResult mail_merge_batch_print(std::string_view template_text, const std::vector<CsvRecord>& records,
                                        std::string_view prefix, const std::optional<std::string>& qr_field) {
    const auto start = std::chrono::steady_clock::now();
    ZipArchiveWriter zip;
    BatchPrintResult result;
    for (const CsvRecord& record : records) {
        // Counted before the entry is named, so names start at 1: the first is
        // "{prefix}_0001.pdf".
        ++result.document_count;
        const TemplateMap values(record.begin(), record.end());
        const std::string filled = replace_template_placeholders(template_text, values);
        PdfDocument pdf = docx_document_to_pdf(markdown_to_docx_document(markdown_parse_blocks(filled)));
        if (qr_field && !record.empty()) stamp_qr(pdf, record, *qr_field);
        const std::string bytes = pdf_write_bytes(pdf);
        zip_writer_add_file(zip, fmt::format("{}_{:04}.pdf", prefix, result.document_count), bytes);
        result.total_pdf_bytes += bytes.size();
    }
    result.zip_bytes = zip_write_stored(zip);
    result.elapsed_ms = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    // The elapsed time is raised to at least 1 ms so the division never divides by zero: 5
    // documents in 0 ms give 5 / 0.001 = 5000 per second.
    result.documents_per_second = static_cast<double>(result.document_count) /
                                  (static_cast<double>(std::max<uint64_t>(result.elapsed_ms, 1)) / 1000.0);
    return result;
}

}  // namespace tarvo::office
