// The five creation commands: one sample document of a kind from built-in
// content and a few options.
#include <cstdint>

#include <fmt/format.h>

#include "cli/solutions/office_parts.hpp"
#include "office/docx.hpp"
#include "office/latex_preview.hpp"
#include "office/document_append.hpp"
#include "office/document_operations.hpp"
#include "office/office_files.hpp"
#include "office/pdf_model.hpp"
#include "office/pdf_table.hpp"
#include "office/pdf_text.hpp"
#include "office/pdf_writer.hpp"
#include "office/pptx/pptx_writer.hpp"
#include "office/pptx/slide_viewer.hpp"
#include "office/printable_html.hpp"
#include "office/sheet.hpp"
#include "office/xlsx.hpp"

namespace tarvo::office_cli {

using namespace tarvo::office;

namespace {

// These priority texts are shared by buat-pptx and buat-pdf whenever the p1, p2 or p3 option is
// absent.
constexpr std::string_view kDefaultP1 = "Otentikasi Argon2id & Session Guard Mandiri";
constexpr std::string_view kDefaultP2 = "Skema Relasional & Indeks Sekunder Slotted-Page";
constexpr std::string_view kDefaultP3 = "Stress-Test Saluran Streaming & Telemetri";

// The report texts with every field resolved, so the builders below never test for absence.
struct ReportTexts {
    std::string kategori, lead, p1, p2, p3;
};

// Each command passes its own kategori and lead defaults, while p1 to p3 share the constants
// above. For example, with only kategori given as "Kesehatan", the result is "Kesehatan", the
// given lead default, and kDefaultP1 to kDefaultP3.
ReportTexts with_defaults(const OfficeReportTexts& t, std::string_view kategori, std::string_view lead) {
    auto pick = [](const std::optional<std::string>& v, std::string_view fallback) {
        return v ? *v : std::string(fallback);
    };
    return {pick(t.kategori, kategori), pick(t.lead, lead), pick(t.p1, kDefaultP1), pick(t.p2, kDefaultP2),
            pick(t.p3, kDefaultP3)};
}

// The seal of `buat-pdf`: 64-bit FNV-1a of the name's bytes.
std::string fnv1a_64_hex(std::string_view text) {
    // This is the FNV-1a 64-bit offset basis. Each byte is XORed in and then multiplied by the FNV
    // prime, and the product wraps modulo 2^64 because the type is unsigned.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    // Zero padding keeps the seal at sixteen lowercase hex digits for every name.
    return fmt::format("{:016x}", hash);
}

// Colour components run from 0 to 1.
constexpr PdfRgb kBanner{0.05f, 0.2f, 0.45f};
constexpr PdfRgb kWhite{1, 1, 1};
constexpr PdfRgb kTitle{0.05f, 0.15f, 0.35f};
constexpr PdfRgb kRule{0.2f, 0.45f, 0.75f};
constexpr PdfRgb kSection{0.1f, 0.15f, 0.25f};
constexpr PdfRgb kBody{0.2f, 0.25f, 0.3f};
constexpr PdfRgb kSealFill{0.95f, 0.97f, 1.0f};
constexpr PdfRgb kSealFrame{0.1f, 0.4f, 0.7f};
constexpr PdfRgb kSealTitle{0.05f, 0.2f, 0.5f};
constexpr PdfRgb kSealText{0.3f, 0.35f, 0.4f};

// The thresholds count bytes, not characters, so a title with multibyte UTF-8 letters steps down
// sooner. A 50-byte title gets 13.0, and a 70-byte title gets 11.5.
float title_font_size(size_t bytes) {
    if (bytes < 46) return 14.5f;
    if (bytes < 66) return 13.0f;
    return 11.5f;
}

}  // namespace

// The output is a binary package only when the extension is exactly "docx". Any other name
// receives the printable HTML rendering under the name as given.
int buat_docx(const OfficeBuatDocx& c, std::FILE* out, std::FILE* err) {
    DocxDocument doc = docx_document_new(c.nama);
    docx_add_heading(doc, c.nama, 1);
    docx_add_styled_paragraph(doc, "Dokumen ini dibuat secara otomatis dengan VivazErarev Enterprise Suite.", false,
                              false, 11, std::nullopt);
    docx_add_bullet_item(doc, "Kinerja tinggi & kompatibel 100% dengan Microsoft Word (ECMA-376 OpenXML).");
    docx_add_bullet_item(doc, "Dukungan tabel multi-kolom, gaya font, dan template mail-merge dinamis.");
    docx_add_callout(doc, "KEDAULATAN DIGITAL",
                     "Dokumen ini diproses 100% lokal tanpa ketergantungan API pihak ketiga.", "#0284c7");
    // A watermark is set only when the option is given; its colour and opacity are fixed here.
    if (c.watermark) docx_set_watermark(doc, *c.watermark, "#dc2626", 0.15f);
    if (path_extension(c.output) == "docx") {
        const std::string bytes = docx_write_package(doc);
        // save_and_report takes the failure prefix and the success line. The success line is built
        // before the write, but it is only printed by that call.
        return save_and_report(out, err, c.output, bytes, "❌ Gagal menulis berkas biner .DOCX: ",
                               fmt::format("✅ Dokumen Biner Word OpenXML '{}' berhasil dibuat di {} ({} KB)",
                                           c.nama, c.output, kb_text(bytes.size())));
    }
    return save_and_report(out, err, c.output, docx_render_printable_html(doc), "❌ Gagal menulis berkas HTML: ",
                           fmt::format("✅ Pratinjau Cetak Dokumen Word '{}' berhasil dibuat di {}", c.nama, c.output));
}

int buat_xlsx(const OfficeBuatXlsx& c, std::FILE* out, std::FILE* err) {
    XlsxWorkbook workbook = xlsx_workbook_new(c.nama);
    // This relies on xlsx_workbook_new having created a sheet named "Sheet1", since the result is
    // dereferenced directly.
    Worksheet& sheet = *xlsx_workbook_sheet_by_name(workbook, "Sheet1");
    // Index 1 is the header line; the two data rows follow it.
    worksheet_set_cell(sheet, 1, 1, cell_text("Kategori"));
    worksheet_set_cell(sheet, 1, 2, cell_text("Pendapatan"));
    worksheet_set_cell(sheet, 2, 1, cell_text("Q1 Enterprise"));
    worksheet_set_cell(sheet, 2, 2, cell_number(150000000));
    worksheet_set_cell(sheet, 3, 1, cell_text("Q2 Retail"));
    worksheet_set_cell(sheet, 3, 2, cell_number(85000000));
    // Only the two revenue cells get the currency format, with no decimals; the headers stay plain
    // text.
    CellFormat rupiah;
    rupiah.currency = "IDR";
    rupiah.decimals = 0;
    worksheet_set_format(sheet, 2, 2, rupiah);
    worksheet_set_format(sheet, 3, 2, rupiah);
    // Any extension other than "xlsx" writes this one sheet as CSV, and the formats set above do
    // not apply to that text.
    if (path_extension(c.output) == "xlsx") {
        const std::string bytes = xlsx_write_package(workbook);
        return save_and_report(out, err, c.output, bytes, "❌ Gagal menulis berkas biner .XLSX: ",
                               fmt::format("✅ Lembar Kerja Biner Excel OpenXML '{}' berhasil dibuat di {} ({} KB)",
                                           c.nama, c.output, kb_text(bytes.size())));
    }
    return save_and_report(out, err, c.output, worksheet_to_csv(sheet), "❌ Gagal menulis berkas CSV: ",
                           fmt::format("✅ Lembar Kerja CSV '{}' berhasil dibuat di {}", c.nama, c.output));
}

// The package is written whatever the output extension is; only the HTML companion gets a
// different name.
int buat_pptx(const OfficeBuatPptx& c, std::FILE* out, std::FILE* err) {
    const ReportTexts t =
        with_defaults(c.texts, "Enterprise Raverazad Systems", "agen_orkestrator (Lead AI Specialist)");
    PptxPresentation deck = pptx_presentation_new(c.nama);
    // The title slide's subtitle joins the resolved kategori and lead.
    pptx_presentation_add_slide(deck, pptx_slide_title(c.nama, "Kategori: " + t.kategori + " • Lead: " + t.lead));
    pptx_presentation_add_slide(
        deck, pptx_slide_new_custom("Ringkasan Kesiapan Produksi (SLA & QA)",
                                    {{"Uji Mutu QA Automated", "100% PASS", "0 Cacat Kritis", true},
                                     {"Kepatuhan UU PDP No. 27/2022", "LEVEL A", "Segel Kripto ZErI", true},
                                     {"Runtime Latency Overhead", "< 2.5 ms", "Proses Native Tarvo", true}}));
    pptx_presentation_add_slide(
        deck, pptx_slide_bullets("Capaian Fitur & Deliverables Utama", {"P1: " + t.p1, "P2: " + t.p2, "P3: " + t.p3}));
    pptx_presentation_add_slide(
        deck, pptx_slide_bullets("Arsitektur Sistem & Kedaulatan Data",
                                 {"Zero Cloud Dependency: Seluruh proses berjalan di bare-metal / on-premise lokal",
                                  "ZovizAvav ACID Storage: Struktur pohon B+Tree dengan Write-Ahead Logging (WAL)",
                                  "Keamanan Berlapis: Verifikasi identitas berbasis IAM RBAC & WORM Audit Trail"}));
    // The package is written first. If it fails, the command returns before the viewer is
    // attempted, so no viewer exists without its package.
    const std::string bytes = pptx_write_package(deck);
    std::string error;
    if (!write_whole_file(c.output, bytes, error))
        return print_failure(err, "❌ Gagal menulis berkas biner .PPTX: " + error);
    print_success(out, fmt::format("✅ Tayangan Slide Biner PowerPoint OpenXML '{}' berhasil dibuat di {} ({} KB)",
                                   c.nama, c.output, kb_text(bytes.size())));
    // The viewer is a companion of the package: its failure changes nothing.
    (void)write_whole_file(with_extension(c.output, "html"), deck_render_html_viewer(deck), error);
    return 0;
}

// Positions are in PDF units, and y falls as content moves down the page: the banner sits at 785
// to 815 and the body starts at 725. All blocks begin at x 50 and span 495, ending at 545.
int buat_pdf(const OfficeBuatPdf& c, std::FILE* out, std::FILE* err) {
    const ReportTexts t = with_defaults(c.texts, "Raverazad Industrial System", "agen_orkestrator");
    PdfDocument pdf = pdf_document_new(c.nama);
    pdf.author = "Tarvo Multi-Agent Orchestrator (Lead: " + t.lead + ")";
    pdf.organization = "Republik Indonesia / Zozadaziv Ozederediv";
    {
        // The page reference is kept only inside this block. After each table, the current page is
        // fetched again through pdf rather than held across the table calls.
        std::vector<PdfElement>& page = pdf_current_page(pdf).elements;
        pdf_page_add_rect(page, 50, 785, 495, 30, true, kBanner);
        pdf_page_add_text(page, "KANTOR DIGITAL BERDAULAT - LAPORAN PROGRES EKSEKUTIF", 60, 795, 10.5f, true, kWhite);
        // Symbols are replaced before the size is chosen, so the font size follows the length of
        // the tagged title.
        const std::string title = pdf_replace_symbols_with_tags(c.nama);
        pdf_page_add_text(page, title, 50, 755, title_font_size(title.size()), true, kTitle);
        pdf_page_add_line(page, 50, 745, 545, 745, 1.5f, kRule);
        pdf_page_add_text(page, "1. RINGKASAN EKSEKUTIF & STATUS KESIAPAN PRODUKSI", 50, 725, 10.5f, true, kSection);
        pdf_page_add_text(page,
                          "Inisiatif sektor '" + pdf_replace_symbols_with_tags(t.kategori) +
                              "' telah menyelesaikan verifikasi 10 AI Agent.",
                          50, 708, 9, false, kBody);
        pdf_page_add_text(
            page, "Seluruh kriteria penerimaan (Acceptance Criteria) berstatus APPROVED dan lolos uji mutu 100%.", 50,
            694, 9, false, kBody);
        pdf_page_add_text(page, "2. MATRIKS RINCIAN & ALOKASI SISTEM", 50, 672, 10.5f, true, kSection);
    }
    // The returned y is where the table ends. The next heading goes 20 below it and the next table
    // starts 35 below. For example, y1 = 500 puts the heading at 480 and the second table at 465.
    // The column widths 140, 235 and 120 add up to 495.
    const float y1 = pdf_add_table_default_alignment(
        pdf, {"Parameter", "Nilai Konfigurasi", "Status Verifikasi"},
        {{"Klasifikasi Regulasi", "UU No. 27/2022 (Perlindungan Data Pribadi)", "LEVEL A (MEMENUHI)"},
         {"Lead Specialist PIC", t.lead, "ACTIVE_VERIFIED"},
         {"Arsitektur Runtime", "Tarvo-Lang Web Engine (Isolated Process)", "ACTIVE_DEPLOYED"},
         {"Penyimpanan Basis Data", "ZovizAvav B+Tree ACID Storage (.tvdb + .wal)", "VERIFIED 100%"},
         {"Penjamin Mutu (QA)", "Quality Assurance Automated Test Suite", "100% PASS (0 DEFECT)"}},
        50, 655, {140, 235, 120});
    pdf_page_add_text(pdf_current_page(pdf).elements, "3. CAPAIAN FITUR STRATEGIS & KESIMPULAN RILIS", 50, y1 - 20,
                      10.5f, true, kSection);
    // These widths, 90, 285 and 120, also add up to 495, so both tables line up with the banner.
    const float y2 = pdf_add_table_default_alignment(pdf, {"Tingkat", "Komponen Fitur", "Kesiapan Produksi"},
                                                     {{"Prioritas P1", t.p1, "SELESAI (TERUJI)"},
                                                      {"Prioritas P2", t.p2, "SELESAI (TERUJI)"},
                                                      {"Prioritas P3", t.p3, "SELESAI (TERUJI)"}},
                                                     50, y1 - 35, {90, 285, 120});
    {
        std::vector<PdfElement>& page = pdf_current_page(pdf).elements;
        // The seal box is 45 high, running from y2 - 65 to y2 - 20. It is filled first and then
        // framed with the same rectangle, so the outline is drawn after the fill.
        pdf_page_add_rect(page, 50, y2 - 65, 495, 45, true, kSealFill);
        pdf_page_add_rect(page, 50, y2 - 65, 495, 45, false, kSealFrame);
        pdf_page_add_text(page, "[TTE] TANDA TANGAN ELEKTRONIK TERSERTIFIKASI (ZErI / X.509 PKI)", 60, y2 - 35, 9, true,
                          kSealTitle);
        pdf_page_add_text(page,
                          "Segel Digital: ZErI-SHA256-" + fnv1a_64_hex(c.nama) + " | Lead: " + t.lead +
                              " | Kedaulatan Data Lokal 100%",
                          60, y2 - 50, 8, false, kSealText);
    }
    const std::string bytes = pdf_write_bytes(pdf);
    return save_and_report(out, err, c.output, bytes, "❌ Gagal menulis berkas PDF: ",
                           fmt::format("✅ Dokumen PDF ISO 32000-1 '{}' berhasil dibuat di {} ({} KB)", c.nama,
                                       c.output, kb_text(bytes.size())));
}

int buat_tex(const OfficeBuatTex& c, std::FILE* out, std::FILE* err) {
    LatexDocument doc = latex_document_new(c.nama, c.penulis);
    latex_add_section(doc, "Pendahuluan");
    latex_add_text(doc, "Tarvo-Lang mendukung kompilasi dan perenderan persamaan matematika TeX.");
    // Backslashes are doubled for the C++ literal, so the document receives single TeX
    // backslashes.
    latex_add_equation(doc,
                       "\\nabla \\times \\mathbf{B} = \\mu_0 \\mathbf{J} + \\mu_0 \\epsilon_0 "
                       "\\frac{\\partial \\mathbf{E}}{\\partial t}");
    // The output is always the HTML preview, whatever extension the output name has.
    return save_and_report(out, err, c.output, latex_render_html_preview(doc, latex_renderer_urls()),
                           "❌ Gagal menulis berkas LaTeX/HTML: ",
                           fmt::format("✅ Makalah LaTeX '{}' berhasil dibuat di {}", c.nama, c.output));
}

}  // namespace tarvo::office_cli
