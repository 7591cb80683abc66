// Mail merge: the records of a CSV text, and one PDF per record from a
// Markdown template with "{{column}}" placeholders, optionally stamped with a
// QR code of one column, packed into one stored ZIP archive in memory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::office {

// Column name -> value; of two columns with the same name the later one wins.
using CsvRecord = std::map<std::string, std::string>;

struct BatchPrintResult {
    std::string zip_bytes;
    uint64_t elapsed_ms = 0;
    uint64_t document_count = 0;
    double documents_per_second = 0;
    uint64_t total_pdf_bytes = 0;
};

// Lines cut at line feeds (one closing carriage return dropped), trimmed,
// blank ones dropped; the first is the header.  Fields are cut at every comma
// (quotes protect nothing) and trimmed of white space, then of double quotes.
// A short line gives its missing columns the empty text.
std::vector<CsvRecord> parse_csv_records(std::string_view text);

// Entries "{prefix}_{n:04}.pdf" from 1, in record order.  A record whose QR
// column is present and not empty gets the symbol and the caption "Pindai
// Verifikasi" on its last page, unless the value is too long to encode.
BatchPrintResult mail_merge_batch_print(std::string_view template_text, const std::vector<CsvRecord>& records,
                                        std::string_view prefix, const std::optional<std::string>& qr_field);

}  // namespace tarvo::office
