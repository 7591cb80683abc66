// office_probe: a test-only program that drives the office library, so the
// end-to-end checks can hand its files to outside readers.  Not installed.
//
//   office_probe pdf-new TITLE OUT
//   office_probe pdf-text TITLE TEXT OUT
//   office_probe pdf-table OUT
//   office_probe qr DATA OUT          prints "{version} {size}"
//   office_probe pdf-extract FILE     prints the text
//   office_probe formula FORMULA CSVTEXT   prints the value over a sheet of the CSV text
//   office_probe csv-xlsx TITLE CSVFILE OUT
//   office_probe zip-pack OUT NAME...      the files stored under their names
//   office_probe zip-list FILE             prints "{path}\t{byte count}" per entry
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "office/formula.hpp"
#include "office/pdf_extract.hpp"
#include "office/pdf_table.hpp"
#include "office/pdf_writer.hpp"
#include "office/qrcode.hpp"
#include "office/sheet.hpp"
#include "office/xlsx.hpp"
#include "office/zip.hpp"

using namespace tarvo;
using namespace tarvo::office;

namespace {

int fail(const std::string& message) {
    fmt::print(stderr, "{}\n", message);
    return 1;
}

int write_pdf(const PdfDocument& doc, const std::string& path) {
    int err = 0;
    if (!write_file_bytes(path, pdf_write_bytes(doc), err)) return fail(path + ": " + os_error_text(err));
    return 0;
}

int table_document(const std::string& out) {
    PdfDocument doc = pdf_document_new("Laporan Uji Tabel");
    pdf_set_watermark_text(doc, "RAHASIA");
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 60; ++i)
        rows.push_back({std::to_string(i), fmt::format("Pelanggan **{}**", i),
                        fmt::format("[Bandung](https://contoh.id/{})", i)});
    pdf_add_table_default_alignment(doc, {"No", "Nama", "Kota"}, rows, 50, 760, {40, 200, 200});
    pdf_add_bookmark(doc, "Awal", 0, 760, 0);
    pdf_add_bookmark(doc, "Akhir", 1, 771.89f, 0);
    return write_pdf(doc, out);
}

// One filled 4-point square per dark module, the symbol's top-left corner at
// (100, 700) of an otherwise empty A4 page.
int qr_document(const std::string& data, const std::string& out) {
    auto symbol = qr_encode_bytes(data);
    if (!symbol) return fail(symbol.error());
    const QrSymbol& qr = symbol.value();
    PdfDocument doc = pdf_document_new("QR");
    doc.enable_auto_header_footer = false;
    auto& elements = pdf_current_page(doc).elements;
    for (uint32_t r = 0; r < qr.size; ++r)
        for (uint32_t c = 0; c < qr.size; ++c)
            if (qr.modules[r][c])
                pdf_page_add_rect(elements, 100.0f + 4.0f * static_cast<float>(c),
                                  700.0f - 4.0f * static_cast<float>(r + 1), 4, 4, true, {0, 0, 0});
    fmt::print("{} {}\n", qr.version, qr.size);
    return write_pdf(doc, out);
}

int read_input(const std::string& path, std::string& bytes) {
    int err = 0;
    if (!read_file_bytes(path, bytes, err)) return fail(path + ": " + os_error_text(err));
    return 0;
}

int extract(const std::string& path) {
    std::string bytes;
    if (int rc = read_input(path, bytes)) return rc;
    auto text = pdf_extract_text(bytes);
    if (!text) return fail(text.error());
    fmt::print("{}\n", text.value());
    return 0;
}

int formula(const std::string& text, const std::string& csv) {
    XlsxWorkbook workbook = xlsx_workbook_new("Rumus");
    worksheet_import_csv(workbook.sheets[0], csv);
    auto value = xlsx_evaluate_formula(workbook.sheets[0], text);
    if (!value) return fail(value.error());
    fmt::print("{}\n", cell_value_to_string(value.value()));
    return 0;
}

int csv_xlsx(const std::string& title, const std::string& csv_path, const std::string& out) {
    std::string csv;
    if (int rc = read_input(csv_path, csv)) return rc;
    XlsxWorkbook workbook = xlsx_workbook_new(title);
    worksheet_import_csv(workbook.sheets[0], csv);
    int err = 0;
    if (!write_file_bytes(out, xlsx_write_package(workbook), err)) return fail(out + ": " + os_error_text(err));
    return 0;
}

int zip_pack(const std::string& out, const std::vector<std::string>& names) {
    ZipArchiveWriter writer;
    for (const std::string& name : names) {
        std::string bytes;
        if (int rc = read_input(name, bytes)) return rc;
        zip_writer_add_file(writer, name, bytes);
    }
    int err = 0;
    if (!write_file_bytes(out, zip_write_stored(writer), err)) return fail(out + ": " + os_error_text(err));
    return 0;
}

int zip_list(const std::string& path) {
    std::string bytes;
    if (int rc = read_input(path, bytes)) return rc;
    auto entries = zip_list_entries(bytes);
    if (!entries) return fail(entries.error());
    for (const ZipEntry& e : entries.value()) fmt::print("{}\t{}\n", e.path, e.bytes.size());
    return 0;
}

// The spreadsheet and archive verbs; -1 when the verb is none of them.
int sheet_and_zip_verbs(const std::vector<std::string>& args) {
    const std::string& verb = args[0];
    if (verb == "formula" && args.size() == 3) return formula(args[1], args[2]);
    if (verb == "csv-xlsx" && args.size() == 4) return csv_xlsx(args[1], args[2], args[3]);
    if (verb == "zip-pack" && args.size() >= 2) return zip_pack(args[1], {args.begin() + 2, args.end()});
    if (verb == "zip-list" && args.size() == 2) return zip_list(args[1]);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string verb = args.empty() ? "" : args[0];
    if (verb == "pdf-new" && args.size() == 3) return write_pdf(pdf_document_new(args[1]), args[2]);
    if (verb == "pdf-text" && args.size() == 4) {
        PdfDocument doc = pdf_document_new(args[1]);
        pdf_page_add_text_default_color(pdf_current_page(doc).elements, args[2], 50, 700, 11, false);
        return write_pdf(doc, args[3]);
    }
    if (verb == "pdf-table" && args.size() == 2) return table_document(args[1]);
    if (verb == "qr" && args.size() == 3) return qr_document(args[1], args[2]);
    if (verb == "pdf-extract" && args.size() == 2) return extract(args[1]);
    if (!args.empty()) {
        if (const int rc = sheet_and_zip_verbs(args); rc >= 0) return rc;
    }
    return fail("pemakaian: office_probe pdf-new JUDUL KELUAR | pdf-text JUDUL TEKS KELUAR | pdf-table KELUAR | "
                "qr DATA KELUAR | pdf-extract BERKAS | formula RUMUS CSV | csv-xlsx JUDUL CSV KELUAR | "
                "zip-pack KELUAR NAMA... | zip-list BERKAS");
}
