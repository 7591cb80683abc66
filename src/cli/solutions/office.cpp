/*
 * Implements `tarvo office`. The constexpr argument tables make up kOfficeSubcommands, which the
 * nested argument reader uses to match the command line. office_subcommand_from_matches turns
 * those matches into one OfficeSubcommand alternative, and office_command uses std::visit to send
 * that alternative to its function in office_cli. handle_office chains the two steps on stdout and
 * stderr. The office_cli helpers at the end cover the shared chores of those functions: coloured
 * success lines, failure lines that yield status 1, whole-file writes with OS error text,
 * extension handling and box drawing.
 */
#include "cli/solutions/office.hpp"

#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "cli/solutions/office_parts.hpp"

namespace tarvo {

namespace {

using args::ArgKind;
using args::ArgSpec;
using args::default_text;
using args::ValueType;

// A positional argument is always required, takes a path and has no default.
constexpr ArgSpec positional(std::string_view id, std::string_view value_name, std::string_view help = {}) {
    return ArgSpec{id, ArgKind::Positional, 0, value_name, true, {}, ValueType::Path, help};
}
// A plain option is never required. It has a default only when `def` is given; otherwise its value
// reaches the reader as an absent optional.
constexpr ArgSpec option(std::string_view id, char short_form, std::string_view value_name, ValueType type,
                         args::DefaultValue def = {}, std::string_view help = {}) {
    return ArgSpec{id, ArgKind::Option, short_form, value_name, false, def, type, help};
}
// A required option has neither a default nor help text.
constexpr ArgSpec required_option(std::string_view id, char short_form, std::string_view value_name, ValueType type) {
    return ArgSpec{id, ArgKind::Option, short_form, value_name, true, {}, type};
}

// Only `input` is required here. output, title and author have no defaults, so convert receives
// them as optionals, and `toc` is a flag that reads as false when absent.
constexpr ArgSpec kConvertArgs[] = {
    positional("input", "BERKAS_MASUKAN", "Berkas sumber yang ingin dikonversi"),
    option("output", 'o', "BERKAS_KELUARAN", ValueType::Path, {}, "Jalur berkas keluaran (.pdf, .epub, .docx, .html)"),
    option("title", 't', "TITLE", ValueType::Text, {}, "Judul dokumen (opsional)"),
    option("author", 'a', "AUTHOR", ValueType::Text, {}, "Nama penulis atau organisasi (opsional)"),
    option("toc", 0, "TOC", ValueType::Flag, {}, "Sisipkan daftar isi otomatis (Table of Contents) di awal PDF"),
};
constexpr ArgSpec kBuatDocxArgs[] = {
    option("nama", 'n', "NAMA", ValueType::Text, default_text("Dokumen Baru")),
    option("output", 'o', "OUTPUT", ValueType::Path, default_text("dokumen.docx")),
    option("watermark", 0, "WATERMARK", ValueType::Text),
};
constexpr ArgSpec kBuatXlsxArgs[] = {
    option("nama", 'n', "NAMA", ValueType::Text, default_text("Laporan")),
    option("output", 'o', "OUTPUT", ValueType::Path, default_text("laporan.xlsx")),
};
// `buat-pptx` and `buat-pdf`: the same arguments with their own defaults.
constexpr std::array<ArgSpec, 7> report_args(std::string_view nama, std::string_view output) {
    // The first two options have defaults. The other five have none and come back through
    // Values::report_texts as optionals. The array size 7 must match the number of entries.
    return {option("nama", 'n', "NAMA", ValueType::Text, default_text(nama)),
            option("output", 'o', "OUTPUT", ValueType::Path, default_text(output)),
            option("kategori", 0, "KATEGORI", ValueType::Text),
            option("lead", 0, "LEAD", ValueType::Text),
            option("p1", 0, "P1", ValueType::Text),
            option("p2", 0, "P2", ValueType::Text),
            option("p3", 0, "P3", ValueType::Text)};
}
constexpr auto kBuatPptxArgs = report_args("Presentasi", "presentasi.pptx");
constexpr ArgSpec kTteDocxArgs[] = {
    positional("berkas", "BERKAS_DOCX"),
    option("penandatangan", 'p', "PENANDATANGAN", ValueType::Text, default_text("Ratna Kusumawardani")),
    option("peran", 0, "PERAN", ValueType::Text, default_text("Direktur Utama")),
    option("kunci", 'k', "KUNCI", ValueType::Text),
    option("output", 'o', "OUTPUT", ValueType::Path, default_text("dokumen_signed.html")),
};
constexpr ArgSpec kSensorPdpArgs[] = {
    positional("berkas", "BERKAS"),
    option("output", 'o', "OUTPUT", ValueType::Path, default_text("dokumen_redacted.txt")),
};
constexpr ArgSpec kHitungRumusArgs[] = {
    required_option("rumus", 'r', "RUMUS", ValueType::Text),
    option("data", 'd', "DATA", ValueType::Text, default_text("100\n200\n300")),
};
constexpr auto kBuatPdfArgs = report_args("Dokumen PDF", "dokumen.pdf");
constexpr ArgSpec kBuatTexArgs[] = {
    option("nama", 'n', "NAMA", ValueType::Text, default_text("Makalah Ilmiah")),
    option("penulis", 'p', "PENULIS", ValueType::Text, default_text("peneliti")),
    option("output", 'o', "OUTPUT", ValueType::Path, default_text("makalah.html")),
};
constexpr ArgSpec kMarkdownArgs[] = {
    positional("berkas", "BERKAS_MD"),
    option("output", 'o', "OUTPUT", ValueType::Path, default_text("output.html")),
};
// Unlike `markdown`, md-pdf has no default output, so OfficeMdPdf gets `output` as an optional.
constexpr ArgSpec kMdPdfArgs[] = {
    positional("berkas", "BERKAS_MD"),
    option("output", 'o', "OUTPUT", ValueType::Path),
    option("watermark", 0, "WATERMARK", ValueType::Text),
};
constexpr ArgSpec kKompilasiDocsArgs[] = {
    option("dir", 'd', "DIR", ValueType::Path, default_text("./agen_kantor_digital/proyek")),
};
constexpr ArgSpec kBacaPdfArgs[] = {
    positional("berkas", "BERKAS_PDF"),
    option("output", 'o', "OUTPUT", ValueType::Path),
};
constexpr ArgSpec kBatchCetakArgs[] = {
    required_option("template", 't', "BERKAS_TEMPLATE", ValueType::Path),
    required_option("data", 'd', "BERKAS_CSV", ValueType::Path),
    option("output", 'o', "OUTPUT", ValueType::Path, default_text("batch_output.zip")),
    option("format", 'f', "FORMAT", ValueType::Text, default_text("pdf")),
    option("qr_field", 0, "QR_FIELD", ValueType::Text),
};

// Each name here must match a branch in office_subcommand_from_matches. A name with no branch
// there ends in unrecognized_subcommand.
constexpr args::CommandSpec kOfficeCommands[] = {
    {"convert", "Konversi dokumen universal lintas format (.md, .docx -> .pdf, .epub, .docx, .html)", kConvertArgs},
    {"buat-docx", "Buat dokumen Word (.docx biner OpenXML asli / .html pratinjau)", kBuatDocxArgs},
    {"buat-xlsx", "Buat lembar kerja Excel (.xlsx biner OpenXML asli / .csv)", kBuatXlsxArgs},
    {"buat-pptx", "Buat tayangan slide PowerPoint (.pptx biner OpenXML asli / .html Web Slideshow)", kBuatPptxArgs},
    {"tte-docx", "Tanda Tangan Elektronik (TTE) & Segel Kriptografi Dokumen", kTteDocxArgs},
    {"sensor-pdp", "Sensor / Redaksi Otomatis Data Sensitif Pribadi (Kepatuhan UU PDP No. 27/2022)", kSensorPdpArgs},
    {"hitung-rumus", "Evaluasi rumus spreadsheet kompleks (SUM, AVERAGE, IF, VLOOKUP, CONCAT, PMT)", kHitungRumusArgs},
    {"buat-pdf", "Buat dokumen PDF native ISO 32000-1 (%PDF-1.7)", kBuatPdfArgs},
    {"buat-tex", "Buat dokumen ilmiah LaTeX (.tex / HTML Math Preview)", kBuatTexArgs},
    {"markdown", "Konversi dokumen Markdown GFM ke HTML", kMarkdownArgs},
    {"md-pdf", "Konversi Berkas Markdown (.md) menjadi Berkas PDF Standar ISO 32000-1 (Native Tarvo)", kMdPdfArgs},
    {"kompilasi-docs", "Kompilasi Seluruh Berkas Markdown di Direktori ke Format PDF ISO 32000-1 (Batch Native Tarvo)",
     kKompilasiDocsArgs},
    {"baca-pdf", "Ekstraksi teks dari berkas PDF (ISO 32000-1) secara mandiri", kBacaPdfArgs},
    {"batch-cetak", "Cetak massal dokumen (Mail Merge) dari template Markdown/DOCX dan data CSV ke PDF/DOCX",
     kBatchCetakArgs},
    {"status", "Status dan kesiapan modul VivazErarev"},
};

// The values of one nested command as the reader takes them out.
struct Values {
    // Holds a reference, so a Values must not outlive the matches it reads. In
    // office_subcommand_from_matches it lives only inside the call.
    const args::Matches& matches;

    // A missing value becomes a missing_argument error, which TRY at the call site returns
    // unchanged.
    Result<std::string, args::ParseError> text(std::string_view id) const {
        if (auto v = matches.get_string(id)) return *v;
        return Err(missing_argument(id));
    }
    std::optional<std::string> optional(std::string_view id) const { return matches.get_string(id); }
    // An absent flag counts as false.
    bool flag(std::string_view id) const { return matches.get_flag(id).value_or(false); }
    OfficeReportTexts report_texts() const {
        // Brace initialisation fills OfficeReportTexts's members in declaration order. The order
        // kategori, lead, p1, p2, p3 must therefore follow that struct.
        return {optional("kategori"), optional("lead"), optional("p1"), optional("p2"), optional("p3")};
    }
};

}  // namespace

const args::NestedSpec kOfficeSubcommands{true, kOfficeCommands};

Result<OfficeSubcommand, args::ParseError> office_subcommand_from_matches(const NestedCommand& nested) {
    const Values v{nested.matches};
    const std::string& name = nested.name;
    // handle_office passes an empty NestedCommand when none was parsed, and it ends here as
    // MissingSubcommand.
    if (name.empty())
        return Err(
            args::ParseError{args::ErrorKind::MissingSubcommand, "a subcommand is required but one was not provided"});
    if (name == "convert")
        return OfficeSubcommand{OfficeConvert{TRY(v.text("input")), v.optional("output"), v.optional("title"),
                                              v.optional("author"), v.flag("toc")}};
    if (name == "buat-docx")
        return OfficeSubcommand{OfficeBuatDocx{TRY(v.text("nama")), TRY(v.text("output")), v.optional("watermark")}};
    if (name == "buat-xlsx") return OfficeSubcommand{OfficeBuatXlsx{TRY(v.text("nama")), TRY(v.text("output"))}};
    if (name == "buat-pptx")
        return OfficeSubcommand{OfficeBuatPptx{TRY(v.text("nama")), TRY(v.text("output")), v.report_texts()}};
    if (name == "tte-docx")
        return OfficeSubcommand{OfficeTteDocx{TRY(v.text("berkas")), TRY(v.text("penandatangan")), TRY(v.text("peran")),
                                              v.optional("kunci"), TRY(v.text("output"))}};
    if (name == "sensor-pdp") return OfficeSubcommand{OfficeSensorPdp{TRY(v.text("berkas")), TRY(v.text("output"))}};
    if (name == "hitung-rumus") return OfficeSubcommand{OfficeHitungRumus{TRY(v.text("rumus")), TRY(v.text("data"))}};
    if (name == "buat-pdf")
        return OfficeSubcommand{OfficeBuatPdf{TRY(v.text("nama")), TRY(v.text("output")), v.report_texts()}};
    if (name == "buat-tex")
        return OfficeSubcommand{OfficeBuatTex{TRY(v.text("nama")), TRY(v.text("penulis")), TRY(v.text("output"))}};
    if (name == "markdown") return OfficeSubcommand{OfficeMarkdown{TRY(v.text("berkas")), TRY(v.text("output"))}};
    if (name == "md-pdf")
        return OfficeSubcommand{OfficeMdPdf{TRY(v.text("berkas")), v.optional("output"), v.optional("watermark")}};
    if (name == "kompilasi-docs") return OfficeSubcommand{OfficeKompilasiDocs{TRY(v.text("dir"))}};
    if (name == "baca-pdf") return OfficeSubcommand{OfficeBacaPdf{TRY(v.text("berkas")), v.optional("output")}};
    if (name == "batch-cetak")
        return OfficeSubcommand{OfficeBatchCetak{TRY(v.text("template")), TRY(v.text("data")), TRY(v.text("output")),
                                                 TRY(v.text("format")), v.optional("qr_field")}};
    if (name == "status") return OfficeSubcommand{OfficeStatus{}};
    return Err(unrecognized_subcommand(name));
}

// The if constexpr chain picks the handler for each alternative at compile time. kompilasi_docs
// gets no error stream.
int office_command(const OfficeSubcommand& command, std::FILE* out, std::FILE* err) {
    using namespace office_cli;
    return std::visit(
        [&](const auto& c) -> int {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, OfficeConvert>)
                return convert(c, out, err);
            else if constexpr (std::is_same_v<T, OfficeBuatDocx>)
                return buat_docx(c, out, err);
            else if constexpr (std::is_same_v<T, OfficeBuatXlsx>)
                return buat_xlsx(c, out, err);
            else if constexpr (std::is_same_v<T, OfficeBuatPptx>)
                return buat_pptx(c, out, err);
            else if constexpr (std::is_same_v<T, OfficeTteDocx>)
                return tte_docx(c, out, err);
            else if constexpr (std::is_same_v<T, OfficeSensorPdp>)
                return sensor_pdp(c, out, err);
            else if constexpr (std::is_same_v<T, OfficeHitungRumus>)
                return hitung_rumus(c, out, err);
            else if constexpr (std::is_same_v<T, OfficeBuatPdf>)
                return buat_pdf(c, out, err);
            else if constexpr (std::is_same_v<T, OfficeBuatTex>)
                return buat_tex(c, out, err);
            else if constexpr (std::is_same_v<T, OfficeMarkdown>)
                return markdown(c, out, err);
            else if constexpr (std::is_same_v<T, OfficeMdPdf>)
                return md_pdf(c, out, err);
            else if constexpr (std::is_same_v<T, OfficeKompilasiDocs>)
                return kompilasi_docs(c, out);
            else if constexpr (std::is_same_v<T, OfficeBacaPdf>)
                return baca_pdf(c, out, err);
            else if constexpr (std::is_same_v<T, OfficeBatchCetak>)
                return batch_cetak(c, out, err);
            else {
                // Every alternative without its own branch lands here, which today means only
                // OfficeStatus. A new alternative added to the variant without a branch would also
                // print the capability status and return 0.
                capability_status(out);
                return 0;
            }
        },
        command);
}

int handle_office(const CliCommand& command, const Cli&) {
    // A static empty command stands in when command.nested is null, so parsing still runs and
    // reports a missing subcommand instead of dereferencing null.
    static const NestedCommand kNoNestedCommand{};
    auto sub = office_subcommand_from_matches(command.nested ? *command.nested : kNoNestedCommand);
    if (!sub.is_ok()) return report_reader_error(sub.error());
    return office_command(sub.value(), stdout, stderr);
}

namespace office_cli {

void print_success(std::FILE* out, std::string_view line) {
    fmt::print(out, "{}\n", paint_for(out, line, tarvo::TextStyle{Colour::BrightGreen, true}));
}

// Prints without colour and always returns 1, so callers can write `return print_failure(...)`.
int print_failure(std::FILE* err, std::string_view line) {
    fmt::print(err, "{}\n", line);
    return 1;
}

// Kibibytes with one decimal; for example, 1536 bytes gives "1.5".
std::string kb_text(size_t bytes) { return fmt::format("{:.1f}", static_cast<double>(bytes) / 1024.0); }

// The extension is returned without its dot and in lower case. "Laporan.DOCX" gives "docx". A path
// with no extension, a trailing lone "." or an invalid UTF-8 extension gives "".
std::string path_extension(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.size() < 2 || !utf8_is_valid(extension)) return {};
    return utf8_to_lower(std::string_view(extension).substr(1));
}

// std::filesystem adds the dot when `extension` lacks one, so "a/b.md" with "pdf" or ".pdf" both
// give "a/b.pdf".
std::string with_extension(const std::string& path, std::string_view extension) {
    return std::filesystem::path(path).replace_extension(extension).string();
}

// `error` is written only on failure, with the OS text for the returned code.
bool write_whole_file(const std::string& path, std::string_view bytes, std::string& error) {
    int code = 0;
    if (write_file_bytes(path, bytes, code)) return true;
    error = os_error_text(code);
    return false;
}

// failure_prefix is joined directly to the error text, so it must end with its own separator. The
// status is 0 after a successful write and 1 otherwise.
int save_and_report(std::FILE* out, std::FILE* err, const std::string& path, std::string_view bytes,
                    std::string_view failure_prefix, std::string_view success_line) {
    std::string error;
    if (!write_whole_file(path, bytes, error)) return print_failure(err, std::string(failure_prefix) + error);
    print_success(out, success_line);
    return 0;
}

// `width` counts columns, and the two corners take one column each. Width 5 gives the left corner,
// three "═" and the right corner. A width of 2 or less adds no fill. Each "═" is several bytes in
// UTF-8, so the string's size differs from its width.
std::string frame_rule(std::string_view left, std::string_view right, size_t width) {
    std::string rule(left);
    for (size_t i = 2; i < width; ++i) rule += "═";
    return rule.append(right);
}

// The length is counted in code points, not bytes. For example, "abc" at width 5 with close "║"
// gives "abc  ║". Text longer than `width` is kept whole and gets no padding.
std::string pad_to(std::string_view text, size_t width, std::string_view close) {
    std::string line(text);
    for (size_t n = utf8_length(text); n < width; ++n) line += ' ';
    return line.append(close);
}

}  // namespace office_cli

}  // namespace tarvo
