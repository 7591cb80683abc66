// Markdown to HTML and PDF, documentation folders compiled to PDF books, and
// the text of a PDF file.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "cli/solutions/office_parts.hpp"
#include "office/markdown.hpp"
#include "office/office_files.hpp"
#include "office/pdf_writer.hpp"

namespace tarvo::office_cli {

using namespace tarvo::office;

namespace {

namespace fs = std::filesystem;

constexpr tarvo::TextStyle kCyanBold{Colour::BrightCyan, true};
// Each project's combined book is written into that project's docs folder under this name.
constexpr std::string_view kBookFile = "00_BUKU_DOKUMEN_LENGKAP.pdf";

// The lossy conversion lets file names that are not valid UTF-8 still be printed.
std::string display_name(const fs::path& path) { return utf8_lossy(path.filename().string()); }

// after is printed straight after the rule's newline, with no newline of its own.
void print_rule(std::FILE* out, std::string_view after = "") {
    fmt::print(out, "{}\n{}", paint_for(out, std::string(60, '='), {Colour::BrightBlue}), after);
}

// Sorted by path, component by component; nothing when the folder cannot be listed.
template <typename List>
std::optional<std::vector<fs::path>> sorted_listing(const fs::path& folder, List list) {
    // The error_code overload means an unreadable folder gives nullopt instead of throwing.
    std::error_code ec;
    fs::directory_iterator listing(folder, ec);
    if (ec) return std::nullopt;
    // The list callback turns the iterator into paths. Directory order is not fixed, so the result
    // is sorted with path comparison.
    std::vector<fs::path> paths = list(std::move(listing));
    std::stable_sort(paths.begin(), paths.end());
    return paths;
}

bool write_pdf(const fs::path& target, const PdfDocument& pdf) {
    std::string error;
    return write_whole_file(target.string(), pdf_write_bytes(pdf), error);
}

// The PDFs of one project's "docs" folder and its book; the files written.
uint32_t compile_project(const fs::path& project, std::FILE* out) {
    const fs::path docs = project / "docs";
    std::error_code ec;
    // A project without a readable docs folder contributes 0 and prints nothing.
    if (!fs::is_directory(docs, ec)) return 0;
    const std::string name = utf8_lossy(project.filename().string());
    fmt::print(out, "📂 Memproses Proyek: {}\n", paint_for(out, name, {Colour::BrightYellow}));
    const auto files = sorted_listing(docs, list_markdown_files);
    if (!files) return 0;
    const std::string author = "Tarvo-Lang Raverazad OS (Proyek: " + name + ")";
    // Every PDF of the project, the book included, gets the same author and organization.
    auto sign = [&](PdfDocument& pdf) {
        pdf.author = author;
        pdf.organization = "Tarvo Enterprise Labs";
    };
    uint32_t written = 0;
    // The book is one Markdown text: this header, then each readable file in sorted order, each
    // followed by a rule.
    std::string book = "# BUKU DOKUMEN MASTER LENGKAP PROYEK " + name +
                       "\n> Standar Resmi Industri ISO 32000-1 • Kedaulatan Sistem On-Premise\n\n---\n\n";
    for (const fs::path& file : *files) {
        std::string text, error;
        // An unreadable file is left out of both its own PDF and the book.
        if (!read_utf8_file(file.string(), text, error)) continue;
        // Text is added to the book before its PDF is written, so a file whose own PDF fails to
        // write still appears in the book.
        book += text + "\n\n---\n\n";
        PdfDocument pdf = markdown_to_pdf(markdown_parse_blocks(text));
        sign(pdf);
        fs::path target = file;
        // Each PDF is written next to its source file with the same stem.
        target.replace_extension("pdf");
        if (!write_pdf(target, pdf)) continue;
        fmt::print(out, "  [✓] Native PDF: {}\n", paint_for(out, display_name(target), {Colour::BrightGreen}));
        ++written;
    }
    // The book is built even when no file was read, and then it holds only the header.
    PdfDocument pdf = markdown_to_pdf(markdown_parse_blocks(book));
    pdf.title = "BUKU DOKUMEN LENGKAP - " + name;
    sign(pdf);
    if (write_pdf(docs / kBookFile, pdf)) {
        fmt::print(out, "  [👑] Native Master Book PDF: {}\n", paint_for(out, kBookFile, kCyanBold));
        ++written;
    }
    // The count covers written files only. For example, three files written plus the book give 4.
    return written;
}

}  // namespace

int markdown(const OfficeMarkdown& c, std::FILE* out, std::FILE* err) {
    std::string text, error;
    if (!read_utf8_file(c.berkas, text, error)) return print_failure(err, "❌ Gagal membaca berkas Markdown: " + error);
    return save_and_report(out, err, c.output, markdown_render_html_page(markdown_parse_blocks(text)),
                           "❌ Gagal menulis berkas HTML: ",
                           fmt::format("✅ Markdown '{}' berhasil dikonversi ke {}", c.berkas, c.output));
}

int md_pdf(const OfficeMdPdf& c, std::FILE* out, std::FILE* err) {
    std::string text, error;
    if (!read_utf8_file(c.berkas, text, error)) return print_failure(err, "❌ Gagal membaca berkas Markdown: " + error);
    PdfDocument pdf = markdown_to_pdf(markdown_parse_blocks(text));
    if (c.watermark) pdf_set_watermark_text(pdf, *c.watermark);
    // With no output option, the target is the source path given the pdf extension by
    // with_extension.
    const std::string target = c.output ? *c.output : with_extension(c.berkas, "pdf");
    const std::string bytes = pdf_write_bytes(pdf);
    if (!write_whole_file(target, bytes, error))
        return print_failure(err, fmt::format("❌ Gagal menulis berkas PDF '{}': {}", target, error));
    print_success(out, fmt::format("✅ [Tarvo-Lang Native] Dokumen PDF '{}' berhasil dikompilasi ({} KB)", target,
                                   kb_text(bytes.size())));
    return 0;
}

// The exit status is always 0. An unlistable folder simply reports 0 files.
int kompilasi_docs(const OfficeKompilasiDocs& c, std::FILE* out) {
    print_rule(out);
    fmt::print(out, "{}\n", paint_for(out, "  🚀 VIVAZERAREV NATIVE MARKDOWN-TO-PDF COMPILER", kCyanBold));
    print_rule(out);
    uint32_t written = 0;
    // If the folder cannot be listed, no project is compiled, but the closing summary still
    // prints.
    if (const auto projects = sorted_listing(c.dir, list_subfolders))
        for (const fs::path& project : *projects) written += compile_project(project, out);
    print_rule(out);
    print_success(out,
                  fmt::format("✅ Kompilasi Selesai: {} berkas PDF resmi diterbitkan 100% Native Tarvo-Lang!", written));
    print_rule(out, "\n");
    return 0;
}

int baca_pdf(const OfficeBacaPdf& c, std::FILE* out, std::FILE* err) {
    // The extraction result either holds the text or the reason it failed.
    auto text = read_pdf_text_file(c.berkas);
    if (!text.is_ok()) return print_failure(err, "❌ Gagal mengekstrak teks PDF: " + text.error());
    // Without an output option, the text goes to out between two banners and no file is written.
    if (!c.output) {
        fmt::print(out, "\n{}\n{}\n{}\n\n", paint_for(out, "=== HASIL EKSTRAKSI TEKS PDF ===", kCyanBold), text.value(),
                   paint_for(out, std::string(32, '='), {Colour::BrightCyan}));
        return 0;
    }
    // The extracted text is saved unchanged under the given name.
    return save_and_report(out, err, *c.output, text.value(), "❌ Gagal menulis berkas teks keluaran: ",
                           "✅ Teks PDF berhasil diekstrak dan disimpan ke " + *c.output);
}

}  // namespace tarvo::office_cli
