// The PDF workbench's commands through the office bridge's router.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <cstdlib>

#include <re2/re2.h>

#include "../child_process.hpp"
#include "desktop/office_bridge/frame.hpp"
#include "kripto/pure_crypto.hpp"
#include "office/pdf_dsl/pdf_official.hpp"
#include "office/pdf_dsl/pdf_svg.hpp"
#include "office/pdf_writer.hpp"
#include "office_bridge_fixture.hpp"

namespace tarvo::desktop {
namespace {

using testing_support::keys_of;

// Adds nothing to the shared fixture, so these tests use its call, error and bridge_ helpers under
// their own suite name.
class PdfWorkbenchCommands : public testing_support::OfficeBridgeCommands {};

// The writer's own form: what compiling it gives back unchanged.
constexpr std::string_view kCanonical = R"(dokumen_pdf {
    judul: "Kanonik"
    penulis: "Tarvo Office Suite"
    organisasi: "Biro Umum"
    ukuran_halaman: "A4"

    halaman(1) {
        judul: "Pertama"
        tajuk: "TAJUK"
        paragraf: "Isi pertama."
        kotak_redaksi: [50.0, 350.0, 495.0, 24.0, "NIK"]
    }

    halaman(2) {
        judul: "Kedua"
        stempel: ["FINAL", 400.0, 700.0, "FINAL"]
        tanda_tangan_pqc: ["Pejabat", "Auditor", "ML-DSA-87", 380.0, 140.0]
    }

}
)";

// Whether an independent XML reader accepts `xml`; skipped without it.
void expect_well_formed(const std::string& xml) {
    // The version query runs first, so a machine without xmllint reports a skip instead of failing
    // the parse check below.
    if (testing_support::run_child({"xmllint", "--version"}).status != 0) GTEST_SKIP() << "xmllint tidak terpasang";
    // The process id in the name keeps test processes that run at the same time from writing to
    // the same temporary file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tarvo_pdf_svg_" + std::to_string(getpid()) + ".svg");
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before xmllint reads it; binary mode stops any newline translation.
    std::ofstream(file, std::ios::binary) << xml;
    // Merging stderr into out lets the failure message below show xmllint's diagnostics.
    const auto run = testing_support::run_child({"xmllint", "--noout", file.string()}, {.merge_stderr = true});
    // The file is removed before the expectation, so it goes away whether or not the check passes.
    std::filesystem::remove(file);
    EXPECT_EQ(run.status, 0) << run.out;
}

// An empty object still exports a full document: a default title, author, organisation and A4
// size, plus one page that carries only that title and a fixed header.
TEST_F(PdfWorkbenchCommands, ExportOfAnEmptyPayload) {
    // Comparing the dumps pins key order and every field of the reply, not only the DSL text.
    EXPECT_EQ(call("pdf.export_dsl", OJson::object()).dump(),
              OJson({{"sukses", true},
                     {"judul", "Dokumen_TarvoPDF"},
                     {"total_halaman", 1},
                     {"tarvo_dsl",
                      "dokumen_pdf {\n    judul: \"Dokumen_TarvoPDF\"\n    penulis: \"Tarvo Office Suite\"\n"
                      "    organisasi: \"Dovodaridu Vavovidu Riruvarer\"\n    ukuran_halaman: \"A4\"\n\n"
                      "    halaman(1) {\n        judul: \"Dokumen_TarvoPDF\"\n        tajuk: \"LEMBAR DOKUMEN RESMI\"\n"
                      "    }\n\n}\n"}})
                  .dump());
    // Dispatching the raw text "{" skips call()'s JSON encoding, so the command's own parser
    // rejects it; only the prefix is checked because the rest comes from the parser.
    auto bad = bridge_->router.dispatch("pdf.export_dsl", "{");
    ASSERT_FALSE(bad.is_ok());
    EXPECT_TRUE(bad.error().starts_with("Payload tidak valid: ")) << bad.error();
}

TEST_F(PdfWorkbenchCommands, ExportOfEditorJson) {
    // Each odd entry probes one mapping rule. A non-string body item is dropped, and a body that
    // is not a list gives no paragraph. A negative or fractional pageNumber does not stop a page
    // being written, and the comments field goes unused. A redaction with no fields, a stamp that
    // is not an object and a signature with only signer and x all fall back to defaults.
    const OJson editor = OJson::parse(R"({
        "title": "Laporan", "watermark": "DRAF", "comments": [{"text": "x"}],
        "pagesData": [
            {"pageNumber": 1, "title": "Satu \"A\"", "header": "H", "body": ["Ia berkata \"ya\"", 5]},
            {"pageNumber": -2, "title": "Dua", "body": "bukan daftar"},
            {"pageNumber": 1.5}
        ],
        "manualRedactions": {"1": [{}], "2": [{"x": 10, "y": 20.26, "w": 30, "h": 4, "label": "NIK"}]},
        "rubberStamps": {"1": [{"type": "FINAL"}, 7]},
        "digitalSignatures": {"1": [{"signer": "Budi", "x": 12.34}]}
    })");
    // Redactions, stamps and signatures are looked up by the page's position written as a string
    // key ("1", "2"), not by the page's own pageNumber.
    const OJson reply = call("pdf.export_dsl", editor);
    EXPECT_EQ(reply["judul"], "Laporan");
    // The page count is the number of pagesData entries. The third entry has only a fractional
    // pageNumber and still becomes an empty halaman(3).
    EXPECT_EQ(reply["total_halaman"], 3);
    // Numbers are written with one decimal, so y 20.26 becomes 20.3 and x 12.34 becomes 12.3. The
    // title's quotes appear as they stand, while the paragraph's are backslash-escaped. Within a
    // page the order is title, header, paragraphs, redactions, stamps, then signatures.
    EXPECT_EQ(reply["tarvo_dsl"].get<std::string>(),
              "dokumen_pdf {\n    judul: \"Laporan\"\n    penulis: \"Tarvo Office Suite\"\n"
              "    organisasi: \"Dovodaridu Vavovidu Riruvarer\"\n    ukuran_halaman: \"A4\"\n    tanda_air: \"DRAF\"\n\n"
              "    halaman(1) {\n        judul: \"Satu \"A\"\"\n        tajuk: \"H\"\n"
              "        paragraf: \"Ia berkata \\\"ya\\\"\"\n"
              "        kotak_redaksi: [50.0, 200.0, 200.0, 20.0, \"SENSOR UU PDP\"]\n"
              "        stempel: [\"FINAL\", 400.0, 700.0, \"FINAL\"]\n"
              "        stempel: [\"APPROVED\", 400.0, 700.0, \"APPROVED\"]\n"
              "        tanda_tangan_pqc: [\"Budi\", \"Auditor\", \"ML-DSA-87\", 12.3, 140.0]\n    }\n\n"
              "    halaman(2) {\n        judul: \"Dua\"\n        kotak_redaksi: [10.0, 20.3, 30.0, 4.0, \"NIK\"]\n    }\n\n"
              "    halaman(3) {\n    }\n\n}\n");
    // Redactions given as an array rather than a page-keyed object produce no kotak_redaksi lines
    // at all.
    const OJson listed = OJson::parse(R"({"pagesData": [{}], "manualRedactions": [[{}]]})");
    EXPECT_EQ(call("pdf.export_dsl", listed)["tarvo_dsl"].get<std::string>().find("kotak_redaksi"), std::string::npos);
}

TEST_F(PdfWorkbenchCommands, RenderSvgPage) {
    // A page_index given as a string is not used, so the reply falls back to page 0. With no code,
    // the command renders its built-in document.
    const OJson defaulted = call("pdf.render_svg_page", OJson::parse(R"({"page_index": "2"})"));
    EXPECT_EQ(defaulted["page_index"], 0);
    const std::string plain = defaulted["svg"].get<std::string>();
    EXPECT_NE(plain.find(">Dokumen Resmi TarvoPDF</text>"), std::string::npos);
    expect_well_formed(plain);

    // A negative or fractional index is also treated as 0.
    for (const OJson& index : {OJson(-1), OJson(1.5)})
        EXPECT_EQ(call("pdf.render_svg_page", OJson{{"page_index", index}, {"code", kCanonical}})["page_index"], 0);
    const OJson first = call("pdf.render_svg_page", OJson{{"code", kCanonical}});
    const std::string first_svg = first["svg"].get<std::string>();
    // SVG's y grows downward, while the DSL's PDF y grows upward. On an A4 page about 841.9 points
    // tall, the box at y 350 with height 24 starts at 841.9 - 350 - 24 = 467.9. The label sits 6
    // points inside the box's left edge.
    EXPECT_NE(first_svg.find(R"(<rect x="50.0" y="467.9")"), std::string::npos);
    EXPECT_NE(first_svg.find(R"(<text x="56.0" y="483.5")"), std::string::npos);
    expect_well_formed(first_svg);

    // An index past the end renders the last page, but the reply echoes the index that was asked
    // for.
    const OJson last = call("pdf.render_svg_page", OJson{{"page_index", 99}, {"code", kCanonical}});
    EXPECT_EQ(last["page_index"], 99);
    const std::string last_svg = last["svg"].get<std::string>();
    EXPECT_NE(last_svg.find("Halaman 2 dari 2</text>"), std::string::npos);
    // The stamp at 400,700 and the signature at 380,140 come out in SVG coordinates, and the stamp
    // is drawn tilted by -6 degrees.
    EXPECT_NE(last_svg.find("translate(400.0, 93.9) rotate(-6)"), std::string::npos);
    EXPECT_NE(last_svg.find("translate(380.0, 626.9)"), std::string::npos);
    expect_well_formed(last_svg);

    // Text without the top-level dokumen_pdf block is refused with the same message that
    // compile_dsl uses.
    EXPECT_EQ(error("pdf.render_svg_page", R"({"code": "halaman(1) {}"})"),
              "Sintaks DSL tidak valid: blok utama 'dokumen_pdf { ... }' tidak ditemukan");
    EXPECT_TRUE(error("pdf.render_svg_page", "bukan").starts_with("Payload tidak valid: "));
}

TEST_F(PdfWorkbenchCommands, MergeDocuments) {
    // Merging nothing still writes a PDF with zero pages and a 64-character hex digest.
    const OJson empty = call("pdf.gabung_dokumen", OJson::object());
    EXPECT_EQ(empty["nama_berkas"], "Dokumen_Gabungan.pdf");
    EXPECT_EQ(empty["total_halaman"], 0);
    EXPECT_EQ(empty["sha256"].get<std::string>().size(), 64u);

    // The third list entry is not an object, yet it still counts as a document.
    const OJson three = OJson::parse(R"({"nama_output": " Buku ", "dokumen_list": [
        {"judul": "Bab 1", "baris": ["baris satu", 4, "baris dua"]}, {"judul": "Bab 2"}, 5]})");
    const OJson merged = call("pdf.gabung_dokumen", three);
    // The key order of the reply is part of what is checked.
    EXPECT_EQ(keys_of(merged),
              (std::vector<std::string>{"sukses", "nama_berkas", "total_halaman", "ukuran_pdf_bytes", "sha256"}));
    // The output name is passed through untrimmed, spaces included.
    EXPECT_EQ(merged["nama_berkas"], " Buku ");
    EXPECT_EQ(merged["total_halaman"], 3);
    // Three pages of content must give a larger file than the empty merge.
    EXPECT_GT(merged["ukuran_pdf_bytes"].get<uint64_t>(), empty["ukuran_pdf_bytes"].get<uint64_t>());
    // The same input merged again gives the same byte size.
    EXPECT_EQ(call("pdf.gabung_dokumen", three)["ukuran_pdf_bytes"], merged["ukuran_pdf_bytes"]);
    // This command's parse error has its own prefix, unlike the shared "Payload tidak valid: ".
    EXPECT_TRUE(error("pdf.gabung_dokumen", "[").starts_with("Payload gabung PDF tidak valid: "));
}

// The PDF of the text is written with the clock's second in it, so the
// command's digest is that of a write just before or just after it.
bool digest_of_a_write_around(const std::string& digest, const std::string& before, const std::string& after) {
    // Equal to either bracketing write means the command's PDF matches one made in the same second
    // as the command ran.
    return digest == kripto::pure_sha256_hex(before) || digest == kripto::pure_sha256_hex(after);
}

TEST_F(PdfWorkbenchCommands, CompileCanonicalText) {
    // The expected PDF is built here through the same parse, signed render and write path, so its
    // bytes can be set against the command's.
    auto parsed = office::pdf_dsl_parse(kCanonical);
    ASSERT_TRUE(parsed.is_ok());
    const office::PdfDocument pdf = office::pdf_document_render_signed(parsed.value());
    const std::string before = office::pdf_write_bytes(pdf);
    // A file_path that is not a string goes unused, and the code text is compiled.
    const OJson reply = call("pdf.compile_dsl", OJson{{"code", kCanonical}, {"file_path", 5}});
    const std::string after = office::pdf_write_bytes(pdf);
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"sukses", "judul", "total_halaman", "pages_json",
                                                        "pdf_bytes_len", "sha256", "tarvo_dsl", "preview_svg",
                                                        "sensor_pdp_diterapkan", "total_item_disensor"}));
    EXPECT_EQ(reply["judul"], "Kanonik");
    EXPECT_EQ(reply["total_halaman"], 2);
    // Compiling the writer's own form gives it back unchanged.
    EXPECT_EQ(reply["tarvo_dsl"], kCanonical);
    // Feeding pages_json back into export_dsl gives the same text, so compile and export agree on
    // the page model.
    EXPECT_EQ(call("pdf.export_dsl", reply["pages_json"])["tarvo_dsl"], kCanonical);
    // The length is checked against one write only, so the time written into the PDF must not
    // change its length.
    EXPECT_EQ(reply["pdf_bytes_len"], before.size());
    EXPECT_TRUE(digest_of_a_write_around(reply["sha256"].get<std::string>(), before, after));
    EXPECT_NE(reply["preview_svg"].get<std::string>().find(">Pertama</text>"), std::string::npos);
    EXPECT_EQ(reply["sensor_pdp_diterapkan"], false);
    EXPECT_EQ(reply["total_item_disensor"], 0);
}

TEST_F(PdfWorkbenchCommands, CompileWithPersonalDataCensored) {
    // The NIK has 16 digits. Masking keeps the first 6 and the last 4 and stars the 6 in between:
    // 3171234567890123 becomes 317123******0123.
    const std::string code = "dokumen_pdf {\n    halaman(1) {\n        paragraf: \"NIK 3171234567890123\"\n    }\n}\n";
    const OJson censored = call("pdf.compile_dsl", OJson{{"code", code}, {"apply_pdp", true}});
    EXPECT_EQ(censored["sensor_pdp_diterapkan"], true);
    EXPECT_EQ(censored["total_item_disensor"], 1);
    EXPECT_EQ(censored["pages_json"]["pagesData"][0]["body"][0], "NIK 317123******0123");
    EXPECT_NE(censored["tarvo_dsl"].get<std::string>().find("NIK 317123******0123"), std::string::npos);
    // Each masked item also adds an automatic redaction, listed under the page key "1" with a
    // fixed label.
    EXPECT_EQ(censored["pages_json"]["manualRedactions"]["1"][0]["label"], "UU PDP NO. 27/2022 - SENSOR OTOMATIS");
    EXPECT_EQ(censored["pages_json"]["securityPdp"], true);

    // Only a JSON boolean true turns censoring on. The string "true" and the number 1 leave the
    // text as it was.
    for (const OJson& not_set : {OJson("true"), OJson(1)}) {
        const OJson kept = call("pdf.compile_dsl", OJson{{"code", code}, {"apply_pdp", not_set}});
        EXPECT_EQ(kept["sensor_pdp_diterapkan"], false);
        EXPECT_EQ(kept["total_item_disensor"], 0);
        EXPECT_EQ(kept["pages_json"]["pagesData"][0]["body"][0], "NIK 3171234567890123");
    }
    // The flag reports that censoring ran even when nothing was found to mask.
    const OJson nothing = call("pdf.compile_dsl", OJson{{"code", kCanonical}, {"apply_pdp", true}});
    EXPECT_EQ(nothing["sensor_pdp_diterapkan"], true);
    EXPECT_EQ(nothing["total_item_disensor"], 0);
}

TEST_F(PdfWorkbenchCommands, CompileSourcesAndErrors) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tarvo_pdf_dsl_" + std::to_string(getpid()) + ".txt");
    std::ofstream(file, std::ios::binary) << kCanonical;
    // Code that is not a string is ignored, so the file is read in its place.
    const OJson from_file = call("pdf.compile_dsl", OJson{{"code", 7}, {"file_path", file.string()}});
    std::filesystem::remove(file);
    EXPECT_EQ(from_file["tarvo_dsl"], kCanonical);

    const std::string not_found = "Sintaks DSL tidak valid: blok utama 'dokumen_pdf { ... }' tidak ditemukan";
    // An empty code string is still compiled, and the file is not read, so the error is the parse
    // error and not a read error.
    EXPECT_EQ(error("pdf.compile_dsl", R"({"code": "", "file_path": "/tidak/ada"})"), not_found);
    EXPECT_EQ(error("pdf.compile_dsl", R"({"code": "halaman(1) {}"})"), not_found);
    // A read failure reports the OS error text and its number.
    EXPECT_EQ(error("pdf.compile_dsl", R"({"file_path": "/tidak/ada/berkas.pdfdsl"})"),
              "Gagal membaca berkas DSL PDF: No such file or directory (os error 2)");
    // With neither source given, the command is refused before anything is parsed.
    EXPECT_EQ(error("pdf.compile_dsl", R"({"apply_pdp": true})"), "Parameter 'code' atau 'file_path' harus disediakan");
    EXPECT_TRUE(error("pdf.compile_dsl", "{").starts_with("Payload tidak valid: "));
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value removes the variable instead of setting it.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // The destructor only unsets the variable; any value it held before the scope is not restored.
    ~ScopedEnv() { unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
};

TEST_F(PdfWorkbenchCommands, SignTheDefaultDocument) {
    // With no signer setting, the reply shows the built-in signer name.
    const ScopedEnv unset("TARVO_OFFICE_PDF_SIGNER", nullptr);
    const OJson reply = call("pdf.tandatangani_pqc", OJson::object());
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"sukses", "judul", "penandatangan", "peran", "algoritma",
                                                        "waktu", "signature_hex", "document_digest", "pdf_bytes_len",
                                                        "total_halaman"}));
    EXPECT_EQ(reply["judul"], "Dokumen Resmi Berdaulat");
    EXPECT_EQ(reply["penandatangan"], "Pejabat");
    EXPECT_EQ(reply["peran"], "Kepala Pusat Kriptografi DAVE");
    EXPECT_EQ(reply["algoritma"], "ML-DSA-87 (Dilithium-5)");
    // The time is a two-digit day, an English month abbreviation, a four-digit year, a 24-hour
    // clock and the WIB suffix.
    EXPECT_TRUE(RE2::FullMatch(reply["waktu"].get<std::string>(),
                               R"(\d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4}, \d\d:\d\d WIB)"))
        << reply["waktu"];
    // The digest covers the plain text of the default official document with this title, not the
    // PDF bytes.
    EXPECT_EQ(reply["document_digest"],
              kripto::pure_sha256_hex(
                  office::pdf_dsl_document_plain_text(office::pdf_official_document_new("Dokumen Resmi Berdaulat"))));
    EXPECT_FALSE(reply["signature_hex"].get<std::string>().empty());
    EXPECT_GT(reply["pdf_bytes_len"].get<uint64_t>(), 0u);
    EXPECT_EQ(reply["total_halaman"], 1);
}

TEST_F(PdfWorkbenchCommands, SignerSettingCodeAndErrors) {
    const ScopedEnv signer("TARVO_OFFICE_PDF_SIGNER", "Dr. Sari, Sekretaris");
    // With no signer in the payload, the signer setting is used.
    EXPECT_EQ(call("pdf.tandatangani_pqc", OJson{{"title", "Nota"}})["penandatangan"], "Dr. Sari, Sekretaris");
    // An explicit signer and role take precedence over the setting. When code is given, the title
    // comes from the parsed document and the payload title goes unused.
    const OJson named = call("pdf.tandatangani_pqc", OJson{{"signer", "Budi"}, {"role", "Kabag"}, {"code", kCanonical},
                                                           {"title", "diabaikan"}});
    EXPECT_EQ(named["penandatangan"], "Budi");
    EXPECT_EQ(named["peran"], "Kabag");
    EXPECT_EQ(named["judul"], "Kanonik");
    EXPECT_EQ(named["total_halaman"], 2);
    EXPECT_EQ(error("pdf.tandatangani_pqc", R"({"code": "x"})"),
              "Sintaks DSL tidak valid: blok utama 'dokumen_pdf { ... }' tidak ditemukan");
    EXPECT_TRUE(error("pdf.tandatangani_pqc", "[").starts_with("Payload tidak valid: "));
}

TEST_F(PdfWorkbenchCommands, CensorText) {
    // A 12-digit phone number keeps its first 4 and last 4 digits with 4 stars between:
    // 081234567890 becomes 0812****7890.
    const OJson masked = call("pdf.sensor_redaksi", OJson{{"teks", "NIK 3171234567890123 HP 081234567890"}});
    EXPECT_EQ(masked.dump(), OJson({{"sukses", true},
                                    {"sensor_aktif", true},
                                    {"teks_asli", "NIK 3171234567890123 HP 081234567890"},
                                    {"teks_tersensor", "NIK 317123******0123 HP 0812****7890"},
                                    {"regulasi", "UU Perlindungan Data Pribadi No. 27/2022"}})
                                 .dump());
    // When nothing matches, sensor_aktif is false and the text is returned unchanged.
    const OJson plain = call("pdf.sensor_redaksi", OJson{{"teks", "tanpa data"}});
    EXPECT_EQ(plain["sensor_aktif"], false);
    EXPECT_EQ(plain["teks_tersensor"], "tanpa data");
    // A teks that is not a string is treated as empty text.
    const OJson missing = call("pdf.sensor_redaksi", OJson{{"teks", 5}});
    EXPECT_EQ(missing["teks_asli"], "");
    EXPECT_EQ(missing["sensor_aktif"], false);
    EXPECT_TRUE(error("pdf.sensor_redaksi", "x").starts_with("Payload sensor redaksi tidak valid: "));
}

}  // namespace
}  // namespace tarvo::desktop
