// `office` / `dokumen`: the command line read into an OfficeSubcommand, and
// the nested commands run on files in a temporary folder, their outputs read
// back by the outside readers of each format when they are installed.
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_io.hpp"
#include "cli/args/parser.hpp"
#include "cli/solutions/office.hpp"
#include "office/zip.hpp"
#include "../child_process.hpp"
#include "screen_capture.hpp"

using namespace tarvo;
namespace fs = std::filesystem;
using testing_support::capture_screen;
using testing_support::CapturedScreen;
using testing_support::program_on_path;
using testing_support::run_child;

namespace {

Result<args::Matches, args::Exit> office_words(std::vector<std::string> words) {
    // "tarvo" takes the place of the program name, so the words given here are read as the
    // arguments after it.
    words.insert(words.begin(), "tarvo");
    return args::parse_command_line(cli_definition(), words);
}

// Takes the words through the parser, then cli_from_matches, then the nested command of the parsed
// Cli, and returns the OfficeSubcommand variant. Each step uses a non-fatal EXPECT, so the failing
// step is named in the report.
OfficeSubcommand office_read(const std::vector<std::string>& words) {
    auto matches = office_words(words);
    EXPECT_TRUE(matches.is_ok()) << (matches.is_ok() ? "" : matches.error().text);
    auto cli = cli_from_matches(matches.release_value());
    EXPECT_TRUE(cli.is_ok());
    auto command = office_subcommand_from_matches(*cli.value().command->nested);
    EXPECT_TRUE(command.is_ok());
    return command.release_value();
}

}  // namespace

TEST(OfficeCommandLine, ReadsEveryNestedCommandUnderBothParents) {
    // Both parent words must yield the same variants and defaults. Optional fields the line leaves
    // out stay empty, while defaults such as "Dokumen Baru", "dokumen.docx" and the data
    // "100\n200\n300" are filled in.
    for (std::string parent : {"office", "dokumen"}) {
        SCOPED_TRACE(parent);
        const auto convert = std::get<OfficeConvert>(office_read({parent, "convert", "a.md"}));
        EXPECT_EQ(convert.input, "a.md");
        EXPECT_FALSE(convert.output || convert.title || convert.author || convert.toc);
        EXPECT_TRUE(std::get<OfficeConvert>(office_read({parent, "convert", "a.md", "--toc"})).toc);
        const auto docx = std::get<OfficeBuatDocx>(office_read({parent, "buat-docx"}));
        EXPECT_EQ(docx.nama, "Dokumen Baru");
        EXPECT_EQ(docx.output, "dokumen.docx");
        EXPECT_FALSE(docx.watermark);
        const auto xlsx = std::get<OfficeBuatXlsx>(office_read({parent, "buat-xlsx", "-n", "X"}));
        EXPECT_EQ(xlsx.nama, "X");
        EXPECT_EQ(xlsx.output, "laporan.xlsx");
        const auto pptx = std::get<OfficeBuatPptx>(office_read({parent, "buat-pptx", "--lead", "L", "--p3", "T"}));
        EXPECT_EQ(pptx.output, "presentasi.pptx");
        EXPECT_EQ(pptx.texts.lead, "L");
        EXPECT_EQ(pptx.texts.p3, "T");
        EXPECT_FALSE(pptx.texts.kategori);
        const auto tte = std::get<OfficeTteDocx>(office_read({parent, "tte-docx", "s.docx", "-p", "X"}));
        EXPECT_EQ(tte.penandatangan, "X");
        EXPECT_EQ(tte.peran, "Direktur Utama");
        EXPECT_FALSE(tte.kunci);
        EXPECT_EQ(tte.output, "dokumen_signed.html");
        EXPECT_EQ(std::get<OfficeSensorPdp>(office_read({parent, "sensor-pdp", "a.txt"})).output,
                  "dokumen_redacted.txt");
        const auto rumus = std::get<OfficeHitungRumus>(office_read({parent, "hitung-rumus", "-r", "=SUM(A1:A3)"}));
        EXPECT_EQ(rumus.data, "100\n200\n300");
        EXPECT_EQ(std::get<OfficeBuatPdf>(office_read({parent, "buat-pdf"})).nama, "Dokumen PDF");
        EXPECT_EQ(std::get<OfficeMarkdown>(office_read({parent, "markdown", "a.md"})).output, "output.html");
        EXPECT_FALSE(std::get<OfficeMdPdf>(office_read({parent, "md-pdf", "catatan.md"})).output);
        EXPECT_EQ(std::get<OfficeKompilasiDocs>(office_read({parent, "kompilasi-docs"})).dir,
                  "./agen_kantor_digital/proyek");
        EXPECT_FALSE(std::get<OfficeBacaPdf>(office_read({parent, "baca-pdf", "a.pdf"})).output);
        EXPECT_TRUE(std::holds_alternative<OfficeStatus>(office_read({parent, "status"})));
    }
}

TEST(OfficeCommandLine, ParserRefusesIncompleteOrMisspelledLines) {
    // A missing input, a value given to the --toc flag, a formula given without -r, an empty
    // md-pdf path, an option the command does not take and the unknown "cetak" are all refused by
    // the parser itself.
    const std::vector<std::vector<std::string>> refused = {
        {"office", "convert"},  {"office", "convert", "a.md", "--toc=yes"}, {"office", "hitung-rumus", "=SUM(A1)"},
        {"office", "tte-docx"}, {"office", "buat-pptx", "-k", "x"},         {"dokumen", "md-pdf", ""},
        {"dokumen", "cetak"},
    };
    for (const auto& words : refused) EXPECT_FALSE(office_words(words).is_ok()) << words.back();
}

TEST(OfficeCommandLine, ReaderNamesWhatIsMissing) {
    // These NestedCommands are built by hand and skip the parser. A bare buat-docx fails on nama,
    // so the reader expects every argument to be present and the defaults come from the parser.
    const NestedCommand none{};
    EXPECT_EQ(office_subcommand_from_matches(none).error().message,
              "a subcommand is required but one was not provided");
    const NestedCommand unknown{"cetak", {}};
    EXPECT_EQ(office_subcommand_from_matches(unknown).error().message, "the subcommand 'cetak' wasn't recognized");
    const NestedCommand bare{"buat-docx", {}};
    EXPECT_EQ(office_subcommand_from_matches(bare).error().message,
              "the following required argument was not provided: nama");
}

namespace {

class OfficeFiles : public ::testing::Test {
protected:
    // Each test gets its own mkdtemp folder, so the relative outputs and tool runs of different
    // tests never meet.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvo-office-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(std::string_view name) const { return (dir / name).string(); }
    // Creates any missing parent folders first and writes in binary mode, so zip entry bytes and a
    // non-UTF-8 byte are stored unchanged.
    void write(std::string_view name, std::string_view text) const {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string contents(std::string_view name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs office_command with captured streams and returns its exit code together with the stdout
    // and stderr text.
    static CapturedScreen run(const OfficeSubcommand& command) {
        return capture_screen([&](std::FILE* out, std::FILE* err) { return office_command(command, out, err); });
    }
    // The output of an outside reader; skips the test when it is not installed.
    std::string tool(const std::vector<std::string>& argv) const {
        // A program is available if it is found on PATH or given as an existing path, as
        // /usr/bin/python3 is. Otherwise the reason goes into skipped and an empty string is
        // returned. The helper cannot skip by itself, because GTEST_SKIP only returns from the
        // function it is written in.
        const std::string& program = argv.front();
        if (!program_on_path(program) && !fs::exists(program)) {
            skipped = program + " is not installed";
            return {};
        }
        // The tool runs with dir as its working folder. A non-zero exit fails the test through
        // EXPECT_EQ, which is how qpdf --check and xmllint verdicts are enforced without reading
        // their output.
        auto r = run_child(argv, {.cwd = dir.string()});
        EXPECT_EQ(r.status, 0) << r.out;
        return r.out;
    }
    std::string python(const std::string& code, const std::string& file) const {
        // Runs only the first line of the script, its import statement, as a probe. If the module
        // or interpreter is missing, the test is skipped rather than failed. The file then reaches
        // the full script as sys.argv[1].
        if (run_child({"/usr/bin/python3", "-c", code.substr(0, code.find('\n'))}).status != 0) {
            skipped = "the python reader is not installed";
            return {};
        }
        return tool({"/usr/bin/python3", "-c", code, file});
    }

    fs::path dir;
    // mutable lets the const helpers record why a tool is missing. The record is acted on only
    // when a test body reaches SKIP_WITHOUT_TOOL.
    mutable std::string skipped;
};

// The do/while(0) wrapper makes the macro a single statement. It must be written in the test body
// after the tool calls so that GTEST_SKIP returns from the test itself.
#define SKIP_WITHOUT_TOOL()                            \
    do {                                               \
        if (!skipped.empty()) GTEST_SKIP() << skipped; \
    } while (0)

}  // namespace

TEST_F(OfficeFiles, CreationCommandsWriteTheirFormatsOrFailWithTheSystemsError) {
    // The upper-case .DOCX extension still selects the binary package, which starts with the zip
    // signature "PK". The size is printed with one decimal, as the \d+\.\d pattern requires.
    auto docx = run(OfficeBuatDocx{"Dokumen Baru", path("d.DOCX"), "RAHASIA"});
    EXPECT_EQ(docx.code, 0) << docx.err;
    EXPECT_TRUE(RE2::FullMatch(docx.out, "✅ Dokumen Biner Word OpenXML 'Dokumen Baru' berhasil dibuat di "
                                        ".*d\\.DOCX \\(\\d+\\.\\d KB\\)\n"))
        << docx.out;
    EXPECT_TRUE(contents("d.DOCX").starts_with("PK"));
    const std::string html_docx = path("d.doc");
    // A .doc target takes the HTML print-preview path and prints the exact path it wrote.
    EXPECT_EQ(run(OfficeBuatDocx{"Dokumen Baru", html_docx, std::nullopt}).out,
              "✅ Pratinjau Cetak Dokumen Word 'Dokumen Baru' berhasil dibuat di " + html_docx + "\n");
    EXPECT_NE(contents("d.doc").find("KEDAULATAN DIGITAL"), std::string::npos);

    // An .xlsx command aimed at a .txt file writes CSV text, with the amounts kept as formatted
    // strings.
    EXPECT_EQ(run(OfficeBuatXlsx{"Laporan", path("l.txt")}).code, 0);
    EXPECT_EQ(contents("l.txt"), "Kategori,Pendapatan\nQ1 Enterprise,Rp 150.000.000\nQ2 Retail,Rp 85.000.000\n");

    // A path with no extension gets the presentation package, and an HTML viewer is written beside
    // it as deck.html.
    auto deck = run(OfficeBuatPptx{"Presentasi", path("deck"), {}});
    EXPECT_EQ(deck.code, 0) << deck.err;
    EXPECT_TRUE(contents("deck").starts_with("PK"));
    EXPECT_NE(contents("deck.html")
                  .find("Kategori: Enterprise Raverazad Systems • Lead: agen_orkestrator (Lead AI "
                        "Specialist)"),
              std::string::npos);
    EXPECT_EQ(run(OfficeBuatPptx{"Presentasi", path("tayang.html"), {}}).code, 0);
    EXPECT_TRUE(contents("tayang.html").starts_with("<!DOCTYPE")) << "the viewer replaces the package";

    // The PDF command writes PDF bytes whatever extension the target has.
    EXPECT_EQ(run(OfficeBuatPdf{"Dokumen PDF", path("r.txt"), {}}).code, 0);
    EXPECT_TRUE(contents("r.txt").starts_with("%PDF-"));

    // Every target sits in the missing folder "no", so each write fails. The message prefix
    // depends on the target's extension: .docx against .html, and .xlsx against .csv.
    const struct {
        OfficeSubcommand command;
        const char* line;
    } failures[] = {
        {OfficeBuatDocx{"x", path("no/x.docx"), std::nullopt}, "❌ Gagal menulis berkas biner .DOCX: "},
        {OfficeBuatDocx{"x", path("no/x.html"), std::nullopt}, "❌ Gagal menulis berkas HTML: "},
        {OfficeBuatXlsx{"x", path("no/x.xlsx")}, "❌ Gagal menulis berkas biner .XLSX: "},
        {OfficeBuatXlsx{"x", path("no/x.csv")}, "❌ Gagal menulis berkas CSV: "},
        {OfficeBuatPptx{"x", path("no/x.pptx"), {}}, "❌ Gagal menulis berkas biner .PPTX: "},
        {OfficeBuatPdf{"x", path("no/x.pdf"), {}}, "❌ Gagal menulis berkas PDF: "},
    };
    // A failure exits 1, prints nothing on stdout, and writes its prefix followed by the system's
    // error text to stderr.
    for (const auto& f : failures) {
        const auto s = run(f.command);
        EXPECT_EQ(s.code, 1);
        EXPECT_EQ(s.out, "");
        EXPECT_EQ(s.err, std::string(f.line) + "No such file or directory\n");
    }
}

TEST_F(OfficeFiles, WordDocumentReadsBackWithItsHeadingParagraphAndBullets) {
    ASSERT_EQ(run(OfficeBuatDocx{"Dokumen Baru", path("d.docx"), std::nullopt}).code, 0);
    // python-docx prints each paragraph as "style|text". The checks use find, so extra paragraphs
    // do not matter.
    const std::string text = python(
        "import docx, sys\n"
        "d = docx.Document(sys.argv[1])\n"
        "for p in d.paragraphs: print(p.style.name + '|' + p.text)\n",
        path("d.docx"));
    // The skip check sits after the reader call, because only that call can set skipped.
    SKIP_WITHOUT_TOOL();
    EXPECT_NE(text.find("Heading 1|Dokumen Baru\n"), std::string::npos) << text;
    EXPECT_NE(text.find("|Dokumen ini dibuat secara otomatis dengan VivazErarev Enterprise Suite.\n"),
              std::string::npos);
    EXPECT_NE(text.find("|Kinerja tinggi & kompatibel 100% dengan Microsoft Word (ECMA-376 OpenXML).\n"),
              std::string::npos);
    EXPECT_NE(text.find("|Dukungan tabel multi-kolom, gaya font, dan template mail-merge dinamis.\n"),
              std::string::npos);
}

TEST_F(OfficeFiles, WorkbookReadsBackWithItsNumbers) {
    auto made = run(OfficeBuatXlsx{"Laporan", path("l.xlsx")});
    EXPECT_TRUE(made.out.starts_with("✅ Lembar Kerja Biner Excel OpenXML 'Laporan' berhasil dibuat di ")) << made.out;
    const std::string cells = python(
        "import openpyxl, sys\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "for row in ws.iter_rows(values_only=True): print(*row, sep='/')\n",
        path("l.xlsx"));
    SKIP_WITHOUT_TOOL();
    // openpyxl returns the amounts as plain integers, unlike the "Rp 150.000.000" strings of the
    // CSV variant, so the workbook stores them as numbers.
    EXPECT_EQ(cells, "Kategori/Pendapatan\nQ1 Enterprise/150000000\nQ2 Retail/85000000\n");
}

TEST_F(OfficeFiles, ReportPdfPassesTheCheckerAndCarriesItsSeal) {
    ASSERT_EQ(run(OfficeBuatPdf{"Dokumen PDF", path("r.pdf"), {}}).code, 0);
    // qpdf --check is judged only by its exit status inside tool, and pdftotext's "-" sends the
    // text to stdout.
    tool({"qpdf", "--check", path("r.pdf")});
    const std::string text = tool({"pdftotext", "-layout", path("r.pdf"), "-"});
    SKIP_WITHOUT_TOOL();
    EXPECT_NE(text.find("KANTOR DIGITAL BERDAULAT - LAPORAN PROGRES EKSEKUTIF"), std::string::npos) << text;
    // FNV-1a 64 of "Dokumen PDF".
    EXPECT_NE(text.find("ZErI-SHA256-71be54d1953891ee"), std::string::npos) << text;
    EXPECT_NE(text.find("Otentikasi Argon2id & Session Guard Mandiri"), std::string::npos);
    // The seal of the empty name is the hash's offset basis; the lead option reaches table and seal.
    ASSERT_EQ(run(OfficeBuatPdf{"", path("kosong.pdf"), {.lead = "Sari"}}).code, 0);
    const std::string empty = tool({"pdftotext", "-layout", path("kosong.pdf"), "-"});
    EXPECT_NE(empty.find("ZErI-SHA256-cbf29ce484222325 | Lead: Sari"), std::string::npos) << empty;
}

TEST_F(OfficeFiles, FormulasEvaluateOverTheTypedTable) {
    const struct {
        const char* formula;
        const char* data;
        const char* result;
    } cases[] = {
        {"=SUM(A1:A3)", "100\n200\n300", "600"},
        {"SUM(A1:A3)", "100\n200\n300", "600"},
        {"=2*3+A1", "100\n200\n300", "106"},
        {"=IF(A3>250,\"besar\",\"kecil\")", "100\n200\n300", "besar"},
        {"=VLOOKUP(\"jeruk\",A1:B3,2)*2", "apel,5\\njeruk,7\\r\\nmangga,9", "14"},
    };
    for (const auto& c : cases) {
        const auto s = run(OfficeHitungRumus{c.formula, c.data});
        EXPECT_EQ(s.out, std::string("📐 Rumus : ") + c.formula + "\n📊 Hasil : " + c.result + "\n") << s.err;
    }
    // An unsupported function still exits 0. Nothing reaches stdout, and the error line names the
    // whole formula.
    const auto rejected = run(OfficeHitungRumus{"=FOO(1)", "1"});
    EXPECT_EQ(rejected.code, 0);
    EXPECT_EQ(rejected.out, "");
    EXPECT_EQ(rejected.err, "❌ Gagal evaluasi rumus: Rumus tidak didukung: =FOO(1)\n");
}

TEST_F(OfficeFiles, MarkdownBecomesHtmlAndPdfBesideItsSource) {
    write("notes.md", "# Judul Catatan\n\nIsi **tebal**.\n");
    // OfficeMarkdown writes HTML even when the target ends in .pdf, as the <strong> markup in
    // hasil.pdf shows.
    auto html = run(OfficeMarkdown{path("notes.md"), path("hasil.pdf")});
    EXPECT_EQ(html.out, "✅ Markdown '" + path("notes.md") + "' berhasil dikonversi ke " + path("hasil.pdf") + "\n");
    EXPECT_NE(contents("hasil.pdf").find("<strong>tebal</strong>"), std::string::npos);

    // With no output given, md-pdf writes notes.pdf beside notes.md. The watermark text appears in
    // the PDF bytes.
    auto pdf = run(OfficeMdPdf{path("notes.md"), std::nullopt, "RAHASIA"});
    EXPECT_TRUE(RE2::FullMatch(pdf.out, "✅ \\[Tarvo-Lang Native\\] Dokumen PDF '.*notes\\.pdf' berhasil "
                                       "dikompilasi \\(\\d+\\.\\d KB\\)\n"))
        << pdf.out;
    EXPECT_NE(contents("notes.pdf").find("RAHASIA"), std::string::npos);
    // A source with no extension gets ".pdf" appended, so bare becomes bare.pdf.
    write("bare", "# Tanpa Ekstensi\n");
    EXPECT_EQ(run(OfficeMdPdf{path("bare"), std::nullopt, std::nullopt}).code, 0);
    EXPECT_TRUE(fs::exists(dir / "bare.pdf"));

    const auto missing = run(OfficeMarkdown{path("tidak.md"), path("x.html")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "❌ Gagal membaca berkas Markdown: No such file or directory\n");
    // \xe9 at the end of the file is not valid UTF-8, and md-pdf refuses the file with exit code
    // 1.
    write("latin1.md", "caf\xe9");
    EXPECT_EQ(run(OfficeMdPdf{path("latin1.md"), std::nullopt, std::nullopt}).code, 1);
    const auto unwritable = run(OfficeMdPdf{path("notes.md"), path("no/x.pdf"), std::nullopt});
    EXPECT_EQ(unwritable.err, "❌ Gagal menulis berkas PDF '" + path("no/x.pdf") + "': No such file or directory\n");
}

TEST_F(OfficeFiles, PdfTextIsPrintedOrSavedAndANonPdfIsRefused) {
    write("nota.md", "# Nota Belanja\n\nTotal Rp 50.000\n");
    ASSERT_EQ(run(OfficeMdPdf{path("nota.md"), std::nullopt, std::nullopt}).code, 0);
    // Without an output path, the text is printed between a header and a closing rule of 32 '='
    // signs.
    const auto shown = run(OfficeBacaPdf{path("nota.pdf"), std::nullopt});
    EXPECT_TRUE(shown.out.starts_with("\n=== HASIL EKSTRAKSI TEKS PDF ===\n")) << shown.out;
    EXPECT_NE(shown.out.find("Total Rp 50.000"), std::string::npos);
    EXPECT_TRUE(shown.out.ends_with("\n" + std::string(32, '=') + "\n\n"));
    const auto saved = run(OfficeBacaPdf{path("nota.pdf"), path("nota.txt")});
    EXPECT_EQ(saved.out, "✅ Teks PDF berhasil diekstrak dan disimpan ke " + path("nota.txt") + "\n");
    EXPECT_NE(contents("nota.txt").find("Nota Belanja"), std::string::npos);

    // A readable file without the %PDF header is refused with exit 1. A missing file fails
    // earlier, with the read error prefix.
    write("teks.txt", "bukan pdf");
    const auto refused = run(OfficeBacaPdf{path("teks.txt"), std::nullopt});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err,
              "❌ Gagal mengekstrak teks PDF: Bukan berkas PDF yang valid (magic header %PDF tidak ditemukan)\n");
    EXPECT_TRUE(run(OfficeBacaPdf{path("tidak.pdf"), std::nullopt})
                    .err.starts_with("❌ Gagal mengekstrak teks PDF: Gagal membaca berkas PDF: "));
}

TEST_F(OfficeFiles, DocumentationFoldersCompileIntoPdfsAndOneBookPerProject) {
    // Projects are written beta first but reported in sorted order. Only lower-case .md files
    // directly inside docs/ are compiled, so C.MD and sub/d.md are skipped. alfa has only a .txt
    // file yet still gets a master book, and tanpa_docs, which has no docs folder, is not listed.
    write("proyek/beta/docs/b.md", "# Bab B\n\nteks b\n");
    write("proyek/beta/docs/a.md", "# Bab A\n\nteks a\n");
    write("proyek/beta/docs/C.MD", "# besar\n");
    write("proyek/beta/docs/sub/d.md", "# dalam\n");
    write("proyek/alfa/docs/catatan.txt", "bukan markdown");
    write("proyek/tanpa_docs/x.md", "# x\n");
    const auto s = run(OfficeKompilasiDocs{path("proyek")});
    const std::string rule = std::string(60, '=') + "\n";
    // The total is 4: alfa's book, plus beta's a.pdf, b.pdf and book.
    EXPECT_EQ(s.out, rule + "  🚀 VIVAZERAREV NATIVE MARKDOWN-TO-PDF COMPILER\n" + rule +
                         "📂 Memproses Proyek: alfa\n"
                         "  [👑] Native Master Book PDF: 00_BUKU_DOKUMEN_LENGKAP.pdf\n"
                         "📂 Memproses Proyek: beta\n"
                         "  [✓] Native PDF: a.pdf\n"
                         "  [✓] Native PDF: b.pdf\n"
                         "  [👑] Native Master Book PDF: 00_BUKU_DOKUMEN_LENGKAP.pdf\n" +
                         rule + "✅ Kompilasi Selesai: 4 berkas PDF resmi diterbitkan 100% Native Tarvo-Lang!\n" + rule +
                         "\n");
    EXPECT_FALSE(fs::exists(dir / "proyek/beta/docs/C.pdf"));
    EXPECT_FALSE(fs::exists(dir / "proyek/beta/docs/sub/d.pdf"));
    const std::string book = contents("proyek/beta/docs/00_BUKU_DOKUMEN_LENGKAP.pdf");
    // The master book keeps the chapters in file-name order, so Bab A comes before Bab B.
    EXPECT_LT(book.find("Bab A"), book.find("Bab B"));
    EXPECT_NE(book.find("BUKU DOKUMEN LENGKAP - beta"), std::string::npos);

    // A folder that does not exist is no error. The command exits 0 and reports 0 files.
    const auto nothing = run(OfficeKompilasiDocs{path("tidak-ada")});
    EXPECT_EQ(nothing.code, 0);
    EXPECT_NE(nothing.out.find("✅ Kompilasi Selesai: 0 berkas"), std::string::npos);
}

TEST_F(OfficeFiles, SigningSealsTheNamedFilesDigestWithTheChosenKey) {
    write("surat.txt", "abc");
    const auto signed_once = run(OfficeTteDocx{path("surat.txt"), "Sari", "Direktur Utama", "k1", path("s1.html")});
    EXPECT_EQ(signed_once.code, 0) << signed_once.err;
    std::string seal;
    // The 64-hex-digit seal is captured for the checks that follow. The page must also show the
    // source file's name and the SHA-256 of its contents.
    ASSERT_TRUE(RE2::FullMatch(signed_once.out,
                               "🛡️ DOKUMEN BERHASIL DITANDATANGANI SECARA ELEKTRONIK \\(TTE\\)\n"
                               "  Penandatangan : Sari \\(Direktur Utama\\)\n"
                               "  Segel Digital : ([0-9a-f]{64})\n"
                               "  Tersimpan di  : .*s1\\.html\n",
                               &seal))
        << signed_once.out;
    const std::string page = contents("s1.html");
    // SHA-256 of "abc".
    EXPECT_NE(page.find("Berkas: surat.txt (SHA-256 "
                        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad)"),
              std::string::npos);
    EXPECT_NE(page.find("TERTANDA SECARA ELEKTRONIK"), std::string::npos);
    // The page carries only the first 16 hex digits of the seal.
    EXPECT_NE(page.find(seal.substr(0, 16)), std::string::npos);

    // The same file signed with key k2 must not produce the k1 seal, so the key enters the seal.
    const auto other_key = run(OfficeTteDocx{path("surat.txt"), "Sari", "Direktur Utama", "k2", path("s2.html")});
    EXPECT_EQ(other_key.out.find(seal), std::string::npos);
    ::setenv("TARVO_DOCUMENT_SIGNING_KEY", "kunci-penerapan", 1);
    const auto configured = run(OfficeTteDocx{path("surat.txt"), "Sari", "Direktur", std::nullopt, path("s3.html")});
    ::unsetenv("TARVO_DOCUMENT_SIGNING_KEY");
    EXPECT_EQ(configured.code, 0);
    EXPECT_EQ(configured.out.find("kunci-penerapan"), std::string::npos) << "the key is never shown";

    // A missing source exits 1 before anything is written, so s4.html never appears.
    const auto missing = run(OfficeTteDocx{path("tidak.docx"), "Sari", "Direktur", "k1", path("s4.html")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "❌ Gagal membaca berkas sumber: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir / "s4.html"));
}

TEST_F(OfficeFiles, MaskingHidesPersonalDataInTheWrittenCopy) {
    write("data.txt", "NIK 3174012345678901, HP 081234567890, surel budi.santoso@contoh.co.id, a@b.id\n");
    const auto s = run(OfficeSensorPdp{path("data.txt"), path("sensor.txt")});
    EXPECT_EQ(s.out, "🔒 REDAKSI DATA SENSITIF BERHASIL (UU PDP NO. 27/2022)\n  Berkas Asli   : " + path("data.txt") +
                         "\n  Berkas Sensor : " + path("sensor.txt") + "\n");
    EXPECT_EQ(contents("sensor.txt"), "NIK 317401******8901, HP 0812****7890, surel b***o@contoh.co.id, a@b.id\n");
    EXPECT_EQ(run(OfficeSensorPdp{path("tidak.txt"), path("x.txt")}).err,
              "❌ Gagal membaca berkas sumber: No such file or directory\n");
    // Read and write failures get different prefixes, which tells the two apart.
    EXPECT_EQ(run(OfficeSensorPdp{path("data.txt"), path("no/x.txt")}).err,
              "❌ Gagal menulis hasil redaksi: No such file or directory\n");
}

TEST_F(OfficeFiles, ConversionTakesTheRoadOfTheExtensions) {
    write("Laporan.MD", "# Laporan\n\n## Bagian\n\nisi\n");
    // The .MD extension is matched without regard to case. With no output given, the target is the
    // same stem with .pdf.
    const auto pdf = run(OfficeConvert{path("Laporan.MD"), std::nullopt, std::nullopt, std::nullopt, true});
    EXPECT_EQ(pdf.code, 0) << pdf.err;
    EXPECT_NE(pdf.out.find("  Target    : " + path("Laporan.pdf") + "\n"), std::string::npos) << pdf.out;
    EXPECT_NE(pdf.out.find("  Opsi      : Daftar Isi Otomatis (--toc) DIAKTIFKAN\n"), std::string::npos);
    EXPECT_NE(pdf.out.find("  Format    : PDF Vektor Asli (ISO 32000-1)\n"), std::string::npos);
    // The size line is rebuilt from the file actually written: bytes, and KB to two decimals.
    const size_t size = fs::file_size(dir / "Laporan.pdf");
    EXPECT_NE(pdf.out.find(fmt::format("  Ukuran    : {} bytes ({:.2f} KB)\n", size, size / 1024.0)),
              std::string::npos);
    EXPECT_TRUE(RE2::PartialMatch(pdf.out, "  Durasi    : \\d+\\.\\d\\d ms\n"));

    const auto epub = run(OfficeConvert{path("Laporan.MD"), path("l.epub"), "Buku Laporan", "Sari", false});
    EXPECT_NE(epub.out.find("  Format    : Buku Digital EPUB 3.2 (IDPF OCF)\n"), std::string::npos) << epub.err;
    // The EPUB is opened with the project's own zip reader. Its mimetype entry must hold the EPUB
    // media type.
    auto book = office::zip_list_entries(contents("l.epub"));
    ASSERT_TRUE(book.is_ok());
    EXPECT_EQ(office::zip_entry_text(book.value(), "mimetype"), "application/epub+zip");
    const auto docx = run(OfficeConvert{path("Laporan.MD"), path("l.docx"), std::nullopt, std::nullopt, false});
    EXPECT_NE(docx.out.find("Microsoft Word Document (ECMA-376)"), std::string::npos);
    EXPECT_TRUE(contents("l.docx").starts_with("PK"));
    // An upper-case .HTM target selects HTML, and a target with no extension falls back to PDF.
    EXPECT_EQ(run(OfficeConvert{path("Laporan.MD"), path("l.HTM"), std::nullopt, std::nullopt, false}).code, 0);
    EXPECT_NE(contents("l.HTM").find("<h1>Laporan</h1>"), std::string::npos);
    EXPECT_EQ(run(OfficeConvert{path("Laporan.MD"), path("hasil"), std::nullopt, std::nullopt, false}).code, 0);
    EXPECT_TRUE(contents("hasil").starts_with("%PDF-"));

    write("laporan.docx", "isi apa saja");
    write("catatan", "teks");
    fs::create_directory(dir / "folder.md");
    const struct {
        OfficeConvert command;
        const char* err;
    } refused[] = {
        {{path("laporan.docx"), std::nullopt, std::nullopt, std::nullopt, false},
         "❌ Format masukan 'docx' belum didukung oleh pipeline konversi.\n"},
        {{path("catatan"), std::nullopt, std::nullopt, std::nullopt, false},
         "❌ Format masukan '' belum didukung oleh pipeline konversi.\n"},
        {{path("Laporan.MD"), path("buku.txt"), std::nullopt, std::nullopt, false},
         "❌ Format keluaran 'txt' tidak didukung untuk masukan Markdown.\n"},
        {{path("folder.md"), path("buku.txt"), std::nullopt, std::nullopt, false},
         "❌ Gagal membaca berkas Markdown: Is a directory\n"},
        {{path("Laporan.MD"), path("no/x.pdf"), std::nullopt, std::nullopt, false},
         "❌ Gagal menyimpan PDF: No such file or directory\n"},
    };
    // A refused conversion still exits 0 and prints the header, but never the "✨" success line.
    for (const auto& r : refused) {
        const auto s = run(r.command);
        EXPECT_EQ(s.code, 0);
        EXPECT_EQ(s.err, r.err);
        EXPECT_NE(s.out.find("KONVERSI DOKUMEN BERDAULAT"), std::string::npos);
        EXPECT_EQ(s.out.find("✨"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir / "laporan.pdf"));
    // A missing input is reported before the header, so stdout stays empty.
    const auto missing = run(OfficeConvert{path("tidak.md"), std::nullopt, std::nullopt, std::nullopt, false});
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "❌ Berkas masukan tidak ditemukan: " + path("tidak.md") + "\n");
}

TEST(OfficeStatus, PrintsTheSameThirtyLinesAnywhere) {
    const auto s =
        capture_screen([](std::FILE* out, std::FILE* err) { return office_command(OfficeStatus{}, out, err); });
    EXPECT_EQ(s.code, 0);
    std::vector<std::string> lines;
    std::istringstream in(s.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The status text is fixed: 30 lines, 6 of them empty, with exact text at indexes 3 and 26.
    ASSERT_EQ(lines.size(), 30u) << s.out;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 6);
    EXPECT_EQ(lines[3], "║     100% Native C++ Murni Tanpa Ketergantungan Eksternal (Zero Third-Party Libraries) ║");
    EXPECT_EQ(lines[26], "   Status       : PRODUKSI (AKTIF)");
}

TEST_F(OfficeFiles, MailMergePacksOnePdfPerRecordWithItsQrCode) {
    write("t.md", "# Surat untuk {{nama}}\n\nKode verifikasi: {{kode}}\n");
    write("d.csv", "nama,kode\nBudi Santoso,TRV-0001\nSari Dewi,TRV-0002\nAni Lestari,TRV-0003\n");
    // The template uses {{nama}} and {{kode}} placeholders. "kode" names the CSV column that is
    // encoded as each document's QR code.
    const auto s = run(OfficeBatchCetak{path("t.md"), path("d.csv"), path("batch_output.zip"), "pdf", "kode"});
    EXPECT_EQ(s.code, 0) << s.err;
    std::string rule;
    for (int i = 0; i < 86; ++i) rule += "═";
    // The box is 86 '═' characters wide. Its exact head is compared as a prefix, and the
    // timing-dependent rest is matched by a pattern.
    const std::string head = "\n╔" + rule +
                             "╗\n║  🖨️  VIVAZERAREV BATCH DOCUMENT ENGINE (MAIL MERGE MASSAL BERDAULAT)" +
                             std::string(18, ' ') + "║\n╚" + rule + "╝\n";
    ASSERT_TRUE(s.out.starts_with(head)) << s.out;
    // "3 records" counts the data rows only, without the header line.
    EXPECT_TRUE(RE2::FullMatch(s.out.substr(head.size()),
                               "  Template  : .*t\\.md\n  Data CSV  : .*d\\.csv \\(3 records\\)\n"
                               "  Target    : .*batch_output\\.zip\n  Format    : PDF\n\n✨ Cetak Massal Selesai!\n"
                               "  Total Dokumen : 3 berkas\n  Kecepatan     : \\d+\\.\\d dok/detik\n"
                               "  Durasi        : \\d+ ms\n  Ukuran ZIP    : \\d+\\.\\d KB\n\n"))
        << s.out;
    auto entries = office::zip_list_entries(contents("batch_output.zip"));
    ASSERT_TRUE(entries.is_ok()) << entries.error();
    ASSERT_EQ(entries.value().size(), 3u);
    const char* names[] = {"Budi Santoso", "Sari Dewi", "Ani Lestari"};
    // Entries follow the CSV order and are named dokumen_0001.pdf and on. Each one is copied into
    // dir so the outside tools can read it.
    for (size_t i = 0; i < 3; ++i) {
        const office::ZipEntry& entry = entries.value()[i];
        const std::string kode = "TRV-000" + std::to_string(i + 1);
        ASSERT_EQ(entry.path, "dokumen_000" + std::to_string(i + 1) + ".pdf");
        write(entry.path, entry.bytes);
        EXPECT_NE(tool({"pdftotext", path(entry.path), "-"}).find(std::string("Surat untuk ") + names[i]),
                  std::string::npos);
        // -singlefile writes halaman.png without a page suffix. zbarimg -q --raw then prints only
        // the decoded QR text and a newline, which must equal the record's kode.
        tool({"pdftoppm", "-r", "150", "-png", "-singlefile", path(entry.path), path("halaman")});
        const std::string decoded = tool({"zbarimg", "-q", "--raw", path("halaman.png")});
        SKIP_WITHOUT_TOOL();
        EXPECT_EQ(decoded, kode + "\n");
    }
}

TEST_F(OfficeFiles, CsvConvertsToATablePdfAndLatexToItsPreview) {
    write("tabel.csv", "Produk,Harga\nBeras,75000\n");
    // A CSV input becomes a table PDF named after its stem, here tabel.pdf.
    const auto pdf = run(OfficeConvert{path("tabel.csv"), std::nullopt, "Daftar Harga", std::nullopt, false});
    EXPECT_NE(pdf.out.find("  Format    : PDF Vektor Tabel dari CSV\n"), std::string::npos) << pdf.err;
    EXPECT_TRUE(contents("tabel.pdf").starts_with("%PDF-"));
    // CSV to xlsx is refused, and no file is left behind.
    const auto xlsx = run(OfficeConvert{path("tabel.csv"), path("tabel.xlsx"), std::nullopt, std::nullopt, false});
    EXPECT_EQ(xlsx.err, "❌ Konversi dari CSV ke 'xlsx' belum didukung.\n");
    EXPECT_FALSE(fs::exists(dir / "tabel.xlsx"));

    const auto tex = run(OfficeBuatTex{"Makalah", "Sari", path("m.tex")});
    EXPECT_EQ(tex.out, "✅ Makalah LaTeX 'Makalah' berhasil dibuat di " + path("m.tex") + "\n");
    EXPECT_NE(contents("m.tex").find("\\nabla \\times \\mathbf{B}"), std::string::npos);
    EXPECT_EQ(run(OfficeBuatTex{"x", "y", path("no/m.html")}).err,
              "❌ Gagal menulis berkas LaTeX/HTML: No such file or directory\n");
}

TEST_F(OfficeFiles, PackagesHoldWellFormedXmlParts) {
    // The names contain <, > and &, so every XML part must escape them to stay well-formed.
    ASSERT_EQ(run(OfficeBuatDocx{"Dokumen <Baru> & Co", path("d.docx"), "RAHASIA"}).code, 0);
    ASSERT_EQ(run(OfficeBuatXlsx{"Laporan & Co", path("l.xlsx")}).code, 0);
    ASSERT_EQ(run(OfficeBuatPptx{"Dek <1>", path("p.pptx"), {}}).code, 0);
    // Each .xml and .rels part is written to part.xml and checked by xmllint --noout, which fails
    // the test through its exit status.
    for (const char* package : {"d.docx", "l.xlsx", "p.pptx"}) {
        auto entries = office::zip_list_entries(contents(package));
        ASSERT_TRUE(entries.is_ok()) << package;
        for (const office::ZipEntry& entry : entries.value()) {
            if (!entry.path.ends_with(".xml") && !entry.path.ends_with(".rels")) continue;
            write("part.xml", entry.bytes);
            tool({"xmllint", "--noout", path("part.xml")});
            SKIP_WITHOUT_TOOL();
        }
    }
}

TEST_F(OfficeFiles, BookWithATableOfContentsMarkerCompilesWithIt) {
    // The [TOC] marker must produce a DAFTAR ISI section placed before the first chapter's text.
    write("buku.md", "# Buku Panduan\n\n[TOC]\n\n## Bab Satu\n\nisi satu\n\n## Bab Dua\n\nisi dua\n");
    ASSERT_EQ(run(OfficeMdPdf{path("buku.md"), std::nullopt, std::nullopt}).code, 0);
    tool({"qpdf", "--check", path("buku.pdf")});
    const std::string text = tool({"pdftotext", "-layout", path("buku.pdf"), "-"});
    SKIP_WITHOUT_TOOL();
    EXPECT_NE(text.find("DAFTAR ISI"), std::string::npos) << text;
    EXPECT_LT(text.find("DAFTAR ISI"), text.find("isi satu"));
    EXPECT_NE(text.find("Bab Dua"), std::string::npos);
}
