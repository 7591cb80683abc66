// Electronic signing, personal-data masking and formula evaluation.
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "cli/solutions/office_parts.hpp"
#include "kripto/pure_crypto.hpp"
#include "office/document_append.hpp"
#include "office/document_operations.hpp"
#include "office/formula.hpp"
#include "office/personal_data.hpp"
#include "office/printable_html.hpp"
#include "office/sheet.hpp"

namespace tarvo::office_cli {

using namespace tarvo::office;

namespace {

// The setting document_signing_key: TARVO_DOCUMENT_SIGNING_KEY when set and
// not empty, else the value the suite ships with.
std::string document_signing_key() {
    // An unset variable and one set to the empty string both fall through to the built-in value,
    // so exporting it empty does not clear the key.
    const char* configured = std::getenv("TARVO_DOCUMENT_SIGNING_KEY");
    if (configured && *configured) return configured;
    return "plorn_gastavine_muthel_zop_1875";
}

// Typed "\n" and "\r" escapes as the line breaks they stand for.
std::string unescape_line_breaks(std::string_view data) {
    std::string text;
    for (size_t i = 0; i < data.size(); ++i) {
        // Only a backslash followed by n or r is taken as a pair; e.g. the typed a\nb (four
        // characters) becomes a, a line break, b, while a\t or a lone backslash at the very end is
        // copied as it stands.
        if (data[i] == '\\' && i + 1 < data.size() && (data[i + 1] == 'n' || data[i + 1] == 'r')) {
            // The pre-increment steps past the letter so it is not copied again on the next pass.
            text += data[++i] == 'n' ? '\n' : '\r';
            continue;
        }
        text += data[i];
    }
    return text;
}

}  // namespace

// Reads the source only as raw bytes to digest it; the signed document is a fixed text plus that
// file's name and SHA-256, and what lands in c.output is the text docx_render_printable_html
// gives. A read or write failure prints to err and gives status 1.
int tte_docx(const OfficeTteDocx& c, std::FILE* out, std::FILE* err) {
    std::string source;
    int code = 0;
    if (!read_file_bytes(c.berkas, source, code))
        return print_failure(err, "❌ Gagal membaca berkas sumber: " + os_error_text(code));
    DocxDocument doc = docx_document_new("Dokumen Resmi Bertanda Tangan");
    docx_add_heading(doc, "SURAT KEPUTUSAN EKSEKUTIF", 1);
    docx_add_paragraph(
        doc, "Dengan ini menyatakan bahwa seluruh berkas portofolio dan audit sistem telah diverifikasi secara sah.");
    // The seal covers the named file through its digest.
    docx_add_paragraph(
        doc, fmt::format("Berkas: {} (SHA-256 {})", utf8_lossy(std::filesystem::path(c.berkas).filename().string()),
                         kripto::pure_sha256_hex(source)));
    // A key given on the command (c.kunci set) is used as it stands, even if empty; otherwise the
    // environment setting or the built-in value applies.
    const DigitalSignature signature =
        docx_sign_document(doc, c.penandatangan, c.peran, c.kunci ? *c.kunci : document_signing_key());
    std::string error;
    // Nothing has been printed to out yet, so a failed write leaves only the failure line on err.
    if (!write_whole_file(c.output, docx_render_printable_html(doc), error))
        return print_failure(err, "❌ Gagal menyimpan dokumen bertanda tangan: " + error);
    print_success(out, "🛡️ DOKUMEN BERHASIL DITANDATANGANI SECARA ELEKTRONIK (TTE)");
    fmt::print(out, "  Penandatangan : {} ({})\n", paint_for(out, signature.signer_name, {Colour::BrightCyan, true}),
               signature.signer_role);
    fmt::print(out, "  Segel Digital : {}\n", paint_for(out, signature.signature_hex, {Colour::BrightYellow}));
    fmt::print(out, "  Tersimpan di  : {}\n", c.output);
    return 0;
}

// Reads the source as UTF-8 text, writes what mask_personal_data returns to c.output and echoes
// both paths; a failed read or write gives status 1 with the reported error text.
int sensor_pdp(const OfficeSensorPdp& c, std::FILE* out, std::FILE* err) {
    std::string text, error;
    if (!read_utf8_file(c.berkas, text, error)) return print_failure(err, "❌ Gagal membaca berkas sumber: " + error);
    if (!write_whole_file(c.output, mask_personal_data(text), error))
        return print_failure(err, "❌ Gagal menulis hasil redaksi: " + error);
    print_success(out, "🔒 REDAKSI DATA SENSITIF BERHASIL (UU PDP NO. 27/2022)");
    fmt::print(out, "  Berkas Asli   : {}\n  Berkas Sensor : {}\n", c.berkas, c.output);
    return 0;
}

int hitung_rumus(const OfficeHitungRumus& c, std::FILE* out, std::FILE* err) {
    Worksheet sheet = worksheet_new("Sheet1");
    // c.data arrives as one command-line argument, so typed \n escapes become real row breaks
    // before the CSV import; e.g. 1,2\n3,4 fills two rows of two cells in the fresh Sheet1.
    worksheet_import_csv(sheet, unescape_line_breaks(c.data));
    auto value = xlsx_evaluate_formula(sheet, c.rumus);
    if (!value.is_ok()) {
        // An evaluation error is a result of the command, not a failure of it.
        fmt::print(err, "❌ Gagal evaluasi rumus: {}\n", value.error());
        return 0;
    }
    // Both the formula and its value go to out in bold, the value as the text cell_value_to_string
    // gives.
    fmt::print(out, "📐 Rumus : {}\n📊 Hasil : {}\n", paint_for(out, c.rumus, {Colour::BrightYellow, true}),
               paint_for(out, cell_value_to_string(value.value()), {Colour::BrightGreen, true}));
    return 0;
}

}  // namespace tarvo::office_cli
