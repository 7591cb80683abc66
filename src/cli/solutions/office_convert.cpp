// Universal conversion: the road is chosen by the input's and the output's
// extensions; every outcome, failure included, ends the command normally.
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "cli/solutions/office_parts.hpp"
#include "office/docx.hpp"
#include "office/document_pdf.hpp"
#include "office/epub.hpp"
#include "office/markdown.hpp"
#include "office/markdown_to_document.hpp"
#include "office/office_files.hpp"
#include "office/pdf_writer.hpp"
#include "office/sheet.hpp"
#include "office/workbook_pdf.hpp"

namespace tarvo::office_cli {

using namespace tarvo::office;

namespace {

// What a road made: the bytes, the format word of a failed write and the
// label of the success summary.  A road that fails says why instead.
struct Converted {
    // The output file receives these bytes exactly as they are.
    std::string bytes;
    // Both views point at string literals inside the roads, so they stay valid after the road's
    // function returns.
    std::string_view format_word;
    std::string_view label;
};
using RoadResult = Result<Converted, std::string>;

// This road reads the file before it looks at the output extension, so an unsupported target is
// only refused after a successful read.
RoadResult markdown_road(const OfficeConvert& c, const std::string& output_extension) {
    std::string text, error;
    if (!read_utf8_file(c.input, text, error)) return Err("❌ Gagal membaca berkas Markdown: " + error);
    const MarkdownDocument markdown = markdown_parse_blocks(text);
    // Only the PDF target uses --toc; the other targets ignore it.
    if (output_extension == "pdf")
        return Converted{pdf_write_bytes(c.toc ? markdown_to_pdf_with_toc(markdown) : markdown_to_pdf(markdown)), "PDF",
                         "PDF Vektor Asli (ISO 32000-1)"};
    if (output_extension == "epub")
        return Converted{epub_write_package(epub_build_from_markdown(markdown, c.title, c.author)), "EPUB",
                         "Buku Digital EPUB 3.2 (IDPF OCF)"};
    if (output_extension == "docx")
        return Converted{docx_write_package(markdown_to_docx_document(markdown)), "DOCX",
                         "Microsoft Word Document (ECMA-376)"};
    // Both "html" and "htm" give the same HTML page.
    if (output_extension == "html" || output_extension == "htm")
        return Converted{markdown_render_html_page(markdown), "HTML", "HTML5 Semantik Interaktif"};
    return Err("❌ Format keluaran '" + output_extension + "' tidak didukung untuk masukan Markdown.");
}

RoadResult csv_road(const OfficeConvert& c, const std::string& output_extension) {
    // The target is checked before the read, so an unsupported conversion never opens the input.
    if (output_extension != "pdf") return Err("❌ Konversi dari CSV ke '" + output_extension + "' belum didukung.");
    std::string text, error;
    if (!read_utf8_file(c.input, text, error)) return Err("❌ Gagal membaca berkas CSV: " + error);
    // The title option names the workbook, with "Lembar Kerja" when it is absent. The CSV text
    // fills one sheet named "Data Utama".
    XlsxWorkbook workbook = xlsx_workbook_new(c.title ? *c.title : "Lembar Kerja");
    worksheet_import_csv(xlsx_workbook_add_sheet(workbook, "Data Utama"), text);
    return Converted{pdf_write_bytes(xlsx_workbook_to_pdf(workbook)), "PDF", "PDF Vektor Tabel dari CSV"};
}

// The input extension picks the road first. Each road then checks the output extension itself, and
// only the exact words tested here are recognised.
RoadResult choose_road(const OfficeConvert& c, const std::string& input_extension,
                       const std::string& output_extension) {
    if (input_extension == "md" || input_extension == "markdown") return markdown_road(c, output_extension);
    if (input_extension == "csv") return csv_road(c, output_extension);
    // Word, Excel and PowerPoint files have no reader: they are refused
    // rather than answered with a made-up document.
    return Err("❌ Format masukan '" + input_extension + "' belum didukung oleh pipeline konversi.");
}

void print_banner(const OfficeConvert& c, const std::string& output, std::FILE* out) {
    constexpr tarvo::TextStyle kFrame{Colour::BrightCyan, true};
    fmt::print(out, "\n{}\n", paint_for(out, frame_rule("╔", "╗", 88), kFrame));
    fmt::print(
        out, "{}\n",
        paint_for(out, pad_to("║  📄  VIVAZERAREV PIPELINE: KONVERSI DOKUMEN BERDAULAT (100% NATIVE C++)", 87, "║"),
                  {Colour::BrightWhite, true}));
    fmt::print(out, "{}\n", paint_for(out, frame_rule("╚", "╝", 88), kFrame));
    fmt::print(out, "  Sumber    : {}\n", paint_for(out, c.input, {Colour::BrightYellow}));
    fmt::print(out, "  Target    : {}\n", paint_for(out, output, tarvo::TextStyle{Colour::BrightGreen, true}));
    if (c.toc)
        fmt::print(out, "  Opsi      : {}\n",
                   paint_for(out, "Daftar Isi Otomatis (--toc) DIAKTIFKAN", {Colour::BrightCyan}));
}

void print_conversion_success(std::FILE* out, const std::string& output, size_t size, std::string_view label,
                              std::chrono::steady_clock::duration elapsed) {
    // The elapsed steady-clock time is turned into fractional milliseconds for the two-decimal
    // line below.
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    fmt::print(
        out, "\n{}\n",
        paint_for(out, "✨ Konversi Dokumen Berhasil Diselesaikan!", tarvo::TextStyle{Colour::BrightGreen, true}));
    fmt::print(out, "  Format    : {}\n", paint_for(out, label, {Colour::BrightCyan}));
    // For example, 2048 bytes prints as "2048 bytes (2.00 KB)".
    fmt::print(out, "  Ukuran    : {} bytes ({:.2f} KB)\n",
               paint_for(out, std::to_string(size), {Colour::BrightYellow}), static_cast<double>(size) / 1024.0);
    fmt::print(out, "  Durasi    : {:.2f} ms\n", ms);
    fmt::print(out, "  Lokasi    : {}\n\n", paint_for(out, output, {Colour::BrightWhite, true}));
}

}  // namespace

int convert(const OfficeConvert& c, std::FILE* out, std::FILE* err) {
    // A missing input is reported on err, yet the exit status stays 0, like every other outcome of
    // this command.
    if (!path_exists(c.input)) {
        fmt::print(err, "{}\n",
                   paint_for(err, "❌ Berkas masukan tidak ditemukan: " + c.input, {Colour::BrightRed, true}));
        return 0;
    }
    const std::string input_extension = path_extension(c.input);
    // With no output option, the target is the input path given the pdf extension by
    // with_extension.
    const std::string output = c.output ? *c.output : with_extension(c.input, "pdf");
    std::string output_extension = path_extension(output);
    // An output name without an extension still takes the PDF road, and the file is written under
    // the bare name given.
    if (output_extension.empty()) output_extension = "pdf";
    print_banner(c, output, out);
    std::fflush(out);
    // The clock starts after the banner. The duration printed at the end covers reading, building,
    // encoding and writing.
    const auto start = std::chrono::steady_clock::now();
    RoadResult road = choose_road(c, input_extension, output_extension);
    if (!road.is_ok()) {
        // Each road's error already holds its full message, so it is printed without a prefix.
        fmt::print(err, "{}\n", road.error());
        return 0;
    }
    const Converted& made = road.value();
    std::string error;
    if (!write_whole_file(output, made.bytes, error)) {
        // format_word puts the format into the failure line, for example "Gagal menyimpan EPUB:
        // ...".
        fmt::print(err, "❌ Gagal menyimpan {}: {}\n", made.format_word, error);
        return 0;
    }
    print_conversion_success(out, output, made.bytes.size(), made.label, std::chrono::steady_clock::now() - start);
    return 0;
}

}  // namespace tarvo::office_cli
