// The word processor's commands through the office bridge's router.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "desktop/office_bridge/frame.hpp"

namespace tarvo::desktop {
namespace {

// Builds a fresh bridge for each call, so no state carries between dispatches, and returns the
// router's raw reply text.
Result<std::string, std::string> dispatch(std::string_view name, std::string_view payload_text) {
    return office_bridge_build()->router.dispatch(name, payload_text);
}

// panjang_karakter counts UTF-8 bytes: "  Halo   dunia \n" is 2+4+3+5+1+1 = 16, and
// é(2)+NBSP(2)+x+U+2028(3)+y = 9. Words split on whitespace that includes NBSP and U+2028, giving
// é, x, y = 3. A missing or non-string konten_teks counts as empty.
TEST(OfficeDocumentCommands, TextCounts) {
    const struct {
        std::string_view payload;
        std::string_view reply;
    } cases[] = {
        {R"({"konten_teks":"  Halo   dunia \n"})",
         R"({"sukses":true,"panjang_karakter":16,"total_kata":2,"format_terdeteksi":"OpenXML / UTF-8 Text"})"},
        {R"({})", R"({"sukses":true,"panjang_karakter":0,"total_kata":0,"format_terdeteksi":"OpenXML / UTF-8 Text"})"},
        {R"({"konten_teks":5})",
         R"({"sukses":true,"panjang_karakter":0,"total_kata":0,"format_terdeteksi":"OpenXML / UTF-8 Text"})"},
        {"{\"konten_teks\":\"\xc3\xa9\\u00a0x\\u2028y\"}",
         R"({"sukses":true,"panjang_karakter":9,"total_kata":3,"format_terdeteksi":"OpenXML / UTF-8 Text"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(dispatch("dokumen.buka_berkas", c.payload).value(), c.reply) << c.payload;
    EXPECT_TRUE(dispatch("dokumen.buka_berkas", "").error().starts_with("Payload tidak valid: "));
}

TEST(OfficeDocumentCommands, NewAndSavedDocuments) {
    // This command answers the same for any payload, including empty, unparseable, array and
    // non-string judul.
    for (std::string_view payload : {"{}", "[]", "", R"({"judul":5})"})
        EXPECT_EQ(dispatch("dokumen.buat_baru", payload).value(),
                  R"({"sukses":true,"judul":"Dokumen Baru.docx","status":"Siap Disunting","total_elemen":2})");
    const OJson saved =
        OJson::parse(dispatch("dokumen.simpan_berkas", R"({"paragraf":["satu"],"rumus":["x^2",3]})").value());
    EXPECT_EQ(saved["nama_berkas"], "Dokumen.docx");
    EXPECT_EQ(saved["total_elemen"], 2);
    // The digest is checked only by length, 64 hex characters for 32 bytes.
    EXPECT_EQ(saved["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(OJson::parse(dispatch("dokumen.simpan_berkas", "{}").value())["total_elemen"], 0);
    EXPECT_TRUE(dispatch("dokumen.simpan_berkas", "x").error().starts_with("Payload tidak valid: "));
}

TEST(OfficeDocumentCommands, PdfExport) {
    // Unparseable text still exports, under the default name with one page.
    const OJson plain = OJson::parse(dispatch("dokumen.ekspor_pdf", "bukan json").value());
    EXPECT_EQ(plain["nama_berkas"], "Dokumen.pdf");
    EXPECT_EQ(plain["halaman"], 1);
    EXPECT_EQ(plain["status"], "PDF Vektor Siap Cetak");
    // The judul becomes nama_berkas as given, with no extension added. Non-string entries in
    // baris_teks are accepted, and the extra text makes the file larger than the empty export.
    const OJson lines =
        OJson::parse(dispatch("dokumen.ekspor_pdf", R"({"judul":"laporan","baris_teks":["satu",2,"dua"]})").value());
    EXPECT_EQ(lines["nama_berkas"], "laporan");
    EXPECT_EQ(lines["halaman"], 1);
    EXPECT_GT(lines["ukuran_pdf_bytes"].get<uint64_t>(), plain["ukuran_pdf_bytes"].get<uint64_t>());
}

TEST(OfficeDocumentCommands, DslCompileAndMarkdownImport) {
    // An empty code string is compiled as is and the missing file_path is never read. The reply's
    // keys come in the order listed.
    const OJson empty = OJson::parse(dispatch("dsl.compile_tarvo_doc", R"({"code":"","file_path":"/tidak/ada"})").value());
    std::vector<std::string> keys;
    for (const auto& [key, value] : empty.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sukses", "judul", "author", "total_elemen", "total_catatan_kaki",
                                              "has_toc", "html", "docx_bytes_len", "tarvo_dsl"}));
    EXPECT_EQ(empty["judul"], "Dokumen Tarvo-Lang");
    EXPECT_EQ(empty["total_elemen"], 0);
    EXPECT_EQ(empty["has_toc"], true);
    EXPECT_GT(empty["docx_bytes_len"].get<uint64_t>(), 1000u);
    EXPECT_TRUE(empty["tarvo_dsl"].get<std::string>().starts_with("// Tarvo-Lang Raverazad Document DSL\ndokumen {\n"));
    // A non-string code with no file_path counts as neither parameter being given.
    EXPECT_EQ(dispatch("dsl.compile_tarvo_doc", R"({"code":5})").error(),
              "Parameter 'code' atau 'file_path' harus disediakan");
    EXPECT_TRUE(dispatch("dsl.compile_tarvo_doc", R"({"file_path":"/tidak/ada.tdoc"})")
                    .error()
                    .starts_with("Gagal membaca berkas DSL: "));

    // The title comes from the first "# " heading, even over a given judul, with a fixed default
    // when there is no heading. With a file_path the file is read instead of markdown, and with no
    // heading its name minus the last extension ("laporan.final") becomes the title.
    const auto md = [](std::string_view payload) { return OJson::parse(dispatch("dsl.import_markdown", payload).value()); };
    EXPECT_EQ(md(R"({"markdown":"teks saja"})")["judul"], "Draf Disertasi Akademis");
    EXPECT_EQ(md(R"({"markdown":"# Bab Utama\n\nisi","judul":"Lain"})")["judul"], "Bab Utama");
    const auto dir = std::filesystem::temp_directory_path() / ("tarvo_docdsl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream((dir / "laporan.final.md").string()) << "isi tanpa judul\n";
    EXPECT_EQ(md(OJson{{"file_path", (dir / "laporan.final.md").string()}, {"markdown", "# X"}}.dump())["judul"],
              "laporan.final");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(dispatch("dsl.import_markdown", R"({"judul":"x"})").error(),
              "Parameter 'markdown' atau 'file_path' harus disediakan");
}

}  // namespace
}  // namespace tarvo::desktop
