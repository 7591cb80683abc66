// Mail merge from the shell: the CSV records and the template read, one PDF
// per record packed into a ZIP archive, the run's summary printed.
#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "base/unicode_case.hpp"
#include "cli/solutions/office_parts.hpp"
#include "office/mail_merge.hpp"

namespace tarvo::office_cli {

using namespace tarvo::office;

int batch_cetak(const OfficeBatchCetak& c, std::FILE* out, std::FILE* err) {
    // Every merged document is a PDF: another format would be a label on PDFs.
    if (utf8_to_lower(c.format) != "pdf")
        return print_failure(err, "❌ Format '" + c.format + "' belum didukung untuk cetak massal (hanya PDF).");
    std::string csv, error;
    if (!read_utf8_file(c.data, csv, error))
        return print_failure(err, "❌ Gagal membaca berkas CSV " + c.data + ": " + error);
    const std::vector<CsvRecord> records = parse_csv_records(csv);
    // A CSV that parses to no records is refused here, before the template is read, so an empty
    // data file never yields an empty archive.
    if (records.empty()) return print_failure(err, "❌ Berkas CSV tidak memuat data yang valid.");
    std::string template_text;
    if (!read_utf8_file(c.template_path, template_text, error))
        return print_failure(err, "❌ Gagal membaca berkas template " + c.template_path + ": " + error);

    constexpr tarvo::TextStyle kFrame{Colour::BrightCyan, true};
    constexpr tarvo::TextStyle kPath{Colour::BrightYellow};
    fmt::print(out, "\n{}\n", paint_for(out, frame_rule("╔", "╗", 88), kFrame));
    fmt::print(out, "{}\n",
               paint_for(out,
                         "║  🖨️  VIVAZERAREV BATCH DOCUMENT ENGINE (MAIL MERGE MASSAL BERDAULAT)" +
                             std::string(18, ' ') + "║",
                         {Colour::BrightWhite, true}));
    fmt::print(out, "{}\n", paint_for(out, frame_rule("╚", "╝", 88), kFrame));
    fmt::print(out, "  Template  : {}\n", paint_for(out, c.template_path, kPath));
    fmt::print(out, "  Data CSV  : {} ({} records)\n", paint_for(out, c.data, kPath), records.size());
    fmt::print(out, "  Target    : {}\n", paint_for(out, c.output, {Colour::BrightGreen, true}));
    fmt::print(out, "  Format    : {}\n", paint_for(out, utf8_to_upper(c.format), {Colour::BrightCyan}));
    // The flush makes the header visible before the merge runs and the summary follows.
    std::fflush(out);

    // All records go to the merge in one call. It gives back the archive bytes and the timing
    // figures that are printed below; qr_field is passed through unchanged.
    const BatchPrintResult result = mail_merge_batch_print(template_text, records, "dokumen", c.qr_field);
    // Only the archive is written. If the write fails, the summary is not printed.
    if (!write_whole_file(c.output, result.zip_bytes, error))
        return print_failure(err, "❌ Gagal menulis berkas ZIP keluaran: " + error);
    fmt::print(out, "\n{}\n", paint_for(out, "✨ Cetak Massal Selesai!", {Colour::BrightGreen, true}));
    // This total is the number of parsed CSV records, not a count taken from the archive.
    fmt::print(out, "  Total Dokumen : {} berkas\n", records.size());
    fmt::print(out, "  Kecepatan     : {:.1f} dok/detik\n", result.documents_per_second);
    fmt::print(out, "  Durasi        : {} ms\n", result.elapsed_ms);
    fmt::print(out, "  Ukuran ZIP    : {} KB\n\n", kb_text(result.zip_bytes.size()));
    return 0;
}

}  // namespace tarvo::office_cli
